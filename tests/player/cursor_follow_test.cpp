// The play cursor on Timer2, the strip following it, the scroll handler and the choice of the
// start point with the mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "platform/runtime/numeric.h"
#include "player/face_image.h"
#include "tests/player/playback_fixture.h"
#include "tests/support/case_names.h"

namespace playback_test {
namespace {

using Cursor = PlayerTest;

struct EndCase {
  double speed;
  Ms earliest;
  Ms latest;
  std::size_t listBytes = 0;
};

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const EndCase& c) {
  std::string name = "Speed" + testsupport::numberName(c.speed);
  if (c.listBytes > 0) name += "_After" + std::to_string(c.listBytes) + "ListBytes";
  return name;
}
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

class EndOfStrip : public Cursor, public testing::WithParamInterface<EndCase> {};

TEST_P(EndOfStrip, ATenSecondFileStopsItselfAndBothLinesReturnToZero) {
  open({.seconds = 10, .listBytes = GetParam().listBytes});
  double s = GetParam().speed;
  p.setspeed(s);
  p.playit();
  run(Ms(1200));
  // About 37 units per 60-ms tick at speed 1.
  EXPECT_NEAR(p.Line2.X1, 6195 * 1.2 / 10 * s, 40 * s);
  const Ms took = Ms(1200) + runUntilStopped(Ms(20000));
  EXPECT_EQ(p.Status, 0);
  EXPECT_GE(took, GetParam().earliest);
  EXPECT_LE(took, GetParam().latest);
  EXPECT_EQ(p.Line1.X1, 0);
  EXPECT_EQ(p.Line2.X1, 0);
  EXPECT_EQ(p.Line2.X2, 0);
  EXPECT_FALSE(p.Timer2.Enabled());
  EXPECT_EQ(isPlaying(), 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, EndOfStrip,
                         testing::Values(EndCase{1.0, Ms(10000), Ms(10200)},
                                         EndCase{2.0, Ms(5000), Ms(5150)},
                                         // Half a second of bytes in a "LIST" chunk before
                                         // the sound: the cursor still ends with the sound.
                                         EndCase{1.0, Ms(10000), Ms(10200), 5512}),
                         [](const testing::TestParamInfo<EndCase>& p) {
                           return caseNameOf(p.param);
                         });

TEST_F(Cursor, ASixtySecondFileIsFollowedToItsEnd) {
  open({.seconds = 60, .rate = 1000});
  ASSERT_EQ(p.HScroll1.Max(), 12510);
  p.playit();
  // The cursor passes the follow point 5895 after about 18.9 s; before that nothing scrolls.
  run(Ms(18600));
  EXPECT_LT(p.Line2.X1, 5895);
  EXPECT_EQ(p.HScroll1.Value(), 0);
  EXPECT_EQ(p.Picture1.Left, 0);

  int followed = 0;
  while (p.Status == 1) {
    run(Ms(60));
    if (p.Status != 1) break;
    const double x = p.Line2.X1;
    const std::int32_t value = p.HScroll1.Value();
    if (x >= 5895 && x - 5895 <= 12510) {
      EXPECT_EQ(value, static_cast<std::int32_t>(rt::roundHalfEven(x - 5895))) << "at " << x;
      EXPECT_EQ(p.Picture1.Left, -value);
      ++followed;
    }
  }
  EXPECT_GT(followed, 600);
  runUntilStopped(Ms(5000));
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(p.HScroll1.Value(), 12510);
  EXPECT_EQ(p.Picture1.Left, -12510);
  EXPECT_EQ(p.Line1.X1, 0);
  EXPECT_EQ(p.Line2.X1, 0);
}

TEST_F(Cursor, BeyondTheFirstWindowTheCursorRunsOnTheElapsedCountWithoutRebasing) {
  open({.seconds = 60, .rate = 1000});
  p.playit();
  run(Ms(30000));
  const std::int32_t counted = m.elapsedMs.load();
  const double x = p.Line2.X1;
  EXPECT_GT(x, 6195);
  EXPECT_GT(counted, 9000);  // counted since the last re-base, near 6195
  run(Ms(60));
  EXPECT_EQ(m.elapsedMs.load(), counted + 60);  // nothing taken back
  EXPECT_NEAR(p.Line2.X1 - x, 18705 * 0.06 / 60, 0.01);
}

// A sixty-minute file of full-scale sound: the strip holds all of its 1125900 twips, and while
// the strip follows the cursor to the end, every column of the visible window shows its bar.
TEST_F(Cursor, ASixtyMinuteFileIsFollowedToItsEndWithEveryBarDrawn) {
  const auto path = ctx.root() / "hour.wav";
  testsupport::writeFile(path, testsupport::WavBuilder()
                                   .fmt(1, 1000, 8)
                                   .data(std::vector<std::uint8_t>(3600 * 1000, 0))
                                   .bytes());
  openFile(path.string());
  ASSERT_EQ(m.waveLoaded, -1);
  ASSERT_EQ(p.Picture1.Width(), 1125900);
  ASSERT_EQ(p.HScroll1.Max(), 1125900 - 6255);

  // Columns of the face's visible strip, a row inside the bars, that show the background.
  auto bareColumns = [&] {
    const host::Raster face = norrel::renderFace(p);
    std::vector<int> bare;
    for (int x = 2; x < 414; ++x) {
      if (face.pixel(x, 112) == host::kWhite) bare.push_back(x);
    }
    return bare;
  };
  EXPECT_EQ(bareColumns(), std::vector<int>{});

  double speed = 40;  // the hour in 90 seconds
  p.setspeed(speed);
  p.playit();
  int looked = 0;
  for (int tick = 0; p.Status == 1 && tick < 2000; ++tick) {
    run(Ms(60));
    if (tick % 50 != 0 || p.Status != 1) continue;
    EXPECT_EQ(bareColumns(), std::vector<int>{}) << "strip at " << p.Picture1.Left;
    ++looked;
  }
  EXPECT_GT(looked, 25);
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(p.HScroll1.Value(), p.HScroll1.Max());
  EXPECT_EQ(p.Picture1.Left, -p.HScroll1.Max());
  EXPECT_EQ(bareColumns(), std::vector<int>{});
  // The strip's last pixels, under the last bars, are painted too.
  const host::TiledRaster& image = p.Picture1.image();
  EXPECT_EQ(image.width(), 1125840 / 15);
  for (int x = image.width() - 5; x < image.width(); ++x) {
    EXPECT_EQ(image.pixel(x, image.height() - 1), host::kGreen) << x;
  }
}

class ReleaseAt3000 : public Cursor {
 protected:
  const WavSpec spec{.seconds = 10};
  const std::int32_t frameAt3000 =
      static_cast<std::int32_t>(rt::roundHalfEven(3000.0 / 6255 * 110250));

  void SetUp() override { open(spec); }
  void release() {
    // The right button, at the pixel under x = 3000 of the twips scale.
    p.Picture1.mouseUp(2, 0, p.Picture1.toPixelX(3000), 10);
  }
  void expectLinesAt3000() {
    EXPECT_EQ(p.Line1.X1, 3000);
    EXPECT_EQ(p.Line1.X2, 3000);
    EXPECT_EQ(p.Line2.X1, 3000);
    EXPECT_EQ(p.Line2.X2, 3000);
    EXPECT_EQ(m.playStart, frameAt3000);
  }
};

TEST_F(ReleaseAt3000, WhileStoppedMovesTheLinesAndTheStartOnly) {
  release();
  expectLinesAt3000();
  EXPECT_EQ(p.Status, 0);
  EXPECT_TRUE(played().empty());
  // The next play starts there and the cursor runs on from 3000.
  p.playit();
  run(Ms(600));
  EXPECT_GT(p.Line2.X1, 3300);
  p.stopit();  // the device keeps what it played
  const auto all = samples(spec);
  const auto bytes = played()[0].bytes;
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), all.begin() + frameAt3000));
}

TEST_F(ReleaseAt3000, WhilePlayingRestartsThereAtOnce) {
  p.playit();
  run(Ms(1000));
  release();
  expectLinesAt3000();
  EXPECT_EQ(p.Status, 1);
  EXPECT_EQ(isPlaying(), -1);
  ASSERT_EQ(played().size(), 2u);
  run(Ms(100));
  p.stopit();
  const auto all = samples(spec);
  const auto bytes = played()[1].bytes;
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), all.begin() + frameAt3000));
}

TEST_F(ReleaseAt3000, WhilePausedMovesTheLinesAndStaysPaused) {
  p.playit();
  run(Ms(1000));
  p.pause();
  release();
  expectLinesAt3000();
  EXPECT_EQ(p.Status, 2);
  EXPECT_EQ(played().size(), 1u);
  EXPECT_FALSE(p.Timer2.Enabled());
}

TEST_F(Cursor, PclickFromThePageWithNothingQueuedOnlySetsTheStart) {
  open({.seconds = 10});
  p.Line1.X1 = p.Line1.X2 = 6255.0 / 2;
  p.pclick();
  EXPECT_EQ(m.playStart, 55125);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(p.Status, 0);
}

TEST_F(Cursor, ScrollingWhileStoppedOrPausedMovesTheStrip) {
  open({.seconds = 60, .rate = 1000});
  p.HScroll1.setValue(1000);
  EXPECT_EQ(p.Picture1.Left, -1000);
  p.playit();  // the marker at 0 lies left of the window: back to the start
  run(Ms(600));
  p.pause();
  p.HScroll1.scrollBy(100);
  EXPECT_EQ(p.Picture1.Left, -100);
}

TEST_F(Cursor, ScrollingWhilePlayingLeftOfTheFollowPointMovesOnlyTheBar) {
  open({.seconds = 60, .rate = 1000});
  p.playit();
  run(Ms(600));
  p.HScroll1.scrollBy(100);
  EXPECT_EQ(p.HScroll1.Value(), 100);
  EXPECT_EQ(p.Picture1.Left, 0);
}

}  // namespace
}  // namespace playback_test
