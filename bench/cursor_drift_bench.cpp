// The play cursor against the sound over a 60-minute playback on the manual clock: after every
// cursor tick, where the cursor stands is compared with where the frames the device has played
// so far put it (played frames / all frames x the strip's inner width; the virtual device plays
// exactly at its rate on the clock). The unit of the comparison is one cursor tick: the distance
// the cursor moves in 60 ms.
//
// Beyond the first window the cursor shows the elapsed time of the previous tick, so right after
// a tick it stands one tick behind the sound by design. Its position is a single-precision
// number: far along a long strip it holds positions only to 1/8 unit (1/120 of a pixel), so a
// distance is judged within one tick when it is within one tick plus half that step.
//
// Counters: max_ticks_apart (the largest distance over the playback), end_ticks_apart (the
// distance just before the end of the strip: what has drifted), max_ticks_beyond_rounding (the
// largest distance less the rounding of the stored position), goal_met (1 when the cursor is
// never more than one tick from the sound beyond that rounding).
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
  double maxBeyondRounding = 0;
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
      const auto x = static_cast<float>(p.Line2.X1);  // exact: the cursor holds a single
      const double units = std::fabs(x - played / frames * inner);
      const double halfStep = (std::nextafter(x, INFINITY) - x) / 2;
      maxApart = std::max(maxApart, units / tick);
      maxBeyondRounding = std::max(maxBeyondRounding, (units - halfStep) / tick);
      const double apart = units / tick;
      endApart = apart;
    }
  }
  state.counters["max_ticks_apart"] = maxApart;
  state.counters["end_ticks_apart"] = endApart;
  state.counters["max_ticks_beyond_rounding"] = maxBeyondRounding;
  state.counters["goal_met"] = maxBeyondRounding <= kGoalTicks ? 1 : 0;
}
BENCHMARK(BM_CursorAgainstPlayedFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
