// Reading a 100 MB data chunk through the RIFF services against a plain read() of the same
// file into the same kind of block. The ratio of the two is what matters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/memory/global_memory.h"
#include "platform/riff/mmio.h"

namespace {

constexpr std::uint32_t kDataBytes = 100'000'000;

std::string le32(std::uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

// A WAV file with a "LIST" chunk, an 18-byte format and 100 MB of samples, removed at exit.
class BigWave {
 public:
  BigWave() : path_(std::filesystem::temp_directory_path() / "riff_read_bench.wav") {
    std::ofstream out(path_, std::ios::binary);
    out << "RIFF" << le32(4 + 14 + 26 + 8 + kDataBytes) << "WAVE";
    out << "LIST" << le32(6) << "INFOab";
    out << "fmt " << le32(18) << std::string(18, '\x01');
    out << "data" << le32(kDataBytes);
    const std::string block(1 << 20, '\x55');
    for (std::uint32_t left = kDataBytes; left > 0;) {
      const std::uint32_t n = std::min<std::uint32_t>(left, 1 << 20);
      out.write(block.data(), n);
      left -= n;
    }
  }
  ~BigWave() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const BigWave& bigWave() {
  static const BigWave wave;
  return wave;
}

void BM_MmioReadDataChunk(benchmark::State& state) {
  const std::string path = bigWave().path().string();
  for (auto _ : state) {
    HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READ);
    MMCKINFO riffCk{};
    MMCKINFO sub{};
    riffCk.fccType = mmioStringToFOURCCA("WAVE", 0);
    mmioDescend(h, &riffCk, nullptr, MMIO_FINDRIFF);
    sub.ckid = mmioStringToFOURCCA("data", 0);
    mmioDescend(h, &sub, &riffCk, MMIO_FINDCHUNK);
    HGLOBAL block = GlobalAlloc(GPTR, sub.cksize);
    void* p = GlobalLock(block);
    const std::int32_t got = mmioRead(h, p, static_cast<std::int32_t>(sub.cksize));
    benchmark::DoNotOptimize(got);
    mmioClose(h, 0);
    GlobalFree(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDataBytes);
}
BENCHMARK(BM_MmioReadDataChunk)->Unit(benchmark::kMillisecond);

// The peer: the same bytes with one read() at the known offset.
void BM_PlainReadDataChunk(benchmark::State& state) {
  const std::string path = bigWave().path().string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    HGLOBAL block = GlobalAlloc(GPTR, kDataBytes);
    auto* p = static_cast<char*>(GlobalLock(block));
    std::size_t done = 0;
    while (done < kDataBytes) {
      const ssize_t r = ::pread(fd, p + done, kDataBytes - done, static_cast<off_t>(66 + done));
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    benchmark::DoNotOptimize(done);
    ::close(fd);
    GlobalFree(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDataBytes);
}
BENCHMARK(BM_PlainReadDataChunk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
