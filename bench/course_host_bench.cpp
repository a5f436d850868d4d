// The course host as a page meets it, through its HTTP interface and its event stream (what
// bridge.js does in the page, without the browser's own time):
//
// - BM_ClickPlayToStatus: the Play button clicked, then Status read back (1). Peer:
//   BM_StatusRoundTrip, a plain read of Status. Goal: median under 20 ms.
// - BM_CursorTickToFace: from the start of each handler that changed the face (the 60-ms cursor
//   tick while playing) to the new face arriving on the page's stream. Peer: the time between
//   ticks. Goal: median under 20 ms, so the cursor never lags a tick behind.
// - BM_HostCpuWhilePlaying: the host's CPU while a 20-second file plays with faces streaming.
//   Peer: the host idle with its stream open for 5 seconds. Goal: under 5% of one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/host/course_host_process.h"
#include "tests/support/wav_builder.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 20;
constexpr double kGoalCpuPercent = 5;
constexpr const char* kPlayer = "clsid:D959859E-485F-4C50-9B95-930FB66CB452";

// Microseconds on the steady clock; take() compares this with the "at" field of each face, so that
// field has to be read from the same clock for the latency to mean anything.
std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// Takes the vector by value so the caller's order is kept. For an even count it returns the upper
// of the two middle values: {1, 2, 3, 4} gives v[2] = 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// CPU seconds a process has used (user + system).
double cpuSeconds(pid_t pid) {
  // The command name in field 2 can hold spaces or parentheses, so parsing starts after the last
  // ')'. The +2 skips ") " and lands on field 3 (state). Fields 14 and 15 are utime and stime in
  // clock ticks.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A course host with one player that has a `seconds`-long file open, and the page's event
// stream read on a thread of its own.
class Course {
 public:
  // The order matters. session_ must be set before the stream thread starts, because readStream
  // builds its URL from it. id_ stays 0 until "create" returns, so the create request carries no
  // id.
  explicit Course(double seconds)
      : dir_(std::filesystem::temp_directory_path() /
             ("coursehost-bench-" + std::to_string(::getpid()))),
        host_(dir_) {
    // 8-bit unsigned mono at 11025 Hz: a sine centred on 128 with amplitude 100, so samples stay
    // within 28..228. Three seconds gives 33075 bytes.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(11025 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::uint8_t>(128 + 100 * std::sin(static_cast<double>(i) * 0.25));
    testsupport::writeFile(dir_ / "cache" / "tone.wav",
                           testsupport::WavBuilder().fmt(1, 11025, 8).data(samples).bytes());
    session_ = host_.post("session", {{"dialogs", "auto"}}).second.value("session", "");
    id_ = call("create", {{"classid", kPlayer}}).value("id", 0);
    call("put", {{"name", "Folderout"}, {"value", (dir_ / "cache").string() + "/"}});
    call("put", {{"name", "remotefile"}, {"value", "http://127.0.0.1/zel/tone.wav"}});
    call("call", {{"name", "getfile"}});
    stream_ = std::thread([this] { readStream(); });
    // Returns after the first face or after 5 seconds, whichever comes first. A timeout is not
    // reported here; ready() checks only the process and the player id.
    waitForFaces(1);
  }
  ~Course() {
    // stop_ is set before the session is closed, so when the event request ends the reader's loop
    // exits instead of reconnecting. Only then can the join return.
    stop_ = true;
    host_.post("close", {{"session", session_}});
    if (stream_.joinable()) stream_.join();
    std::filesystem::remove_all(dir_);
  }

  bool ready() const { return host_.running() && id_ > 0; }
  pid_t pid() const { return host_.pid(); }

  json call(const std::string& op, json body) {
    body["session"] = session_;
    if (id_ > 0) body["id"] = id_;
    return host_.post(op, body).second;
  }
  // Status arrives wrapped twice in the reply; the benchmarks compare it with 1 (playing).
  json status() { return call("get", {{"name", "Status"}})["value"]["value"]; }
  void click(const char* button) {
    call("event", {{"event", {{"type", "click"}, {"child", button}}}});
  }

  // Face latencies (ms) of the faces received from now on, and their arrival times.
  void clearFaces() {
    std::lock_guard lock(mutex_);
    latenciesMs_.clear();
    arrivalsUs_.clear();
  }
  std::vector<double> latenciesMs() {
    std::lock_guard lock(mutex_);
    return latenciesMs_;
  }
  std::vector<std::int64_t> arrivalsUs() {
    std::lock_guard lock(mutex_);
    return arrivalsUs_;
  }
  void waitForFaces(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The predicate is re-checked on every notify from take(). A count already reached returns at
    // once.
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return arrivalsUs_.size() >= n; });
  }

 private:
  void readStream() {
    auto client = host_.client();
    // Each Get gives up after 2 seconds without data, so the while loop re-checks stop_ at least
    // that often and reconnects otherwise.
    client.set_read_timeout(2, 0);
    std::string pending;
    while (!stop_) {
      client.Get(host_.prefix() + "/api/events?session=" + session_,
                 [&](const char* data, std::size_t len) {
                   // A chunk can end mid-message. pending keeps the tail until its blank-line
                   // terminator arrives, and each complete message is cut off the front. Returning
                   // false from the receiver ends the request once stop_ is set.
                   pending.append(data, len);
                   for (auto end = pending.find("\n\n"); end != std::string::npos;
                        end = pending.find("\n\n")) {
                     const std::string message = pending.substr(0, end);
                     pending.erase(0, end + 2);
                     take(message);
                   }
                   return !stop_;
                 });
    }
  }
  void take(const std::string& message) {
    // Only messages whose first line is exactly "event: face" are counted; every other event type
    // is dropped.
    if (message.rfind("event: face\n", 0) != 0) return;
    const auto data = json::parse(message.substr(message.find("data: ") + 6), nullptr, false);
    const std::int64_t at = nowUs();
    std::lock_guard lock(mutex_);
    // If the face has no "at", the fallback equals the arrival time and the latency is recorded as
    // 0 ms.
    latenciesMs_.push_back(static_cast<double>(at - data.value("at", at)) / 1000.0);
    arrivalsUs_.push_back(at);
    arrived_.notify_all();
  }

  std::filesystem::path dir_;
  hosttest::CourseHostProcess host_;
  std::string session_;
  int id_ = 0;
  std::thread stream_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<double> latenciesMs_;
  std::vector<std::int64_t> arrivalsUs_;
};

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_StatusRoundTrip(benchmark::State& state) {
  Course course(3);
  if (!course.ready()) return state.SkipWithError("the host did not start");
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // One HTTP round trip per iteration. The manual iteration time is the same sample, converted
    // to seconds.
    benchmark::DoNotOptimize(course.status());
    ms.push_back(msSince(t0));
    state.SetIterationTime(ms.back() / 1000);
  }
  state.counters["median_ms"] = median(ms);
}

void BM_ClickPlayToStatus(benchmark::State& state) {
  Course course(3);
  if (!course.ready()) return state.SkipWithError("the host did not start");
  std::vector<double> ms;
  int wrong = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // Command2 is the Play button and Command3 is Stop. Only the click and the Status read that
    // follows it are timed.
    course.click("Command2");
    // A Status other than 1 right after Play counts as a miss; any miss makes goal_met 0, whatever
    // the median.
    wrong += course.status() != 1;
    ms.push_back(msSince(t0));
    state.SetIterationTime(ms.back() / 1000);
    state.PauseTiming();
    course.click("Command3");  // Stop, for the next round
    state.ResumeTiming();
  }
  state.counters["median_ms"] = median(ms);
  state.counters["status_not_1"] = wrong;
  state.counters["goal_met"] = wrong == 0 && median(ms) < kGoalMs;
}

void BM_CursorTickToFace(benchmark::State& state) {
  Course course(20);
  if (!course.ready()) return state.SkipWithError("the host did not start");
  std::vector<double> latencies, gaps;
  for (auto _ : state) {
    // Faces left from the previous round are cleared first, so arrival gaps are only taken within
    // one 2-second playback. With 60 ms ticks that is about 33 faces per round.
    course.clearFaces();
    const auto t0 = Clock::now();
    course.click("Command2");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    course.click("Command3");
    state.SetIterationTime(msSince(t0) / 1000);
    const auto l = course.latenciesMs();
    latencies.insert(latencies.end(), l.begin(), l.end());
    const auto a = course.arrivalsUs();
    // The gaps between consecutive arrivals show whether faces keep up with the tick. A median
    // near 60 ms means one face per tick.
    for (std::size_t i = 1; i < a.size(); ++i)
      gaps.push_back(static_cast<double>(a[i] - a[i - 1]) / 1000.0);
  }
  state.counters["median_ms"] = median(latencies);
  state.counters["faces"] = static_cast<double>(latencies.size());
  state.counters["tick_gap_ms"] = median(gaps);
  state.counters["goal_met"] = !latencies.empty() && median(latencies) < kGoalMs;
}

void BM_HostCpuWhilePlaying(benchmark::State& state) {
  Course course(20);
  if (!course.ready()) return state.SkipWithError("the host did not start");
  double playCpu = 0, playWall = 0, idleCpu = 0, idleWall = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    double c0 = cpuSeconds(course.pid());
    // The idle peer: the host with its stream open and nothing playing, for 5 seconds.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    idleCpu += cpuSeconds(course.pid()) - c0;
    idleWall += msSince(t0) / 1000;

    course.clearFaces();
    t0 = Clock::now();
    c0 = cpuSeconds(course.pid());
    course.click("Command2");
    // Polls every 500 ms, so the measured span can run up to half a second past the end of
    // playback. The 40-second cap, twice the file's length, ends the wait if Status never leaves
    // 1.
    while (course.status() == 1 && msSince(t0) < 40000)
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    playCpu += cpuSeconds(course.pid()) - c0;
    playWall += msSince(t0) / 1000;
    state.SetIterationTime(msSince(t0) / 1000);
  }
  // Percent of one core. For example, 0.5 CPU seconds over 20 wall seconds gives 2.5, which meets
  // the 5% goal.
  const double percent = playWall > 0 ? 100 * playCpu / playWall : 0;
  state.counters["cpu_percent"] = percent;
  state.counters["idle_cpu_percent"] = idleWall > 0 ? 100 * idleCpu / idleWall : 0;
  state.counters["play_seconds"] = playWall / static_cast<double>(state.iterations());
  state.counters["faces"] = static_cast<double>(course.latenciesMs().size());
  state.counters["goal_met"] = playWall > 0 && percent < kGoalCpuPercent;
}

// With UseManualTime the reported time is the sum of the SetIterationTime values, not the loop's
// wall time.
BENCHMARK(BM_StatusRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickPlayToStatus)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorTickToFace)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCpuWhilePlaying)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
