// CPU time of the whole process while the recorder records on the real clock from the virtual
// input (the capture loop waiting for each buffer in the host loop, the file written, the
// trace drawn), against the same process waiting without recording (the peer: what any idle
// host costs). Also the longest hand-off: from the moment a buffer completes to the moment the
// block it releases is in the file; the ring leaves seven buffers (635 ms) of slack, and one
// buffer lasts 90.7 ms.
//
// The recording is checked against the signal the device captured: lost_bytes counts bytes of
// the signal that are missing from the file (a buffer lost to a late hand-off shows here).
//
// ZEL_RECORDER_BENCH_SECONDS sets the length of the recording (default 60). A long run beside
// a load on every core (for example `stress --cpu 2`) is how the recorder is checked for lost
// buffers under load; it is run by hand, not in CI.
//
// Counters: cpu_percent (of one core, while recording), idle_cpu_percent (the peer),
// longest_handoff_ms, lost_bytes, goal_met (1 when the recording costs under kGoalPercent of a
// core, no hand-off took longer than a buffer and nothing was lost).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/playback_bench_files.h"
#include "platform/audio/sample_source.h"
#include "platform/audio/virtual_device.h"
#include "platform/host/paths.h"
#include "recorder/showmeter.h"
#include "tests/support/showmeter_access.h"
#include "tests/support/ui_context.h"

namespace {

using Ms = host::Clock::duration;
using Clock = std::chrono::steady_clock;
constexpr double kGoalPercent = 2.0;
constexpr double kBufferMs = 1000.0 * 1000 / 11025;
constexpr Ms kIdleSpan{5000};

double secondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

int recordingSeconds() {
  const char* text = std::getenv("ZEL_RECORDER_BENCH_SECONDS");
  const int seconds = text ? std::atoi(text) : 60;
  return seconds > 0 ? seconds : 60;
}

void BM_RecorderCpu(benchmark::State& state) {
  testsupport::UiContext ctx(false);  // the real clock
  audio::setBackend(audio::BackendKind::virtualDevice);
  const auto tone = audio::makeTone(440.0, 0.8);
  audio::virtualAudio().setInputSource(tone);
  std::filesystem::create_directories(ctx.root() / "drives" / "c" / "zel" / "student");
  const int seconds = recordingSeconds();

  double recCpu = 0, recWall = 0, idleCpu = 0, idleWall = 0, longestMs = 0;
  std::int64_t lost = 0;
  for (auto _ : state) {
    // The peer: the same loop waiting with nothing to do.
    auto t0 = Clock::now();
    double c0 = playbench::processCpuSeconds();
    ctx.loop().runFor(kIdleSpan);
    idleCpu += playbench::processCpuSeconds() - c0;
    idleWall += secondsSince(t0);

    skelda::showmeter recorder;
    const host::MessageLoop::TimerId stop =
        ctx.loop().startTimer(Ms(seconds * 1000), [&recorder] { recorder.StopButton.click(); });
    t0 = Clock::now();
    // Block B (ending at byte `total`) goes to the file when the buffer after it completes.
    skelda::ShowmeterTestAccess::observeCapture(recorder, [&](std::uint64_t total) {
      const double due = (static_cast<double>(total) / 1000.0 + 1) * kBufferMs;
      const double late = secondsSince(t0) * 1000 - std::ceil(due);
      if (total % 1000 == 0) longestMs = std::max(longestMs, late);
    });
    c0 = playbench::processCpuSeconds();
    recorder.StartButton.click();
    recCpu += playbench::processCpuSeconds() - c0;
    recWall += secondsSince(t0);
    state.SetIterationTime(secondsSince(t0));
    ctx.loop().stopTimer(stop);

    // What the file holds against what the device captured over the same span.
    std::ifstream in(host::mapPath(recorder.sFile), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    const std::size_t samples = file.size() > 46 ? file.size() - 46 : 0;
    std::vector<std::uint8_t> expected(samples);
    mm::WAVEFORMATEX format{1, 1, 11025, 11025, 1, 8, 0};
    audio::renderSamples(*tone, format, 0, expected.data(), samples);
    const auto captured = static_cast<std::int64_t>(seconds * 11025.0);
    lost += std::max<std::int64_t>(0, captured - 11025 / 10 - static_cast<std::int64_t>(samples));
    if (!std::equal(expected.begin(), expected.end(), file.begin() + 46)) ++lost;
  }
  if (recWall <= 0 || idleWall <= 0) return;
  const double percent = 100 * recCpu / recWall;
  state.counters["cpu_percent"] = percent;
  state.counters["idle_cpu_percent"] = 100 * idleCpu / idleWall;
  state.counters["record_seconds"] = recWall / static_cast<double>(state.iterations());
  state.counters["longest_handoff_ms"] = longestMs;
  state.counters["lost_bytes"] = static_cast<double>(lost);
  state.counters["goal_met"] = percent < kGoalPercent && longestMs < kBufferMs && lost == 0;
}
BENCHMARK(BM_RecorderCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
