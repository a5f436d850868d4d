/*
 * Checks the runtime's numeric rules: rounding half to even, conversions to the Integer range
 * (-32768..32767) and the Long range (-2147483648..2147483647) that raise Overflow instead of
 * wrapping, and the error helpers ResumeNext and withHandler. The rounding table is a
 * parameterized suite, and caseNameOf gives each row a readable name. errorOf runs a lambda and
 * yields the number it raised, or 0 when it finished, as the in-range cases show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "tests/support/case_names.h"
#include "tests/support/raised_error.h"

namespace {

// One table row: the input and the value it must round to.
struct RoundCase {
  double in;
  double out;
};

class RoundHalfEven : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEven, RoundsToNearestWithHalvesToEven) {
  EXPECT_EQ(rt::roundHalfEven(GetParam().in), GetParam().out);
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const RoundCase& c) {
  return testsupport::numberName(c.in) + "_to_" + testsupport::numberName(c.out);
}
void PrintTo(const RoundCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

// Halves go to the nearest even on both signs, so 2.5 gives 2 and 3.5 gives 4. Values just off a
// half (2.4999999, 2.5000001) round as usual. 1e300 comes back unchanged because only rounding
// runs here, with no range check.
INSTANTIATE_TEST_SUITE_P(Table, RoundHalfEven,
                         testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2},
                                         RoundCase{3.5, 4}, RoundCase{-0.5, 0}, RoundCase{-1.5, -2},
                                         RoundCase{-2.5, -2}, RoundCase{2.4999999, 2},
                                         RoundCase{2.5000001, 3}, RoundCase{16537.5, 16538},
                                         RoundCase{-7.0, -7}, RoundCase{1e300, 1e300}),
                         [](const testing::TestParamInfo<RoundCase>& p) {
                           return caseNameOf(p.param);
                         });

using testsupport::errorOf;

// Rounding comes before the range check. 32766.5 goes to the even 32766, and -32767.5 goes to
// -32768, which is still a valid Integer.
TEST(Conversions, IntegerLimitsRoundBeforeTheRangeCheck) {
  EXPECT_EQ(rt::toInteger(32767.4), 32767);
  EXPECT_EQ(rt::toInteger(32766.5), 32766);
  EXPECT_EQ(rt::toInteger(-32767.5), -32768);
}

TEST(Conversions, OutOfRangeRaisesOverflowInsteadOfWrapping) {
  EXPECT_EQ(errorOf([] { rt::toInteger(32768.0); }), rt::kErrOverflow);
  EXPECT_EQ(errorOf([] { rt::toInteger(-32768.5); }), 0);  // rounds to -32768
  EXPECT_EQ(errorOf([] { rt::toInteger(-32769.0); }), rt::kErrOverflow);
  // 2147483647.5 rounds to the even 2147483648, one past the Long maximum, so it raises Overflow.
  // -2147483648.4 rounds to the minimum and passes.
  EXPECT_EQ(errorOf([] { rt::toLong(2147483647.5); }), rt::kErrOverflow);
  EXPECT_EQ(errorOf([] { rt::toLong(-2147483648.4); }), 0);
  // NaN and infinity have no integer value and also report Overflow.
  EXPECT_EQ(errorOf([] { rt::toLong(std::nan("")); }), rt::kErrOverflow);
  EXPECT_EQ(errorOf([] { rt::toLong(std::numeric_limits<double>::infinity()); }), rt::kErrOverflow);
  // The checked forms range-check values that are already whole numbers. 2^31 is one past the Long
  // maximum and -32769 is one below the Integer minimum, while -32768 is returned as is.
  EXPECT_EQ(errorOf([] { rt::checkedLong(int64_t{1} << 31); }), rt::kErrOverflow);
  EXPECT_EQ(errorOf([] { rt::checkedInteger(-32769); }), rt::kErrOverflow);
  EXPECT_EQ(rt::checkedInteger(-32768), -32768);
}

// Each step runs on its own. An error ends only its step and is kept as lastError, and the steps
// after it still run, so ran is 1 + 1 = 2.
TEST(ErrorRules, ResumeNextSkipsOnlyTheFailingStep) {
  rt::ResumeNext step;
  int ran = 0;
  step([&] { ++ran; });
  step([&] {
    rt::toInteger(1e9);
    ran += 100;  // skipped
  });
  step([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  ASSERT_TRUE(step.lastError().has_value());
  EXPECT_EQ(step.lastError()->number(), rt::kErrOverflow);
  EXPECT_EQ(step.lastError()->description(), "Overflow");
}

// raise leaves the body at once, so after stays 0. The handler gets the Error, and its number and
// description are joined.
TEST(ErrorRules, HandlerEndsTheBodyAndSeesTheError) {
  std::string seen;
  int after = 0;
  rt::withHandler(
      [&] {
        rt::raise(rt::kErrFileNotFound);
        ++after;
      },
      [&](const rt::Error& e) { seen = std::to_string(e.number()) + " " + e.description(); });
  EXPECT_EQ(after, 0);
  EXPECT_EQ(seen, "53 File not found");
}

// A non-runtime exception does not escape the step; it is recorded as the out-of-memory error
// number.
TEST(ErrorRules, ForeignExceptionsBecomeRuntimeErrors) {
  rt::ResumeNext step;
  step([] { throw std::bad_alloc(); });
  EXPECT_EQ(step.lastError()->number(), rt::kErrOutOfMemory);
}

}  // namespace
