// Loading a 100 MB WAV file with the player's `fileload` against a plain read of the same file
// (open, read() into a malloc'd block of the file's size, close), both timed in the same
// iterations, alternately, so the ratio holds whatever the machine is doing.
//
// Counters: fileload_ms and plain_read_ms (per load), ratio (fileload / plain read) and
// goal_met (1 when the ratio is at most kGoalRatio, else 0; see scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/playback_bench_files.h"
#include "player/audiographic.h"
#include "tests/support/ui_context.h"

namespace {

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
  const bool measured = playbench::timeAgainstPlainRead(
      state, path, fileSize, "fileload_ms", kGoalRatio, "a load failed",
      [&] {
        std::string fn = path;
        player.fileload(fn);
      },
      [] { return norrel::Module1::get().waveLoaded == -1; });
  if (measured) state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDataBytes);
}
// The reported time is the fileload's; the plain read is in the counters.
BENCHMARK(BM_FileloadVsPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
