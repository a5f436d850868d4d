// CPU cost of the player's wait for a slow FTP upload. The whole process's CPU time (the UI
// thread's wait plus the transfer worker) per wall-clock second while Upload waits, against
// the same upload waited for by a plain busy loop (test StillExecuting, run pending events,
// repeat) in the same run. The ratio upload/busy is the figure of merit: near zero.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/host/paths.h"
#include "player/audiographic.h"
#include "player/deployment.h"
#include "tests/integration/ftp_server_process.h"
#include "tests/support/ui_context.h"

namespace {

constexpr long kThrottle = 64 * 1024;  // bytes per second the server reads
constexpr std::size_t kFileSize = 256 * 1024;

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Sample {
  double cpu = 0;
  double wall = 0;
  double perWall() const { return wall > 0 ? cpu / wall : 0; }
};

template <class Wait>
Sample measure(Wait&& wait) {
  const double cpu0 = processCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  wait();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
  return {processCpuSeconds() - cpu0, wall.count()};
}

void BM_UploadWait(benchmark::State& state) {
  testsupport::UiContext context(/*manualClock=*/false);
  ftptest::FtpServerProcess server(
      {{{norrel::kCourseFtpUserName, norrel::kCourseFtpPassword}}, kThrottle, false});
  const std::filesystem::path local = host::mapPath("C:\\rec\\slow.wav");
  std::filesystem::create_directories(local.parent_path());
  std::ofstream(local, std::ios::binary) << std::string(kFileSize, 'x');

  norrel::audiographic player;
  player.ftp_url = "ftp://127.0.0.1:" + std::to_string(server.port());
  player.ftp_remotehost = "127.0.0.1";

  Sample upload, busy;
  for (auto _ : state) {
    upload = measure([&] {
      std::string resource = "C:\\rec\\slow.wav";
      std::string target = "bench/upload.wav";
      player.Upload(resource, target);
    });
    busy = measure([&] {
      player.Inet1.Execute("", "send C:\\rec\\slow.wav bench/busy.wav");
      while (player.Inet1.StillExecuting()) context.loop().doEvents();
      player.Inet1.Execute("", "QUIT");
    });
  }
  state.counters["remote_bytes"] =
      static_cast<double>(std::filesystem::file_size(server.root() / "bench" / "upload.wav"));
  if (!player.Inet1.ResponseInfo().empty())
    state.SkipWithError(player.Inet1.ResponseInfo().c_str());
  state.counters["upload_cpu_per_wall"] = upload.perWall();
  state.counters["busy_cpu_per_wall"] = busy.perWall();
  state.counters["upload_wall_s"] = upload.wall;
  state.counters["busy_wall_s"] = busy.wall;
  state.counters["ratio_upload_to_busy"] =
      busy.perWall() > 0 ? upload.perWall() / busy.perWall() : 0;
}
BENCHMARK(BM_UploadWait)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
