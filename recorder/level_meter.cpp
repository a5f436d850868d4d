// The level meter: five overlapping columns per captured buffer at the right-hand end of a
// trace that grows to the right while the surface slides left, and the scroll bar that shows
// the trace again after a stop with the time at the scroll position.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/runtime/format.h"
#include "platform/runtime/numeric.h"
#include "recorder/scope_band.h"
#include "recorder/showmeter.h"

namespace skelda {
namespace {

constexpr double kSurfaceWidth = 6255;
constexpr double kScaleWidth = 6195;
constexpr int kLevelFactor = 6;
constexpr int kColumnWidth = 50;
constexpr int kColumnStep = 5;
constexpr int kSampleStep = 200;
// The columns of the surface's image: about five views, so the image is drawn again from the
// trace only every 80 seconds or so of recording.
constexpr int kWindowPixels = 2048;
// The view's width in pixels, and what is kept beside it when the window moves.
constexpr int kViewPixels = 413;
constexpr int kSlackPixels = 64;

}  // namespace

void showmeter::clearTrace() {
  traceColumns_.clear();
  try {
    Scope.Cls();
  } catch (...) {
  }
  paintBand();
}

// The band lies behind the whole trace, however far the surface has grown: its rows run
// across the image's window.
void showmeter::paintBand() {
  try {
    const host::Raster& image = Scope.image();
    if (image.empty()) return;
    const host::Raster band = makeScopeBand(1, image.height());
    const double x0 = Scope.toUserX(Scope.rasterLeft());
    const double x1 = Scope.toUserX(Scope.rasterLeft() + image.width());
    for (int y = 0; y < image.height(); ++y) {
      Scope.Line(x0, Scope.toUserY(y), x1, Scope.toUserY(y + 1), band.pixel(0, y),
                 host::kLineBoxFilled);
    }
  } catch (...) {
  }
}

void showmeter::resetTraceSurface() {
  try {
    Scope.setWidth(kSurfaceWidth);
    Scope.setScaleWidth(kScaleWidth);
    Scope.Left = 0;
    Scope.setRasterWindow(0, kWindowPixels);
  } catch (...) {
  }
  drawTraceWindow();
}

// Moves the image's window when pixels `firstPixel` to `lastPixel` are not all in it, so that
// it starts `slack` pixels before them, and draws it again.
void showmeter::keepInWindow(int firstPixel, int lastPixel, int slack) {
  const int first = Scope.rasterLeft();
  if (firstPixel >= first && lastPixel < first + Scope.image().width()) return;
  Scope.setRasterWindow(std::max(0, firstPixel - slack), kWindowPixels);
  drawTraceWindow();
}

// Draws the columns of the trace that fall in the image's window, as they were drawn.
void showmeter::drawTraceWindow() {
  paintBand();
  try {
    const double baseline = Scope.ScaleHeight() + 770;
    const double from = Scope.toUserX(Scope.rasterLeft()) - kColumnWidth;
    const double to = Scope.toUserX(Scope.rasterLeft() + Scope.image().width());
    const std::size_t first = from <= 0 ? 0 : static_cast<std::size_t>(from / kColumnStep);
    const std::size_t last = std::min(
        traceColumns_.size(), static_cast<std::size_t>(std::max(0.0, to / kColumnStep)) + 1);
    for (std::size_t j = first; j < last; ++j) {
      const int h = kLevelFactor * traceColumns_[j];
      if (h <= 770) continue;  // wholly below the visible area
      const double x = static_cast<double>(j) * kColumnStep;
      Scope.Line(x, baseline, x + kColumnWidth, baseline - h, std::nullopt, host::kLineBoxFilled);
    }
  } catch (...) {
  }
}

void showmeter::drawColumns(int index) {
  const WaveFile& buffer = inBuffers[index];
  try {
    // The view ends at the surface's right edge; the newest columns go there.
    const int viewFirst = std::max(0, static_cast<int>(-Scope.Left / host::kTwipsPerPixel));
    keepInWindow(viewFirst,
                 Scope.toPixelX(traceX + kBufferBytes / kSampleStep * kColumnStep + kColumnWidth),
                 kSlackPixels);
  } catch (...) {
  }
  for (std::uint32_t k = 0; k < kBufferBytes; k += kSampleStep) {
    const std::uint8_t s = buffer.ByteBuff[k];
    const int h = kLevelFactor * s;
    if (traceX >= 0) {
      const auto j = static_cast<std::size_t>(traceX / kColumnStep);
      if (j >= traceColumns_.size()) traceColumns_.resize(j + 1, 0);
      // Drawn over an older trace, a column shows the taller of the two.
      traceColumns_[j] = std::max(traceColumns_[j], s);
    }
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
    Scope.setWidth(static_cast<double>(Scope.Width()) + d);
    Scope.Left = rt::toSingle(static_cast<double>(Scope.Left) - d);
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
  Scope.Left = rt::toSingle(-static_cast<double>(value));
  try {
    const int viewFirst = std::max(0, static_cast<int>(value / host::kTwipsPerPixel));
    keepInWindow(viewFirst, viewFirst + kViewPixels, (kWindowPixels - kViewPixels) / 2);
  } catch (...) {
  }
  if (maximum == 0) return;
  // Formed in 64 bits: an hour's trace times its length in tenths exceeds 32 bits.
  const double seconds =
      static_cast<double>(static_cast<std::int64_t>(recordedTenths) * value) / maximum / 10;
  label2.Caption = rt::formatNumber(seconds, "###0.00") + "seconds";
}

}  // namespace skelda
