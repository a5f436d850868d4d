// Number and date formatting as the controls use it.
#pragma once

#include <ctime>
#include <string>

namespace rt {

// Shortest general form, up to 15 significant digits, no leading blank: 0.5 -> "0.5",
// 20 -> "20", 1e20 -> "1E+20".
std::string generalNumber(double v);

// The general form with a leading blank for values >= 0 and a minus sign otherwise; a zero
// integer part is left out (0.5 -> " .5", -0.25 -> "-.25", 0 -> " 0", 12 -> " 12").
std::string strNumber(double v);

// Digit patterns of '0' (always a digit) and '#' (a digit only when significant), with an
// optional '.' and literal characters copied. Halves round away from zero, as formatting
// does. "00.00": 5.5 -> "05.50"; "###": 0 -> ""; "###0.00": 0 -> "0.00".
std::string formatNumber(double v, const std::string& pattern);

// Date and time with the recorder's pattern language: MM month, DD day, YYYY year, HH hour
// (24-hour), SS second, M standing alone: the minute when it follows an hour field with only
// literal digits between (as in "HH24MISS"), otherwise the month; both without leading zero.
// Every other character is copied.
std::string formatDate(const std::tm& t, const std::string& pattern);

}  // namespace rt
