/*
 * Checks Raster's pixel combination modes and its drawing primitives. A parameterised table runs
 * combine(pen, dst, op) over chosen raster operations, and each case is named from its operation
 * and colours so that a failure is easy to read. The plain tests cover NOT-XOR undoing itself,
 * half-open clipped rectangles, lines that touch each pixel once, clipping of huge line
 * coordinates, clipped blits, resizing, and access outside the raster.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/host/raster.h"
#include "tests/support/case_names.h"

namespace host {
namespace {

struct RopCase {
  int op;
  Color pen, dst, expected;
};

class RasterOpTest : public ::testing::TestWithParam<RopCase> {};

std::string ropName(int op) {
  static const char* const names[] = {"Black",      "NotMergePen", "MaskNotPen", "NotCopyPen",
                                      "MaskPenNot", "Not",         "XorPen",     "NotMaskPen",
                                      "MaskPen",    "NotXorPen",   "Nop",        "MergeNotPen",
                                      "CopyPen",    "MergePenNot", "MergePen",   "White"};
  // The names are listed in operation order starting at kRopBlack, so the lookup relies on the
  // operations running consecutively from kRopBlack to kRopWhite; any other value falls back to
  // "Rop" followed by its number.
  return op >= kRopBlack && op <= kRopWhite ? names[op - kRopBlack] : "Rop" + std::to_string(op);
}

TEST_P(RasterOpTest, CombinesPenWithDestination) {
  const RopCase c = GetParam();
  EXPECT_EQ(combine(c.pen, c.dst, c.op), c.expected);
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const RopCase& c) {
  return ropName(c.op) + "_" + testsupport::hexName(c.pen) + "_on_" + testsupport::hexName(c.dst);
}
// gtest calls PrintTo to show a parameter in failure output, so a failing case prints the same
// name it runs under.
void PrintTo(const RopCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

// NOT-XOR keeps a destination bit where the pen bit is 1 and inverts it where the pen bit is 0;
// for example, pen 0x000000 on 0x123456 gives 0x123456 ^ 0xFFFFFF = 0xEDCBA9.
INSTANTIATE_TEST_SUITE_P(
    Table, RasterOpTest,
    ::testing::Values(RopCase{kRopCopyPen, kGreen, kWhite, kGreen},
                      RopCase{kRopNotXorPen, kGreen, kWhite, kGreen},  // green on white stays
                      RopCase{kRopNotXorPen, kGreen, kGreen, kWhite},  // green on green inverts
                      RopCase{kRopNotXorPen, 0x000000, 0x123456, 0xEDCBA9},  // black pen inverts
                      RopCase{kRopXorPen, 0x0000FF, 0x0000FF, 0x000000},
                      RopCase{kRopBlack, kWhite, kWhite, 0x000000},
                      RopCase{kRopWhite, 0, 0, kWhite},
                      RopCase{kRopNop, kGreen, 0x123456, 0x123456},
                      RopCase{kRopNot, kGreen, 0x123456, 0xEDCBA9},
                      RopCase{kRopMergePen, 0x0000FF, 0x00FF00, 0x00FFFF},
                      RopCase{kRopMaskPen, 0x00FFFF, 0x00FF00, 0x00FF00}),
    [](const testing::TestParamInfo<RopCase>& p) { return caseNameOf(p.param); });

// Drawing the same pen twice in NOT-XOR mode must cancel out for every pairing of pen and
// destination in these sets.
TEST(RasterTest, NotXorTwiceRestoresEveryColour) {
  for (Color dst : {0x000000u, 0xFFFFFFu, 0x00FF00u, 0x123456u}) {
    for (Color pen : {0x000000u, 0xFFFFFFu, 0x00FF00u, 0xABCDEFu}) {
      EXPECT_EQ(combine(pen, combine(pen, dst, kRopNotXorPen), kRopNotXorPen), dst);
    }
  }
}

TEST(RasterTest, FillRectIsHalfOpenAndClipped) {
  Raster r(10, 5, kWhite);
  // The start x of -3 clips to column 0, and the end x of 4 and end y of 3 are excluded, which
  // leaves columns 0..3 on rows 1 and 2.
  r.fillRect(-3, 1, 4, 3, kGreen);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(r.pixel(x, y), inside ? kGreen : kWhite) << x << "," << y;
    }
  }
  Raster before = r;
  // x0 equal to x1 gives an empty width, and y0 equal to the height starts below the raster.
  r.fillRect(5, 5, 5, 9, 0);  // zero width, off the bottom: nothing
  // This rectangle starts past the right edge.
  r.fillRect(20, 0, 30, 5, 0);
  EXPECT_EQ(r, before);
}

TEST(RasterTest, LineIncludesBothEndsAndCombinesEachPixelOnce) {
  Raster r(8, 8, kWhite);
  // kRopNot inverts each pixel it touches, so a pixel turns black only if it is hit an odd number
  // of times; the line spans columns 1..6, six columns, so exactly six black pixels means each
  // column got one pixel and none was hit twice.
  r.line(1, 1, 6, 4, 0x000000, kRopNot);
  EXPECT_EQ(r.pixel(1, 1), 0x000000u);
  EXPECT_EQ(r.pixel(6, 4), 0x000000u);
  int inked = 0;
  for (Color c : r.pixels()) inked += c == 0 ? 1 : 0;
  EXPECT_EQ(inked, 6);  // one pixel per column of a shallow line, none inverted twice
}

TEST(RasterTest, FarAwayLineEndsAreClippedNotWalked) {
  Raster r(20, 10, kWhite);
  // Even with endpoints near the limits of int, the visible part of row 5 must be inked across all
  // 20 columns.
  r.line(-2000000000, 5, 2000000000, 5, 0);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(r.pixel(x, 5), 0u);
  // This line stays at negative x the whole way, so nothing lands; row 2 is sampled to confirm it.
  r.line(-2000000000, -2000000000, -1000000000, 2000000000, kGreen);  // misses entirely
  for (int x = 0; x < 20; ++x) EXPECT_NE(r.pixel(x, 2), kGreen);
}

TEST(RasterTest, BlitClipsAndResizeKeepsOverlap) {
  Raster src(4, 4, kGreen);
  src.setPixel(3, 3, 0x0000FF);
  Raster dst(5, 5, kWhite);
  dst.blit(src, -2, 3);  // only columns 2..3 and row 0..1 of src land
  // At offset (-2, 3), source pixel (sx, sy) lands at (sx-2, sy+3): source columns 2..3 map to
  // destination columns 0..1 and source rows 0..1 map to rows 3..4, so (2,3) and (0,2) fall
  // outside.
  EXPECT_EQ(dst.pixel(0, 3), kGreen);
  EXPECT_EQ(dst.pixel(1, 4), kGreen);
  EXPECT_EQ(dst.pixel(2, 3), kWhite);
  EXPECT_EQ(dst.pixel(0, 2), kWhite);

  // The width grows to 6 and the height shrinks to 2: columns 0..3 of rows 0..1 stay green, and
  // the new columns 4..5 take the fill colour.
  src.resize(6, 2, kWhite);
  EXPECT_EQ(src.width(), 6);
  EXPECT_EQ(src.pixel(3, 1), kGreen);
  EXPECT_EQ(src.pixel(4, 1), kWhite);
}

TEST(RasterTest, OutOfRangeAccessIsHarmless) {
  Raster r(3, 3, kWhite);
  r.setPixel(-1, 0, 0);
  r.setPixel(3, 0, 0);
  r.plot(0, 3, 0, kRopCopyPen);
  // Reading outside the raster gives 0 instead of failing, and the writes above left all nine
  // pixels white.
  EXPECT_EQ(r.pixel(-1, 0), 0u);
  for (Color c : r.pixels()) EXPECT_EQ(c, kWhite);
  EXPECT_THROW(Raster(-1, 2), std::invalid_argument);
}

}  // namespace
}  // namespace host
