// The level trace: columns per captured buffer on the drawing surface, the baseline below the
// visible area, the widening that keeps the newest columns in view, and the scroll bar with
// its time read-out after a stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/virtual_device.h"
#include "recorder/face_image.h"
#include "recorder/scope_band.h"
#include "recorder/showmeter.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/showmeter_access.h"

namespace {

using skelda::showmeter;
using skelda::ShowmeterTestAccess;

class LevelMeter : public recordertest::RecorderTest {
 protected:
  void feedConstant(std::uint8_t value) {
    audio::virtualAudio().setInputSource(
        std::make_shared<recordertest::ByteSource>([value](std::uint64_t) { return value; }));
  }

  // Rows of pixel column `x` of the trace drawn in the trace colour.
  static int traceRows(const showmeter& s, int x) {
    int rows = 0;
    for (int y = 0; y < s.Scope.image().height(); ++y) {
      rows += s.Scope.image().pixel(x, y) == s.Scope.ForeColor;
    }
    return rows;
  }
  static int topTraceRow(const showmeter& s, int x) {
    for (int y = 0; y < s.Scope.image().height(); ++y) {
      if (s.Scope.image().pixel(x, y) == s.Scope.ForeColor) return y;
    }
    return -1;
  }
};

struct LevelCase {
  std::uint8_t sample;
  int visibleUnits;  // how far above the bottom edge the columns reach
};

TEST_F(LevelMeter, ColumnsRiseSixUnitsPerSampleValueFromBelowTheVisibleArea) {
  const LevelCase cases[] = {
      {128, 0},    // silence: 2 units below the bottom edge
      {140, 70},   // 6 x 140 - 770
      {200, 430},  // 6 x 200 - 770
      {255, 760},  // full scale
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sample));
    feedConstant(c.sample);
    showmeter s;
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;  // (buffers, traceX)
    for (int ms = 50; ms < 2000; ms += 45) {
      at(ms, [&] {
        seen.emplace_back(ShowmeterTestAccess::bufferCount(s).toLong(),
                          ShowmeterTestAccess::traceX(s));
      });
    }
    at(2000, [&] {
      EXPECT_EQ(ShowmeterTestAccess::lastLevel(s), -6 * c.sample);
      const double bottom = s.Scope.ScaleHeight();
      const int x = s.Scope.toPixelX(ShowmeterTestAccess::traceX(s) / 2.0);
      if (c.visibleUnits == 0) {
        EXPECT_EQ(traceRows(s, x), 0);
      } else {
        const double reach = bottom - s.Scope.toUserY(topTraceRow(s, x));
        EXPECT_NEAR(reach, c.visibleUnits, 15.0);  // within one pixel
        EXPECT_EQ(traceRows(s, x), s.Scope.image().height() - topTraceRow(s, x));
      }
      s.StopButton.click();
    });
    s.StartButton.click();
    // Every buffer advances the trace 25 units, visible or not.
    ASSERT_FALSE(seen.empty());
    for (const auto& [buffers, traceX] : seen) EXPECT_EQ(traceX, 25 * buffers);
    EXPECT_GT(seen.back().first, 15);
    EXPECT_EQ(ShowmeterTestAccess::traceX(s), 0);  // back to the start after the stop
  }
}

TEST_F(LevelMeter, SilenceLeavesTheBandAsItWas) {
  feedConstant(128);
  showmeter s;
  const host::Raster before = s.Scope.image();
  at(3000, [&] { s.StopButton.click(); });
  s.StartButton.click();
  int changed = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x)
      changed += s.Scope.image().pixel(x, y) != before.pixel(x, y);
  }
  EXPECT_EQ(changed, 0);
  // The band: orange at the edges, yellow between, light green along the middle.
  const host::Raster& band = s.Scope.image();
  EXPECT_EQ(band.pixel(10, 0), skelda::kBandOrange);
  EXPECT_EQ(band.pixel(10, band.height() - 1), skelda::kBandOrange);
  EXPECT_EQ(band.pixel(10, band.height() / 2), skelda::kBandGreen);
  EXPECT_EQ(band.pixel(10, band.height() / 4), skelda::kBandYellow);
}

TEST_F(LevelMeter, TheSurfaceWidensFromThe248thBufferKeepingItsRightEdge) {
  feedConstant(255);
  showmeter s;
  struct Sample {
    std::int32_t buffers;
    double scaleWidth, width, left;
  };
  std::vector<Sample> seen;
  for (int ms = 20000; ms < 26000; ms += 45) {
    at(ms, [&] {
      seen.push_back({ShowmeterTestAccess::bufferCount(s).toLong(), s.Scope.ScaleWidth(),
                      s.Scope.Width(), s.Scope.Left});
    });
  }
  at(26000, [&] { s.StopButton.click(); });
  s.StartButton.click();
  bool sawBefore = false;
  bool sawAfter = false;
  for (const Sample& x : seen) {
    SCOPED_TRACE(x.buffers);
    if (x.buffers < 248) {
      sawBefore = true;
      EXPECT_EQ(x.scaleWidth, 6195);
      EXPECT_EQ(x.left, 0);
    } else {
      sawAfter = true;
      EXPECT_EQ(x.scaleWidth, 25 * x.buffers + 1);
      EXPECT_EQ(x.left, 6195 - x.scaleWidth);
    }
    EXPECT_EQ(x.width + x.left, 6255);  // the right edge stays put
  }
  EXPECT_TRUE(sawBefore && sawAfter);

  // After the stop the scroll bar shows the newest end of the trace, with its time.
  EXPECT_TRUE(s.HScroll1.Enabled);
  EXPECT_EQ(s.HScroll1.Max(), 25 * ShowmeterTestAccess::bufferCount(s).toLong() + 1 - 6195);
  EXPECT_EQ(s.HScroll1.Value(), s.HScroll1.Max());
  EXPECT_EQ(s.Scope.Left, -s.HScroll1.Max());
  EXPECT_EQ(ShowmeterTestAccess::recordedTenths(s), 260);
  EXPECT_EQ(s.label2.Caption, "26.00seconds");
  s.HScroll1.setValue(0);
  EXPECT_EQ(s.Scope.Left, 0);
  EXPECT_EQ(s.label2.Caption, "0.00seconds");
}

TEST_F(LevelMeter, ScrollReadOutIsTheRecordedTimeAtTheScrollPosition) {
  struct Case {
    std::int32_t tenths, maximum, value;
    const char* caption;
  };
  const Case cases[] = {
      {300, 1000, 500, "15.00seconds"},
      {7, 3, 1, "0.23seconds"},
      {0, 400, 200, "0.00seconds"},
      // An hour's trace: the product needs more than 32 bits.
      {36000, 992250, 992250, "3600.00seconds"},
      {36000, 992250, 330750, "1200.00seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    showmeter s;
    ShowmeterTestAccess::setRecordedTenths(s, c.tenths);
    s.HScroll1.setMax(c.maximum);
    s.HScroll1.setValue(c.value);
    EXPECT_EQ(s.label2.Caption, c.caption);
    EXPECT_EQ(s.Scope.Left, -c.value);
  }
  // With nothing to scroll the caption stays.
  showmeter s;
  s.HScroll1.setMax(0);
  EXPECT_EQ(s.label2.Caption, "waiting...");
}

TEST_F(LevelMeter, TheFaceShowsTheTraceOnItsBandOverLightGrey) {
  feedConstant(255);
  showmeter s;
  const host::Raster idle = skelda::renderFace(s);
  EXPECT_EQ(idle.width(), 418);                         // 6270 twips
  EXPECT_EQ(idle.height(), 179);                        // 2685 twips
  EXPECT_EQ(idle.pixel(400, 170), skelda::kFaceColor);  // right of the label, under the strip
  EXPECT_EQ(idle.pixel(200, 60), skelda::kBandGreen);   // the band's middle, in the strip
  EXPECT_EQ(idle.pixel(200, 2), skelda::kBandOrange);

  // Half a minute of full-scale sound: the newest columns stand at the right end of the view,
  // 760 units (50 pixels) up from the bottom edge, the band behind and above them.
  at(30000, [&] {
    EXPECT_LT(s.Scope.Left, -2000);
    const host::Raster face = skelda::renderFace(s);
    for (int y = 70; y < 119; ++y) EXPECT_EQ(face.pixel(380, y), s.Scope.ForeColor) << y;
    EXPECT_EQ(face.pixel(380, 61), idle.pixel(380, 61));
    EXPECT_EQ(face.pixel(380, 2), skelda::kBandOrange);
    s.StopButton.click();
  });
  s.StartButton.click();
  EXPECT_TRUE(skelda::writeFacePng(s, ctx_.root() / "face.png"));
}

}  // namespace
