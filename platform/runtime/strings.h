// String helpers with 1-based positions, as the controls' algorithms count.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// Position (1-based) of `find` in `s` at or after `start`; 0 when absent. An empty `find`
// gives `start` when start <= len(s) + 1. A start below 1 raises error 5.
long instr(long start, std::string_view s, std::string_view find);
inline long instr(std::string_view s, std::string_view find) {
  return instr(1, s, find);
}

// Last position of `find` in `s` (1-based); 0 when absent.
long instrRev(std::string_view s, std::string_view find);

// Up to `length` characters from `start` (1-based); length < 0 means to the end. A start
// below 1 or a negative length other than "to the end" raises error 5.
std::string mid(std::string_view s, long start, long length = -1);
std::string left(std::string_view s, long n);
std::string right(std::string_view s, long n);
std::string trim(std::string_view s);
std::string lcase(std::string_view s);
std::string ucase(std::string_view s);

}  // namespace rt
