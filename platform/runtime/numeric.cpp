/*
 * Converts doubles to narrower numeric types. Integer targets first round half to even through
 * roundHalfEven, then are range-checked, raising kErrOverflow instead of wrapping; 64-bit integers
 * are narrowed by the same range check.
 */
#include "platform/runtime/numeric.h"

#include <cmath>
#include <limits>

#include "platform/runtime/errors.h"

namespace rt {
namespace {

template <class T>
T roundedChecked(double v) {
  const double r = roundHalfEven(v);
  // The negated test also rejects NaN, since every comparison with NaN is false; 255.5 rounds to
  // 256 and fails for uint8_t.
  if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
        r <= static_cast<double>(std::numeric_limits<T>::max()))) {
    raise(kErrOverflow);
  }
  return static_cast<T>(r);
}

template <class T>
T narrowChecked(std::int64_t v) {
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) raise(kErrOverflow);
  return static_cast<T>(v);
}

}  // namespace

double roundHalfEven(double v) {
  // Independent of the thread's rounding mode.
  if (!std::isfinite(v)) return v;
  const double fl = std::floor(v);
  const double diff = v - fl;
  if (diff > 0.5) return fl + 1.0;
  if (diff < 0.5) return fl;
  // Ties go to the even neighbour: -2.5 floors to -3 with diff 0.5, fmod(-3, 2) is -1, so the
  // result is -2.
  return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}

std::int16_t toInteger(double v) {
  return roundedChecked<std::int16_t>(v);
}
std::int32_t toLong(double v) {
  return roundedChecked<std::int32_t>(v);
}
std::uint8_t toByte(double v) {
  return roundedChecked<std::uint8_t>(v);
}
float toSingle(double v) {
  if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    raise(kErrOverflow);
  }
  return static_cast<float>(v);
}

std::int16_t checkedInteger(std::int64_t v) {
  return narrowChecked<std::int16_t>(v);
}
std::int32_t checkedLong(std::int64_t v) {
  return narrowChecked<std::int32_t>(v);
}

}  // namespace rt
