// A raster of any practical width, kept as a row of tiles kTileWidth pixels wide and as high as
// the raster. A tile is stored in the cheapest of three forms: one colour all over, packed (each
// of its columns as runs of one colour from top to bottom), or plain pixels. Drawing unpacks
// the tiles it touches; the few drawn last stay unpacked, the others are packed again once
// more than kHotPixels are unpacked. A strip of bars, whose columns hold a handful of runs
// each, so costs a few bytes per column however wide it grows.
//
// Reading never unpacks: a pixel, a region or the whole image is read from whatever form the
// tiles are in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/raster.h"

namespace host {

class TiledRaster {
 public:
  static constexpr int kTileWidth = 256;
  // Pixels kept unpacked at most, beyond the two tiles drawn last.
  static constexpr long long kHotPixels = 1LL << 20;

  TiledRaster() = default;
  TiledRaster(int width, int height, Color fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Outside the raster a read answers 0.
  Color pixel(int x, int y) const;
  // The whole image, row by row.
  std::vector<Color> pixels() const;
  // Copies the image into `dst` with its top-left corner at (dx, dy), clipped to `dst`.
  void copyTo(Raster& dst, int dx, int dy) const;
  // The whole image as one plain raster.
  Raster toRaster() const;
  operator Raster() const { return toRaster(); }  // NOLINT: reads like the plain raster

  void fill(Color c);
  // New size; what overlaps the old area is kept, the rest becomes `fill`.
  void resize(int width, int height, Color fill);

  // Drawing over the columns [x0, x1): `draw(tile, left)` runs for every tile those columns
  // touch, with the tile unpacked and `left` the raster column of the tile's column 0. The
  // drawing is done in the tile's own coordinates (raster x less `left`) and is clipped to it.
  template <class Draw>
  void edit(int x0, int x1, Draw&& draw) {
    if (x0 < 0) x0 = 0;
    if (x1 > width_) x1 = width_;
    if (x0 >= x1 || height_ == 0) return;
    for (int t = x0 / kTileWidth; t <= (x1 - 1) / kTileWidth; ++t) {
      draw(unpacked(t), t * kTileWidth);
    }
  }

  // Bytes held by the tiles (their pixels and runs), for measurements.
  std::size_t storedBytes() const;

  friend bool operator==(const TiledRaster& a, const TiledRaster& b);
  friend bool operator==(const TiledRaster& a, const Raster& b);

 private:
  struct Run {
    Color color;
    std::uint32_t length;
  };
  struct Tile {
    enum class Form : std::uint8_t { kUniform, kPacked, kPlain };
    Form form = Form::kUniform;
    Color color = 0;        // kUniform
    std::vector<Run> runs;  // kPacked: the columns' runs, one column after the other
    std::vector<std::uint32_t> columnStart;  // kPacked: first run of each column, and the end
    Raster plain;                            // kPlain
  };

  int tileWidth(int t) const;
  Color tilePixel(const Tile& tile, int x, int y) const;
  // Copies the tile's rows [y0, y1) of columns [x0, x1) into `dst` at (dx, dy) (in range).
  void copyTile(const Tile& tile, int x0, int x1, int y0, int y1, Raster& dst, int dx,
                int dy) const;
  Raster& unpacked(int t);
  void pack(int t);
  void touch(int t);

  int width_ = 0;
  int height_ = 0;
  std::vector<Tile> tiles_;
  std::vector<int> hot_;  // tiles unpacked for drawing, least recently drawn first
};

}  // namespace host
