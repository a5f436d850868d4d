// The download from a real web server (nginx on 127.0.0.77:80): a whole file arrives
// byte-identical and is opened, a local copy is opened without asking the server, and the
// 20000-byte rules hold on both sides of the line.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "tests/integration/download_harness.h"
#include "tests/integration/nginx_server.h"

namespace {

using testsupport::DownloadHarness;
using testsupport::NginxServer;
using testsupport::wavOfSize;

constexpr const char* kAddress = "127.0.0.77";

class NginxDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = NginxServer::unavailable(kAddress); !why.empty()) {
      GTEST_SKIP() << why;
    }
    nginx_ = std::make_unique<NginxServer>(kAddress);
    ASSERT_TRUE(nginx_->running());
  }

  // Puts `bytes` on the server at /zel/audios/<name> and returns its URL.
  std::string serve(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    testsupport::writeFile(nginx_->root() / "zel" / "audios" / name, bytes);
    return std::string("http://") + kAddress + "/zel/audios/" + name;
  }
  void download(const std::string& url) {
    h_.player().remotefile = url;
    h_.player().getfile();
    h_.runUntil([&] { return h_.loaded() || !h_.player().Timer1.Enabled(); });
  }

  DownloadHarness h_;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(NginxDownload, WholeFileArrivesIdenticalAndIsOpened) {
  const auto source = wavOfSize(300000);
  const std::string url = serve("101_10_ringin.wav", source);
  download(url);

  EXPECT_TRUE(h_.boxes().empty());
  ASSERT_TRUE(h_.loaded());
  EXPECT_GT(h_.player().laudbound.toLong(), 0);
  EXPECT_EQ(h_.cached("101_10_ringin.wav"), source);
  EXPECT_FALSE(h_.exists("101_10_ringin.wav.part"));
  EXPECT_EQ(h_.player().reallenth, 300000);
  EXPECT_EQ(h_.player().filename.toString(), "C:\\cache\\101_10_ringin.wav");
  // The strip as a completed download leaves it: black bars on green.
  EXPECT_EQ(h_.player().Picture1.BackColor(), 0x00FF00u);
  EXPECT_EQ(h_.player().Picture1.ForeColor, 0u);
  EXPECT_EQ(nginx_->requestsServed(), 1u);
}

// Any URL ending in a name already downloaded opens that copy: no connection is made.
TEST_F(NginxDownload, LocalCopyIsOpenedWithoutAConnection) {
  const auto source = wavOfSize(120000);
  download(serve("shared.wav", source));
  ASSERT_TRUE(h_.loaded());
  ASSERT_EQ(nginx_->requestsServed(), 1u);

  DownloadHarness second;
  testsupport::writeFile(second.cacheDir() / "shared.wav", source);
  second.player().remotefile = std::string("http://") + kAddress + "/elsewhere/shared.wav";
  second.player().getfile();

  EXPECT_TRUE(second.loaded());
  EXPECT_EQ(second.player().Winsock.State(), net::kSckClosed);
  EXPECT_FALSE(second.player().Timer1.Enabled());
  second.settle(300);
  EXPECT_EQ(nginx_->requestsServed(), 1u);
  EXPECT_TRUE(second.boxes().empty());
}

struct SizeRule {
  std::size_t size;
  bool localCopyOpened;   // a local copy of this size is opened at once
  bool downloadAccepted;  // a download of this size is kept and opened
};
void PrintTo(const SizeRule& c, std::ostream* os) {
  *os << c.size << " bytes";
}

class SmallestFile : public NginxDownload, public ::testing::WithParamInterface<SizeRule> {};

TEST_P(SmallestFile, LocalCopyRule) {
  const SizeRule rule = GetParam();
  const auto big = wavOfSize(50000);
  const std::string url = serve("edge.wav", big);
  testsupport::writeFile(h_.cacheDir() / "edge.wav", wavOfSize(rule.size));
  h_.player().remotefile = url;
  h_.player().getfile();

  if (rule.localCopyOpened) {
    EXPECT_TRUE(h_.loaded());
    EXPECT_TRUE(h_.boxes().empty());
    EXPECT_EQ(h_.cached("edge.wav").size(), rule.size);
    EXPECT_EQ(nginx_->requestsServed(), 0u);
    return;
  }
  // Deleted with the message, then downloaded afresh.
  ASSERT_EQ(h_.boxes().size(), 1u);
  EXPECT_EQ(h_.boxes()[0].text, "Download file is wrong. Please download again.");
  h_.runUntil([&] { return h_.loaded() || !h_.player().Timer1.Enabled(); });
  ASSERT_TRUE(h_.loaded());
  EXPECT_EQ(h_.cached("edge.wav"), big);
}

TEST_P(SmallestFile, CompletedDownloadRule) {
  const SizeRule rule = GetParam();
  const auto source = wavOfSize(rule.size);
  download(serve("small.wav", source));

  if (rule.downloadAccepted) {
    EXPECT_TRUE(h_.boxes().empty());
    ASSERT_TRUE(h_.loaded());
    EXPECT_EQ(h_.cached("small.wav"), source);
    return;
  }
  ASSERT_EQ(h_.boxes().size(), 1u);
  EXPECT_EQ(h_.boxes()[0].text, "Download file is wrong. Please download again.");
  EXPECT_FALSE(h_.loaded());
  EXPECT_FALSE(h_.exists("small.wav"));
  EXPECT_FALSE(h_.exists("small.wav.part"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallestFile,
                         ::testing::Values(SizeRule{19999, false, false},
                                           SizeRule{20000, false, true},
                                           SizeRule{20001, true, true}),
                         [](const auto& param) { return std::to_string(param.param.size); });

}  // namespace
