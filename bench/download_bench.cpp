// getfile of a 256 MiB file from nginx on loopback, until the download is complete (the
// 100 ms monitor included), against `curl -o` of the same file in the same run. Reports the
// ratio of wall times and the CPU time per MiB of both; goal_met is 1 when the download takes
// at most 1.3 times as long as curl. Both run once untimed first, then take turns going first.
//
// The file is sparse zeros after one chunk header, not a WAV file: opening it fails at once,
// so the time is the download's and not the loading of 256 MiB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "player/audiographic.h"
#include "tests/integration/nginx_server.h"
#include "tests/support/ui_context.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kAddress = "127.0.0.78";
constexpr std::uintmax_t kFileSize = 256ull * 1024 * 1024;
constexpr double kGoal = 1.3;

double cpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_DownloadAgainstCurl(benchmark::State& state) {
  if (const std::string why = testsupport::NginxServer::unavailable(kAddress); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  testsupport::NginxServer nginx(kAddress);
  {
    fs::create_directories(nginx.root() / "zel");
    // One chunk header claiming the whole file, so the reader gives up after eight bytes.
    std::ofstream(nginx.root() / "zel" / "big.wav", std::ios::binary) << "JUNK\xf0\xff\xff\xff";
    fs::resize_file(nginx.root() / "zel" / "big.wav", kFileSize);
  }
  const std::string url = std::string("http://") + kAddress + "/zel/big.wav";

  testsupport::UiContext ui(false);
  const fs::path cache = ui.root() / "drives" / "c" / "cache";
  fs::create_directories(cache);
  auto player = std::make_unique<norrel::audiographic>();
  player->Folderout = "C:\\cache\\";
  player->remotefile = url;

  // One run of each. Returns wall seconds and adds CPU seconds.
  auto runOurs = [&](double& cpu, bool& complete) {
    fs::remove(cache / "big.wav");
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    player->getfile();
    ui.loop().runUntil([&] { return !player->Timer1.Enabled(); });
    const auto t1 = std::chrono::steady_clock::now();
    cpu += cpuSeconds(RUSAGE_SELF) - cpu0;
    complete =
        complete && fs::exists(cache / "big.wav") && fs::file_size(cache / "big.wav") == kFileSize;
    return seconds(t1 - t0);
  };
  auto runCurl = [&](double& cpu) {
    fs::remove(cache / "curl.out");
    const std::string out = (cache / "curl.out").string();
    const char* argv[] = {"curl", "-s", "-o", out.c_str(), url.c_str(), nullptr};
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      return -1.0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    cpu += cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return seconds(t1 - t0);
  };

  // A run of each first, untimed, so neither pays for a cold page cache; then the two take
  // turns at going first.
  double ours = 0, curl = 0, oursCpu = 0, curlCpu = 0, unused = 0;
  bool complete = true;
  runOurs(unused, complete);
  if (runCurl(unused) < 0) {
    state.SkipWithError("curl is not installed");
    return;
  }
  bool oursFirst = true;
  for (auto _ : state) {
    double mine = 0;
    if (oursFirst) {
      mine = runOurs(oursCpu, complete);
      curl += runCurl(curlCpu);
    } else {
      curl += runCurl(curlCpu);
      mine = runOurs(oursCpu, complete);
    }
    oursFirst = !oursFirst;
    ours += mine;
    state.SetIterationTime(mine);
  }
  const double mib =
      static_cast<double>(kFileSize) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
  state.counters["getfile_s"] = ours / static_cast<double>(state.iterations());
  state.counters["curl_s"] = curl / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / curl;
  state.counters["getfile_cpu_ms_per_MiB"] = oursCpu * 1000 / mib;
  state.counters["curl_cpu_ms_per_MiB"] = curlCpu * 1000 / mib;
  state.counters["complete"] = complete ? 1 : 0;
  state.counters["goal_met"] = complete && ours / curl <= kGoal ? 1 : 0;
}

BENCHMARK(BM_DownloadAgainstCurl)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
