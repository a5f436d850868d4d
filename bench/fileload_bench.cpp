// Loading a 100 MB WAV file with the player's `fileload` against a plain read of the same file
// (open, read() into a malloc'd block of the file's size, close), both timed in the same
// iterations, alternately, so the ratio holds whatever the machine is doing.
//
// Counters: fileload_ms and plain_read_ms (per load), ratio (fileload / plain read) and
// goal_met (1 when the ratio is at most kGoalRatio, else 0; see scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/playback_bench_files.h"
#include "player/audiographic.h"
#include "tests/support/ui_context.h"

namespace {

using playbench::plainRead;
using playbench::secondsOf;

constexpr std::uint32_t kDataBytes = 100'000'000;  // 16-bit stereo: 25 million frames
constexpr double kGoalRatio = 1.2;

// The file: a 16-bit stereo 44.1 kHz format chunk and a data chunk of kDataBytes.
const playbench::WaveFile& bigWave() {
  static const playbench::WaveFile file(playbench::WaveFile::DataBytes{kDataBytes}, 44100, 2, 16);
  return file;
}

void BM_FileloadVsPlainRead(benchmark::State& state) {
  testsupport::UiContext ctx;
  norrel::audiographic player;
  const std::string path = bigWave().path();
  const auto fileSize = static_cast<std::size_t>(std::filesystem::file_size(path));
  // Warm the page cache so both sides read from memory.
  if (plainRead(path, fileSize) != fileSize) {
    state.SkipWithError("cannot read the generated file");
    return;
  }

  double fileloadSeconds = 0;
  double plainSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t got = plainRead(path, fileSize);
    const auto t1 = std::chrono::steady_clock::now();
    std::string fn = path;
    player.fileload(fn);
    const auto t2 = std::chrono::steady_clock::now();

    if (got != fileSize || norrel::Module1::get().waveLoaded != -1) {
      state.SkipWithError("a load failed");
      break;
    }
    plainSeconds += secondsOf(t1 - t0);
    fileloadSeconds += secondsOf(t2 - t1);
    state.SetIterationTime(secondsOf(t2 - t1));
  }
  const auto n = static_cast<double>(state.iterations());
  if (n == 0 || plainSeconds <= 0) return;
  const double ratio = fileloadSeconds / plainSeconds;
  state.counters["fileload_ms"] = 1000 * fileloadSeconds / n;
  state.counters["plain_read_ms"] = 1000 * plainSeconds / n;
  state.counters["ratio"] = ratio;
  state.counters["goal_met"] = ratio <= kGoalRatio ? 1 : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDataBytes);
}
// The reported time is the fileload's; the plain read is in the counters.
BENCHMARK(BM_FileloadVsPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
