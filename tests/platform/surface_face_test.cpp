#include <gtest/gtest.h>

#include <vector>

#include "platform/host/face.h"

namespace host {
namespace {

// The player's face: a 6240 x 2055 control (416 x 137 pixels) with a strip twice the
// standard width (12510 twips: 834 pixels outside, 830 inside), its two marker lines and
// the scroll bar under it.
class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strip.setWidth(12510);
    strip.setHeight(1815);
    strip.setScaleWidth(12450);
    strip.Cls();
    // Every inner column gets a colour of its own so that any shift shows.
    for (int x = 0; x < strip.image().width(); ++x) {
      strip.Line(strip.toUserX(x), 0, strip.toUserX(x + 1), strip.ScaleHeight(),
                 static_cast<Color>(0x010203 * (x + 1)), kLineBoxFilled);
    }
    marker.Y2 = 2640;
    marker.BorderColor = kBlue;
    cursor.Y2 = 3000;
    cursor.BorderColor = kRed;
    scroll.Left = 0;
    scroll.Top = 1800;
    scroll.Width = 6255;
    scroll.Height = 255;
    scroll.setMax(6255);
  }

  Raster compose(std::vector<FaceItem> extra = {}) const {
    std::vector<FaceItem> items{{&strip, {&marker, &cursor}, 10}, {&scroll, {}, 10}};
    for (auto& item : extra) items.push_back(item);
    return composeFace(6240, 2055, kWhite, items);
  }

  PictureBox strip;
  Line marker, cursor;
  HScrollBar scroll;
};

TEST_F(FaceTest, NegativeLeftShowsTheRightPartOfTheStrip) {
  strip.Left = -6195;  // 413 pixels: the inner area starts at face pixel -411
  const Raster face = compose();
  ASSERT_EQ(face.width(), 416);
  ASSERT_EQ(face.height(), 137);
  for (int y : {2, 60, 118}) {
    for (int x = 0; x < face.width(); ++x) {
      ASSERT_EQ(face.pixel(x, y), strip.image().pixel(x + 411, y - 2)) << x << "," << y;
    }
  }
  strip.Left = 0;  // unscrolled: the left part, inside its 2-pixel frame
  const Raster start = compose();
  EXPECT_EQ(start.pixel(2, 2), kRed);  // both lines stand at x = 0, the cursor on top
  EXPECT_EQ(start.pixel(5, 2), strip.image().pixel(3, 0));
  EXPECT_EQ(start.pixel(415, 100), strip.image().pixel(413, 98));
}

TEST_F(FaceTest, LinesMoveWithTheStripAndStayInsideIt) {
  strip.Left = -6195;
  cursor.X1 = cursor.X2 = 9000;  // strip pixel 600, face pixel 189
  marker.X1 = marker.X2 = 100;   // scrolled out of view
  const Raster face = compose();
  int red = 0, blue = 0;
  for (int y = 0; y < face.height(); ++y) {
    for (int x = 0; x < face.width(); ++x) {
      red += face.pixel(x, y) == kRed ? 1 : 0;
      blue += face.pixel(x, y) == kBlue ? 1 : 0;
    }
  }
  EXPECT_EQ(face.pixel(189, 2), kRed);
  EXPECT_EQ(face.pixel(189, 118), kRed);
  EXPECT_NE(face.pixel(189, 1), kRed);    // the frame above
  EXPECT_NE(face.pixel(189, 119), kRed);  // the line is longer than the strip: cut off
  EXPECT_EQ(red, 117);
  EXPECT_EQ(blue, 0);
}

TEST_F(FaceTest, ScrollBarThumbFollowsValue) {
  // Thumb pixels in the middle row of the bar (face rows 120..136), between the arrow boxes.
  const auto thumbColumns = [&](const Raster& face) {
    std::vector<int> cols;
    for (int x = 0; x < face.width(); ++x) {
      if (face.pixel(x, 128) == FaceStyle{}.thumb) cols.push_back(x);
    }
    return cols;
  };
  const auto atMin = thumbColumns(compose());
  scroll.setValue(scroll.Max());
  const auto atMax = thumbColumns(compose());
  ASSERT_FALSE(atMin.empty());
  ASSERT_FALSE(atMax.empty());
  EXPECT_LT(atMin.front(), 40);
  EXPECT_GT(atMax.back(), 380);
  scroll.Enabled = false;
  EXPECT_TRUE(thumbColumns(compose()).empty());
}

TEST_F(FaceTest, ButtonsShowOnlyWhereNothingCoversThem) {
  Button play;  // lies inside the strip's area, as the player's buttons do
  play.Left = 0;
  play.Top = 1560;
  play.Width = 975;
  play.Height = 375;
  play.Caption = "Play";
  const auto inked = [&](const Raster& face) {
    int n = 0;
    for (int y = 104; y < 129; ++y) {
      for (int x = 0; x < 65; ++x) n += face.pixel(x, y) == FaceStyle{}.text ? 1 : 0;
    }
    return n;
  };
  const Raster covered = compose({{&play, {}, 0}});
  EXPECT_EQ(covered, compose());
  const Raster onTop = compose({{&play, {}, 20}});
  EXPECT_GT(inked(onTop), 0);
  play.Visible = false;
  EXPECT_EQ(compose({{&play, {}, 20}}), compose());
}

TEST(FaceLabelTest, CaptionIsDrawnInsideTheLabelOnly) {
  Label label;
  label.Left = 150;
  label.Top = 150;
  label.Width = 300;  // 20 pixels: too narrow for the whole text
  label.Height = 195;
  label.Caption = "waiting...";
  const Raster face = composeFace(1500, 600, 0xE0E0E0, {{&label, {}, 0}});
  int inside = 0, outside = 0;
  for (int y = 0; y < face.height(); ++y) {
    for (int x = 0; x < face.width(); ++x) {
      if (face.pixel(x, y) == 0xE0E0E0) continue;
      const bool in = x >= 10 && x < 30 && y >= 10 && y < 23;
      (in ? inside : outside) += 1;
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST(FaceEdgeTest, EmptyAndNullChildrenAreLeftOut) {
  PictureBox none;
  const Raster face =
      composeFace(150, 150, 0x123456,
                  {{static_cast<const PictureBox*>(nullptr), {}, 0}, {&none, {nullptr}, 1}});
  EXPECT_EQ(face.width(), 10);
  for (Color c : face.pixels()) EXPECT_EQ(c, 0x123456u);
  EXPECT_TRUE(composeFace(-15, 1e300, 0, {}).empty());
}

}  // namespace
}  // namespace host
