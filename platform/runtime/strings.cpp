/*
 * Implements the 1-based string helpers over std::string_view, turning positions into 0-based
 * offsets and raising kErrInvalidCall for a start below 1 or a negative count.
 */
#include "platform/runtime/strings.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime/errors.h"

namespace rt {

long instr(long start, std::string_view s, std::string_view find) {
  if (start < 1) raise(kErrInvalidCall);
  const auto len = static_cast<long>(s.size());
  // A start of len+1 still searches, so an empty find there returns that start: instr(4, "abc",
  // "") gives 4, while instr(5, "abc", "x") gives 0.
  if (start > len + 1) return 0;
  const auto pos = s.find(find, static_cast<std::size_t>(start - 1));
  return pos == std::string_view::npos ? 0 : static_cast<long>(pos) + 1;
}

long instrRev(std::string_view s, std::string_view find) {
  // An empty find gives len+1, since rfind of an empty string returns the size.
  const auto pos = s.rfind(find);
  return pos == std::string_view::npos ? 0 : static_cast<long>(pos) + 1;
}

std::string mid(std::string_view s, long start, long length) {
  if (start < 1 || length < -1) raise(kErrInvalidCall);
  const auto len = static_cast<long>(s.size());
  if (start > len) return "";
  const long avail = len - (start - 1);
  // mid("hello", 2, 3): avail is 4 and n is 3, giving "ell"; length -1 takes all 4 characters.
  const long n = length < 0 ? avail : std::min(length, avail);
  return std::string(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

std::string left(std::string_view s, long n) {
  if (n < 0) raise(kErrInvalidCall);
  return std::string(s.substr(0, std::min<std::size_t>(static_cast<std::size_t>(n), s.size())));
}

std::string right(std::string_view s, long n) {
  if (n < 0) raise(kErrInvalidCall);
  const auto k = std::min<std::size_t>(static_cast<std::size_t>(n), s.size());
  return std::string(s.substr(s.size() - k));
}

std::string trim(std::string_view s) {
  // Only blanks are stripped, not tabs; an empty or all-blank string gives "".
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string lcase(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

std::string ucase(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return r;
}

}  // namespace rt
