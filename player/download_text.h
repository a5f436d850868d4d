// Text work of the download: taking a URL apart, reading one header value, the address to
// connect to, and whether a name taken from a URL may become a local file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norrel {

// The host text and the file name of a `remotefile` URL. Everything after the first "://"
// is kept; the file name is what follows its last "/" (a query string stays part of it) and
// the host is what comes before its first "/". Without a "/" the file name is empty.
struct RemoteFileParts {
  std::string host;
  std::string fileName;
};
RemoteFileParts splitRemoteFile(std::string_view remotefile);

// The value of one header line: the text after `key` and the one character that follows it
// (the blank after "Content-Length:"), up to the line's CR LF. Empty when the header is empty,
// the key is absent or nothing follows it.
std::string headerValue(std::string_view header, std::string_view key);

// Where to connect for a host text: a user name ("user@") is dropped and a port written after
// the host (":8080", IPv6 literals in brackets) is honoured; without one the port is 80. A
// port that is not a number from 1 to 65535 gives port 0, which cannot be connected.
struct ConnectTarget {
  std::string host;
  std::int32_t port = 80;
};
ConnectTarget connectTarget(std::string_view downloadHost);

// What is wrong with a file name taken from a URL, if anything. A name must not be empty,
// must not name "." or "..", must hold no separator and no character a Windows file name
// forbids (also after decoding %XX escapes), and must not end in the partial-download suffix.
enum class DownloadNameProblem { none, empty, unsafe };
DownloadNameProblem checkDownloadName(std::string_view fileName);

// The suffix of a file that is still being downloaded.
inline constexpr std::string_view kPartialSuffix = ".part";

// True when `text` contains `find`, ASCII letters compared without regard to case.
bool containsNoCase(std::string_view text, std::string_view find);

}  // namespace norrel
