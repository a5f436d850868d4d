/*
 * Implements the Raster's pixel storage and drawing: a row-major vector of width times height
 * colours, indexed y * width + x. Reads and writes outside the raster are ignored. Drawing goes
 * through plot or the clipped fillRect, so each touched pixel is combined with the pen by combine.
 * line first clips far-away ends to a margin with clipSegment and then walks a Bresenham line, and
 * resize builds a new raster and blits the old one into it.
 */
#include "platform/host/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace host {

namespace {

std::size_t area(int width, int height) {
  // Sizes are multiplied in std::size_t, so a large width times height does not overflow int;
  // negative sizes throw before anything is allocated.
  if (width < 0 || height < 0) throw std::invalid_argument("negative raster size");
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

// Stored colours keep only the low 24 bits, as every other write below does.
Raster::Raster(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(area(width, height), fill & kColorMask) {}

Color Raster::pixel(int x, int y) const {
  if (!contains(x, y)) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Raster::setPixel(int x, int y, Color c) {
  if (!contains(x, y)) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = c & kColorMask;
}

void Raster::plot(int x, int y, Color pen, int op) {
  if (!contains(x, y)) return;
  Color& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  p = combine(pen, p, op);
}

void Raster::fill(Color c) {
  std::fill(pixels_.begin(), pixels_.end(), c & kColorMask);
}

void Raster::fillRect(int x0, int y0, int x1, int y1, Color pen, int op) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  // Clipping can leave an empty range, and a reversed rectangle (x0 > x1) also draws nothing.
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    Color* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    // Copy pen is truth table 12 (pen & ~dst | pen & dst), which is just the pen, so the row can
    // be filled directly.
    if (op == kRopCopyPen) {
      std::fill(row + x0, row + x1, pen & kColorMask);
    } else {
      for (int x = x0; x < x1; ++x) row[x] = combine(pen, row[x], op);
    }
  }
}

namespace {

// Clips the segment to the box [lo, hi] on both axes (Liang-Barsky). False when it misses.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double xlo, double ylo, double xhi,
                 double yhi) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - xlo, xhi - x0, y0 - ylo, yhi - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge is kept only when it lies on the inner side of that edge.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Negative p means the segment enters across this edge at t, raising the start; positive p
    // means it leaves, lowering the end. From x = -10000 to 100 with xlo = -4096, t0 = -5904 /
    // -10100 = 0.5846, which moves the start to x = -4096.
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // The new start is held in ax and ay because the end is computed from the original x0 and y0.
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  return true;
}

}  // namespace

void Raster::line(int x0, int y0, int x1, int y1, Color pen, int op) {
  // End points far outside are first clipped to a margin around the raster, so the walk below
  // stays short whatever the caller passes; lines near the raster are walked exactly.
  constexpr long long kMargin = 4096;
  const auto outside = [&](long long x, long long y) {
    // Working in long long keeps width_ + kMargin and the caller's extreme coordinates from
    // overflowing int.
    return x < -kMargin || y < -kMargin || x > width_ + kMargin || y > height_ + kMargin;
  };
  long long x = x0, y = y0, ex = x1, ey = y1;
  if (outside(x, y) || outside(ex, ey)) {
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    if (!clipSegment(fx0, fy0, fx1, fy1, -kMargin, -kMargin, static_cast<double>(width_ + kMargin),
                     static_cast<double>(height_ + kMargin))) {
      return;
    }
    x = std::llround(fx0);
    y = std::llround(fy0);
    ex = std::llround(fx1);
    ey = std::llround(fy1);
  }
  // A Bresenham walk with one combined error term: from (0,0) to (3,1) it plots (0,0), (1,0),
  // (2,1), (3,1).
  const long long dx = std::llabs(ex - x), dy = -std::llabs(ey - y);
  const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
  long long err = dx + dy;
  for (;;) {
    // Steps in the margin outside the raster are walked but not plotted.
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      plot(static_cast<int>(x), static_cast<int>(y), pen, op);
    }
    if (x == ex && y == ey) break;
    const long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Raster::blit(const Raster& src, int dx, int dy) {
  // Source columns and rows are clipped so that the destination stays in range: a 4-wide source at
  // dx = -1 in a wide raster copies its columns 1 to 3 to columns 0 to 2.
  const int sx0 = std::max(0, -dx), sy0 = std::max(0, -dy);
  const int sx1 = std::min(src.width_, width_ - dx), sy1 = std::min(src.height_, height_ - dy);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  for (int sy = sy0; sy < sy1; ++sy) {
    const Color* from = src.pixels_.data() + static_cast<std::size_t>(sy) * src.width_;
    Color* to = pixels_.data() + static_cast<std::size_t>(sy + dy) * width_;
    std::copy(from + sx0, from + sx1, to + (sx0 + dx));
  }
}

void Raster::resize(int width, int height, Color fill) {
  // The same size leaves the pixels untouched; otherwise the old content lands at the top-left of
  // a raster filled with fill.
  if (width == width_ && height == height_) return;
  Raster next(width, height, fill);
  next.blit(*this, 0, 0);
  *this = std::move(next);
}

}  // namespace host
