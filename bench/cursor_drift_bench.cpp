// The play cursor against the sound over a 60-minute playback on the manual clock: after every
// cursor tick, where the cursor stands is compared with where the frames the device has played
// so far put it (played frames / all frames x the strip's inner width; the virtual device plays
// exactly at its rate on the clock). The unit of the comparison is one cursor tick: the distance
// the cursor moves in 60 ms.
//
// Counters: max_ticks_apart (the largest distance over the playback), end_ticks_apart (the
// distance just before the end of the strip: what has drifted), goal_met (1 when the cursor is
// never more than one tick from the sound).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/playback_bench_files.h"
#include "player/audiographic.h"

namespace {

using Ms = host::Clock::duration;
constexpr double kGoalTicks = 1.0;
constexpr std::uint32_t kRate = 11025;  // 8-bit mono keeps 60 minutes at 40 MB

void BM_CursorAgainstPlayedFrames(benchmark::State& state) {
  const playbench::WaveFile file(3600, kRate, 1, 8);
  double maxApart = 0;
  double endApart = 0;
  for (auto _ : state) {
    testsupport::UiContext ctx;
    auto player = std::make_unique<norrel::audiographic>();
    norrel::audiographic& p = *player;
    p.filename = file.path();
    p.openit();
    const norrel::Module1& m = norrel::Module1::get();
    const double frames = m.numSamples;
    const double inner = p.Picture1.ScaleWidth();
    const double tick = inner / (frames / kRate) * 0.060;
    p.playit();
    const auto start = ctx.clock().now();
    while (p.Status == 1) {
      ctx.loop().runFor(Ms(60));
      if (p.Status != 1) break;
      const double ms = static_cast<double>((ctx.clock().now() - start).count());
      const double played = std::min(frames, std::floor(ms * kRate / 1000));
      const double apart = std::fabs(p.Line2.X1 - played / frames * inner) / tick;
      maxApart = std::max(maxApart, apart);
      endApart = apart;
    }
  }
  state.counters["max_ticks_apart"] = maxApart;
  state.counters["end_ticks_apart"] = endApart;
  state.counters["goal_met"] = maxApart <= kGoalTicks ? 1 : 0;
}
BENCHMARK(BM_CursorAgainstPlayedFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
