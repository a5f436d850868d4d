/*
 * Parses and formats the braced text form of a Guid. parseGuid checks the length, the braces and
 * the four dash positions, then reads each field as hex digits at fixed offsets into the text.
 * formatGuid writes the same layout back with upper-case digits. guidOf wraps parseGuid for text
 * that must be valid, and throws when it is not.
 */
#include "platform/component/guid.h"

#include <cstdio>
#include <stdexcept>

namespace com {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false when any of them is not a hex digit.
bool readHex(std::string_view text, std::size_t pos, int digits, std::uint64_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = hexDigit(text[pos + static_cast<std::size_t>(i)]);
    if (d < 0) return false;
    // Each digit shifts the digits before it up four bits, so "1A" gives 1, then 1<<4|10 = 26.
    out = out << 4 | static_cast<std::uint64_t>(d);
  }
  return true;
}

}  // namespace

std::optional<Guid> parseGuid(std::string_view text) {
  // {8-4-4-4-12}: 38 characters with the braces.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  Guid g;
  std::uint64_t v = 0;
  if (!readHex(text, 1, 8, v)) return std::nullopt;
  g.data1 = static_cast<std::uint32_t>(v);
  if (!readHex(text, 10, 4, v)) return std::nullopt;
  g.data2 = static_cast<std::uint16_t>(v);
  if (!readHex(text, 15, 4, v)) return std::nullopt;
  g.data3 = static_cast<std::uint16_t>(v);
  // These are the offsets of the eight data4 bytes, two digits each: two bytes right after the
  // dash at 19, and six after the dash at 24.
  const std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!readHex(text, bytePos[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

std::string formatGuid(const Guid& g) {
  // 39 bytes hold the 38 characters of the braced form plus the terminating null.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

Guid guidOf(std::string_view text) {
  const auto g = parseGuid(text);
  if (!g) throw std::invalid_argument("not a GUID: " + std::string(text));
  return *g;
}

}  // namespace com
