/*
 * Checks the runtime's text helpers against exact expected strings. The string functions use
 * one-based positions and raise an Error on position 0. formatNumber is driven by a parameterized
 * table of value, pattern and expected text. generalNumber, strNumber and formatDate are checked
 * on worked examples. Variant coercions are checked for their results and for the error numbers
 * that bad input raises.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/runtime/errors.h"
#include "platform/runtime/format.h"
#include "platform/runtime/strings.h"
#include "platform/runtime/variant.h"
#include "tests/support/case_names.h"

namespace {

using rt::Variant;

// instr(start, text, find) returns the one-based position of the first match at or after start, or
// 0: from 1 the first '/' is at 6, from 8 the next is at 9, and 17 is past the 16 characters. An
// empty needle matches at start up to length + 1 (3 for "ab") and gives 0 beyond that.
TEST(Strings, OneBasedPositions) {
  EXPECT_EQ(rt::instr(1, "http://h/a/b.wav", "/"), 6);
  EXPECT_EQ(rt::instr(8, "http://h/a/b.wav", "/"), 9);
  EXPECT_EQ(rt::instr(17, "http://h/a/b.wav", "/"), 0);
  EXPECT_EQ(rt::instr(3, "ab", ""), 3);
  EXPECT_EQ(rt::instr(4, "ab", ""), 0);
  EXPECT_EQ(rt::instrRev("a/b/c", "/"), 4);
  // mid is one-based and clipped: a start past the end gives empty text, and an overlong length
  // stops at the end.
  EXPECT_EQ(rt::mid("abcdef", 2, 3), "bcd");
  EXPECT_EQ(rt::mid("abcdef", 5), "ef");
  EXPECT_EQ(rt::mid("abcdef", 7), "");
  EXPECT_EQ(rt::mid("abcdef", 4, 100), "def");
  EXPECT_EQ(rt::left("abc", 5), "abc");
  EXPECT_EQ(rt::right("abc", 2), "bc");
  EXPECT_EQ(rt::trim("  a b  "), "a b");
  // Position 0 is invalid for both mid and instr and raises an Error.
  EXPECT_THROW(rt::mid("abc", 0), rt::Error);
  EXPECT_THROW(rt::instr(0, "abc", "a"), rt::Error);
}

// One table row: the value, the pattern and the text it must produce.
struct FormatCase {
  double value;
  const char* pattern;
  const char* text;
};

class FormatNumber : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, MatchesThePattern) {
  EXPECT_EQ(rt::formatNumber(GetParam().value, GetParam().pattern), GetParam().text);
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const FormatCase& c) {
  std::string pattern;
  // '#' is spelled 'H' so that patterns such as ### still give a readable case name.
  for (const char* ch = c.pattern; *ch; ++ch) pattern += *ch == '#' ? 'H' : *ch;
  return testsupport::numberName(c.value) + "_as_" + testsupport::caseName(pattern);
}
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

// '0' always prints a digit and '#' prints one only when it is significant, so 5.5 gives 05.50, 0
// as ### gives empty text, and 100 widens 00.00 to 100.00. Halves round upward here, not to even:
// 0.125 gives 00.13 and 45.5 as ### gives 46.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatNumber,
    testing::Values(FormatCase{45.678, "00.00", "45.68"}, FormatCase{5.5, "00.00", "05.50"},
                    FormatCase{0, "00.00", "00.00"}, FormatCase{100, "00.00", "100.00"},
                    FormatCase{99.995, "00.00", "100.00"}, FormatCase{0.125, "00.00", "00.13"},
                    FormatCase{0, "###", ""}, FormatCase{45, "###", "45"},
                    FormatCase{45.5, "###", "46"}, FormatCase{100, "###", "100"},
                    FormatCase{0, "###0.00", "0.00"}, FormatCase{12.3456, "###0.00", "12.35"},
                    FormatCase{1234.5, "###0.00", "1234.50"}, FormatCase{-2.5, "###0.00", "-2.50"}),
    [](const testing::TestParamInfo<FormatCase>& p) { return caseNameOf(p.param); });

// generalNumber keeps 15 significant digits (1/3 gives 0.333333333333333) and uses exponent form
// for 1e20. strNumber puts a blank where a non-negative sign would go and drops the zero before
// the point (0.5 gives " .5").
TEST(GeneralNumber, PlainAndWithLeadingBlank) {
  EXPECT_EQ(rt::generalNumber(0), "0");
  EXPECT_EQ(rt::generalNumber(20), "20");
  EXPECT_EQ(rt::generalNumber(0.5), "0.5");
  EXPECT_EQ(rt::generalNumber(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(rt::generalNumber(1e20), "1E+20");
  EXPECT_EQ(rt::strNumber(0), " 0");
  EXPECT_EQ(rt::strNumber(12.3), " 12.3");
  EXPECT_EQ(rt::strNumber(0.5), " .5");
  EXPECT_EQ(rt::strNumber(-1.5), "-1.5");
}

TEST(FormatDate, RecorderPatternReadsTheLoneMAsMinute) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;  // March
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(rt::formatDate(t, "MMDDYYYYHH24MISS"),
            "030720260924"
            "5"
            "I03");
  t.tm_min = 42;
  EXPECT_EQ(rt::formatDate(t, "MMDDYYYYHH24MISS"), "03072026092442I03");
  // Here the lone M stands before the day and gives the month, unpadded, as 3.
  EXPECT_EQ(rt::formatDate(t, "M/DD"), "3/07");
}

TEST(Variant, ConversionsTable) {
  EXPECT_EQ(Variant().toDouble(), 0);
  EXPECT_EQ(Variant().toString(), "");
  EXPECT_EQ(Variant(std::int16_t{-1}).toString(), "-1");
  EXPECT_EQ(Variant(2.5).toInteger(), 2);
  EXPECT_EQ(Variant(3.5).toLong(), 4);
  EXPECT_EQ(Variant(" 42 ").toLong(), 42);
  EXPECT_EQ(Variant("1.5e3").toDouble(), 1500);
  EXPECT_EQ(Variant(true).toInteger(), -1);
  EXPECT_EQ(Variant(true).toString(), "True");
  EXPECT_TRUE(Variant("True").toBool());
  EXPECT_FALSE(Variant(0.0).toBool());
  EXPECT_EQ(Variant(0.25).toString(), "0.25");
  EXPECT_EQ(Variant(std::int32_t{70000}).type(), Variant::Type::Long);
}

// Runs fn and returns the number of the Error it raised, or 0 when it raised none.
TEST(Variant, BadConversionsRaiseTheRuntimesErrors) {
  auto number = [](auto&& fn) {
    try {
      fn();
    } catch (const rt::Error& e) {
      return e.number();
    }
    return 0;
  };
  // Non-numeric, empty and 0x-prefixed text are type mismatches. Null has no text. 40000 exceeds
  // the Integer limit and 1e10 exceeds the Long limit, so both raise Overflow.
  EXPECT_EQ(number([] { Variant("abc").toDouble(); }), rt::kErrTypeMismatch);
  EXPECT_EQ(number([] { Variant("").toLong(); }), rt::kErrTypeMismatch);
  EXPECT_EQ(number([] { Variant("0x10").toLong(); }), rt::kErrTypeMismatch);
  EXPECT_EQ(number([] { Variant(rt::Null{}).toString(); }), rt::kErrInvalidNull);
  EXPECT_EQ(number([] { Variant(40000.0).toInteger(); }), rt::kErrOverflow);
  EXPECT_EQ(number([] { Variant("1e10").toLong(); }), rt::kErrOverflow);
}

}  // namespace
