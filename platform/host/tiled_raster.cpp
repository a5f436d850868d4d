/*
 * Keeps a raster as a row of column tiles, each in one of three forms: uniform (a single colour),
 * plain (a full Raster) or packed (runs of one colour down each column, with columnStart giving
 * each column's slice of runs). Reads and copies work on any form, while writes go through
 * unpacked, which makes a tile plain and records it with touch in hot_, the list of recently used
 * tiles. touch packs the oldest of those tiles once their pixels together exceed kHotPixels, so
 * few tiles are held at full size. copyTo and toRaster expand tiles into an ordinary Raster, which
 * is also how equality is decided.
 */
#include "platform/host/tiled_raster.h"

#include <algorithm>
#include <stdexcept>

namespace host {

TiledRaster::TiledRaster(int width, int height, Color fill) : width_(width), height_(height) {
  if (width < 0 || height < 0) throw std::invalid_argument("negative raster size");
  Tile blank;
  blank.color = fill & kColorMask;
  // The tile count rounds up, so a width one pixel past a multiple of kTileWidth gets a last tile
  // one pixel wide; a zero width has no tiles.
  tiles_.assign(static_cast<std::size_t>((width + kTileWidth - 1) / kTileWidth), blank);
}

int TiledRaster::tileWidth(int t) const {
  // Only the last tile can be narrower than kTileWidth.
  return std::min(kTileWidth, width_ - t * kTileWidth);
}

Color TiledRaster::tilePixel(const Tile& tile, int x, int y) const {
  switch (tile.form) {
    case Tile::Form::kUniform:
      return tile.color;
    case Tile::Form::kPlain:
      return tile.plain.pixel(x, y);
    case Tile::Form::kPacked:
      break;
  }
  const auto column = static_cast<std::size_t>(x);
  std::uint32_t top = 0;
  // Runs stack from the top of the column: with runs of lengths 3 and 5, rows 0 to 2 take the
  // first colour and rows 3 to 7 the second.
  for (std::uint32_t r = tile.columnStart[column]; r < tile.columnStart[column + 1]; ++r) {
    top += tile.runs[r].length;
    if (static_cast<std::uint32_t>(y) < top) return tile.runs[r].color;
  }
  // Reached only when the runs of the column do not reach row y.
  return 0;
}

Color TiledRaster::pixel(int x, int y) const {
  if (!contains(x, y)) return 0;
  return tilePixel(tiles_[static_cast<std::size_t>(x / kTileWidth)], x % kTileWidth, y);
}

void TiledRaster::copyTile(const Tile& tile, int x0, int x1, int y0, int y1, Raster& dst, int dx,
                           int dy) const {
  switch (tile.form) {
    case Tile::Form::kUniform:
      // The colour is given without a raster operation, so fillRect copies it.
      dst.fillRect(dx + x0, dy + y0, dx + x1, dy + y1, tile.color);
      return;
    case Tile::Form::kPlain:
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) dst.setPixel(dx + x, dy + y, tile.plain.pixel(x, y));
      }
      return;
    case Tile::Form::kPacked:
      break;
  }
  for (int x = x0; x < x1; ++x) {
    const auto column = static_cast<std::size_t>(x);
    int top = 0;
    for (std::uint32_t r = tile.columnStart[column]; r < tile.columnStart[column + 1]; ++r) {
      const int bottom = top + static_cast<int>(tile.runs[r].length);
      // Only the overlap of the run's rows [top, bottom) with the requested rows [y0, y1) is
      // filled.
      const int a = std::max(top, y0), b = std::min(bottom, y1);
      if (a < b) dst.fillRect(dx + x, dy + a, dx + x + 1, dy + b, tile.runs[r].color);
      // Once a run reaches y1, the remaining runs lie below the requested rows and are skipped.
      if (bottom >= y1) break;
      top = bottom;
    }
  }
}

void TiledRaster::copyTo(Raster& dst, int dx, int dy) const {
  // The part of this raster that lands inside `dst`.
  const long long fx0 = std::max(0LL, -static_cast<long long>(dx));
  const long long fy0 = std::max(0LL, -static_cast<long long>(dy));
  const long long fx1 = std::min<long long>(width_, static_cast<long long>(dst.width()) - dx);
  const long long fy1 = std::min<long long>(height_, static_cast<long long>(dst.height()) - dy);
  if (fx0 >= fx1 || fy0 >= fy1) return;
  const auto x0 = static_cast<int>(fx0), x1 = static_cast<int>(fx1);
  const auto y0 = static_cast<int>(fy0), y1 = static_cast<int>(fy1);
  // Each tile the column range touches gets a local range: from and to are offsets within the
  // tile, and the tile's origin in dst is dx + left.
  for (int t = x0 / kTileWidth; t <= (x1 - 1) / kTileWidth; ++t) {
    const int left = t * kTileWidth;
    const int from = std::max(x0, left) - left;
    const int to = std::min(x1, left + tileWidth(t)) - left;
    copyTile(tiles_[static_cast<std::size_t>(t)], from, to, y0, y1, dst, dx + left, dy);
  }
}

Raster TiledRaster::toRaster() const {
  Raster whole(width_, height_);
  copyTo(whole, 0, 0);
  return whole;
}

std::vector<Color> TiledRaster::pixels() const {
  // Expands the whole raster, so the cost grows with the full area whatever form the tiles are in.
  return toRaster().pixels();
}

void TiledRaster::fill(Color c) {
  for (Tile& tile : tiles_) tile = Tile{Tile::Form::kUniform, c & kColorMask, {}, {}, {}};
  // No tile is plain any more, so the list of recently used tiles is emptied.
  hot_.clear();
}

void TiledRaster::resize(int width, int height, Color fill) {
  if (width == width_ && height == height_) return;
  TiledRaster next(width, height, fill);
  const int common =
      std::min(static_cast<int>(tiles_.size()), static_cast<int>(next.tiles_.size()));
  for (int t = 0; t < common; ++t) {
    const Tile& old = tiles_[static_cast<std::size_t>(t)];
    // A uniform tile in the new fill colour already matches the freshly made tile and needs no
    // copying.
    if (old.form == Tile::Form::kUniform && old.color == (fill & kColorMask)) continue;
    const int w = std::min(tileWidth(t), next.tileWidth(t));
    // Unpacking goes through next's touch, which may pack tiles of next that were copied earlier.
    Raster& into = next.unpacked(t);
    // Rows past the shorter of the two heights and columns past the narrower tile keep the new
    // fill colour.
    copyTile(old, 0, w, 0, std::min(height_, height), into, 0, 0);
  }
  *this = std::move(next);
}

Raster& TiledRaster::unpacked(int t) {
  Tile& tile = tiles_[static_cast<std::size_t>(t)];
  if (tile.form != Tile::Form::kPlain) {
    // A uniform tile's plain raster starts in its colour; a packed tile's is then overwritten with
    // its runs.
    Raster plain(tileWidth(t), height_, tile.color);
    if (tile.form == Tile::Form::kPacked) copyTile(tile, 0, tileWidth(t), 0, height_, plain, 0, 0);
    tile = Tile{Tile::Form::kPlain, 0, {}, {}, std::move(plain)};
  }
  touch(t);
  return tile.plain;
}

void TiledRaster::touch(int t) {
  // hot_ runs from least to most recently used, so a tile already at the end needs no move.
  if (!hot_.empty() && hot_.back() == t) return;
  const auto at = std::find(hot_.begin(), hot_.end(), t);
  if (at != hot_.end()) hot_.erase(at);
  hot_.push_back(t);
  const long long tileArea = static_cast<long long>(kTileWidth) * height_;
  // Packing starts with the least recently used tile and stops with two tiles left in hot_,
  // however large each one is.
  while (hot_.size() > 2 && static_cast<long long>(hot_.size()) * tileArea > kHotPixels) {
    pack(hot_.front());
    hot_.erase(hot_.begin());
  }
}

void TiledRaster::pack(int t) {
  Tile& tile = tiles_[static_cast<std::size_t>(t)];
  if (tile.form != Tile::Form::kPlain) return;
  const Raster& plain = tile.plain;
  const int w = plain.width(), h = plain.height();
  std::vector<Run> runs;
  std::vector<std::uint32_t> columnStart;
  columnStart.reserve(static_cast<std::size_t>(w) + 1);
  const std::size_t plainBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  const std::vector<Color>& pixels = plain.pixels();
  for (int x = 0; x < w; ++x) {
    columnStart.push_back(static_cast<std::uint32_t>(runs.size()));
    for (int y = 0; y < h; ++y) {
      const Color c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(x)];
      // A run only continues down one column: y == 0 always starts a new run, so no run crosses
      // into the next column.
      if (y > 0 && runs.back().color == c) {
        ++runs.back().length;
      } else {
        runs.push_back({c, 1});
      }
    }
    // Packing that would not save anything leaves the pixels as they are.
    if (runs.size() * sizeof(Run) >= plainBytes) return;
  }
  columnStart.push_back(static_cast<std::uint32_t>(runs.size()));

  // One run per column, all of one colour, means the whole tile is a single colour, so it becomes
  // uniform; a tile with no columns becomes uniform colour 0.
  if (runs.size() == static_cast<std::size_t>(w) &&
      std::all_of(runs.begin(), runs.end(),
                  [&](const Run& r) { return r.color == runs[0].color; })) {
    tile = Tile{Tile::Form::kUniform, runs.empty() ? 0 : runs[0].color, {}, {}, {}};
    return;
  }
  runs.shrink_to_fit();
  // A packed tile keeps colour 0; its colours come from the runs.
  tile = Tile{Tile::Form::kPacked, 0, std::move(runs), std::move(columnStart), {}};
}

std::size_t TiledRaster::storedBytes() const {
  std::size_t bytes = 0;
  for (const Tile& tile : tiles_) {
    // Counts capacity rather than size, so spare room held by the vectors is included.
    bytes += tile.runs.capacity() * sizeof(Run) +
             tile.columnStart.capacity() * sizeof(std::uint32_t) +
             tile.plain.pixels().capacity() * sizeof(Color);
  }
  return bytes;
}

bool operator==(const TiledRaster& a, const TiledRaster& b) {
  // Compares pixels only, so the same image held in uniform, packed or plain tiles compares equal.
  return a.toRaster() == b.toRaster();
}

bool operator==(const TiledRaster& a, const Raster& b) {
  return a.toRaster() == b;
}

}  // namespace host
