#include "platform/net/ftp_url.h"

#include <curl/curl.h>

#include <memory>

#include "platform/net/inet.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/strings.h"

namespace net {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

Url newUrl() {
  Url u(curl_url());
  if (!u) rt::raise(rt::kErrOutOfMemory);
  return u;
}

// Reads one part of a URL into `out`; false when the URL has no such part.
bool getPart(CURLU* u, CURLUPart part, unsigned flags, std::string& out) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, flags) != CURLUE_OK || raw == nullptr) return false;
  std::unique_ptr<char, CurlFree> owned(raw);
  out = raw;
  return true;
}

[[noreturn]] void badUrl(const std::string& what) {
  rt::raise(kErrInetBadUrl, "URL is malformed: " + what);
}

std::string bracketIpv6(const std::string& host) {
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

}  // namespace

FtpEndpoint parseFtpEndpoint(const std::string& url, const std::string& remoteHost) {
  // The scheme is read by hand first: libcurl would refuse a scheme it was built without
  // before we could name the real problem.
  const auto sep = url.find("://");
  if (url.empty()) rt::raise(kErrInetProtocol, "Protocol not supported: no URL");
  if (sep == std::string::npos) badUrl("no scheme");
  const std::string scheme = rt::lcase(url.substr(0, sep));
  FtpEndpoint endpoint;
  if (scheme == "ftps") {
    endpoint.tls = true;
  } else if (scheme != "ftp") {
    rt::raise(kErrInetProtocol, "Protocol not supported: " + scheme);
  }

  Url parsed = newUrl();
  // Parsed as plain ftp so that the default port is the explicit-TLS one, 21.
  const std::string plain = "ftp" + url.substr(sep);
  if (curl_url_set(parsed.get(), CURLUPART_URL, plain.c_str(), 0) != CURLUE_OK) badUrl("bad URL");

  std::string port;
  if (getPart(parsed.get(), CURLUPART_PORT, 0, port)) {
    endpoint.port = std::stol(port);  // libcurl accepts only 1..65535
  }

  std::string host = rt::trim(remoteHost);
  if (host.empty()) getPart(parsed.get(), CURLUPART_HOST, 0, host);
  if (host.empty()) rt::raise(kErrInetNoRemoteHost, "No remote host specified");
  // Let libcurl judge the host: it refuses blanks, control characters and the like.
  Url check = newUrl();
  host = bracketIpv6(host);
  if (curl_url_set(check.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) badUrl("bad host");
  endpoint.host = host;

  std::string path;
  getPart(parsed.get(), CURLUPART_PATH, CURLU_URLDECODE, path);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.back() != '/') path += '/';
  endpoint.folder = path;
  return endpoint;
}

std::string uploadUrl(const FtpEndpoint& endpoint, const std::string& remote) {
  std::string path = remote;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // libcurl drops the first "/" of the URL path; a second one makes it start at the root.
  path = (!path.empty() && path.front() == '/') ? "/" + path : "/" + endpoint.folder + path;

  Url u = newUrl();
  const std::string port = std::to_string(endpoint.port);
  if (curl_url_set(u.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_HOST, endpoint.host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    badUrl("cannot build the upload URL");
  }
  std::string out;
  if (!getPart(u.get(), CURLUPART_URL, 0, out)) badUrl("cannot build the upload URL");
  return out;
}

}  // namespace net
