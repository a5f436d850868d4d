// The player's Upload against a real FTP server (pyftpdlib on loopback).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/host/paths.h"
#include "platform/net/inet.h"
#include "platform/runtime/errors.h"
#include "player/audiographic.h"
#include "player/deployment.h"
#include "tests/integration/ftp_server_process.h"
#include "tests/support/ui_context.h"

namespace {

namespace fs = std::filesystem;

const ftptest::Account kCourseAccount{norrel::kCourseFtpUserName, norrel::kCourseFtpPassword};
const ftptest::Account kSecondAccount{"student2", "s3cond-Pass"};

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares file contents without printing kilobytes of binary on a mismatch.
testing::AssertionResult hasBytes(const fs::path& p, const std::string& expected) {
  const std::string actual = readAll(p);
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << p << " holds " << actual.size() << " bytes, expected "
                                     << expected.size() << " other bytes";
}

// A recording-sized file of bytes that text-mode transfers would change (CR, LF, NUL, 0xFF).
std::string recordingBytes(std::size_t n) {
  std::string bytes = "RIFF\r\n\x1a\n";
  std::mt19937 rng(7);
  while (bytes.size() < n) bytes.push_back(static_cast<char>(rng() & 0xff));
  return bytes;
}

// A listener that accepts connections but never says a word: a transfer against it stays
// running until the test lets it fail.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }
  // Takes the next connection and hangs up on it.
  void acceptAndHangUp() { close(accept(fd_, nullptr, nullptr)); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class FtpUpload : public testing::Test {
 protected:
  // The server starts with the first test that needs it: a server that cannot start then fails
  // that test instead of passing the suite off as skipped.
  static void startServer() {
    if (!server_) server_ = new ftptest::FtpServerProcess({{kCourseAccount, kSecondAccount}});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    startServer();
    player_ = std::make_unique<norrel::audiographic>();
    player_->ftp_url = "ftp://127.0.0.1:" + std::to_string(server_->port());
    player_->ftp_remotehost = "127.0.0.1";
    player_->Inet1.executeObserver = [this](const std::string& op) { operations_.push_back(op); };
  }

  // Writes a file at a Windows-form path under the test's drive root.
  void writeLocal(const std::string& windowsPath, const std::string& bytes) {
    const fs::path native = host::mapPath(windowsPath);
    fs::create_directories(native.parent_path());
    std::ofstream(native, std::ios::binary) << bytes;
  }

  void upload(std::string resource, std::string target) { player_->Upload(resource, target); }

  static ftptest::FtpServerProcess* server_;
  testsupport::UiContext context_{/*manualClock=*/false};
  std::unique_ptr<norrel::audiographic> player_;
  std::vector<std::string> operations_;
};

ftptest::FtpServerProcess* FtpUpload::server_ = nullptr;

TEST_F(FtpUpload, RecordingArrivesWholeWhenUploadReturns) {
  const std::string bytes = recordingBytes(300000);
  writeLocal("C:\\rec\\a.wav", bytes);

  upload("C:\\rec\\a.wav", "12/a.wav");

  // The remote folder was created and the file is complete as soon as the call returns.
  EXPECT_TRUE(hasBytes(server_->root() / "12" / "a.wav", bytes));
  EXPECT_EQ(operations_, (std::vector<std::string>{"send C:\\rec\\a.wav 12/a.wav", "QUIT"}));
  EXPECT_FALSE(player_->Inet1.StillExecuting());
  EXPECT_EQ(player_->Inet1.ResponseCode(), 226);
  EXPECT_EQ(player_->Inet1.ResponseInfo(), "");
  EXPECT_TRUE(context_.boxes().calls.empty());
}

TEST_F(FtpUpload, SecondUploadReplacesTheFileOnANewSession) {
  writeLocal("C:\\rec\\v1.wav", recordingBytes(5000));
  writeLocal("C:\\rec\\v2.wav", "second take");

  upload("C:\\rec\\v1.wav", "again/take.wav");
  upload("C:\\rec\\v2.wav", "again/take.wav");

  EXPECT_TRUE(hasBytes(server_->root() / "again" / "take.wav", "second take"));
}

struct LoginCase {
  const char* name;
  std::string userName;
  std::string password;
  bool arrives;
};
void PrintTo(const LoginCase& c, std::ostream* os) {
  *os << c.name;
}

class FtpUploadLogin : public FtpUpload, public testing::WithParamInterface<LoginCase> {};

TEST_P(FtpUploadLogin, AccountPropertiesMakeTheLogin) {
  const LoginCase& c = GetParam();
  const std::string remote = std::string("login/") + c.name + ".wav";
  writeLocal("C:\\zel\\student\\take.wav", "take");
  player_->ftp_username = c.userName;
  player_->ftp_password = c.password;

  upload("C:\\zel\\student\\take.wav", remote);  // a refused login raises nothing

  EXPECT_EQ(fs::exists(server_->root() / remote), c.arrives);
  EXPECT_EQ(player_->Inet1.UserName, c.userName);
  EXPECT_EQ(player_->Inet1.Password, c.password);
  if (c.arrives) {
    EXPECT_EQ(player_->Inet1.ResponseCode(), 226);
  } else {
    EXPECT_EQ(player_->Inet1.ResponseCode(), 530);
    EXPECT_NE(player_->Inet1.ResponseInfo(), "");
  }
  EXPECT_EQ(operations_.back(), "QUIT");
  // The server saw this account, logged in or refused.
  const std::string event = (c.arrives ? "login " : "failed ") + c.userName;
  const std::vector<std::string> events = server_->events();
  EXPECT_NE(std::find(events.begin(), events.end(), event), events.end()) << event;
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, FtpUploadLogin,
    testing::Values(LoginCase{"course", kCourseAccount.name, kCourseAccount.password, true},
                    LoginCase{"second", kSecondAccount.name, kSecondAccount.password, true},
                    LoginCase{"wrongPassword", kCourseAccount.name, "wrong", false},
                    LoginCase{"otherPassword", kSecondAccount.name, kCourseAccount.password,
                              false}),
    [](const testing::TestParamInfo<LoginCase>& p) { return p.param.name; });

TEST_F(FtpUpload, DefaultsNameTheCourseAccount) {
  EXPECT_EQ(player_->ftp_username.toString(), "WBS\\TUPPluglq");
  EXPECT_EQ(player_->ftp_password, "Rb4TqW8mZx2LcP");
  norrel::audiographic fresh;
  EXPECT_EQ(fresh.ftp_url.toString(), norrel::kCourseFtpUrl);
  EXPECT_EQ(fresh.ftp_remotehost.toString(), norrel::kCourseFtpHost);
  EXPECT_EQ(std::string(norrel::kUploadTestFolder).size(), 10u);
}

TEST_F(FtpUpload, ErrorsOfTheTransferControlReachTheCaller) {
  writeLocal("C:\\rec\\a.wav", "x");
  const struct {
    const char* name;
    const char* url;
    const char* resource;
    int error;
  } cases[] = {
      {"missing local file", nullptr, "C:\\rec\\missing.wav", rt::kErrFileNotFound},
      {"a folder as local file", nullptr, "C:\\rec", rt::kErrFileNotFound},
      {"not ftp", "http://127.0.0.1/", "C:\\rec\\a.wav", net::kErrInetProtocol},
      {"no scheme", "127.0.0.1", "C:\\rec\\a.wav", net::kErrInetBadUrl},
  };
  for (const auto& c : cases) {
    if (c.url != nullptr) player_->ftp_url = c.url;
    operations_.clear();
    try {
      upload(c.resource, "x/a.wav");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.number(), c.error) << c.name;
    }
    // The error ended the upload before "QUIT".
    EXPECT_EQ(operations_.size(), 1u) << c.name;
    EXPECT_FALSE(player_->Inet1.StillExecuting()) << c.name;
  }
  EXPECT_FALSE(fs::exists(server_->root() / "x"));
}

TEST_F(FtpUpload, NestedUploadGetsStillExecutingAndTheFirstCompletes) {
  SilentServer silent;
  writeLocal("C:\\rec\\a.wav", "x");
  player_->ftp_url = "ftp://127.0.0.1:" + std::to_string(silent.port());
  std::optional<int> nestedError;
  // Runs inside the first upload's wait, while its transfer hangs on the silent server.
  context_.loop().post([&] {
    try {
      upload("C:\\rec\\a.wav", "nested/a.wav");
    } catch (const rt::Error& e) {
      nestedError = e.number();
    }
    silent.acceptAndHangUp();  // now the first transfer fails and the wait ends
  });

  upload("C:\\rec\\a.wav", "first/a.wav");

  EXPECT_EQ(nestedError, rt::kErrStillExecuting);
  EXPECT_EQ(operations_, (std::vector<std::string>{"send C:\\rec\\a.wav first/a.wav",
                                                   "send C:\\rec\\a.wav nested/a.wav", "QUIT"}));
  EXPECT_NE(player_->Inet1.ResponseInfo(), "");  // the failure is reported, not raised
}

TEST_F(FtpUpload, ControlDestroyedDuringTheWait) {
  SilentServer silent;
  writeLocal("C:\\rec\\a.wav", "x");
  player_->ftp_url = "ftp://127.0.0.1:" + std::to_string(silent.port());
  norrel::audiographic* player = player_.get();
  context_.loop().post([&] { player_.reset(); });

  std::string resource = "C:\\rec\\a.wav";
  std::string target = "gone/a.wav";
  player->Upload(resource, target);  // returns without touching the destroyed control

  EXPECT_EQ(player_, nullptr);
  EXPECT_EQ(operations_.size(), 1u);
}

// An ftps URL logs in over TLS, and checks the server's certificate unless told not to. (The
// test server cannot finish a TLS data transfer with libcurl; the login shows the session.)
TEST_F(FtpUpload, TlsLoginChecksTheCertificateUnlessTurnedOff) {
  ftptest::FtpServerProcess tlsServer({{kCourseAccount}, 0, /*tls=*/true});
  writeLocal("C:\\rec\\a.wav", "x");
  player_->ftp_url = "ftps://127.0.0.1:" + std::to_string(tlsServer.port());
  const std::string login = "login " + kCourseAccount.name;

  upload("C:\\rec\\a.wav", "tls/checked.wav");  // self-signed: refused before the login
  EXPECT_NE(player_->Inet1.ResponseInfo().find("certificate"), std::string::npos)
      << player_->Inet1.ResponseInfo();
  EXPECT_EQ(tlsServer.events(), std::vector<std::string>{});

  player_->Inet1.VerifyCertificate = false;
  upload("C:\\rec\\a.wav", "tls/unchecked.wav");
  const std::vector<std::string> events = tlsServer.events();
  EXPECT_NE(std::find(events.begin(), events.end(), login), events.end());
}

// A plain-FTP server refuses nothing, but an ftps URL must not fall back to a clear login.
TEST_F(FtpUpload, TlsUrlNeverLogsInInTheClear) {
  writeLocal("C:\\rec\\a.wav", "x");
  player_->ftp_url = "ftps://127.0.0.1:" + std::to_string(server_->port());
  player_->Inet1.VerifyCertificate = false;

  upload("C:\\rec\\a.wav", "clear/a.wav");

  EXPECT_FALSE(fs::exists(server_->root() / "clear"));
  EXPECT_NE(player_->Inet1.ResponseInfo(), "");
}

struct ButtonCase {
  const char* name;
  host::Button norrel::audiographic::*button;
  const char* local;
  const char* operation;
};
void PrintTo(const ButtonCase& c, std::ostream* os) {
  *os << c.name;
}

class FtpUploadButton : public FtpUpload, public testing::WithParamInterface<ButtonCase> {};

// The buttons' fixed transfers, seen at the transfer control. Their server is the deployment
// default, so only what the control was told is checked.
TEST_P(FtpUploadButton, SendsItsFixedFileThenQuits) {
  const ButtonCase& c = GetParam();
  writeLocal(c.local, "x");
  (player_.get()->*c.button).click();
  EXPECT_EQ(operations_, (std::vector<std::string>{c.operation, "QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(Buttons, FtpUploadButton,
                         testing::Values(ButtonCase{"Command4", &norrel::audiographic::Command4,
                                                    "C:\\1.wav",
                                                    "send C:\\1.wav uploadtest/279/1.wav"},
                                         ButtonCase{"Command6", &norrel::audiographic::Command6,
                                                    "c:\\1.wav", "send c:\\1.wav test/test.wav"}),
                         [](const testing::TestParamInfo<ButtonCase>& p) { return p.param.name; });

TEST_F(FtpUpload, UploadTestButtonUsesTheCourseAccount) {
  writeLocal("C:\\1.wav", "x");
  player_->ftp_username = "someone else";
  player_->Command4.click();
  EXPECT_EQ(player_->Inet1.URL, norrel::kCourseFtpUrl);
  EXPECT_EQ(player_->Inet1.RemoteHost, norrel::kCourseFtpHost);
  EXPECT_EQ(player_->Inet1.UserName, "WBS\\TUPPluglq");
  EXPECT_EQ(player_->Inet1.Password, "Rb4TqW8mZx2LcP");
}

}  // namespace
