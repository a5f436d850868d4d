// The player on the real audio back end: a PulseAudio null sink started by the test plays a
// short file to its end, on the real clock, with the device's callback on PulseAudio's thread.
#include <gtest/gtest.h>

#include "platform/audio/device.h"
#include "platform/audio/wave_api.h"
#include "player/audiographic.h"
#include "tests/support/pulse_server.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace {

using Ms = host::Clock::duration;

TEST(PulsePlayback, AShortFilePlaysToItsEndAndTheDeviceReportsItDone) {
  testsupport::PulseServer server;
  if (!server.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
  testsupport::UiContext ctx(false);
  audio::setBackend(audio::BackendKind::pulse);
  ASSERT_EQ(audio::currentBackendKind(), audio::BackendKind::pulse);
  ASSERT_GE(mm::waveOutGetNumDevs(), 1u);
  {
    norrel::audiographic p;
    const auto path = ctx.root() / "short.wav";
    testsupport::writeFile(
        path, testsupport::WavBuilder().fmt(1, 22050, 16).data(testsupport::ramp(22050)).bytes());
    p.filename = path.string();
    p.openit();
    p.playit();
    EXPECT_TRUE(ctx.boxes().calls.empty());
    norrel::Module1& m = norrel::Module1::get();
    EXPECT_EQ(m.isPlaying.load(), -1);
    EXPECT_EQ(p.Status, 1);

    // Half a second of sound; the sink is paced, so allow it several times that.
    const auto giveUp = ctx.clock().now() + Ms(15000);
    while (!(p.Status == 0 && m.isPlaying.load() == 0) && ctx.clock().now() < giveUp)
      ctx.loop().waitAndDoEvents(Ms(20));
    EXPECT_EQ(m.isPlaying.load(), 0);
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(p.Line2.X1, 0);
  }
  audio::setBackend(audio::BackendKind::virtualDevice);
}

}  // namespace
