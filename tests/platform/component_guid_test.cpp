/*
 * Checks the text form of class and interface ids: parsing the braced hex form into its numeric
 * fields, formatting it back in upper case, comparing values, and refusing malformed text, where
 * parseGuid returns an empty optional and guidOf throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/component/guid.h"

namespace com {
namespace {

// The first three groups fill data1 to data3 whole, and the last two groups give data4's eight
// bytes in order, so 9B and 95 come from the fourth group and 52 is the final byte.
TEST(GuidTest, ParsesAndFormatsTheBracedForm) {
  const auto g = parseGuid("{D959859E-485F-4C50-9B95-930FB66CB452}");
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->data1, 0xD959859Eu);
  EXPECT_EQ(g->data2, 0x485Fu);
  EXPECT_EQ(g->data3, 0x4C50u);
  EXPECT_EQ(g->data4[0], 0x9B);
  EXPECT_EQ(g->data4[1], 0x95);
  EXPECT_EQ(g->data4[7], 0x52);
  EXPECT_EQ(formatGuid(*g), "{D959859E-485F-4C50-9B95-930FB66CB452}");
}

TEST(GuidTest, LowerCaseDigitsReadTheSameAndFormatUpperCase) {
  const auto lower = parseGuid("{b91c457f-5625-46b6-abd2-dd852974c38b}");
  const auto upper = parseGuid("{B91C457F-5625-46B6-ABD2-DD852974C38B}");
  ASSERT_TRUE(lower && upper);
  EXPECT_EQ(*lower, *upper);
  EXPECT_EQ(formatGuid(*lower), "{B91C457F-5625-46B6-ABD2-DD852974C38B}");
}

// The two texts differ only in their last digit, which is enough to make the values unequal.
TEST(GuidTest, DifferentValuesCompareUnequal) {
  EXPECT_NE(guidOf("{D959859E-485F-4C50-9B95-930FB66CB452}"),
            guidOf("{D959859E-485F-4C50-9B95-930FB66CB453}"));
  EXPECT_NE(kIidDispatch, kIidUnknown);
  EXPECT_EQ(formatGuid(kIidDispatch), "{00020400-0000-0000-C000-000000000046}");
}

// Each text breaks one rule of the exact layout; the last is built with an explicit length of 38
// so that its NUL, standing in for the final digit, stays in the string.
TEST(GuidTest, RejectsMalformedText) {
  for (const std::string& text : std::initializer_list<std::string>{
           "",
           "D959859E-485F-4C50-9B95-930FB66CB452",     // no braces
           "{D959859E-485F-4C50-9B95-930FB66CB452",    // no closing brace
           "{D959859E-485F-4C50-9B95-930FB66CB45}",    // a digit short
           "{D959859E-485F-4C50-9B95-930FB66CB4522}",  // a digit too many
           "{D959859E-485F-4C50-9B95-930FB66CB45G}",   // not hex
           "{D959859E+485F-4C50-9B95-930FB66CB452}",   // wrong separator
           "{D959859E-485F4-C50-9B95-930FB66CB452}",   // dash misplaced
           "{ 959859E-485F-4C50-9B95-930FB66CB452}",
           std::string("{D959859E-485F-4C50-9B95-930FB66CB45\0}", 38),
       }) {
    EXPECT_FALSE(parseGuid(text).has_value()) << text;
  }
  // Where parseGuid would return an empty optional, guidOf throws std::invalid_argument.
  EXPECT_THROW(guidOf("audiographic"), std::invalid_argument);
}

}  // namespace
}  // namespace com
