#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/picture_box.h"
#include "platform/runtime/errors.h"
#include "tests/support/raised_error.h"

namespace host {
namespace {

using testsupport::errorOf;

// The player's strip as designed: 6255 x 1815 twips with a 30-twip border, so the inner
// area is 6195 x 1755 twips = 413 x 117 pixels; white background, green fore colour.
class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strip.setWidth(6255);
    strip.setHeight(1815);
    strip.setBackColor(kWhite);
    strip.ForeColor = kGreen;
    strip.Cls();
  }

  // Pixels of one row whose colour is `c`, as a list of column numbers.
  std::vector<int> columnsOf(int y, Color c) const {
    std::vector<int> cols;
    for (int x = 0; x < strip.image().width(); ++x) {
      if (strip.image().pixel(x, y) == c) cols.push_back(x);
    }
    return cols;
  }

  int countOf(Color c) const {
    int n = 0;
    for (Color p : strip.image().pixels()) n += p == c ? 1 : 0;
    return n;
  }

  PictureBox strip;
};

TEST_F(StripTest, DesignedStripHasTwipScaleOverItsInnerArea) {
  EXPECT_EQ(strip.ScaleWidth(), 6195);
  EXPECT_EQ(strip.ScaleHeight(), 1755);
  EXPECT_EQ(strip.image().width(), 413);
  EXPECT_EQ(strip.image().height(), 117);
  EXPECT_EQ(strip.DrawMode(), kRopCopyPen);
  EXPECT_EQ(countOf(kWhite), 413 * 117);
}

TEST_F(StripTest, FilledBoxInUserScaleLandsOnItsPixels) {
  strip.setScaleWidth(100);  // one unit per cent of the width; the height stays 1755 units
  EXPECT_EQ(strip.ScaleHeight(), 1755);
  // 50 units = 206.5 pixels, rounded half to even to 206; the box stops before it.
  strip.Line(0, 0, 50, strip.ScaleHeight(), std::nullopt, kLineBoxFilled);
  for (int y : {0, 58, 116}) {
    const auto cols = columnsOf(y, kGreen);
    ASSERT_EQ(cols.size(), 206u) << "row " << y;
    EXPECT_EQ(cols.front(), 0);
    EXPECT_EQ(cols.back(), 205);
  }
  EXPECT_EQ(strip.CurrentX, 50);
  EXPECT_EQ(strip.CurrentY, 1755);
}

TEST_F(StripTest, WaveformBarStandsOnTheBottomEdge) {
  // A full-scale bar 60 twips wide at x = 60: columns 4..7, from y = 1755 - 1404 = 351
  // (pixel 23.4 -> 23) down to the bottom edge.
  strip.Line(60, 1755, 120, 1755 - 1404, std::nullopt, kLineBoxFilled);
  EXPECT_EQ(columnsOf(116, kGreen), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(columnsOf(23, kGreen), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_TRUE(columnsOf(22, kGreen).empty());
  strip.Line(200, 1755, 260, 1755, std::nullopt, kLineBoxFilled);  // silence: zero height
  EXPECT_EQ(countOf(kGreen), 4 * (117 - 23));
}

TEST_F(StripTest, BoxOutlineAndPlainLine) {
  strip.setDrawMode(kRopNotXorPen);
  strip.Line(0, 0, 150, 150, kBlack, kLineBox);  // 10 x 10 pixels: 36 border pixels
  EXPECT_EQ(countOf(0xFFFFFF ^ 0xFFFFFF), 36);   // not-XOR with black inverts white to black
  strip.setDrawMode(kRopCopyPen);
  strip.Cls();
  strip.Line(300, 150, 300, 600, 0x0000FF);  // a vertical line, both ends drawn
  int red = 0;
  for (int y = 0; y < 117; ++y) red += strip.image().pixel(20, y) == 0x0000FF ? 1 : 0;
  EXPECT_EQ(red, 40 - 10 + 1);
  EXPECT_EQ(strip.image().pixel(20, 10), 0x0000FFu);
  EXPECT_EQ(strip.image().pixel(20, 40), 0x0000FFu);
}

TEST_F(StripTest, NotXorDrawnTwiceRestoresTheImage) {
  strip.Line(0, 0, 3000, 900, 0x123456, kLineBoxFilled);  // something to draw over
  const Raster before = strip.image();
  strip.setScaleWidth(100);
  strip.setDrawMode(kRopNotXorPen);
  for (int pass = 0; pass < 2; ++pass) {
    strip.CurrentX = 40;
    strip.CurrentY = 500;
    strip.Print("45%");
    strip.Line(0, 0, 45, strip.ScaleHeight(), std::nullopt, kLineBoxFilled);
    if (pass == 0) {
      EXPECT_NE(strip.image(), before);
    }
  }
  EXPECT_EQ(strip.image(), before);
}

TEST_F(StripTest, ClsFillsWithBackColorAndResetsThePoint) {
  strip.Line(0, 0, 6195, 1755, std::nullopt, kLineBoxFilled);
  strip.CurrentX = 100;
  strip.CurrentY = 100;
  strip.Cls();
  EXPECT_EQ(countOf(kWhite), 413 * 117);
  EXPECT_EQ(strip.CurrentX, 0);
  EXPECT_EQ(strip.CurrentY, 0);

  strip.Line(0, 0, 600, 600, kBlack, kLineBoxFilled);
  strip.setBackColor(kGreen);  // a new background erases the drawing
  EXPECT_EQ(countOf(kGreen), 413 * 117);
  strip.Line(0, 0, 600, 600, kBlack, kLineBoxFilled);
  strip.Cls();
  EXPECT_EQ(countOf(kGreen), 413 * 117);
}

TEST_F(StripTest, ClsRestoresTheBackgroundPicture) {
  Raster band(413, 117, 0x00FFFF);
  band.fillRect(0, 0, 413, 10, 0x0080FF);
  strip.setPicture(band);
  strip.Cls();
  EXPECT_EQ(strip.image(), band);
  strip.Line(0, 0, 6195, 1755, kBlack, kLineBoxFilled);
  strip.Cls();
  EXPECT_EQ(strip.image(), band);
}

TEST_F(StripTest, TextWidthGrowsAndPrintInksInsideTheMeasuredBox) {
  strip.setScaleWidth(100);
  const float w1 = strip.TextWidth("%"), w2 = strip.TextWidth("45%"), w3 = strip.TextWidth("100%");
  EXPECT_GT(w1, 0);
  EXPECT_LT(w1, w2);
  EXPECT_LT(w2, w3);
  EXPECT_NEAR(strip.TextHeight("45%"), strip.font().lineHeight() * 1755.0 / 117, 1e-9);
  EXPECT_NEAR(strip.TextHeight("a\r\nb"), 2 * strip.TextHeight("a"), 1e-9);
  EXPECT_DOUBLE_EQ(strip.TextWidth("45%\nx"), w2);

  // Centred as the percentage display does it (the current point is a Single).
  const float x = 50 - w3 / 2, y = (strip.ScaleHeight() - strip.TextHeight("100%")) / 2;
  strip.CurrentX = x;
  strip.CurrentY = y;
  strip.Print("100%");
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  for (int py = 0; py < 117; ++py) {
    for (int px = 0; px < 413; ++px) {
      if (strip.image().pixel(px, py) != kGreen) continue;
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, py);
      bottom = std::max(bottom, py);
    }
  }
  ASSERT_GE(right, 0) << "Print drew nothing";
  EXPECT_GE(left, strip.toPixelX(x));
  EXPECT_LE(right, strip.toPixelX(x + w3));
  EXPECT_GE(top, strip.toPixelY(y));
  EXPECT_LE(bottom, strip.toPixelY(y + strip.TextHeight("100%")));

  // Print ends the line: back to the left edge, one line down.
  EXPECT_EQ(strip.CurrentX, 0);
  EXPECT_NEAR(strip.CurrentY, y + strip.TextHeight("100%"), 1e-9);
  strip.Print("ab", false);
  EXPECT_NEAR(strip.CurrentX, strip.TextWidth("ab"), 1e-9);
}

TEST_F(StripTest, PercentDisplayShowsTextInvertedUnderTheBar) {
  strip.setScaleWidth(100);
  strip.setDrawMode(kRopNotXorPen);
  const std::string text = "45%";
  strip.CurrentX = 50 - strip.TextWidth(text) / 2;
  strip.CurrentY = (strip.ScaleHeight() - strip.TextHeight(text)) / 2;
  strip.Print(text);
  const int textPixels = countOf(kGreen);
  ASSERT_GT(textPixels, 0);
  // A bar over the whole width turns the background green and the text white.
  strip.Line(0, 0, 100, strip.ScaleHeight(), std::nullopt, kLineBoxFilled);
  EXPECT_EQ(countOf(kWhite), textPixels);
  EXPECT_EQ(countOf(kGreen), 413 * 117 - textPixels);
}

TEST_F(StripTest, ResizingKeepsDrawingAndUserScale) {
  strip.Line(0, 0, 150, 150, kBlack, kLineBoxFilled);
  strip.setScaleWidth(6195);
  strip.setWidth(12510);  // a 40-second file: the scale stays until the caller changes it
  EXPECT_EQ(strip.ScaleWidth(), 6195);
  EXPECT_EQ(strip.image().width(), 830);
  EXPECT_EQ(strip.image().pixel(9, 9), kBlack);
  EXPECT_EQ(strip.image().pixel(500, 9), kWhite);

  PictureBox twips;  // in the twip scale the extent follows the size
  twips.setWidth(12510);
  EXPECT_EQ(twips.ScaleWidth(), 12450);
  twips.setScaleMode(kScalePixels);
  EXPECT_EQ(twips.ScaleWidth(), 830);
}

TEST_F(StripTest, ARasterWindowKeepsOnlyItsColumnsOfAWideSurface) {
  Raster picture(4, 4, kRed);
  strip.setPicture(picture);
  strip.setWidth(3000060);  // 200000 pixels of inner area: far beyond what a raster keeps
  strip.setScaleWidth(3000000);
  strip.setRasterWindow(150000, 1000);
  EXPECT_EQ(strip.rasterLeft(), 150000);
  EXPECT_EQ(strip.image().width(), 1000);
  EXPECT_EQ(strip.image().height(), 117);
  EXPECT_EQ(strip.image().pixel(0, 0), kWhite);  // erased; the picture lies far to the left

  // Drawing lands at the inner pixel it names, less the window's start; beyond it, nothing.
  strip.Line(150000 * 15 + 150, 0, 150000 * 15 + 300, 150, kBlack, kLineBoxFilled);
  EXPECT_EQ(strip.image().pixel(10, 5), kBlack);
  EXPECT_EQ(strip.image().pixel(9, 5), kWhite);
  strip.Line(0, 0, 300, 150, kBlack, kLineBoxFilled);
  strip.Line(151000 * 15, 0, 151000 * 15 + 300, 150, kBlack, kLineBoxFilled);
  int black = 0;
  for (Color c : strip.image().pixels()) black += c == kBlack;
  EXPECT_EQ(black, 100);

  // The window keeps its width while the surface grows; at the start it shows the picture.
  strip.setWidth(6000060);
  EXPECT_EQ(strip.image().width(), 1000);
  strip.setRasterWindow(0, 1000);
  EXPECT_EQ(strip.image().pixel(3, 3), kRed);
  strip.Cls();
  EXPECT_EQ(strip.image().pixel(3, 3), kRed);
  strip.setRasterWindow(0, 0);  // the whole area again
  EXPECT_EQ(strip.image().width(), 400000);
}

TEST(PictureBoxSizeTest, WideStripsAreKeptAndAbsurdOnesCapped) {
  PictureBox p;
  p.setHeight(1815);
  p.setWidth(300000);
  EXPECT_EQ(p.innerPixelWidth(), 19996);
  EXPECT_EQ(p.image().width(), 19996);
  EXPECT_EQ(p.image().height(), 117);

  p.setWidth(1e12);
  EXPECT_EQ(p.image().width(), kMaxSurfaceWidthPixels);
  p.setHeight(1e12);
  EXPECT_LE(static_cast<long long>(p.image().width()) * p.image().height(), kMaxSurfaceArea);
  p.Line(0, 0, 1e12, 1e12, 0, kLineBoxFilled);  // drawing on the huge surface is clipped
  p.Line(-1e300, 5, 1e300, 5, 0);

  for (double bad :
       {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(errorOf([&] { p.setWidth(bad); }), kErrInvalidPropertyValue) << bad;
  }
  EXPECT_EQ(errorOf([&] { p.setScaleWidth(0); }), kErrInvalidPropertyValue);
  EXPECT_EQ(errorOf([&] { p.setDrawMode(0); }), kErrInvalidPropertyValue);
  EXPECT_EQ(errorOf([&] { p.setDrawMode(17); }), kErrInvalidPropertyValue);

  PictureBox empty;  // no inner area: measuring and drawing still work
  EXPECT_GT(empty.TextWidth("x"), 0);
  empty.Print("x");
  empty.Line(0, 0, 100, 100, std::nullopt, kLineBoxFilled);
  EXPECT_TRUE(empty.image().empty());
}

// ---- Singles ----

struct SingleCase {
  std::string name;
  std::function<void(PictureBox&, double)> set;
  std::function<double(const PictureBox&)> get;
  bool rangeChecked = true;  // beyond the Single range: Overflow, and the value stays
};

void PrintTo(const SingleCase& c, std::ostream* os) {
  *os << c.name;
}

class SingleProperty : public testing::TestWithParam<SingleCase> {};

// A value set reads back as the nearest Single, not as the double it was given.
TEST_P(SingleProperty, HoldsTheNearestSingle) {
  const SingleCase& c = GetParam();
  PictureBox p;
  p.setWidth(6255);
  p.setHeight(1815);
  for (double v : {9382.563826530612, 0.1, 16777217.0}) {
    c.set(p, v);
    EXPECT_EQ(c.get(p), static_cast<double>(static_cast<float>(v))) << v;
    EXPECT_NE(c.get(p), v) << v;
  }
  if (!c.rangeChecked) return;
  EXPECT_EQ(errorOf([&] { c.set(p, 1e39); }), rt::kErrOverflow);
  EXPECT_EQ(c.get(p), 16777216.0);
}

INSTANTIATE_TEST_SUITE_P(
    PictureBox, SingleProperty,
    testing::Values(SingleCase{"Width", [](PictureBox& p, double v) { p.setWidth(v); },
                               [](const PictureBox& p) { return double{p.Width()}; }},
                    SingleCase{"Height", [](PictureBox& p, double v) { p.setHeight(v); },
                               [](const PictureBox& p) { return double{p.Height()}; }},
                    SingleCase{"ScaleWidth", [](PictureBox& p, double v) { p.setScaleWidth(v); },
                               [](const PictureBox& p) { return double{p.ScaleWidth()}; }},
                    SingleCase{"ScaleHeight", [](PictureBox& p, double v) { p.setScaleHeight(v); },
                               [](const PictureBox& p) { return double{p.ScaleHeight()}; }},
                    SingleCase{"ScaleLeft", [](PictureBox& p, double v) { p.setScaleLeft(v); },
                               [](const PictureBox& p) { return double{p.ScaleLeft()}; }},
                    // The current point after a line is its end point, as a Single.
                    SingleCase{"CurrentXAfterALine",
                               [](PictureBox& p, double v) { p.Line(0, 0, v, 5); },
                               [](const PictureBox& p) { return double{p.CurrentX}; }, false}),
    [](const testing::TestParamInfo<SingleCase>& p) { return p.param.name; });

// The twip scale follows a Single width: the inner width is the Single less the border.
TEST(PictureBoxSingleTest, TheTwipScaleOfASingleWidth) {
  PictureBox p;
  p.setWidth(9382.563826530612);
  EXPECT_EQ(p.ScaleWidth(), 9382.5634765625f - 60);
  p.setScaleWidth(6195 + double{p.Width()} - 6255);
  EXPECT_EQ(p.ScaleWidth(), 9322.5634765625f);
}

TEST_F(StripTest, MouseUpReportsUserUnits) {
  struct Up {
    std::int16_t button, shift;
    float x, y;
  };
  std::vector<Up> ups;
  strip.onMouseUp = [&](std::int16_t b, std::int16_t s, float x, float y) {
    ups.push_back({b, s, x, y});
  };
  strip.mouseUp(2, 1, 200, 10);
  strip.setScaleWidth(100);
  strip.mouseUp(1, 0, 413, 0);
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0].button, 2);
  EXPECT_EQ(ups[0].shift, 1);
  EXPECT_FLOAT_EQ(ups[0].x, 3000);
  EXPECT_FLOAT_EQ(ups[0].y, 150);
  EXPECT_FLOAT_EQ(ups[1].x, 100);
}

TEST_F(StripTest, FocusMovesThroughTheScopeAndLossIsReported) {
  FocusScope scope;
  Button other;
  int lost = 0;
  strip.onLostFocus = [&] { ++lost; };
  strip.SetFocus();  // without a scope: nothing happens
  EXPECT_FALSE(strip.hasFocus());

  strip.focusScope = &scope;
  strip.SetFocus();
  EXPECT_TRUE(strip.hasFocus());
  scope.setFocus(&other);
  EXPECT_EQ(lost, 1);

  strip.Visible = false;
  EXPECT_EQ(errorOf([&] { strip.SetFocus(); }), rt::kErrInvalidCall);
  EXPECT_FALSE(strip.hasFocus());
}

TEST_F(StripTest, RefreshRaisesItsEvent) {
  int refreshed = 0;
  strip.Refresh();  // no handler: fine
  strip.onRefresh = [&] { ++refreshed; };
  strip.Refresh();
  EXPECT_EQ(refreshed, 1);
}

}  // namespace
}  // namespace host
