/*
 * Turns numbers and dates into text. generalNumber writes up to 15 significant digits, strNumber
 * adds a sign place, and formatNumber fills a pattern of '0' and '#' places with half-away
 * rounding. formatDate replaces YYYY, MM, DD, HH, SS and M fields.
 */
#include "platform/runtime/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rt {

std::string generalNumber(double v) {
  if (v == 0.0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  std::string exp;
  if (auto e = s.find('E'); e != std::string::npos) {
    exp = s.substr(e);
    s = s.substr(0, e);
    // "E+020" style never appears with %G, but keep two digits at least.
    const char sign = exp[1];
    std::string digits = exp.substr(2);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    exp = std::string("E") + sign + digits;
  }
  // Trailing zeros are trimmed only from the mantissa and only when it has a point, so "100" keeps
  // its zeros.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s + exp;
}

std::string strNumber(double v) {
  std::string g = generalNumber(std::fabs(v));
  // The zero before a point is dropped and a blank stands in the sign's place: -0.25 gives "-.25",
  // and 3 gives " 3".
  if (g.size() > 1 && g[0] == '0' && g[1] == '.') g.erase(0, 1);
  return (v < 0 ? "-" : " ") + g;
}

std::string formatNumber(double v, const std::string& pattern) {
  const auto dot = pattern.find('.');
  const std::string intPat = pattern.substr(0, dot);
  const std::string fracPat = dot == std::string::npos ? "" : pattern.substr(dot + 1);
  int fracDigits = 0;
  // Only '0' and '#' count as fraction places; minInt counts the '0' places before the point.
  for (char c : fracPat) fracDigits += (c == '0' || c == '#');
  int minInt = 0;
  for (char c : intPat) minInt += (c == '0');

  // Round half away from zero at the pattern's decimals.
  const double scale = std::pow(10.0, fracDigits);
  const double scaled = std::fabs(v) * scale;
  double rounded = std::floor(scaled + 0.5);
  // Guard against representation error such as 1.005 * 100 = 100.49999.
  if (std::fabs(scaled - (std::floor(scaled) + 0.5)) < 1e-9 * std::max(1.0, scaled)) {
    rounded = std::floor(scaled) + 1.0;
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", rounded);
  std::string digits = buf;
  while (static_cast<int>(digits.size()) <= fracDigits) digits.insert(0, "0");
  // With pattern "#.##" and 0.05, rounded is 5, padded to "005", so the integer digits are "0" and
  // the fraction "05"; trimming leaves no integer digits, giving ".05".
  std::string intDigits = digits.substr(0, digits.size() - static_cast<std::size_t>(fracDigits));
  std::string fracOut = digits.substr(digits.size() - static_cast<std::size_t>(fracDigits));
  // Trim leading zeros of the integer part down to the pattern's minimum.
  std::size_t lead = 0;
  while (lead < intDigits.size() && intDigits[lead] == '0') ++lead;
  intDigits = intDigits.substr(lead);
  while (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, "0");
  // Optional fraction digits ('#') drop trailing zeros.
  int optional = 0;
  // Only the trailing '#' places may drop zeros, one each: with "0.0#", 1.50 gives "1.5" and 1.00
  // gives "1.0".
  for (auto it = fracPat.rbegin(); it != fracPat.rend() && *it == '#'; ++it) ++optional;
  while (optional-- > 0 && !fracOut.empty() && fracOut.back() == '0') fracOut.pop_back();

  std::string prefix, suffix;
  std::size_t firstDigit = intPat.find_first_of("0#");
  if (firstDigit == std::string::npos) firstDigit = intPat.size();
  prefix = intPat.substr(0, firstDigit);
  // The minus depends on the rounded digits, so -0.001 with "0.00" prints "0.00" without a sign.
  const bool negative = v < 0 && (std::stoll(digits) != 0);
  std::string out = (negative ? "-" : "") + prefix + intDigits;
  if (dot != std::string::npos) out += "." + fracOut;
  return out;
}

// Fields are matched left to right, YYYY first. MM and M give minutes instead of the month only
// when nothing but digits lies between them and the last HH, so "HHMM" gives the hour, then the
// minutes.
std::string formatDate(const std::tm& t, const std::string& p) {
  std::string out;
  char buf[16];
  bool afterHour = false;  // only literal digits since an hour field
  std::size_t i = 0;
  auto two = [&](int v) {
    std::snprintf(buf, sizeof buf, "%02d", v);
    out += buf;
  };
  while (i < p.size()) {
    if (p.compare(i, 4, "YYYY") == 0) {
      std::snprintf(buf, sizeof buf, "%04d", t.tm_year + 1900);
      out += buf;
      i += 4;
      afterHour = false;
    } else if (p.compare(i, 2, "MM") == 0) {
      two(afterHour ? t.tm_min : t.tm_mon + 1);
      i += 2;
      afterHour = false;
    } else if (p.compare(i, 2, "DD") == 0) {
      two(t.tm_mday);
      i += 2;
      afterHour = false;
    } else if (p.compare(i, 2, "HH") == 0) {
      two(t.tm_hour);
      i += 2;
      afterHour = true;
    } else if (p.compare(i, 2, "SS") == 0) {
      two(t.tm_sec);
      i += 2;
      afterHour = false;
    } else if (p[i] == 'M') {
      out += std::to_string(afterHour ? t.tm_min : t.tm_mon + 1);
      ++i;
      afterHour = false;
    } else {
      if (!(p[i] >= '0' && p[i] <= '9')) afterHour = false;
      out += p[i++];
    }
  }
  return out;
}

}  // namespace rt
