// Opening a 60-minute 44.1 kHz 16-bit stereo file with `openit` (read it into the sample
// block, lay out the strip, draw the bars) against a plain read of the same file (open, read()
// into a malloc'd block of the file's size, close), both timed in the same iterations.
//
// Counters: openit_ms and plain_read_ms (per open), ratio (openit / plain read) and goal_met
// (1 when the ratio is at most kGoalRatio).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "bench/playback_bench_files.h"
#include "player/audiographic.h"

namespace {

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
  player.filename = path;
  playbench::timeAgainstPlainRead(
      state, path, size, "openit_ms", kGoalRatio, "an open failed", [&] { player.openit(); },
      [&] { return norrel::Module1::get().waveLoaded == -1 && ctx.boxes().calls.empty(); });
}
// The reported time is openit's; the plain read is in the counters.
BENCHMARK(BM_OpenitVsPlainRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
