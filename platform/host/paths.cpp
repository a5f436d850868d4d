#include "platform/host/paths.h"

#include <algorithm>
#include <vector>

#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"

namespace host {

namespace {

bool isForbiddenInName(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::filesystem::path mapPath(std::string_view p, const std::filesystem::path& driveRoot) {
  if (p.empty()) rt::raise(rt::kErrBadFileName);
  // A native absolute path is the caller's own choice; "\" separates in it too, so that a
  // native folder ending in "\" (the cache folder as Folderout) takes a file name after it.
  if (p.front() == '/' && !(p.size() > 1 && p[1] == '/')) {
    std::string native(p);
    std::replace(native.begin(), native.end(), '\\', '/');
    return std::filesystem::path(native);
  }

  char drive = 'c';
  std::string_view rest = p;
  if (p.size() >= 2 && p[1] == ':') {
    if (!isAsciiLetter(p[0])) rt::raise(rt::kErrBadFileName);
    drive = lower(p[0]);
    rest = p.substr(2);
  } else if (p.size() >= 2 && isPathSeparator(p[0]) && isPathSeparator(p[1])) {
    rt::raise(rt::kErrBadFileName);  // a network share: there is none here
  }

  // Built as text and made a path once (each step of a path's own append would split it into
  // its parts again); ".." takes back the last name added.
  std::string out = driveRoot.native();
  const auto append = [&out](std::string_view part) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  };
  append(std::string_view(&drive, 1));
  const std::size_t driveEnd = out.size();
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !isPathSeparator(rest[end])) ++end;
    const std::string_view segment = rest.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (out.size() == driveEnd) rt::raise(rt::kErrPathNotFound);
      out.resize(out.rfind('/'));
      continue;
    }
    for (char c : segment) {
      if (isForbiddenInName(c)) rt::raise(rt::kErrBadFileName);
    }
    append(segment);
  }
  // Keep a trailing separator: "C:\zel\" names the folder, as a listing pattern needs.
  if (!rest.empty() && isPathSeparator(rest.back()) && out.size() != driveEnd) out += '/';
  return std::filesystem::path(std::move(out));
}

std::filesystem::path mapPath(std::string_view p) {
  return mapPath(p, UiThread::current().driveRoot());
}

std::string displayPath(const std::filesystem::path& native,
                        const std::filesystem::path& driveRoot) {
  const auto root = driveRoot.lexically_normal();
  const auto rel = native.lexically_normal().lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return native.string();
  auto it = rel.begin();
  const std::string drive = it->string();
  if (drive.size() != 1 || !isAsciiLetter(drive[0])) return native.string();
  std::string out;
  out += upper(drive[0]);
  out += ":\\";
  bool first = true;
  for (++it; it != rel.end(); ++it) {
    if (!first) out += '\\';
    out += it->string();
    first = false;
  }
  return out;
}

std::string displayPath(const std::filesystem::path& native) {
  return displayPath(native, UiThread::current().driveRoot());
}

}  // namespace host
