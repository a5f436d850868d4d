// The strip's two pictures: the loudness envelope of the loaded file as a row of bars, and the
// percentage bar of a download.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/runtime/errors.h"
#include "platform/runtime/format.h"
#include "platform/runtime/numeric.h"
#include "player/audiographic.h"
#include "player/loudness.h"

namespace norrel {
namespace {

// Width of one bar, in picture units.
constexpr double kBarWidth = 60;
// Only the first bars of a drawing are kept for the loudness values.
constexpr std::int32_t kRecordedBars = 10000;
// Columns ahead whose frame is fetched while the current one is drawn.
constexpr double kPrefetchColumns = 16;

}  // namespace

// Errors: skip and go on. Every step that fails is skipped and the next one runs.
//
// One column per unit of width (one per frame when there are fewer frames than units), each
// showing the single frame under it; a column's bar stands at the previous column's position.
void audiographic::DrawWaveform() {
  rt::ResumeNext step;
  const Module1& m = Module1::get();

  step([&] { Picture1.Cls(); });
  if (m.waveLoaded == 0) return;

  // Bars are drawn with the copy pen. A download that never completed leaves the not-XOR pen
  // of its percentage display, under which overlapping bars would cancel each other out.
  step([&] {
    if (Picture1.DrawMode() != host::kRopCopyPen) Picture1.setDrawMode(host::kRopCopyPen);
  });

  const std::int32_t frames = m.playEnd;
  const double width = Picture1.Width();
  // A file without frames, or a strip without width, has nothing to show: the drawing then
  // records no bars.
  if (frames <= 0 || !(width > 0)) {
    step([&] { laudbound = std::int32_t{0}; });
    step([&] { ComputeLoudness(); });
    return;
  }

  const double spt = frames / width;  // frames per unit of width
  const double stepX = spt < 1 ? 1 / spt : 1;
  std::int32_t amp = 0;
  std::int32_t base = 0;
  step([&] { amp = rt::toLong(Picture1.ScaleHeight() * 4 / 5); });
  step([&] { base = rt::toLong(Picture1.ScaleHeight()); });

  std::int32_t n = 0;
  double prevX = 0;
  const int imageWidth = Picture1.image().width();
  PendingBar pending;
  for (double x = 0; x <= width; x += stepX) {
    std::int32_t frame = 0;
    double s = 0;
    std::int32_t h = 0;
    // The last column can round to one past the last frame; it shows the last frame.
    step([&] { frame = std::min(rt::toLong(x * spt), frames - 1); });
    prefetchSample(static_cast<std::int32_t>(
        std::min((x + kPrefetchColumns * stepX) * spt, static_cast<double>(frames))));
    // A frame the block does not hold is not read: its bar has no height.
    step([&] { readSample(frame, s); });
    step([&] { h = barHeight(s, amp); });
    step([&] {
      if (n < kRecordedBars) {
        barHeights[static_cast<std::size_t>(n)] = rt::checkedInteger(h);
        ++n;
      }
    });
    step([&] { drawBar(pending, prevX, base, h); });
    prevX = x;
    // Once every bar to come would fall beyond the picture and none is recorded any more,
    // the rest of the walk could change nothing.
    if (n >= kRecordedBars && Picture1.toPixelX(prevX) >= imageWidth) break;
  }

  step([&] { finishBars(pending, base); });
  step([&] { laudbound = n; });
  step([&] { ComputeLoudness(); });
}

// Bars are filled boxes of one colour standing on one edge, drawn with the copy pen: where
// several of them fall on the same pixel columns, the tallest covers all the others, so only
// it is painted (a long file has some fifteen columns per pixel). The picture comes out the
// same as with every bar painted in turn, and so does the current point.
void audiographic::drawBar(PendingBar& pending, double x, std::int32_t base, std::int32_t h) {
  if (Picture1.DrawMode() != host::kRopCopyPen) {
    Picture1.Line(x, base, x + kBarWidth, base - h, std::nullopt, host::kLineBoxFilled);
    return;
  }
  const auto at = static_cast<float>(x);  // where the box's corners will land, as Singles
  const int px0 = Picture1.toPixelX(at);
  const int px1 = Picture1.toPixelX(static_cast<float>(at + kBarWidth));
  if (pending.any && px0 == pending.px0 && px1 == pending.px1) {
    if (std::abs(h) > std::abs(pending.h)) pending.h = h;
  } else {
    finishBars(pending, base);
    pending = PendingBar{true, px0, px1, x, h};
  }
  pending.lastX = x;
  pending.lastH = h;
}

void audiographic::finishBars(PendingBar& pending, std::int32_t base) {
  if (!pending.any) return;
  pending.any = false;
  Picture1.Line(pending.x, base, pending.x + kBarWidth, base - pending.h, std::nullopt,
                host::kLineBoxFilled);
  Picture1.CurrentX = static_cast<float>(pending.lastX + kBarWidth);
  Picture1.CurrentY = static_cast<float>(base - pending.lastH);
}

// Errors: skip and go on. The result is always Empty.
//
// The percentage as a bar over the centred number, drawn with the not-XOR pen, so that the
// part of the number under the bar shows inverted.
rt::Variant audiographic::ShowPercent(host::PictureBox& surface, const rt::Variant& percent) {
  rt::ResumeNext step;
  step([&] {
    if (!surface.AutoRedraw) surface.AutoRedraw = true;
  });
  step([&] { surface.Cls(); });
  step([&] { surface.setScaleWidth(100); });
  step([&] { surface.setDrawMode(host::kRopNotXorPen); });
  std::string text;
  step([&] { text = rt::formatNumber(percent.toDouble(), "###") + "%"; });
  step([&] { surface.CurrentX = 50 - surface.TextWidth(text) / 2; });
  step([&] { surface.CurrentY = (surface.ScaleHeight() - surface.TextHeight(text)) / 2; });
  step([&] { surface.Print(text); });
  step([&] {
    surface.Line(0, 0, percent.toDouble(), surface.ScaleHeight(), std::nullopt,
                 host::kLineBoxFilled);
  });
  step([&] { surface.Refresh(); });
  return {};
}

}  // namespace norrel
