/*
 * Converts between JSON and rt::Variant. Numbers narrow to the smallest whole type that fits. A
 * {type, value} object converts its value plainly, then casts it with the Variant's own
 * conversion. Output always tags the value with its type name, and anything that cannot be
 * converted raises a type mismatch.
 */
#include "host/variant_json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/runtime/errors.h"

namespace coursehost {
namespace {

rt::Variant fromNumber(double d) {
  // Only finite whole numbers narrow: 7 becomes Integer and 40000 Long, while 2.5, 1e10 and
  // infinities stay Double.
  if (std::isfinite(d) && d == std::floor(d)) {
    if (d >= std::numeric_limits<std::int16_t>::min() &&
        d <= std::numeric_limits<std::int16_t>::max())
      return static_cast<std::int16_t>(d);
    if (d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(d);
  }
  return d;
}

rt::Variant typed(const std::string& type, const nlohmann::json& v) {
  // Empty ignores any value given. The other types convert the value first, so {"type":"Integer"}
  // on its own reads as Null before toInteger.
  if (type == "Empty") return {};
  if (type == "Null") return rt::Variant(rt::Null{});
  const rt::Variant plain = variantFromJson(v);
  if (type == "Integer") return plain.toInteger();
  if (type == "Long") return plain.toLong();
  if (type == "Double") return plain.toDouble();
  if (type == "String") return plain.toString();
  if (type == "Boolean") return plain.toBool();
  // An unknown type name is a type mismatch.
  rt::raise(rt::kErrTypeMismatch);
}

const char* typeName(rt::Variant::Type t) {
  switch (t) {
    case rt::Variant::Type::Empty:
      return "Empty";
    case rt::Variant::Type::Null:
      return "Null";
    case rt::Variant::Type::Integer:
      return "Integer";
    case rt::Variant::Type::Long:
      return "Long";
    case rt::Variant::Type::Double:
      return "Double";
    case rt::Variant::Type::String:
      return "String";
    case rt::Variant::Type::Boolean:
      return "Boolean";
  }
  // Reached only for a type value outside the listed enumerators.
  return "Empty";
}

}  // namespace

rt::Variant variantFromJson(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return rt::Variant(rt::Null{});
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return fromNumber(value.get<double>());
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::object:
      // Only an object holding a string type and at most a value member counts as typed.
      // {"type":"Long","value":3,"x":1} falls through to the mismatch.
      if (value.size() <= 2 && value.contains("type") && value["type"].is_string() &&
          (value.size() == 1 || value.contains("value"))) {
        return typed(value["type"].get<std::string>(), value.value("value", nlohmann::json()));
      }
      break;
    default:
      break;
  }
  rt::raise(rt::kErrTypeMismatch);
}

nlohmann::json variantToJson(const rt::Variant& v) {
  nlohmann::json out;
  out["type"] = typeName(v.type());
  switch (v.type()) {
    case rt::Variant::Type::Empty:
    case rt::Variant::Type::Null:
      out["value"] = nullptr;
      break;
    case rt::Variant::Type::Integer:
    case rt::Variant::Type::Long:
      // Integer and Long are both written as whole JSON numbers through toLong; only the type name
      // tells them apart.
      out["value"] = v.toLong();
      break;
    case rt::Variant::Type::Double:
      out["value"] = v.toDouble();
      break;
    case rt::Variant::Type::String:
      out["value"] = v.toString();
      break;
    case rt::Variant::Type::Boolean:
      out["value"] = v.toBool();
      break;
  }
  return out;
}

}  // namespace coursehost
