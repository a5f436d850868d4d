/*
 * Builds the scope's background band row by row. Each row is one colour, blended from green
 * through yellow to orange by the row's distance from the middle.
 */
#include "recorder/scope_band.h"

#include <cmath>

namespace skelda {
namespace {

host::Color mix(host::Color a, host::Color b, double t) {
  host::Color out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = (a >> shift) & 0xFF;
    const double cb = (b >> shift) & 0xFF;
    // Each of the low three bytes is interpolated on its own, so the top byte of the result stays
    // zero.
    const auto c = static_cast<host::Color>(std::lround(ca + (cb - ca) * t));
    out |= c << shift;
  }
  return out;
}

}  // namespace

host::Raster makeScopeBand(int widthPixels, int heightPixels) {
  host::Raster band(widthPixels, heightPixels);
  const double middle = (heightPixels - 1) / 2.0;
  for (int y = 0; y < heightPixels; ++y) {
    // 0 along the middle, 1 at the top and bottom edges.
    const double t = middle > 0 ? std::abs(y - middle) / middle : 0.0;
    // With a height of 5, the middle is 2. Row 0 gives t = 1, which is pure orange, and row 1
    // gives t = 0.5, which is pure yellow. With a height of 1, the one row is green.
    const host::Color c = t < 0.5 ? mix(kBandGreen, kBandYellow, t * 2)
                                  : mix(kBandYellow, kBandOrange, (t - 0.5) * 2);
    band.fillRect(0, y, widthPixels, y + 1, c);
  }
  return band;
}

}  // namespace skelda
