// The download's own steps with the socket's peer played by the test (no network): the
// request text, refused names, where body bytes go, and when the monitor sees completion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/audiographic.h"
#include "player/module1.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace norrel {
namespace {

class DownloadFlow : public ::testing::Test {
 protected:
  DownloadFlow() {
    // The folder must exist before a download writes its .part file into it.
    std::filesystem::create_directories(cache());
    p_.Folderout = "D:\\cache\\";
  }
  std::filesystem::path cache() const { return ui_.root() / "drives" / "d" / "cache"; }
  // A missing file leaves the stream failed, so the result is an empty vector rather than an
  // error.
  std::vector<std::uint8_t> file(const std::string& name) const {
    std::ifstream f(cache() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // Each call is one arrival from the peer, handed to the socket as received data.
  void arrive(std::string_view text) {
    p_.Winsock.arriveForTest(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // Sends the half-open range [from, to) of `bytes`, so one response can be split across arrivals.
  void arrive(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    p_.Winsock.arriveForTest(std::span(bytes).subspan(from, to - from));
  }
  // Runs the loop for 100 ms so Timer1, the completion monitor, gets at least one turn.
  void tick() { ui_.loop().runFor(std::chrono::milliseconds(100)); }

  // ui_ is declared before p_, so the context is built before the control and destroyed after it.
  testsupport::UiContext ui_;
  audiographic p_;
};

TEST_F(DownloadFlow, RequestIsTheWholeUrlWithoutAHostLine) {
  p_.remotefile = "http://h/a/b/c.wav";
  p_.getfile();
  // getfile builds filename from Folderout plus the URL's last segment and starts Timer1 before
  // any byte arrives.
  EXPECT_EQ(p_.filename.toString(), "D:\\cache\\c.wav");
  EXPECT_EQ(p_.reallenth, 0);
  EXPECT_TRUE(p_.Timer1.Enabled());
  p_.Winsock.connectedForTest();
  // On a fresh download there is no Range line, and the Referer is only the host part of the URL.
  EXPECT_EQ(p_.Winsock.sentForTest(),
            "GET http://h/a/b/c.wav HTTP/1.0\r\nAccept: *.*, */*\r\n"
            "User-Agent: Quorin Software Downloader\r\nReferer: h\r\n\r\n");
}

TEST_F(DownloadFlow, NamesThatWouldLeaveTheFolderAreRefused) {
  // Each URL carries a parent step, an encoded separator or dot, a query, or raw backslashes.
  const char* urls[] = {"http://h/a/..", "http://h/a/..%5C..%5Cevil.wav", "http://h/x.wav?v=2",
                        "http://h/a/%2e%2e", "http://h/a\\..\\..\\x.wav"};
  for (const char* url : urls) {
    ui_.boxes().calls.clear();
    p_.filename = "D:\\cache\\before.wav";
    p_.remotefile = url;
    p_.getfile();
    ASSERT_EQ(ui_.boxes().calls.size(), 1u) << url;
    EXPECT_EQ(ui_.boxes().calls[0].text,
              "The file name in the link cannot be used in the download folder. Please check "
              "the link!")
        << url;
    // A refusal leaves filename, the closed socket and the stopped Timer1 exactly as they were.
    EXPECT_EQ(p_.filename.toString(), "D:\\cache\\before.wav") << url;
    EXPECT_EQ(p_.Winsock.State(), net::kSckClosed) << url;
    EXPECT_FALSE(p_.Timer1.Enabled()) << url;
  }
  ui_.boxes().calls.clear();
  // A URL ending in '/' names no file and gets its own message.
  p_.remotefile = "http://h/";
  p_.getfile();
  ASSERT_EQ(ui_.boxes().calls.size(), 1u);
  EXPECT_EQ(ui_.boxes().calls[0].text, "The link names no file. Please check the link!");
  // Nothing was created anywhere under the drive root but the cache folder itself.
  std::size_t entries = 0;
  // The whole drives tree is scanned, so a file written outside the cache folder would also be
  // counted.
  for (const auto& e : std::filesystem::recursive_directory_iterator(ui_.root() / "drives")) {
    if (e.is_regular_file()) ++entries;
  }
  EXPECT_EQ(entries, 0u);
}

TEST_F(DownloadFlow, AFolderWithoutItsSeparatorIsRefused) {
  // Without its trailing backslash the folder is refused before any connection starts.
  p_.Folderout = "D:\\cache";
  p_.remotefile = "http://h/x.wav";
  p_.getfile();
  ASSERT_EQ(ui_.boxes().calls.size(), 1u);
  EXPECT_EQ(p_.Winsock.State(), net::kSckClosed);
}

// Only the response's header is read as a header: body bytes that look like one are data.
TEST_F(DownloadFlow, BodyBytesAreNeverReadAsAHeader) {
  p_.remotefile = "http://h/x.wav";
  p_.getfile();
  p_.Winsock.connectedForTest();
  const std::string body1 = "HTTP/1.1 404 Object Not Found\r\nContent-Type: x\r\n\r\n";
  const std::string body2 = "Content-Type: y\r\nContent-Length: 0\r\n\r\nzz";
  // Content-Length covers both body strings, so everything after the first blank line is counted
  // as body.
  arrive("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
         std::to_string(body1.size() + body2.size()) + "\r\n\r\n");
  arrive(body1);
  arrive(body2);
  EXPECT_TRUE(ui_.boxes().calls.empty());
  // Until completion, data goes to the name plus ".part", and the final name does not exist yet.
  const auto stored = file("x.wav.part");
  EXPECT_EQ(std::string(stored.begin(), stored.end()), body1 + body2);
  EXPECT_FALSE(std::filesystem::exists(cache() / "x.wav"));
}

TEST_F(DownloadFlow, CompletionWaitsForTheLastByteAndTheFileTakesItsName) {
  const auto wav =
      testsupport::WavBuilder().fmt(1, 11025, 8).data(testsupport::ramp(29956)).bytes();
  // The builder's header bytes plus 29956 data bytes give the 30000 that Content-Length declares.
  ASSERT_EQ(wav.size(), 30000u);
  p_.remotefile = "http://h/x.wav";
  p_.getfile();
  p_.Winsock.connectedForTest();
  arrive("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 30000\r\n\r\n");
  // All but the last byte: the tick that follows must not finish the download.
  arrive(wav, 0, wav.size() - 1);
  tick();
  EXPECT_TRUE(p_.Timer1.Enabled());
  EXPECT_EQ(Module1::get().waveLoaded, 0);
  EXPECT_FALSE(std::filesystem::exists(cache() / "x.wav"));
  // With the last byte in, the next tick stops Timer1, renames the .part file and loads it, so
  // waveLoaded becomes -1.
  arrive(wav, wav.size() - 1, wav.size());
  tick();
  EXPECT_FALSE(p_.Timer1.Enabled());
  EXPECT_EQ(Module1::get().waveLoaded, -1);
  EXPECT_EQ(file("x.wav"), wav);
  EXPECT_FALSE(std::filesystem::exists(cache() / "x.wav.part"));
  EXPECT_TRUE(ui_.boxes().calls.empty());
}

// An early close with nothing stored resumes from 0, not from an earlier download's offset.
TEST_F(DownloadFlow, ResumeOffsetIsTheStoredLength) {
  p_.remotefile = "http://h/x.wav";
  p_.getfile();
  p_.Winsock.connectedForTest();
  arrive("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 50000\r\n\r\n");
  arrive(std::string(30000, 'a'));
  // A close after 30000 of 50000 bytes makes the reconnect ask for the rest from offset 30000.
  p_.Winsock.peerClosedForTest();
  tick();
  p_.Winsock.connectedForTest();
  EXPECT_EQ(p_.Winsock.sentForTest(),
            "GET http://h/x.wav HTTP/1.0\r\nAccept: *.*, */*\r\nRange: bytes=30000-\r\n"
            "User-Agent: Quorin Software Downloader\r\nReferer: h\r\n\r\n");

  // A new file with nothing stored must ask from 0, not from the previous file's 30000.
  p_.remotefile = "http://h/y.wav";
  p_.getfile();
  p_.Winsock.connectedForTest();
  p_.Winsock.peerClosedForTest();
  tick();
  p_.Winsock.connectedForTest();
  EXPECT_NE(p_.Winsock.sentForTest().find("\r\nRange: bytes=0-\r\n"), std::string::npos);
}

}  // namespace
}  // namespace norrel
