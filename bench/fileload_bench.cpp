// Loading a 100 MB WAV file with the player's `fileload` against a plain read of the same file
// (open, read() into a malloc'd block of the file's size, close), both timed in the same
// iterations, alternately, so the ratio holds whatever the machine is doing.
//
// Counters: fileload_ms and plain_read_ms (per load), ratio (fileload / plain read) and
// goal_met (1 when the ratio is at most kGoalRatio, else 0; see scripts/bench.sh).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/audiographic.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace {

constexpr std::uint32_t kDataBytes = 100'000'000;  // 16-bit stereo: 25 million frames
constexpr double kGoalRatio = 1.2;

// Writes the file: a 16-bit stereo 44.1 kHz format chunk and a data chunk of kDataBytes.
std::filesystem::path writeBigWave(const std::filesystem::path& dir) {
  const auto path = dir / "big.wav";
  std::vector<std::uint8_t> head = testsupport::WavBuilder().fmt(2, 44100, 16).bytes();
  // The builder's RIFF size covers only the format chunk; the data chunk is streamed after it.
  const std::uint32_t riffSize = static_cast<std::uint32_t>(head.size() - 8 + 8 + kDataBytes);
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
  for (char c : std::string("data")) head.push_back(static_cast<std::uint8_t>(c));
  testsupport::WavBuilder::le32(head, kDataBytes);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  const std::vector<std::uint8_t> piece = testsupport::ramp(1 << 20);
  for (std::uint32_t left = kDataBytes; left > 0;) {
    const std::uint32_t n = std::min<std::uint32_t>(left, 1 << 20);
    out.write(reinterpret_cast<const char*>(piece.data()), n);
    left -= n;
  }
  return path;
}

// The file, written once per process into a temporary folder removed at exit.
class BigWave {
 public:
  BigWave() : dir_(testsupport::makeTempDir("bench")), path_(writeBigWave(dir_).string()) {}
  ~BigWave() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BigWave(const BigWave&) = delete;
  BigWave& operator=(const BigWave&) = delete;
  const std::string& path() const { return path_; }

  static const BigWave& get() {
    static const BigWave wave;
    return wave;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

// The peer: the whole file into a malloc'd block with read().
std::size_t plainRead(const std::string& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  auto* block = static_cast<char*>(std::malloc(size));
  std::size_t done = 0;
  while (block != nullptr && done < size) {
    const ssize_t r = ::read(fd, block + done, size - done);
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  benchmark::DoNotOptimize(block);
  benchmark::ClobberMemory();
  std::free(block);
  ::close(fd);
  return done;
}

double secondsOf(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_FileloadVsPlainRead(benchmark::State& state) {
  testsupport::UiContext ctx;
  norrel::audiographic player;
  const std::string& path = BigWave::get().path();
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
