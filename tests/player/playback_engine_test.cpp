// The playback engine: the rates the device is opened at, the fallback to the file's own
// rates, the block handed to the device, and what is released when.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/audio/wave_api.h"
#include "tests/player/playback_fixture.h"
#include "tests/support/case_names.h"

namespace playback_test {
namespace {

using Engine = PlayerTest;

std::string waveErrorText(mm::MMRESULT code) {
  char text[256] = {};
  mm::waveInGetErrorTextA(code, text, sizeof text);
  return text;
}

struct RateCase {
  std::uint32_t rate;
  std::uint16_t bits;
  double speed;
  std::uint32_t expectRate;
  std::uint32_t expectAvg;
};

class ScaledRates : public Engine, public testing::WithParamInterface<RateCase> {};

TEST_P(ScaledRates, DeviceZeroIsOpenedAtTheScaledRates) {
  const RateCase& c = GetParam();
  open({.seconds = 1, .rate = c.rate, .bits = c.bits});
  double s = c.speed;
  p.setspeed(s);
  p.playit();
  const auto streams = played();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].device, 0u);
  EXPECT_EQ(streams[0].format.SamplesPerSec, c.expectRate);
  EXPECT_EQ(streams[0].format.AvgBytesPerSec, c.expectAvg);
  EXPECT_TRUE(ctx.boxes().calls.empty());
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const RateCase& c) {
  return std::to_string(c.rate) + "Hz_" + std::to_string(c.bits) + "bit_at_" +
         testsupport::numberName(c.speed);
}
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ScaledRates,
                         testing::Values(RateCase{22050, 16, 1.0, 22050, 44100},
                                         RateCase{22050, 16, 0.5, 11025, 22050},
                                         // 16537.5 rounds half to even.
                                         RateCase{11025, 8, 1.5, 16538, 16538}),
                         [](const testing::TestParamInfo<RateCase>& p) {
                           return caseNameOf(p.param);
                         });

TEST_F(Engine, ARefusedRateFallsBackSilentlyWhileTheCursorKeepsTheSpeed) {
  audio::virtualAudio().setAcceptedFormats({{1, 8, 11025, 11025}});
  open({.seconds = 10});
  double s = 2.0;
  p.setspeed(s);
  p.playit();
  const auto streams = played();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].format.SamplesPerSec, 11025u);
  EXPECT_EQ(streams[0].format.AvgBytesPerSec, 11025u);
  EXPECT_TRUE(ctx.boxes().calls.empty());
  EXPECT_EQ(isPlaying(), -1);
  // The cursor crosses the strip at the requested speed: in about 5 of the 10 seconds.
  const Ms took = runUntilStopped(Ms(20000));
  EXPECT_EQ(p.Status, 0);
  EXPECT_GT(took, Ms(4900));
  EXPECT_LT(took, Ms(5200));
}

TEST_F(Engine, ARefusedOwnFormatShowsTheDeviceTextAndNothingPlaysThatBlockAgain) {
  audio::virtualAudio().setAcceptedFormats({{1, 16, 1000, 192000}});
  open({.seconds = 1, .bits = 8});
  p.playit();
  EXPECT_EQ(boxTexts(), std::vector<std::string>{waveErrorText(mm::WAVERR_BADFORMAT)});
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(isPlaying(), 0);
  EXPECT_EQ(m.hWaveOut, 0u);
  EXPECT_EQ(m.hWaveData, nullptr);
  EXPECT_EQ(m.lpWaveData, nullptr);

  // Even once the device would take the format, the released block never reaches it.
  audio::resetVirtualAudio();
  p.stopit();
  p.playit();
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(ctx.boxes().calls.size(), 1u);
}

TEST_F(Engine, AnEmptyDataChunkPlaysAnEmptyBlockAndEndsCleanly) {
  const auto path = ctx.root() / "empty.wav";
  testsupport::writeFile(path, testsupport::WavBuilder().fmt(1, 11025, 8).data({}).bytes());
  openFile(path.string());
  ASSERT_EQ(m.waveLoaded, -1);
  ASSERT_EQ(m.playEnd, 0);
  p.playit();
  runUntilStopped(Ms(1000));
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(isPlaying(), 0);
  ASSERT_EQ(played().size(), 1u);
  EXPECT_TRUE(played()[0].bytes.empty());
  EXPECT_EQ(p.Line2.X1, 0);
}

TEST_F(Engine, TheBlockEndsAtTheLastWholeFrameTheDataChunkHolds) {
  // 14 bytes of 4-byte frames count as 4 frames (3.5 rounded half to even); the block holds
  // only 3 whole ones, and nothing past it may be read.
  const auto bytes = testsupport::ramp(14);
  const auto path = ctx.root() / "ragged.wav";
  testsupport::writeFile(path, testsupport::WavBuilder().fmt(2, 22050, 16).data(bytes).bytes());
  openFile(path.string());
  ASSERT_EQ(m.playEnd, 4);
  p.playit();
  run(Ms(100));
  ASSERT_EQ(played().size(), 1u);
  EXPECT_EQ(played()[0].bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12));
}

TEST_F(Engine, ThePlayRangeStartsAtPlayStartAndEndsAtTheEndOfTheFile) {
  const WavSpec spec{.seconds = 1};
  open(spec);
  m.playStart = 1000;
  p.playit();
  run(Ms(1100));
  const auto all = samples(spec);
  ASSERT_EQ(played().size(), 1u);
  EXPECT_EQ(played()[0].bytes, std::vector<std::uint8_t>(all.begin() + 1000, all.end()));
}

// Half speed on a device that refuses the halved rate: the 1-s block plays at the file's own
// rate and is done while the cursor, at half speed, has half the strip still to go.
class FinishedBlock : public Engine {
 protected:
  void SetUp() override {
    audio::virtualAudio().setAcceptedFormats({{1, 8, 11025, 11025}});
    open({.seconds = 1});
    double half = 0.5;
    p.setspeed(half);
    p.playit();
    run(Ms(1500));
    ASSERT_EQ(isPlaying(), 0);
    ASSERT_EQ(p.Status, 1);
  }
};

TEST_F(FinishedBlock, TheCounterRunsOnUntilTheTransportStops) {
  const std::int32_t before = m.elapsedMs.load();
  run(Ms(20));
  EXPECT_EQ(m.elapsedMs.load(), before + 20);
}

TEST_F(FinishedBlock, PlayingAgainClosesTheFinishedDeviceAndKeepsOnePeriodicTimer) {
  const mm::HWAVEOUT first = m.hWaveOut;
  ASSERT_NE(first, 0u);
  p.playit();
  EXPECT_EQ(mm::waveOutClose(first), mm::MMSYSERR_INVALHANDLE);
  EXPECT_NE(m.hWaveOut, first);
  EXPECT_EQ(isPlaying(), -1);
  // One timer: 10 per 10 ms (before the first cursor tick takes anything back).
  run(Ms(50));
  EXPECT_EQ(m.elapsedMs.load(), 50);
}

TEST_F(Engine, TheLastPlayerToGoSilencesTheDeviceAndFreesTheBlock) {
  open({.seconds = 10});
  p.playit();
  run(Ms(1000));
  ASSERT_EQ(isPlaying(), -1);
  player.reset();
  EXPECT_EQ(isPlaying(), 0);
  EXPECT_EQ(m.hWaveOut, 0u);
  EXPECT_EQ(m.hWaveData, nullptr);
  EXPECT_EQ(m.waveLoaded, 0);
  const std::int32_t counted = m.elapsedMs.load();
  run(Ms(500));
  EXPECT_EQ(m.elapsedMs.load(), counted);  // the periodic timer is gone
  ASSERT_EQ(played().size(), 1u);
  EXPECT_EQ(played()[0].bytes.size(), 11025u);  // one second, then silence
}

TEST_F(Engine, AnotherPlayerGoingLeavesThePlaybackAlone) {
  auto other = std::make_unique<norrel::audiographic>();
  open({.seconds = 2});
  p.playit();
  other.reset();
  EXPECT_EQ(isPlaying(), -1);
  run(Ms(2100));
  EXPECT_EQ(isPlaying(), 0);
  ASSERT_EQ(played().size(), 1u);
  EXPECT_EQ(played()[0].bytes.size(), 2u * 11025u);
}

// On a real clock the device's done callback and the periodic timer run on threads of their
// own; only isPlaying and elapsedMs cross.
TEST(PlaybackRealClock, AShortFilePlaysToItsEndAndStopsItself) {
  testsupport::UiContext ctx(false);
  norrel::audiographic p;
  const auto path = ctx.root() / "short.wav";
  testsupport::writeFile(
      path, testsupport::WavBuilder().fmt(1, 11025, 8).data(testsupport::ramp(3300)).bytes());
  p.filename = path.string();
  p.openit();
  p.playit();
  norrel::Module1& m = norrel::Module1::get();
  EXPECT_EQ(m.isPlaying.load(), -1);
  const auto giveUp = ctx.clock().now() + Ms(10000);
  while (p.Status != 0 && ctx.clock().now() < giveUp) ctx.loop().waitAndDoEvents(Ms(20));
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(m.isPlaying.load(), 0);
  ASSERT_EQ(audio::virtualAudio().played().size(), 1u);
  EXPECT_EQ(audio::virtualAudio().played()[0].bytes.size(), 3300u);
}

}  // namespace
}  // namespace playback_test
