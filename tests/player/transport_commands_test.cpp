// Transport commands: the layout openit gives short and long files, play, pause, stop and
// their Status codes, the buttons and the focus rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "tests/player/playback_fixture.h"
#include "tests/support/case_names.h"

namespace playback_test {
namespace {

using Transport = PlayerTest;

struct LayoutCase {
  double seconds;
  double width;
  double scaleWidth;
  bool scrolls;
  std::int32_t max;
  std::size_t listBytes = 0;
};

class Layout : public Transport, public testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, TwentySecondsPerWindow) {
  const LayoutCase& c = GetParam();
  // 1000 frames per second keeps long files small.
  open({.seconds = c.seconds, .rate = 1000, .listBytes = c.listBytes});
  EXPECT_EQ(p.Status, 0);
  EXPECT_DOUBLE_EQ(p.Picture1.Width(), c.width);
  EXPECT_DOUBLE_EQ(p.Picture1.ScaleWidth(), c.scaleWidth);
  EXPECT_EQ(p.HScroll1.Enabled, c.scrolls);
  EXPECT_EQ(p.Picture1.Left, 0);
  EXPECT_EQ(p.HScroll1.Value(), 0);
  if (c.scrolls) {
    EXPECT_EQ(p.HScroll1.Max(), c.max);
    EXPECT_EQ(p.HScroll1.Min(), 0);
    EXPECT_EQ(p.HScroll1.SmallChange, 1);
    EXPECT_EQ(p.HScroll1.LargeChange, 100);
  }
  EXPECT_EQ(p.Line1.X1, 0);
  EXPECT_EQ(p.Line1.X2, 0);
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const LayoutCase& c) {
  return testsupport::numberName(c.seconds) + "_seconds" +
         (c.listBytes ? "_with_" + std::to_string(c.listBytes) + "_other_bytes" : std::string());
}
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, Layout,
    testing::Values(LayoutCase{10, 6255, 6195, false, 0}, LayoutCase{20, 6255, 6195, false, 0},
                    LayoutCase{40, 12510, 12450, true, 6255},
                    LayoutCase{60, 18765, 18705, true, 12510},
                    // Chunks besides the sound (4 s worth of bytes here) add no strip.
                    LayoutCase{40, 12510, 12450, true, 6255, 4000},
                    // Past the 16-bit range of the scroll bar: the strip still scrolls to its end.
                    LayoutCase{600, 187650, 187590, true, 181395}),
    [](const testing::TestParamInfo<LayoutCase>& p) { return caseNameOf(p.param); });

TEST_F(Transport, AShortFileAfterALongOneIsShownFromItsStartAtOneUnitPerTwip) {
  openFile(writeWav("long.wav", {.seconds = 60, .rate = 1000}));
  p.HScroll1.setValue(5000);
  ASSERT_EQ(p.Picture1.Left, -5000);
  openFile(writeWav("short.wav", {.seconds = 5, .rate = 1000}));
  EXPECT_DOUBLE_EQ(p.Picture1.ScaleWidth(), 6195);
  EXPECT_EQ(p.Picture1.Left, 0);
  EXPECT_EQ(p.HScroll1.Value(), 0);
  EXPECT_FALSE(p.HScroll1.Enabled);
}

TEST_F(Transport, OpenWithoutAFileNameAsksForOneAndChangesNothing) {
  for (const rt::Variant& name : {rt::Variant(), rt::Variant(rt::Null{}), rt::Variant("")}) {
    p.Status = 2;
    p.filename = name;
    p.openit();
    EXPECT_EQ(p.Status, 2);
  }
  EXPECT_EQ(boxTexts(), std::vector<std::string>(3, "Please choose file first!"));
}

TEST_F(Transport, AFailedLoadEndsOpenAndNothingPlays) {
  openFile(writeWav("good.wav", {.seconds = 40}));
  const double width = p.Picture1.Width();
  p.Picture1.onMouseUp(1, 0, 3000, 0);
  p.Status = 2;
  openFile((ctx.root() / "missing.wav").string());
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0].rfind("Error opening input file, rc = ", 0), 0u);
  // The layout, the marker and the transport stay as the good file left them.
  EXPECT_EQ(p.Status, 2);
  EXPECT_EQ(p.Line1.X1, 3000);
  EXPECT_EQ(p.Picture1.Width(), width);
  p.playit();
  EXPECT_EQ(p.Status, 2);
  EXPECT_TRUE(played().empty());
  EXPECT_FALSE(p.Timer2.Enabled());
}

TEST_F(Transport, NothingLoadedMeansNothingPlays) {
  std::string none;
  p.fileload(none);
  p.playit();
  EXPECT_EQ(p.Status, 0);
  EXPECT_TRUE(played().empty());
  EXPECT_FALSE(p.Timer2.Enabled());
  EXPECT_TRUE(ctx.boxes().calls.empty());
}

TEST_F(Transport, PlayPauseAndStopSetStatusDeviceAndTimers) {
  open({.seconds = 10});
  p.playit();
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(isPlaying(), -1);
  EXPECT_TRUE(p.Timer2.Enabled());
  EXPECT_TRUE(p.Picture1.hasFocus());
  run(Ms(100));
  EXPECT_EQ(m.elapsedMs.load(), 40);  // 100 ms, less the 60 the cursor took back

  p.pause();
  EXPECT_EQ(p.Status, 2);
  EXPECT_EQ(isPlaying(), 0);
  EXPECT_EQ(m.hWaveOut, 0u);
  EXPECT_FALSE(p.Timer2.Enabled());
  const std::int32_t counted = m.elapsedMs.load();
  run(Ms(100));
  EXPECT_EQ(m.elapsedMs.load(), counted);

  p.playit();
  p.stopit();
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(isPlaying(), 0);
  EXPECT_FALSE(p.Timer2.Enabled());
  // Stopping again only repeats the clean-up.
  p.stopit();
  EXPECT_EQ(p.Status, 0);
}

TEST_F(Transport, PauseThenPlayResumesAtTheCursor) {
  const WavSpec spec{.seconds = 10};
  open(spec);
  p.playit();
  run(Ms(3000));
  p.pause();
  const double cursor = p.Line2.X1;
  EXPECT_GT(cursor, 1800);
  EXPECT_LT(cursor, 1900);
  EXPECT_EQ(p.Line1.X1, cursor);
  // The play start is the frame under the marker, measured on the strip's outer width.
  const std::int32_t start = m.playStart;
  EXPECT_EQ(start, static_cast<std::int32_t>(rt::roundHalfEven(cursor / 6255 * 110250)));

  p.playit();
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(p.Line2.X1, cursor);
  const auto streams = played();
  ASSERT_EQ(streams.size(), 2u);
  run(Ms(500));
  p.stopit();  // the device keeps what it played
  const auto all = samples(spec);
  const auto second = played()[1].bytes;
  ASSERT_GE(second.size(), 100u);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), all.begin() + start));
  EXPECT_GT(p.Line2.X1, cursor);
}

TEST_F(Transport, StopThenPlayRepeatsFromTheMarker) {
  const WavSpec spec{.seconds = 10};
  open(spec);
  p.Picture1.onMouseUp(1, 0, 3000, 0);
  p.playit();
  run(Ms(2000));
  p.stopit();
  EXPECT_GT(p.Line2.X1, 3000);
  EXPECT_EQ(p.Line1.X1, 3000);  // the marker stays
  p.playit();
  EXPECT_EQ(p.Line2.X1, 3000);
  run(Ms(100));
  p.stopit();
  const auto streams = played();
  ASSERT_EQ(streams.size(), 2u);
  const std::size_t n = std::min(streams[0].bytes.size(), streams[1].bytes.size());
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(
      std::equal(streams[1].bytes.begin(), streams[1].bytes.begin() + n, streams[0].bytes.begin()));
}

TEST_F(Transport, PlayWhilePlayingRestartsFromTheMarker) {
  open({.seconds = 10});
  p.playit();
  run(Ms(2000));
  p.playit();
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(p.Line2.X1, 0);
  EXPECT_EQ(isPlaying(), -1);
  EXPECT_EQ(played().size(), 2u);
  EXPECT_EQ(m.elapsedMs.load(), 0);
}

TEST_F(Transport, TheMarkerLeftOfTheWindowScrollsTheStripBackToIt) {
  open({.seconds = 60});
  p.HScroll1.setValue(8000);  // stopped: the strip moves with the bar
  p.Line1.X1 = p.Line1.X2 = 2000;
  p.playit();
  EXPECT_EQ(p.Picture1.Left, -2000);
  EXPECT_EQ(p.HScroll1.Value(), 2000);
}

TEST_F(Transport, SetPlayRangeMapsTheMarkerOnTheOuterWidth) {
  open({.seconds = 10});
  p.Line1.X1 = p.Line1.X2 = 6255.0 / 2;
  p.SetPlayRange();
  EXPECT_EQ(m.playStart, 55125);  // half of 110250
  p.Picture1.setWidth(0);
  EXPECT_THROW(p.SetPlayRange(), rt::Error);
}

TEST_F(Transport, TheButtonsPlayAndStop) {
  open({.seconds = 10});
  p.Command2.click();
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(isPlaying(), -1);
  p.Command3.click();
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(isPlaying(), 0);
}

TEST_F(Transport, SpeedChangesTakeEffectAtTheNextPlay) {
  open({.seconds = 10});
  p.playit();
  double half = 0.5;
  p.setspeed(half);
  EXPECT_EQ(played().back().format.SamplesPerSec, 11025u);
  p.playit();
  EXPECT_EQ(played().back().format.SamplesPerSec, 5512u);  // 5512.5, half to even
}

TEST_F(Transport, FocusLeavingForThePageStopsPlayback) {
  open({.seconds = 10});
  p.playit();
  ASSERT_TRUE(p.Picture1.hasFocus());
  p.focus.setFocus(nullptr);
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(isPlaying(), 0);
}

TEST_F(Transport, FocusMovingToTheScrollBarKeepsPlaying) {
  open({.seconds = 10});
  p.playit();
  p.focus.setFocus(&p.HScroll1);
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(isPlaying(), -1);
  // Back on the strip and out to the page: the scroll bar has had the focus since the control
  // last got it, so this loss does not stop either.
  p.focus.setFocus(&p.Picture1);
  p.focus.setFocus(nullptr);
  EXPECT_EQ(p.Status, 1);
  // Play gives the strip the focus from the page, so the control itself got it again: now
  // leaving the strip stops.
  p.playit();
  p.focus.setFocus(nullptr);
  EXPECT_EQ(p.Status, 0);
}

}  // namespace
}  // namespace playback_test
