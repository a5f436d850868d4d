// Operation texts and URLs of the FTP transfer control.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "platform/net/ftp_operation.h"
#include "platform/net/ftp_url.h"
#include "platform/net/inet.h"
#include "platform/runtime/errors.h"
#include "tests/support/case_names.h"

namespace {

// One send text, with the local and remote paths it should split into.
struct ParseCase {
  const char* text;
  const char* local;
  const char* remote;
};

class FtpOperationParse : public testing::TestWithParam<ParseCase> {};

// Local files that "exist" for the split of unquoted paths.
bool exists(const std::string& path) {
  // Only these two paths count as existing; one of them holds blanks, so the split of an unquoted
  // path can be tested.
  static const std::set<std::string> files = {"C:\\my docs\\a b.wav", "C:\\rec\\a.wav"};
  return files.count(path) > 0;
}

// Every case is a send, so only the two paths vary.
TEST_P(FtpOperationParse, SplitsLocalAndRemote) {
  const ParseCase& c = GetParam();
  const net::FtpOperation op = net::parseFtpOperation(c.text, exists);
  EXPECT_EQ(op.verb, net::FtpOperation::Verb::Send);
  EXPECT_EQ(op.local, c.local);
  EXPECT_EQ(op.remote, c.remote);
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const ParseCase& c) {
  // Quotes are what tells some texts apart.
  std::string text = c.text;
  // For example "C:\q r.wav" in quotes becomes QC:\q r.wavQ before caseName sees it.
  for (char& ch : text) ch = ch == '"' ? 'Q' : ch;
  return testsupport::caseName(text);
}
// gtest calls PrintTo when it prints a failing case, so the output shows the same name the test
// carries.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

// The verb matches regardless of case and surrounding blanks are dropped; a quoted path may hold
// blanks, and once the local path is found, the rest of the text is the remote path even when it
// is unquoted and holds blanks.
INSTANTIATE_TEST_SUITE_P(
    Texts, FtpOperationParse,
    testing::Values(ParseCase{"send C:\\rec\\a.wav 12/a.wav", "C:\\rec\\a.wav", "12/a.wav"},
                    ParseCase{"  SeNd   C:\\rec\\a.wav   12/a.wav  ", "C:\\rec\\a.wav", "12/a.wav"},
                    // Blanks in an existing local path need no quotes.
                    ParseCase{"send C:\\my docs\\a b.wav up/x.wav", "C:\\my docs\\a b.wav",
                              "up/x.wav"},
                    // Nothing exists: the first word is the local path.
                    ParseCase{"send C:\\none.wav up/x y.wav", "C:\\none.wav", "up/x y.wav"},
                    ParseCase{"send \"C:\\q r.wav\" \"a b/c d.wav\"", "C:\\q r.wav", "a b/c d.wav"},
                    ParseCase{"send \"C:\\q r.wav\" a/c d.wav", "C:\\q r.wav", "a/c d.wav"},
                    ParseCase{"send C:\\rec\\a.wav \"x y.wav\"", "C:\\rec\\a.wav", "x y.wav"}),
    [](const testing::TestParamInfo<ParseCase>& p) { return caseNameOf(p.param); });

// Quit is recognised in any letter case and with surrounding blanks.
TEST(FtpOperation, QuitInAnyCase) {
  for (const char* text : {"QUIT", "quit", " Quit "}) {
    EXPECT_EQ(net::parseFtpOperation(text, exists).verb, net::FtpOperation::Verb::Quit) << text;
  }
}

// These are refused with kErrInetBadOperation: empty text, other verbs, words after QUIT, a
// missing or empty path, an unclosed or stray quote, a closing quote with no blank after it, and a
// remote path ending in a slash or backslash.
TEST(FtpOperation, RefusesWhatItCannotRun) {
  for (const char* text :
       {"", "   ", "get a b", "QUIT now", "send", "send onlyone", "send \"C:\\a.wav b",
        "send C:\\a.wav folder/", "send C:\\a.wav folder\\", "send \"\" x.wav",
        "send \"C:\\a.wav\"x.wav", "send C:\\a.wav x\"", "send C:\\a.wav \"\""}) {
    try {
      net::parseFtpOperation(text, exists);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.number(), net::kErrInetBadOperation) << text;
    }
  }
}

// A non-empty remote host replaces the URL's host and an IPv6 address is put in brackets; the
// scheme is read regardless of case, and a folder gains a trailing slash.
TEST(FtpUrl, EndpointFromUrlAndRemoteHost) {
  const net::FtpEndpoint plain = net::parseFtpEndpoint("ftp://10.1.2.3", "");
  EXPECT_FALSE(plain.tls);
  EXPECT_EQ(plain.host, "10.1.2.3");
  EXPECT_EQ(plain.port, 21);
  EXPECT_EQ(plain.folder, "");

  const net::FtpEndpoint full = net::parseFtpEndpoint("FTPS://ignored.example:2121/up/a", "::1");
  EXPECT_TRUE(full.tls);
  EXPECT_EQ(full.host, "[::1]");
  EXPECT_EQ(full.port, 2121);  // explicit TLS keeps the URL's port
  EXPECT_EQ(full.folder, "up/a/");

  // Explicit TLS runs on the plain FTP port, not the implicit-TLS one.
  EXPECT_EQ(net::parseFtpEndpoint("ftps://h", "").port, 21);
}

// A missing or foreign scheme is a protocol error even when a host is given; no scheme, an empty
// host, a port out of range or not numeric, and a host with blanks or line breaks are bad URLs.
TEST(FtpUrl, RefusesOtherSchemesAndBadHosts) {
  const struct {
    const char* url;
    const char* host;
    int error;
  } cases[] = {
      {"", "h", net::kErrInetProtocol},
      {"http://h/", "", net::kErrInetProtocol},
      {"sftp://h/", "", net::kErrInetProtocol},
      {"h", "", net::kErrInetBadUrl},
      {"ftp://h:99999/", "", net::kErrInetBadUrl},
      {"ftp://h:2x/", "", net::kErrInetBadUrl},
      {"ftp://h/", "bad host", net::kErrInetBadUrl},
      {"ftp://h/", "evil\r\nDELE x", net::kErrInetBadUrl},
      {"ftp://", "", net::kErrInetBadUrl},
  };
  for (const auto& c : cases) {
    try {
      net::parseFtpEndpoint(c.url, c.host);
      ADD_FAILURE() << "accepted: " << c.url << " / " << c.host;
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.number(), c.error) << c.url << " / " << c.host;
    }
  }
}

// Backslashes become slashes, and ; = ? # and % are percent-encoded in lower-case hex, so "%41"
// becomes "%2541"; a leading slash gives a double slash after the port, addressing from the
// server's root.
TEST(FtpUrl, UploadPathIsEncodedUnderTheFolder) {
  const net::FtpEndpoint endpoint = net::parseFtpEndpoint("ftp://h:2121/up/", "");
  const struct {
    const char* remote;
    const char* url;
  } cases[] = {
      {"12/a.wav", "ftp://h:2121/up/12/a.wav"},
      {"dir\\f.wav", "ftp://h:2121/up/dir/f.wav"},
      // A name cannot switch the transfer type or add a query.
      {"a b;type=a.wav", "ftp://h:2121/up/a%20b%3btype%3da.wav"},
      {"x?y#z%41.wav", "ftp://h:2121/up/x%3fy%23z%2541.wav"},
      // From the server's root.
      {"/abs/q.wav", "ftp://h:2121//abs/q.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::uploadUrl(endpoint, c.remote), c.url) << c.remote;
}

}  // namespace
