// Values between page script (JSON) and dispatch (Variant).
//
// From JSON: true/false -> Boolean; a whole number in -32768..32767 -> Integer, in the Long
// range -> Long, any other number -> Double; a string -> String; null -> Null. An object
// {"type": T, "value": V} asks for type T ("Empty", "Null", "Integer", "Long", "Double",
// "String", "Boolean") explicitly. Arrays and other objects are a Type mismatch (13).
// To JSON: {"type": T, "value": V}, with null as the value of Empty and Null.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/runtime/variant.h"

namespace coursehost {

rt::Variant variantFromJson(const nlohmann::json& value);
nlohmann::json variantToJson(const rt::Variant& value);

}  // namespace coursehost
