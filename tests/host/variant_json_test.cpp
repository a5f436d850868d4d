// Page values to Variants and back, as the bridge maps them.
#include <gtest/gtest.h>

#include "host/variant_json.h"
#include "tests/support/raised_error.h"

namespace coursehost {
namespace {

using nlohmann::json;
using Type = rt::Variant::Type;

// Each case gives a page value with the Variant type and text it must become. Plain numbers take
// the narrowest type that holds them: -32768 stays Integer, 32768 becomes Long, and 2147483648 is
// past Long, so it becomes Double.
TEST(VariantJson, PageValuesBecomeTheVariantAScriptWouldMake) {
  struct Case {
    json in;
    Type type;
    std::string text;
  };
  // An object with "type" names its type and converts its "value", so the string "2.25" becomes
  // Double 2.25 and the number 7 becomes the String "7".
  const Case cases[] = {
      {true, Type::Boolean, "True"},
      {0, Type::Integer, "0"},
      {-32768, Type::Integer, "-32768"},
      {32768, Type::Long, "32768"},
      {-2147483648LL, Type::Long, "-2147483648"},
      {2147483648LL, Type::Double, "2147483648"},
      {2.5, Type::Double, "2.5"},
      {"C:\\zel\\a.wav", Type::String, "C:\\zel\\a.wav"},
      {nullptr, Type::Null, ""},
      {{{"type", "Empty"}}, Type::Empty, ""},
      {{{"type", "Long"}, {"value", 5}}, Type::Long, "5"},
      {{{"type", "Double"}, {"value", "2.25"}}, Type::Double, "2.25"},
      {{{"type", "String"}, {"value", 7}}, Type::String, "7"},
  };
  for (const Case& c : cases) {
    const rt::Variant v = variantFromJson(c.in);
    EXPECT_EQ(v.type(), c.type) << c.in.dump();
    // Only the type of a Null is checked, not its text.
    if (c.type != Type::Null) {
      EXPECT_EQ(v.toString(), c.text) << c.in.dump();
    }
  }
}

TEST(VariantJson, ShapesAScriptCannotPassAreATypeMismatch) {
  // An array, an object without "type", the type "Object" and a key beside "type" and "value" are
  // each a type mismatch.
  const json bad[] = {json::array({1, 2}),
                      {{"x", 1}},
                      {{"type", "Object"}, {"value", 1}},
                      {{"type", "Long"}, {"value", 1}, {"more", 2}}};
  for (const json& b : bad) {
    EXPECT_EQ(testsupport::errorOf([&] { variantFromJson(b); }), rt::kErrTypeMismatch) << b.dump();
  }
  // A value the named type cannot hold, such as 40000 as a 16-bit Integer, raises an overflow
  // instead.
  EXPECT_EQ(testsupport::errorOf([&] {
              variantFromJson({{"type", "Integer"}, {"value", 40000}});
            }),
            rt::kErrOverflow);
}

// On the way back each Variant becomes an object with "type" and "value", and Empty and Null carry
// a null value.
TEST(VariantJson, ValuesGoBackWithTheirType) {
  EXPECT_EQ(variantToJson(rt::Variant(std::int16_t{1})), json({{"type", "Integer"}, {"value", 1}}));
  EXPECT_EQ(variantToJson(rt::Variant(std::int32_t{70000})),
            json({{"type", "Long"}, {"value", 70000}}));
  EXPECT_EQ(variantToJson(rt::Variant(true)), json({{"type", "Boolean"}, {"value", true}}));
  EXPECT_EQ(variantToJson(rt::Variant("x")), json({{"type", "String"}, {"value", "x"}}));
  EXPECT_EQ(variantToJson(rt::Variant()), json({{"type", "Empty"}, {"value", nullptr}}));
  EXPECT_EQ(variantToJson(rt::Variant(rt::Null{})), json({{"type", "Null"}, {"value", nullptr}}));
}

}  // namespace
}  // namespace coursehost
