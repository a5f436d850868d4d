// Capture through the real back end measures right: a 1 kHz tone played into a PulseAudio null
// sink at 44.1 kHz for 5 s, recorded from the sink's monitor at 8-bit mono 11025 Hz through the
// input operations with eight 1000-byte buffers, is 1 kHz and 5 s long in the captured samples.
// A capture that took the device's own rate for the one asked would stretch it fourfold.
// The tone is played by PulseAudio's own player with its deep buffer, so what reaches the sink
// has no gap even on a loaded machine, and only the capture is measured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/device.h"
#include "platform/audio/wave_api.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wav_builder.h"

namespace {

using namespace mm;
using namespace std::chrono_literals;

constexpr std::uint32_t kCaptureRate = 11025;
constexpr std::uint32_t kPlayRate = 44100;
constexpr double kToneHz = 1000.0;
constexpr double kToneSeconds = 5.0;

// 16-bit mono: `lead` seconds of silence, the tone, and `lead` seconds of silence again.
std::vector<std::uint8_t> sineTone16(std::uint32_t rate, double hz, double seconds, double lead) {
  const auto n = static_cast<std::size_t>(std::lround(rate * seconds));
  const auto pad = static_cast<std::size_t>(std::lround(rate * lead));
  std::vector<std::uint8_t> bytes((pad + n + pad) * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    const auto s = static_cast<std::int16_t>(std::lround(x * 32767));
    bytes[2 * (pad + i)] = static_cast<std::uint8_t>(s & 0xFF);
    bytes[2 * (pad + i) + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
  }
  return bytes;
}

// Where the tone is in a capture, and its frequency from the rising zero crossings inside it.
struct Measured {
  std::size_t first = 0;
  std::size_t last = 0;
  double hz = 0;
};

Measured measure(const std::vector<std::uint8_t>& samples, std::uint32_t rate) {
  Measured m;
  const auto loud = [](std::uint8_t s) { return std::abs(int(s) - 128) > 24; };
  std::size_t i = 0;
  while (i < samples.size() && !loud(samples[i])) ++i;
  if (i == samples.size()) return m;
  m.first = i;
  std::size_t j = samples.size() - 1;
  while (!loud(samples[j])) --j;
  m.last = j;
  // Crossings of the middle value, placed between samples by linear interpolation.
  double firstCrossing = -1;
  double lastCrossing = -1;
  long crossings = 0;
  for (std::size_t k = m.first + 1; k <= m.last; ++k) {
    const double a = samples[k - 1] - 128.0;
    const double b = samples[k] - 128.0;
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(k - 1) + (-a) / (b - a);
      if (firstCrossing < 0) firstCrossing = at;
      lastCrossing = at;
      ++crossings;
    }
  }
  if (crossings > 1)
    m.hz = static_cast<double>(crossings - 1) * rate / (lastCrossing - firstCrossing);
  return m;
}

TEST(PulseCapture, AToneCapturedAt11025HzKeepsItsPitchAndLength) {
  testsupport::PulseServer server;
  if (!server.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
  if (std::system("command -v paplay >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "paplay is missing (apt-get install pulseaudio-utils)";
  const auto dir = testsupport::makeTempDir("tone");
  const auto wav = dir / "tone.wav";
  testsupport::writeFile(wav, testsupport::WavBuilder()
                                  .fmt(1, kPlayRate, 16)
                                  .data(sineTone16(kPlayRate, kToneHz, kToneSeconds, 0.5))
                                  .bytes());
  audio::setBackend(audio::BackendKind::pulse);
  ASSERT_EQ(audio::currentBackendKind(), audio::BackendKind::pulse);

  // The device offers what the recorder asks for, so a count filtered on it counts it.
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  WAVEINCAPS caps{};
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_TRUE(caps.Formats & WAVE_FORMAT_1M08);
  EXPECT_TRUE(caps.Formats & WAVE_FORMAT_1S08);

  const WAVEFORMATEX recFormat{WAVE_FORMAT_PCM, 1, kCaptureRate, kCaptureRate, 1, 8, 0};
  HWAVEIN in = 0;
  ASSERT_EQ(waveInOpen(&in, 0, &recFormat, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<std::vector<char>> buffers(8, std::vector<char>(1000));
  std::vector<WAVEHDR> headers(8);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    headers[i] = {};
    headers[i].lpData = buffers[i].data();
    headers[i].dwBufferLength = 1000;
    ASSERT_EQ(waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }

  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  std::atomic<bool> played{false};
  std::atomic<int> playerStatus{-1};
  std::thread player([&] {
    playerStatus = std::system(("paplay '" + wav.string() + "' >/dev/null 2>&1").c_str());
    played = true;
  });

  // Poll the ring in order, as the recorder does: take each filled buffer and queue it again.
  std::vector<std::uint8_t> captured;
  std::size_t next = 0;
  const auto takeDone = [&] {
    while (isHeaderDone(headers[next])) {
      const WAVEHDR& h = headers[next];
      captured.insert(captured.end(), h.lpData, h.lpData + h.dwBytesRecorded);
      EXPECT_EQ(waveInAddBuffer(in, &headers[next], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      next = (next + 1) % headers.size();
    }
  };
  const auto giveUp = std::chrono::steady_clock::now() + 60s;  // a guard against a hang only
  while (!played.load() && std::chrono::steady_clock::now() < giveUp) {
    takeDone();
    std::this_thread::sleep_for(5ms);
  }
  player.join();
  ASSERT_EQ(playerStatus.load(), 0) << "paplay failed";
  // Half a second of the silence after it, so the tone's end is in the capture.
  const std::size_t wanted = captured.size() + kCaptureRate / 2;
  while (captured.size() < wanted && std::chrono::steady_clock::now() < giveUp) {
    takeDone();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  for (WAVEHDR& h : headers) EXPECT_EQ(waveInUnprepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  audio::setBackend(audio::BackendKind::virtualDevice);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  const Measured m = measure(captured, kCaptureRate);
  ASSERT_GT(m.last, m.first) << "no tone in " << captured.size() << " captured bytes";
  // The silence around the tone is captured too, so both of its ends are in the capture.
  EXPECT_GT(m.first, 0u);
  EXPECT_LT(m.last + 1, captured.size());
  const double seconds = static_cast<double>(m.last - m.first + 1) / kCaptureRate;
  EXPECT_NEAR(seconds, kToneSeconds, 0.025) << "captured " << captured.size() << " bytes";
  EXPECT_NEAR(m.hz, kToneHz, kToneHz * 0.005);
  std::printf("tone measured: %.4f s at %.2f Hz\n", seconds, m.hz);
}

TEST(PulseCapture, AServerWithNoDeviceCountsNone) {
  testsupport::PulseServer server(false);
  if (!server.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
  audio::setBackend(audio::BackendKind::pulse);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kCaptureRate, kCaptureRate, 1, 8, 0};
  HWAVEIN in = 0;
  EXPECT_EQ(waveInOpen(&in, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(in, 0u);
  audio::setBackend(audio::BackendKind::virtualDevice);
}

}  // namespace
