/*
 * Implements Variant's conversions. Text goes through parseNumber, numbers widen to double, and
 * integer conversions pass that double through rt's rounding, range-checked helpers; Null raises
 * kErrInvalidNull wherever a value is needed.
 */
#include "platform/runtime/variant.h"

#include <cerrno>
#include <cstdlib>

#include "platform/runtime/errors.h"
#include "platform/runtime/format.h"
#include "platform/runtime/numeric.h"

namespace rt {

bool parseNumber(const std::string& text, double& out) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  std::size_t e = text.find_last_not_of(" \t");
  const std::string t = text.substr(b, e - b + 1);
  // Hex, infinities and NaN are not numbers here.
  for (char c : t) {
    // strtod would accept hex, "inf" and "nan", so any other character rejects the text first;
    // "1,000" fails here.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be consumed and in range: "1e" stops after "1" and "." parses
  // nothing, so both fail.
  if (end != t.c_str() + t.size() || errno == ERANGE) return false;
  out = d;
  return true;
}

bool Variant::isNumeric() const {
  switch (type()) {
    case Type::Null:
      return false;
    case Type::String: {
      double d;
      return parseNumber(std::get<std::string>(v_), d);
    }
    default:
      // Empty, numbers and Booleans all count as numeric.
      return true;
  }
}

double Variant::toDouble() const {
  switch (type()) {
    case Type::Empty:
      return 0.0;
    case Type::Null:
      raise(kErrInvalidNull);
    case Type::Integer:
      return std::get<std::int16_t>(v_);
    case Type::Long:
      return std::get<std::int32_t>(v_);
    case Type::Double:
      return std::get<double>(v_);
    case Type::Boolean:
      // True converts to -1.
      return std::get<bool>(v_) ? -1.0 : 0.0;
    case Type::String: {
      double d;
      if (!parseNumber(std::get<std::string>(v_), d)) raise(kErrTypeMismatch);
      return d;
    }
  }
  raise(kErrTypeMismatch);
}

std::int16_t Variant::toInteger() const {
  // Rounds half to even after conversion, so the string "2.5" gives 2.
  return rt::toInteger(toDouble());
}
std::int32_t Variant::toLong() const {
  return rt::toLong(toDouble());
}

bool Variant::toBool() const {
  if (type() == Type::Boolean) return std::get<bool>(v_);
  if (type() == Type::String) {
    const auto& s = std::get<std::string>(v_);
    // Only these exact spellings count as words; other text must read as a number, so "0" is
    // false, " 2 " is true and "yes" raises kErrTypeMismatch.
    if (s == "True" || s == "true") return true;
    if (s == "False" || s == "false") return false;
  }
  return toDouble() != 0.0;
}

std::string Variant::toString() const {
  switch (type()) {
    case Type::Empty:
      return "";
    case Type::Null:
      raise(kErrInvalidNull);
    case Type::Integer:
      return std::to_string(std::get<std::int16_t>(v_));
    case Type::Long:
      return std::to_string(std::get<std::int32_t>(v_));
    case Type::Double:
      return generalNumber(std::get<double>(v_));
    case Type::Boolean:
      return std::get<bool>(v_) ? "True" : "False";
    case Type::String:
      return std::get<std::string>(v_);
  }
  return "";
}

}  // namespace rt
