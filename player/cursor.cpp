// The play cursor, the strip's scrolling and the choice of the start point with the mouse.
#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "player/audiographic.h"

namespace norrel {
namespace {

// The visible window of the strip, in picture units, and the follow point 300 units left of
// its right edge: a followed cursor stays there while the strip moves under it.
constexpr double kVisibleWidth = 6195;
constexpr double kFollowMargin = 300;
constexpr double kFollowPoint = kVisibleWidth - kFollowMargin;

}  // namespace

// Errors: skip and go on, step by step; the timer keeps ticking.
void audiographic::cursorTick() {
  Module1& m = Module1::get();
  rt::ResumeNext step;

  // The cursor's place after `ms` milliseconds of playback from its origin.
  auto pos = [&](double ms) {
    if (duration == 0) rt::raise(ms == 0 ? rt::kErrOverflow : rt::kErrDivisionByZero);
    return Picture1.ScaleWidth() * speed * (ms / duration / 1000) + cursorOrigin;
  };

  step([&] { Line2.X1 = rt::toSingle(pos(cursorMs.toDouble())); });
  step([&] { Line2.X2 = Line2.X1; });
  step([&] { cursorMs = rt::checkedLong(std::int64_t{cursorMs.toLong()} + TimeInterval); });

  step([&] {
    const std::int32_t e = m.elapsedMs.load();
    if (e == cursorMs.toLong()) return;
    cursorMs = e;
    const double p = pos(e);
    if (p > kVisibleWidth) return;
    // Re-based on the exact elapsed time: the next run is measured from here. What the timer
    // thread counted since the snapshot stays in elapsedMs.
    Line2.X1 = rt::toSingle(p);
    Line2.X2 = Line2.X1;
    startX = rt::toLong(Line2.X1);
    cursorOrigin = p;
    cursorMs = std::int32_t{0};
    m.elapsedMs.fetch_sub(e);
  });

  // Follow: keep the cursor at the follow point of the window.
  step([&] {
    if (Line2.X1 >= kFollowPoint && HScroll1.Enabled) {
      const double v = Line2.X1 - kVisibleWidth + kFollowMargin;
      HScroll1.setValue(HScroll1.wide() ? rt::toLong(v) : rt::toInteger(v));
    }
  });

  // End of the strip: stop, show the strip's end, and start the next play from the beginning.
  if (Line2.X1 >= Picture1.ScaleWidth()) {
    step([&] { stopit(); });
    step([&] {
      if (HScroll1.Enabled) HScroll1.setValue(HScroll1.Max());
    });
    step([&] {
      startX = 0;
      cursorOrigin = 0;
    });
    step([&] {
      Line2.X1 = 0;
      Line2.X2 = 0;
    });
    step([&] {
      Line1.X1 = 0;
      Line1.X2 = 0;
    });
  }
}

// Errors: none (nothing is reported to the page).
void audiographic::scrollChanged() {
  const auto followAt = static_cast<float>(Line2.X1 - kVisibleWidth + kFollowMargin);
  // While playing, the strip moves only with a cursor at or beyond the window's follow point.
  if (Status == 1 && followAt >= static_cast<float>(-Picture1.Left))
    Picture1.Left = static_cast<float>(-HScroll1.Value());
  if (Status != 1) Picture1.Left = static_cast<float>(-HScroll1.Value());
}

// Errors: none.
void audiographic::stripMouseUp(std::int16_t, std::int16_t, float x, float) {
  Line1.X1 = x;
  Line1.X2 = x;
  Line2.X2 = x;
  Line2.X1 = x;
  pclick();
}

// Errors: none; an error goes back to the caller.
void audiographic::pclick() {
  SetPlayRange();
  if (Module1::get().isPlaying.load() == -1) playit();
}

}  // namespace norrel
