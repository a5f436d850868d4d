/*
 * Pure text helpers for the download. They split the link into host and file name, vet that name
 * before it becomes a local file, pull values out of a response header, read host and port for the
 * connect, and search text without regard to case. None of them keeps state, and download.cpp
 * calls them from its socket events and its monitor tick.
 */
#include "player/download_text.h"

#include <algorithm>
#include <cctype>

namespace norrel {
namespace {

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Gives -1 for a character that is not a hex digit, which is why callers test for >= 0.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded, so "a%2Fb" becomes "a/b". A lone '%', or
    // one followed by non-hex characters, is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
      // Skips the two digits just used. Decoding is done once, so "%252F" comes out as "%2F", not
      // "/".
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A name that can stand as one file in the download folder.
bool plainName(std::string_view name) {
  if (name.empty()) return false;
  // Rejects names made only of dots, such as "." and "..", which would point at a folder rather
  // than a file.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; })) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
    if (std::string_view("\\/<>:\"|?*").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return lower(a) == lower(b); });
}

bool validPort(std::string_view text, std::int32_t& port) {
  // Allowing at most five digits keeps the value under 100000, so the int32 sum below cannot
  // overflow.
  if (text.empty() || text.size() > 5) return false;
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // On failure, port is left as the caller passed it.
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

RemoteFileParts splitRemoteFile(std::string_view remotefile) {
  std::string_view h = remotefile;
  if (const auto scheme = h.find("://"); scheme != std::string_view::npos) {
    h = h.substr(scheme + 3);
  }
  RemoteFileParts parts;
  if (const auto lastSlash = h.rfind('/'); lastSlash != std::string_view::npos) {
    parts.fileName = std::string(h.substr(lastSlash + 1));
    h = h.substr(0, h.find('/'));
  }
  parts.host = std::string(h);
  return parts;
}

std::string headerValue(std::string_view header, std::string_view key) {
  if (header.empty() || key.empty()) return {};
  const auto q = header.find(key);
  if (q == std::string_view::npos) return {};
  // For the line "Content-Length: 512\r\n" and the key "Content-Length:", the value is "512". The
  // search is case-sensitive and takes the first match.
  const std::size_t start = q + key.size() + 1;  // one character after the key is skipped
  if (start > header.size()) return {};
  std::string_view value = header.substr(start);
  if (const auto crlf = value.find("\r\n"); crlf != std::string_view::npos) {
    value = value.substr(0, crlf);
  }
  return std::string(value);
}

ConnectTarget connectTarget(std::string_view downloadHost) {
  std::string_view h = downloadHost;
  // Drops any user part before the last '@'.
  if (const auto at = h.rfind('@'); at != std::string_view::npos) h = h.substr(at + 1);
  ConnectTarget target;
  std::string_view portText;
  bool hasPort = false;
  // A bracketed address keeps its brackets, and a port is read only from text that starts with
  // "]:".
  if (!h.empty() && h.front() == '[') {
    const auto close = h.find(']');
    if (close != std::string_view::npos) {
      const std::string_view after = h.substr(close + 1);
      if (!after.empty() && after.front() == ':') {
        hasPort = true;
        portText = after.substr(1);
      }
      h = h.substr(0, close + 1);
    }
  } else if (const auto colon = h.find(':');
             colon != std::string_view::npos && h.find(':', colon + 1) == std::string_view::npos) {
    hasPort = true;
    portText = h.substr(colon + 1);
    h = h.substr(0, colon);
  }
  target.host = std::string(h);
  // A port that does not parse becomes 0. When there is no port, or its text is empty, target.port
  // keeps its default.
  if (hasPort && !portText.empty() && !validPort(portText, target.port)) target.port = 0;
  return target;
}

DownloadNameProblem checkDownloadName(std::string_view fileName) {
  if (fileName.empty()) return DownloadNameProblem::empty;
  const std::string decoded = percentDecoded(fileName);
  // Both the raw and the decoded name are checked, so an encoded separator or "%2E%2E" is rejected
  // too.
  if (!plainName(fileName) || !plainName(decoded)) return DownloadNameProblem::unsafe;
  // A name ending in the partial suffix could clash with another download's partial file, because
  // partialFile appends that same suffix to the name.
  if (endsWithNoCase(fileName, kPartialSuffix) || endsWithNoCase(decoded, kPartialSuffix)) {
    return DownloadNameProblem::unsafe;
  }
  return DownloadNameProblem::none;
}

bool containsNoCase(std::string_view text, std::string_view find) {
  // An empty search string counts as found.
  if (find.empty()) return true;
  const auto it = std::search(text.begin(), text.end(), find.begin(), find.end(),
                              [](char a, char b) { return lower(a) == lower(b); });
  return it != text.end();
}

}  // namespace norrel
