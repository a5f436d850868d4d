// Number conversions: every float-to-integer conversion rounds half to even, and an integer
// result outside its type's range raises the overflow error instead of wrapping.
#pragma once

#include <cstdint>

namespace rt {

// Nearest integer value, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double roundHalfEven(double v);

// Rounded (half to even) and range-checked; NaN and out-of-range values raise error 6.
std::int16_t toInteger(double v);
std::int32_t toLong(double v);
std::uint8_t toByte(double v);

// The nearest Single (32-bit float); NaN, infinities and values beyond the Single range raise
// error 6.
float toSingle(double v);

// Range-checked integer narrowing and arithmetic for 16- and 32-bit results.
std::int16_t checkedInteger(std::int64_t v);
std::int32_t checkedLong(std::int64_t v);

}  // namespace rt
