// Peak memory of the whole process while a file of N bytes is opened and plays (manual clock,
// virtual device), against the file's size N: the player holds the whole data chunk at once, so
// N is the floor, and the goal allows kGoalExtraMiB on top for everything else (the strip's
// picture, the program itself).
//
// Counters: peak_mib (the process's peak resident size from just before the open to the middle
// of the playback), file_mib (N), extra_mib (peak - N), goal_met (1 when extra_mib is at most
// kGoalExtraMiB).
#include <benchmark/benchmark.h>

#include "bench/playback_bench_files.h"
#include "player/audiographic.h"

namespace {

using Ms = host::Clock::duration;
constexpr double kGoalExtraMiB = 32;
constexpr double kMiB = 1024.0 * 1024.0;

void BM_PlaybackPeakMemory(benchmark::State& state) {
  // About 100 MB: 10 minutes of 44.1 kHz 16-bit stereo.
  const playbench::WaveFile file(600, 44100, 2, 16);
  double peakMiB = 0;
  for (auto _ : state) {
    testsupport::UiContext ctx;
    auto player = std::make_unique<norrel::audiographic>();
    player->filename = file.path();
    playbench::resetPeakMemory();
    player->openit();
    player->playit();
    ctx.loop().runFor(Ms(2000));
    const long peakKb = playbench::statusKb("VmHWM");
    if (norrel::Module1::get().isPlaying.load() != -1 || peakKb <= 0) {
      state.SkipWithError("the file did not play");
      break;
    }
    peakMiB = std::max(peakMiB, static_cast<double>(peakKb) / 1024.0);
    player->stopit();
  }
  const double fileMiB = static_cast<double>(file.fileBytes()) / kMiB;
  state.counters["peak_mib"] = peakMiB;
  state.counters["file_mib"] = fileMiB;
  state.counters["extra_mib"] = peakMiB - fileMiB;
  state.counters["goal_met"] = peakMiB - fileMiB <= kGoalExtraMiB ? 1 : 0;
}
BENCHMARK(BM_PlaybackPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
