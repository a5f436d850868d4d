// An RGB raster: 32-bit pixels holding colours as 0x00BBGGRR (red in the low byte), with
// the sixteen binary raster operations that combine a pen colour with what is there.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

using Color = std::uint32_t;

inline constexpr Color kColorMask = 0x00FFFFFF;

// The host's named colours.
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kRed = 0x0000FF;
inline constexpr Color kGreen = 0x00FF00;
inline constexpr Color kBlue = 0xFF0000;

// Binary raster operations by their host numbers (1 black ... 16 white).
enum RasterOp : int {
  kRopBlack = 1,
  kRopNotMergePen = 2,
  kRopMaskNotPen = 3,
  kRopNotCopyPen = 4,
  kRopMaskPenNot = 5,
  kRopNot = 6,
  kRopXorPen = 7,
  kRopNotMaskPen = 8,
  kRopMaskPen = 9,
  kRopNotXorPen = 10,
  kRopNop = 11,
  kRopMergeNotPen = 12,
  kRopCopyPen = 13,
  kRopMergePenNot = 14,
  kRopMergePen = 15,
  kRopWhite = 16,
};

inline constexpr bool isRasterOp(int op) {
  return op >= kRopBlack && op <= kRopWhite;
}

// The result of drawing `pen` over `dst` with `op`. The operation number less one is a
// truth table over (pen bit, destination bit), applied to every bit of the colour.
constexpr Color combine(Color pen, Color dst, int op) {
  const unsigned table = static_cast<unsigned>(op - 1);
  Color r = 0;
  if (table & 1u) r |= ~pen & ~dst;
  if (table & 2u) r |= ~pen & dst;
  if (table & 4u) r |= pen & ~dst;
  if (table & 8u) r |= pen & dst;
  return r & kColorMask;
}

class Raster {
 public:
  Raster() = default;
  Raster(int width, int height, Color fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Outside the raster a read answers 0 and a write does nothing.
  Color pixel(int x, int y) const;
  void setPixel(int x, int y, Color c);
  void plot(int x, int y, Color pen, int op);

  void fill(Color c);
  // Combines the half-open rectangle [x0, x1) x [y0, y1), clipped to the raster.
  void fillRect(int x0, int y0, int x1, int y1, Color pen, int op = kRopCopyPen);
  // A line from (x0, y0) to (x1, y1), both ends included, each pixel combined once.
  void line(int x0, int y0, int x1, int y1, Color pen, int op = kRopCopyPen);

  // Copies `src` with its top-left corner at (dx, dy), clipped to this raster.
  void blit(const Raster& src, int dx, int dy);

  // New size; what overlaps the old area is kept, the rest becomes `fill`.
  void resize(int width, int height, Color fill);

  const std::vector<Color>& pixels() const { return pixels_; }

  friend bool operator==(const Raster&, const Raster&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Color> pixels_;
};

}  // namespace host
