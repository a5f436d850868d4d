// The level meter: five overlapping columns per captured buffer at the right-hand end of a
// trace that grows to the right while the surface slides left, and the scroll bar that shows
// the trace again after a stop with the time at the scroll position.
#include <cmath>
#include <cstdint>

#include "platform/runtime/format.h"
#include "platform/runtime/numeric.h"
#include "recorder/showmeter.h"

namespace skelda {
namespace {

constexpr double kSurfaceWidth = 6255;
constexpr double kScaleWidth = 6195;
constexpr int kLevelFactor = 6;
constexpr int kColumnWidth = 50;
constexpr int kColumnStep = 5;
constexpr int kSampleStep = 200;

}  // namespace

void showmeter::resetTraceSurface() {
  try {
    Scope.setWidth(kSurfaceWidth);
    Scope.setScaleWidth(kScaleWidth);
    Scope.Left = 0;
  } catch (...) {
  }
}

void showmeter::drawColumns(int index) {
  const WaveFile& buffer = inBuffers[index];
  for (std::uint32_t k = 0; k < kBufferBytes; k += kSampleStep) {
    const int h = kLevelFactor * buffer.ByteBuff[k];
    try {
      Scope.Line(traceX, baseline_, traceX + kColumnWidth, baseline_ - static_cast<float>(h),
                 std::nullopt, host::kLineBoxFilled);
    } catch (...) {
    }
    lastLevel = -h;
    traceX += kColumnStep;
  }
}

void showmeter::widenTrace() {
  try {
    const double scaleWidth = Scope.ScaleWidth();
    if (scaleWidth > traceX) return;
    const std::int32_t d = rt::toLong(traceX + 1 - scaleWidth);
    Scope.setScaleWidth(traceX + 1);
    Scope.setWidth(Scope.Width() + d);
    Scope.Left = Scope.Left - d;
  } catch (...) {
  }
}

void showmeter::showTraceEnd() {
  HScroll1.Enabled = true;
  const std::int32_t maximum = rt::toLong(-Scope.Left);
  HScroll1.SmallChange = 276;  // about a second of trace
  HScroll1.LargeChange = static_cast<std::int32_t>(kScaleWidth);
  HScroll1.setMax(maximum);
  HScroll1.setValue(maximum);
  if (maximum == 0) HScroll1.Enabled = false;
}

void showmeter::scrollChanged() {
  const std::int32_t value = HScroll1.Value();
  const std::int32_t maximum = HScroll1.Max();
  Scope.Left = -value;
  if (maximum == 0) return;
  // Formed in 64 bits: an hour's trace times its length in tenths exceeds 32 bits.
  const double seconds =
      static_cast<double>(static_cast<std::int64_t>(recordedTenths) * value) / maximum / 10;
  label2.Caption = rt::formatNumber(seconds, "###0.00") + "seconds";
}

}  // namespace skelda
