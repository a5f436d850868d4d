// Taking a download URL apart, reading a header value, the connection target and the file
// names a download may write.
#include <gtest/gtest.h>

#include <string>

#include "player/download_text.h"

namespace norrel {
namespace {

struct SplitCase {
  const char* remotefile;
  const char* host;
  const char* fileName;
};

TEST(SplitRemoteFile, HostAndFileName) {
  const SplitCase cases[] = {
      {"http://h/a/b/c.wav", "h", "c.wav"},
      {"h/x.wav", "h", "x.wav"},
      {"http://h", "h", ""},
      {"http://h/", "h", ""},
      {"http://user@h:8080/x.wav?v=1", "user@h:8080", "x.wav?v=1"},
      {"http://h/a/..", "h", ".."},
      {"x://a://b/c", "a:", "c"},  // only the first "://" counts
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const RemoteFileParts parts = splitRemoteFile(c.remotefile);
    EXPECT_EQ(parts.host, c.host) << c.remotefile;
    EXPECT_EQ(parts.fileName, c.fileName) << c.remotefile;
  }
}

struct HeaderCase {
  const char* header;
  const char* key;
  const char* value;
};

// The value starts one character after the key and ends at the next CR LF or at the end of the
// text. It is empty when the key is missing or nothing follows it.
TEST(HeaderValue, TextAfterKeyAndOneCharacterToLineEnd) {
  const HeaderCase cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nContent-Type: audio/wav",
       "Content-Length:", "1234"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99", "Content-Length:", "99"},  // last line
      {"Content-Length:77\r\n", "Content-Length:", "7"},  // one character is always skipped
      {"HTTP/1.1 200 OK\r\nContent-Type: audio/wav", "Content-Length:", ""},
      {"", "Content-Length:", ""},
      {"X\r\nContent-Length:", "Content-Length:", ""},  // nothing after the key
      {"X\r\nContent-Length: ", "Content-Length:", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(headerValue(c.header, c.key), c.value) << c.header;
  }
}

struct TargetCase {
  const char* downloadHost;
  const char* host;
  std::int32_t port;
};

// A port after a ':' outside brackets replaces 80, and user info before '@' is dropped. An empty
// port keeps 80, while zero, 65536 or a non-digit port gives 0.
TEST(ConnectTarget, PortWrittenInTheUrlIsHonoured) {
  const TargetCase cases[] = {
      {"h", "h", 80},
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"user:pw@h:81", "h", 81},
      {"h:", "h", 80},
      {"[::1]:8081", "[::1]", 8081},
      {"[::1]", "[::1]", 80},
      {"h:0", "h", 0},
      {"h:65536", "h", 0},
      {"h:8o", "h", 0},
  };
  for (const auto& c : cases) {
    const ConnectTarget t = connectTarget(c.downloadHost);
    EXPECT_EQ(t.host, c.host) << c.downloadHost;
    EXPECT_EQ(t.port, c.port) << c.downloadHost;
  }
}

// Raw or percent-encoded separators and dots, a query, a drive colon, a tab, an encoded zero byte
// and a ".part" ending in any case are unsafe. Spaces and other escapes such as %20 pass, and an
// empty name is its own problem.
TEST(DownloadName, OnlyPlainNamesBecomeLocalFiles) {
  using P = DownloadNameProblem;
  const std::pair<const char*, P> cases[] = {
      {"101_10_ringin.wav", P::none},
      {"early 3.wav", P::none},
      {"a%20b.wav", P::none},
      {"", P::empty},
      {".", P::unsafe},
      {"..", P::unsafe},
      {"%2e%2E", P::unsafe},
      {"..\\..\\x.wav", P::unsafe},
      {"a%5Cb.wav", P::unsafe},
      {"a%2fb.wav", P::unsafe},
      {"x.wav?v=2", P::unsafe},
      {"c:x.wav", P::unsafe},
      {"a\tb.wav", P::unsafe},
      {"a%00b.wav", P::unsafe},
      {"x.wav.part", P::unsafe},
      {"x.wav.PART", P::unsafe},
  };
  for (const auto& [name, problem] : cases) {
    EXPECT_EQ(checkDownloadName(name), problem) << name;
  }
}

}  // namespace
}  // namespace norrel
