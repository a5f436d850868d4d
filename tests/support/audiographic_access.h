// Reaches the player's private procedures and state from tests, by the names the control
// uses, without widening the control's interface.
#pragma once

#include <array>
#include <cstdint>

#include "player/audiographic.h"

namespace norrel {

struct AudiographicTestAccess {
  // Drawing and loudness.
  static void DrawWaveform(audiographic& p) { p.DrawWaveform(); }
  static void ComputeLoudness(audiographic& p) { p.ComputeLoudness(); }
  static rt::Variant ShowPercent(audiographic& p, host::PictureBox& surface,
                                 const rt::Variant& percent) {
    return p.ShowPercent(surface, percent);
  }
  static std::array<std::int16_t, 10001>& barHeights(audiographic& p) { return p.barHeights; }
  static std::array<double, 101>& laudValues(audiographic& p) { return p.laudValues; }
};

}  // namespace norrel
