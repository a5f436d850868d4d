// A tagged value: empty, null, 16- or 32-bit integer, Double, String or Boolean, with the
// usual conversions. Conversions to integers round half to even and raise the overflow error
// out of range; a Null where a value is needed raises "Invalid use of Null"; text that is not
// a number raises "Type mismatch".
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace rt {

struct Null {
  friend bool operator==(Null, Null) { return true; }
};

class Variant {
 public:
  enum class Type { Empty, Null, Integer, Long, Double, String, Boolean };

  Variant() = default;
  Variant(Null) : v_(Null{}) {}
  Variant(std::int16_t i) : v_(i) {}
  Variant(std::int32_t l) : v_(l) {}
  Variant(double d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(bool b) : v_(b) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isEmpty() const { return type() == Type::Empty; }
  bool isNull() const { return type() == Type::Null; }
  bool isNumeric() const;  // a number, a Boolean, Empty, or text that reads as a number

  double toDouble() const;
  std::int16_t toInteger() const;
  std::int32_t toLong() const;
  bool toBool() const;
  // Text form: Empty gives "", numbers their shortest general form without a leading blank,
  // Booleans "True"/"False".
  std::string toString() const;

  friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, Null, std::int16_t, std::int32_t, double, std::string, bool> v_;
};

// Parses text as a number the way the runtime's conversions do (blanks around it allowed);
// false when it is not a number.
bool parseNumber(const std::string& text, double& out);

}  // namespace rt
