// Names for the cases of parameterised tests, so that a listing or a failure says which case
// ran ("Table/RoundHalfEven.Rounds/minus2_5_to_minus2") instead of an index and a byte dump.
// Test names hold letters, digits and underscores only.
#pragma once

#include <cctype>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

// Text as a name: letters and digits stay, every run of other characters becomes one
// underscore, none at either end. Nothing at all is "empty".
inline std::string caseName(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "empty" : out;
}

// A number as a name: "2_5", "minus7", "1e_300".
inline std::string numberName(double value) {
  std::ostringstream s;
  s << std::setprecision(10) << (value < 0 ? -value : value);
  return (value < 0 ? "minus" : "") + caseName(s.str());
}

// A colour or a flag word in hex: "x00FF00".
inline std::string hexName(std::uint32_t value, int digits = 6) {
  std::ostringstream s;
  s << 'x' << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << value;
  return s.str();
}

}  // namespace testsupport
