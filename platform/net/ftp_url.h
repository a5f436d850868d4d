// Where an upload goes: the transfer control's URL and RemoteHost made into one libcurl URL.
#pragma once

#include <string>

namespace net {

struct FtpEndpoint {
  bool tls = false;  // "ftps://": explicit TLS on the control connection
  std::string host;  // as libcurl writes it in a URL (an IPv6 address in brackets)
  long port = 21;
  std::string folder;  // the URL's folder, decoded, without leading "/", ending in "/" or empty
};

// Reads an "ftp://" or "ftps://" URL (scheme case-insensitive, optional port and folder). The
// host is `remoteHost` when that is not empty, else the URL's own. Raises kErrInetBadUrl when
// the URL or host does not parse, kErrInetProtocol for any other scheme, kErrInetNoRemoteHost
// when there is no host at all.
FtpEndpoint parseFtpEndpoint(const std::string& url, const std::string& remoteHost);

// The libcurl URL ("ftp://host:port/path", percent-encoded) that uploads to `remote`. A
// remote path with a leading separator is taken from the server's root, any other from the
// endpoint's folder; "\" separates like "/". The scheme is always "ftp": TLS is asked for
// separately, so that "ftps" means explicit TLS rather than libcurl's implicit TLS.
std::string uploadUrl(const FtpEndpoint& endpoint, const std::string& remote);

}  // namespace net
