// Opening a 60-minute 44.1 kHz 16-bit stereo file with `openit` (read it into the sample
// block, lay out the strip, draw the bars) against a plain read of the same file (open, read()
// into a malloc'd block of the file's size, close), both timed in the same iterations.
//
// Counters: openit_ms and plain_read_ms (per open), ratio (openit / plain read) and goal_met
// (1 when the ratio is at most kGoalRatio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "bench/playback_bench_files.h"
#include "player/audiographic.h"

namespace {

using playbench::plainRead;
using playbench::secondsOf;

constexpr double kGoalRatio = 2.0;

const playbench::WaveFile& sixtyMinutes() {
  static const playbench::WaveFile file(3600, 44100, 2, 16);
  return file;
}

void BM_OpenitVsPlainRead(benchmark::State& state) {
  testsupport::UiContext ctx;
  norrel::audiographic player;
  const std::string path = sixtyMinutes().path();
  const auto size = static_cast<std::size_t>(sixtyMinutes().fileBytes());
  if (plainRead(path, size) != size) {  // warms the page cache for both sides
    state.SkipWithError("cannot read the generated file");
    return;
  }
  player.filename = path;

  double openSeconds = 0;
  double plainSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t got = plainRead(path, size);
    const auto t1 = std::chrono::steady_clock::now();
    player.openit();
    const auto t2 = std::chrono::steady_clock::now();
    if (got != size || norrel::Module1::get().waveLoaded != -1 || !ctx.boxes().calls.empty()) {
      state.SkipWithError("an open failed");
      break;
    }
    plainSeconds += secondsOf(t1 - t0);
    openSeconds += secondsOf(t2 - t1);
    state.SetIterationTime(secondsOf(t2 - t1));
  }
  const auto n = static_cast<double>(state.iterations());
  if (n == 0 || plainSeconds <= 0) return;
  const double ratio = openSeconds / plainSeconds;
  state.counters["openit_ms"] = 1000 * openSeconds / n;
  state.counters["plain_read_ms"] = 1000 * plainSeconds / n;
  state.counters["ratio"] = ratio;
  state.counters["goal_met"] = ratio <= kGoalRatio ? 1 : 0;
}
// The reported time is openit's; the plain read is in the counters.
BENCHMARK(BM_OpenitVsPlainRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
