// WAV files for the playback and loading benchmarks, written once into a temporary folder removed
// at exit; the plain read they are measured against; the process's own CPU time and peak memory.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace playbench {

// A PCM file of `seconds` seconds, streamed to disk piece by piece (the data chunk is never
// held in memory here). The samples are a ramp, so the drawing has something to show.
class WaveFile {
 public:
  // The size of the data chunk in bytes.
  struct DataBytes {
    std::uint32_t count;
  };

  WaveFile(double seconds, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits)
      : WaveFile(DataBytes{static_cast<std::uint32_t>(std::llround(seconds * rate)) *
                           (channels * bits / 8u)},
                 rate, channels, bits) {}

  WaveFile(DataBytes data, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits)
      : dir_(testsupport::makeTempDir("playbench")),
        path_(dir_ / "sound.wav"),
        dataBytes_(data.count) {
    // The builder's RIFF size covers only the format chunk; the data chunk is streamed after it.
    std::vector<std::uint8_t> head = testsupport::WavBuilder().fmt(channels, rate, bits).bytes();
    const auto riffSize = static_cast<std::uint32_t>(head.size() - 8 + 8 + dataBytes_);
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    for (char c : std::string("data")) head.push_back(static_cast<std::uint8_t>(c));
    testsupport::WavBuilder::le32(head, dataBytes_);

    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    const std::vector<std::uint8_t> piece = testsupport::ramp(1 << 20);
    for (std::uint32_t left = dataBytes_; left > 0;) {
      const std::uint32_t n = std::min<std::uint32_t>(left, 1 << 20);
      out.write(reinterpret_cast<const char*>(piece.data()), n);
      left -= n;
    }
  }
  ~WaveFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  WaveFile(const WaveFile&) = delete;
  WaveFile& operator=(const WaveFile&) = delete;

  std::string path() const { return path_.string(); }
  std::uint64_t fileBytes() const { return std::filesystem::file_size(path_); }
  std::uint32_t dataBytes() const { return dataBytes_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
  std::uint32_t dataBytes_ = 0;
};

// User and system CPU time of the whole process, in seconds.
inline double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// A field of /proc/self/status in kB (VmHWM: the peak resident size; VmRSS: the current one).
inline long statusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts a new peak: VmHWM goes back to the current resident size.
inline void resetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The peer of the loading benchmarks: the whole file into a malloc'd block with read(). Returns
// the bytes read.
inline std::size_t plainRead(const std::string& path, std::size_t size) {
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

inline double secondsOf(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Times `load` against a plain read of the `size` bytes of the file at `path`, both in every
// iteration, alternately, so the ratio holds whatever the machine is doing. A first plain read
// warms the page cache for both sides. After each load `loaded` says whether it worked; a failed
// load or read ends the run with `failure`. The iteration time (manual) is the load's. Counters:
// `loadCounter` and plain_read_ms (per iteration, in ms), ratio (load / plain read) and goal_met
// (1 when the ratio is at most `goalRatio`, else 0). Returns whether the counters were set.
template <class Load, class Loaded>
bool timeAgainstPlainRead(benchmark::State& state, const std::string& path, std::size_t size,
                          const char* loadCounter, double goalRatio, const char* failure, Load load,
                          Loaded loaded) {
  if (plainRead(path, size) != size) {
    state.SkipWithError("cannot read the generated file");
    return false;
  }
  double loadSeconds = 0;
  double plainSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t got = plainRead(path, size);
    const auto t1 = std::chrono::steady_clock::now();
    load();
    const auto t2 = std::chrono::steady_clock::now();
    if (got != size || !loaded()) {
      state.SkipWithError(failure);
      break;
    }
    plainSeconds += secondsOf(t1 - t0);
    loadSeconds += secondsOf(t2 - t1);
    state.SetIterationTime(secondsOf(t2 - t1));
  }
  const auto n = static_cast<double>(state.iterations());
  if (n == 0 || plainSeconds <= 0) return false;
  const double ratio = loadSeconds / plainSeconds;
  state.counters[loadCounter] = 1000 * loadSeconds / n;
  state.counters["plain_read_ms"] = 1000 * plainSeconds / n;
  state.counters["ratio"] = ratio;
  state.counters["goal_met"] = ratio <= goalRatio ? 1 : 0;
  return true;
}

}  // namespace playbench
