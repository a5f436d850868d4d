/*
 * Runs every check twice: once with the default font and once with a font loaded from a path that
 * does not exist, so the fallback must still measure and draw. inkOf finds the bounding box of the
 * pixels that drawLine changed, so the drawn text can be compared with the box that lineWidth and
 * lineHeight promise.
 */
#include <gtest/gtest.h>

#include "platform/host/font.h"
#include "platform/host/raster.h"

namespace host {
namespace {

// Bounding box of the pixels that differ from `background`; empty when none.
struct Ink {
  // The start values let the first inked pixel win every min and max. right stays -1 when nothing
  // differs, which is what any() tests.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool any() const { return right >= 0; }
};

Ink inkOf(const Raster& r, Color background) {
  Ink ink;
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      if (r.pixel(x, y) == background) continue;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

class FontTest : public ::testing::TestWithParam<bool> {
 protected:
  const Font& font() {
    if (GetParam()) return Font::defaultFont();
    // The static thread_local font is built once per thread and outlives the reference returned to
    // the caller.
    static thread_local Font missing("/nonexistent/font.ttf", kDefaultFontPixels);
    return missing;
  }
};

TEST_P(FontTest, MetricsLookLikeASmallDialogFont) {
  // Only the default font has a face, yet both must keep a line height of 11 to 16 pixels with the
  // ascent inside it.
  EXPECT_EQ(font().hasFace(), GetParam());
  EXPECT_GE(font().lineHeight(), 11);
  EXPECT_LE(font().lineHeight(), 16);
  EXPECT_GT(font().ascent(), 0);
  EXPECT_LT(font().ascent(), font().lineHeight());
}

TEST_P(FontTest, WidthGrowsWithText) {
  EXPECT_EQ(font().lineWidth(""), 0);
  const int one = font().lineWidth("4");
  EXPECT_GT(one, 0);
  EXPECT_GT(font().lineWidth("45"), one);
  EXPECT_GT(font().lineWidth("45%"), font().lineWidth("45"));
  EXPECT_GT(font().lineWidth("100%"), font().lineWidth("45%"));
}

TEST_P(FontTest, DrawnInkStaysInsideTheMeasuredBox) {
  Raster r(80, 30, 0xFFFFFF);
  const int x = 10, y = 5;
  font().drawLine(r, x, y, "100%", 0x00FF00, kRopCopyPen);
  const Ink ink = inkOf(r, 0xFFFFFF);
  ASSERT_TRUE(ink.any());
  EXPECT_GE(ink.left, x);
  EXPECT_LT(ink.right, x + font().lineWidth("100%"));
  EXPECT_GE(ink.top, y);
  EXPECT_LT(ink.bottom, y + font().lineHeight());
  // Copy-pen drawing may leave only the background and the pen colour, with no blended shades.
  for (Color c : r.pixels()) EXPECT_TRUE(c == 0xFFFFFF || c == 0x00FF00);  // no blending
}

TEST_P(FontTest, MalformedOrClippedTextIsHarmless) {
  Raster r(10, 10, 0xFFFFFF);
  // Malformed text must still measure to a positive width. Drawing far outside the raster must
  // clip to nothing and leave every pixel white.
  const std::string bad = "\xff\xc3\xe2\x82 \xf0\x9f";
  EXPECT_GT(font().lineWidth(bad), 0);
  font().drawLine(r, -1000000, -1000000, bad, 0, kRopCopyPen);
  font().drawLine(r, 2000000000, 2000000000, "abc", 0, kRopCopyPen);
  EXPECT_FALSE(inkOf(r, 0xFFFFFF).any());
}

// Bool() gives the parameters false and true, named Fallback and Face.
INSTANTIATE_TEST_SUITE_P(FaceAndFallback, FontTest, ::testing::Bool(), [](const auto& param_info) {
  return param_info.param ? "Face" : "Fallback";
});

}  // namespace
}  // namespace host
