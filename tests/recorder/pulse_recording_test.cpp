// The recorder on the real back end: a private PulseAudio server with a null sink, a 1 kHz
// tone played into the sink at 44.1 kHz for five seconds, recorded from the sink's monitor
// through the recorder's own buttons. The file must be an 11025 Hz recording of that tone, as
// long as it was played: a recorder that trusted a declared rate would stretch or squeeze it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/device.h"
#include "platform/audio/wave_api.h"
#include "recorder/showmeter.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/pulse_server.h"

namespace {

using recordertest::checkedSamples;
using recordertest::readBytes;

constexpr double kToneHz = 1000;
constexpr double kPlaySeconds = 5;

TEST(PulseRecording, AFiveSecondToneIsRecordedAtItsPitchAndLength) {
  testsupport::UiContext ctx(false);  // the real clock
  testsupport::PulseServer server;
  if (!server.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
  audio::setBackend(audio::BackendKind::pulse);
  std::filesystem::create_directories(ctx.root() / "drives" / "c" / "zel" / "student");

  // The tone, 16-bit mono at 44.1 kHz, at half amplitude.
  const std::uint32_t rate = 44100;
  std::vector<std::int16_t> tone(static_cast<std::size_t>(rate * kPlaySeconds));
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(std::lround(
        16000 * std::sin(2 * std::numbers::pi * kToneHz * static_cast<double>(i) / rate)));
  }
  const mm::WAVEFORMATEX format{mm::WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
  mm::HWAVEOUT out = 0;
  ASSERT_EQ(mm::waveOutOpen(&out, 0, &format, nullptr, 0, mm::CALLBACK_NULL), mm::MMSYSERR_NOERROR);
  mm::WAVEHDR block{};
  block.lpData = reinterpret_cast<char*>(tone.data());
  block.dwBufferLength = static_cast<std::uint32_t>(tone.size() * 2);
  ASSERT_EQ(mm::waveOutPrepareHeader(out, &block, sizeof block), mm::MMSYSERR_NOERROR);

  skelda::showmeter recorder;
  ASSERT_EQ(ctx.boxes().calls.size(), 0u) << "the monitor source must count as an input";
  host::MessageLoop& loop = ctx.loop();
  const auto stop = loop.startTimer(std::chrono::milliseconds(700 + 5000 + 1500),
                                    [&] { recorder.StopButton.click(); });
  // The stop ends the recording before its timer could tick again; the tone plays once.
  bool playedOnce = false;
  const auto playOnce = loop.startTimer(std::chrono::milliseconds(700), [&] {
    if (!playedOnce) mm::waveOutWrite(out, &block, sizeof block);
    playedOnce = true;
  });
  recorder.StartButton.click();
  loop.stopTimer(playOnce);
  loop.stopTimer(stop);
  mm::waveOutReset(out);
  mm::waveOutUnprepareHeader(out, &block, sizeof block);
  mm::waveOutClose(out);
  ASSERT_TRUE(playedOnce);

  const std::vector<std::uint8_t> samples =
      checkedSamples(readBytes(host::mapPath(recorder.sFile)));
  // The monitor of an idle null sink delivers nothing: the file holds the tone and what
  // followed it until the stop, at least the five seconds played.
  ASSERT_GT(samples.size(), 11025u * 5);

  // Where the tone is: samples clearly away from silence (128).
  std::size_t first = samples.size(), last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(static_cast<int>(samples[i]) - 128) > 24) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last);
  const double seconds = static_cast<double>(last - first + 1) / 11025;
  EXPECT_NEAR(seconds, kPlaySeconds, 0.025);

  // Its pitch: upward crossings of the middle, placed between samples, first to last.
  std::vector<double> crossings;
  for (std::size_t i = first + 1; i <= last; ++i) {
    const double a = samples[i - 1] - 127.5, b = samples[i] - 127.5;
    if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  ASSERT_GT(crossings.size(), 100u);
  // The mean period over whole cycles. A cycle broken by a gap in the playing (the playing
  // client late on a loaded machine) is left out: the pitch is the recording's, not the gap's.
  std::vector<double> periods;
  for (std::size_t i = 1; i < crossings.size(); ++i)
    periods.push_back(crossings[i] - crossings[i - 1]);
  std::vector<double> sorted = periods;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  double sum = 0;
  int cycles = 0;
  for (double p : periods) {
    if (p > 0.8 * median && p < 1.2 * median) {
      sum += p;
      ++cycles;
    }
  }
  ASSERT_GT(cycles, 4900);
  const double hz = 11025 * cycles / sum;
  EXPECT_NEAR(hz, kToneHz, kToneHz * 0.005);
  RecordProperty("tone_hz", std::to_string(hz));
  RecordProperty("tone_seconds", std::to_string(seconds));
}

}  // namespace
