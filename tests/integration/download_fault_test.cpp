// The download against a server that misbehaves on purpose: early closes and resumes, a
// refused range, odd status lines, a zero length, a header on its own and a very long one.
// Every case also checks the exact bytes of each request the server received.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/download_harness.h"
#include "tests/integration/fault_server.h"
#include "tests/support/case_names.h"

namespace {

using testsupport::DownloadHarness;
using testsupport::FaultServer;

constexpr std::size_t kFileSize = 100000;

class FaultDownload : public ::testing::Test {
 protected:
  // Starts `script` and a download of /zel/x.wav from it.
  void start(FaultServer::Script script) {
    server_ = std::make_unique<FaultServer>(std::move(script));
    url_ = "http://" + server_->hostText() + "/zel/x.wav";
    h_.player().remotefile = url_;
    h_.player().getfile();
  }
  void runToEnd() {
    h_.runUntil([&] { return h_.loaded() || !h_.boxes().empty(); });
  }
  std::string first() const { return testsupport::firstRequest(url_, server_->hostText()); }
  std::string resumed(std::int64_t offset) const {
    return testsupport::resumedRequest(url_, server_->hostText(), offset);
  }

  const std::vector<std::uint8_t> source_ = testsupport::wavOfSize(kFileSize);
  DownloadHarness h_;
  std::unique_ptr<FaultServer> server_;
  std::string url_;
};

struct CutShortCase {
  int closes;               // how often the server closes before the end
  const char* partialLine;  // its status line when it answers a range
};

class CutShortDownload : public FaultDownload,
                         public ::testing::WithParamInterface<CutShortCase> {};

// The server sends one piece per connection and closes; each reconnect asks for the rest
// from the length stored so far, and the file ends byte-identical and opened.
TEST_P(CutShortDownload, ResumesUntilCompleteAndOpensTheFile) {
  const CutShortCase c = GetParam();
  const std::size_t piece =
      (kFileSize + static_cast<std::size_t>(c.closes)) / static_cast<std::size_t>(c.closes + 1);
  start([&](FaultServer::Connection& conn, int index) {
    const auto from = static_cast<std::size_t>(std::max<std::int64_t>(conn.rangeStart(), 0));
    conn.send(index == 0 ? FaultServer::header("HTTP/1.1 200 OK", kFileSize)
                         : FaultServer::header(c.partialLine, kFileSize - from));
    conn.send(source_, from, from + piece);
  });
  runToEnd();

  EXPECT_TRUE(h_.boxes().empty());
  ASSERT_TRUE(h_.loaded());
  EXPECT_GT(h_.player().laudbound.toLong(), 0);
  EXPECT_EQ(h_.cached("x.wav"), source_);
  EXPECT_FALSE(h_.exists("x.wav.part"));
  EXPECT_EQ(h_.player().reallenth, static_cast<std::int32_t>(kFileSize));
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.closes + 1));
  EXPECT_EQ(requests[0], first());
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i], resumed(static_cast<std::int64_t>(i * piece))) << "request " << i;
  }
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const CutShortCase& c) {
  return std::to_string(c.closes) + "_closes_" + testsupport::caseName(c.partialLine);
}
void PrintTo(const CutShortCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

INSTANTIATE_TEST_SUITE_P(Closes, CutShortDownload,
                         ::testing::Values(CutShortCase{1, "HTTP/1.1 206 Partial content"},
                                           CutShortCase{1, "HTTP/1.1 206 Partial Content"},
                                           CutShortCase{1, "HTTP/1.1 206 PARTIAL CONTENT"},
                                           CutShortCase{20, "HTTP/1.1 206 Partial Content"}),
                         [](const testing::TestParamInfo<CutShortCase>& p) {
                           return caseNameOf(p.param);
                         });

// A 200 answer to a range request stops the download with the refusal; the part already
// stored stays, and nothing more is asked.
TEST_F(FaultDownload, FullAnswerToARangeIsRefusedAndThePartStays) {
  constexpr std::size_t kStored = 30000;
  start([&](FaultServer::Connection& conn, int index) {
    conn.send(FaultServer::header("HTTP/1.1 200 OK", kFileSize));
    conn.send(source_, 0, index == 0 ? kStored : kFileSize);
  });
  runToEnd();
  h_.settle(400);

  ASSERT_EQ(h_.boxes().size(), 1u);
  EXPECT_EQ(h_.boxes()[0].text, "Server did not accept resuming.");
  EXPECT_EQ(h_.boxes()[0].title, "No Resuming Support");
  EXPECT_EQ(h_.boxes()[0].flags, host::kMbCritical);
  EXPECT_FALSE(h_.loaded());
  EXPECT_TRUE(h_.player().Timer1.Enabled());
  EXPECT_EQ(h_.player().Winsock.State(), net::kSckClosed);
  EXPECT_FALSE(h_.exists("x.wav"));
  EXPECT_EQ(h_.cached("x.wav.part"),
            std::vector<std::uint8_t>(source_.begin(), source_.begin() + kStored));
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], first());
  EXPECT_EQ(requests[1], resumed(kStored));
}

struct OddReplyCase {
  const char* name;
  std::string reply;
  const char* message;
  bool timerStopped;
};
void PrintTo(const OddReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class OddReply : public FaultDownload, public ::testing::WithParamInterface<OddReplyCase> {};

// Replies that end the download with a message, and what is left behind: no local file.
TEST_P(OddReply, EndsWithItsMessageAndNoFile) {
  const OddReplyCase c = GetParam();
  start([&](FaultServer::Connection& conn, int) { conn.send(c.reply); });
  runToEnd();
  h_.settle(300);

  ASSERT_EQ(h_.boxes().size(), 1u);
  EXPECT_EQ(h_.boxes()[0].text, c.message);
  EXPECT_EQ(h_.boxes()[0].flags, host::kMbOk);
  EXPECT_EQ(h_.boxes()[0].title, "");
  EXPECT_EQ(h_.player().Timer1.Enabled(), !c.timerStopped);
  EXPECT_FALSE(h_.exists("x.wav"));
  EXPECT_FALSE(h_.exists("x.wav.part"));
  EXPECT_FALSE(h_.loaded());
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0], first());
}

const std::string kErrorPage(20, 'e');

INSTANTIATE_TEST_SUITE_P(
    Replies, OddReply,
    ::testing::Values(
        OddReplyCase{"Object_Not_Found",
                     "HTTP/1.1 404 Object Not Found\r\nContent-Type: text/html\r\n"
                     "Content-Length: 20\r\n\r\n" +
                         kErrorPage,
                     "No such wave file at specified position. Please check the link!", true},
        // Another wording is stored like a file and then found too small.
        OddReplyCase{"Other_404_wording",
                     "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                     "Content-Length: 20\r\n\r\n" +
                         kErrorPage,
                     "Download file is wrong. Please download again.", true},
        OddReplyCase{"Http10_404",
                     "HTTP/1.0 404 Object Not Found\r\nContent-Type: text/html\r\n"
                     "Content-Length: 20\r\n\r\n" +
                         kErrorPage,
                     "Download file is wrong. Please download again.", true},
        OddReplyCase{"Zero_length",
                     "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 0\r\n\r\n",
                     "Wrong sound file,please report to the teacher.", true}),
    [](const auto& param) { return std::string(param.param.name); });

// A header that arrives as a chunk of its own writes nothing; the body that follows starts
// at the right place, on the first request and on a resumed one.
TEST_F(FaultDownload, HeaderInAChunkOfItsOwn) {
  constexpr std::size_t kFirstPart = 40000;
  start([&](FaultServer::Connection& conn, int index) {
    const auto from = static_cast<std::size_t>(std::max<std::int64_t>(conn.rangeStart(), 0));
    conn.send(index == 0 ? FaultServer::header("HTTP/1.1 200 OK", kFileSize)
                         : FaultServer::header("HTTP/1.1 206 Partial Content", kFileSize - from));
    conn.pauseMs(250);
    conn.send(source_, from, index == 0 ? kFirstPart : kFileSize);
  });
  runToEnd();

  EXPECT_TRUE(h_.boxes().empty());
  ASSERT_TRUE(h_.loaded());
  EXPECT_EQ(h_.cached("x.wav"), source_);
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], first());
  EXPECT_EQ(requests[1], resumed(kFirstPart));
}

// A header of more than 32767 bytes is read whole.
TEST_F(FaultDownload, HeaderLongerThan32767Bytes) {
  const std::string padding = "X-Padding: " + std::string(40000, 'p') + "\r\n";
  start([&](FaultServer::Connection& conn, int) {
    conn.send(FaultServer::header("HTTP/1.1 200 OK", kFileSize, padding));
    conn.send(source_, 0, kFileSize);
  });
  runToEnd();

  EXPECT_TRUE(h_.boxes().empty());
  ASSERT_TRUE(h_.loaded());
  EXPECT_EQ(h_.cached("x.wav"), source_);
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0], first());
}

// A header cut in two by the network is put together before it is read.
TEST_F(FaultDownload, HeaderSplitAcrossChunks) {
  start([&](FaultServer::Connection& conn, int) {
    const std::string header = FaultServer::header("HTTP/1.1 200 OK", kFileSize);
    conn.send(header.substr(0, 20));
    conn.pauseMs(250);
    conn.send(header.substr(20));
    conn.send(source_, 0, kFileSize);
  });
  runToEnd();

  EXPECT_TRUE(h_.boxes().empty());
  ASSERT_TRUE(h_.loaded());
  EXPECT_EQ(h_.cached("x.wav"), source_);
}

}  // namespace
