// CPU time of the whole process while a 20-second file plays on the real clock (the virtual
// device paced by it, the 10-ms counter, the 60-ms cursor, the host loop waiting in between),
// against the same process waiting without playing (the loop waiting for the same span with
// nothing due: what any idle host costs).
//
// Counters: cpu_percent (of one core, during the playback), idle_cpu_percent (the peer),
// goal_met (1 when the playback costs under kGoalPercent of one core).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/playback_bench_files.h"
#include "platform/audio/device.h"
#include "player/audiographic.h"

namespace {

using Ms = host::Clock::duration;
constexpr double kGoalPercent = 1.0;
constexpr double kSeconds = 20;
constexpr Ms kIdleSpan{5000};

double wallSeconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_PlaybackCpu(benchmark::State& state) {
  const playbench::WaveFile file(kSeconds, 22050, 1, 16);
  testsupport::UiContext ctx(false);  // the real clock
  audio::setBackend(audio::BackendKind::virtualDevice);
  norrel::audiographic player;
  player.filename = file.path();
  player.openit();
  if (norrel::Module1::get().waveLoaded != -1) {
    state.SkipWithError("the file did not load");
    return;
  }

  double playCpu = 0, playWall = 0, idleCpu = 0, idleWall = 0;
  for (auto _ : state) {
    // The peer: the same loop waiting with nothing to do.
    auto t0 = std::chrono::steady_clock::now();
    double c0 = playbench::processCpuSeconds();
    ctx.loop().runFor(kIdleSpan);
    idleCpu += playbench::processCpuSeconds() - c0;
    idleWall += wallSeconds(t0);

    t0 = std::chrono::steady_clock::now();
    c0 = playbench::processCpuSeconds();
    player.playit();
    while (player.Status == 1) ctx.loop().waitAndDoEvents(Ms(1000));
    playCpu += playbench::processCpuSeconds() - c0;
    playWall += wallSeconds(t0);
    state.SetIterationTime(wallSeconds(t0));
  }
  if (playWall <= 0 || idleWall <= 0) return;
  const double percent = 100 * playCpu / playWall;
  state.counters["cpu_percent"] = percent;
  state.counters["idle_cpu_percent"] = 100 * idleCpu / idleWall;
  state.counters["play_seconds"] = playWall / static_cast<double>(state.iterations());
  state.counters["goal_met"] = percent < kGoalPercent ? 1 : 0;
}
BENCHMARK(BM_PlaybackCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
