// The tiled raster against the plain one: the same drawing gives the same pixels, whichever
// form the tiles are kept in, and a strip of bars is kept in a small part of its plain size.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/tiled_raster.h"

namespace host {
namespace {

// One drawing, given in raster coordinates, over the columns [x0, x1).
struct Op {
  int x0;
  int x1;
  std::function<void(Raster&, int dx)> draw;  // draws with every x moved by dx
};

Op box(int x0, int y0, int x1, int y1, Color pen, int op = kRopCopyPen) {
  return {x0, x1, [=](Raster& r, int dx) { r.fillRect(x0 - dx, y0, x1 - dx, y1, pen, op); }};
}

Op line(int x0, int y0, int x1, int y1, Color pen, int op = kRopCopyPen) {
  return {std::min(x0, x1), std::max(x0, x1) + 1,
          [=](Raster& r, int dx) { r.line(x0 - dx, y0, x1 - dx, y1, pen, op); }};
}

Op picture(const Raster& pic, int x, int y) {
  return {x, x + pic.width(), [=](Raster& r, int dx) { r.blit(pic, x - dx, y); }};
}

struct DrawingCase {
  std::string name;
  int width;
  int height;
  std::function<std::vector<Op>()> ops;
};

void PrintTo(const DrawingCase& c, std::ostream* os) {
  *os << c.name;
}

class SameAsPlain : public testing::TestWithParam<DrawingCase> {};

TEST_P(SameAsPlain, PixelsWholeImageAndWindows) {
  const DrawingCase& c = GetParam();
  Raster plain(c.width, c.height, kWhite);
  TiledRaster tiled(c.width, c.height, kWhite);
  for (const Op& op : c.ops()) {
    op.draw(plain, 0);
    tiled.edit(op.x0, op.x1, op.draw);
  }
  ASSERT_EQ(tiled.width(), c.width);
  ASSERT_EQ(tiled.height(), c.height);
  EXPECT_TRUE(tiled == plain);
  for (int x : {0, 255, 256, 257, c.width / 2, c.width - 1}) {
    for (int y : {0, c.height / 2, c.height - 1}) {
      EXPECT_EQ(tiled.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(tiled.pixel(c.width, 0), 0u);
  EXPECT_EQ(tiled.pixel(-1, 0), 0u);
  // Windows as a face shows them: a part of the image placed at an offset, clipped.
  for (int at : {0, 250, c.width / 2, c.width - 300}) {
    Raster want(413, c.height + 4, kBlack), got(413, c.height + 4, kBlack);
    want.blit(plain, -at, 2);
    tiled.copyTo(got, -at, 2);
    EXPECT_EQ(got, want) << "window at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TiledRaster, SameAsPlain,
    testing::Values(
        // Enough tiles that most are packed again while the drawing goes on.
        DrawingCase{"BarsOverManyTiles", 20000, 117,
                    [] {
                      std::vector<Op> ops;
                      for (int x = 0; x < 20000; x += 3) {
                        ops.push_back(box(x, 117 - (x * 7) % 110, x + 4, 117, kGreen));
                      }
                      return ops;
                    }},
        // Not-XOR boxes straddling tile edges, some twice, with a packed tile drawn again.
        DrawingCase{"NotXorAcrossTileEdges", 12000, 117,
                    [] {
                      std::vector<Op> ops;
                      for (int x = 200; x < 12000; x += 256) {
                        ops.push_back(box(x, 5, x + 120, 40, kGreen, kRopNotXorPen));
                      }
                      for (int x = 0; x < 12000; x += 400) {
                        ops.push_back(box(x, 0, x + 300, 30, kRed, kRopNotXorPen));
                      }
                      ops.push_back(box(100, 10, 700, 20, kBlue, kRopXorPen));
                      return ops;
                    }},
        DrawingCase{"LinesAndAPicture", 3000, 90,
                    [] {
                      Raster pic(300, 20, kRed);
                      pic.fillRect(10, 5, 290, 15, kBlue);
                      return std::vector<Op>{line(0, 0, 2999, 89, kBlack),
                                             line(2999, 0, 10, 89, kRed, kRopNotXorPen),
                                             line(255, 3, 257, 3, kBlue), picture(pic, 240, 30),
                                             picture(pic, 2900, 80)};
                    }},
        DrawingCase{"NarrowerThanATile", 100, 7,
                    [] {
                      return std::vector<Op>{box(-10, 2, 50, 9, kGreen), line(0, 0, 99, 6, kRed)};
                    }}),
    [](const testing::TestParamInfo<DrawingCase>& p) { return p.param.name; });

TEST(TiledRasterTest, ResizeKeepsWhatOverlapsAndFillsTheRest) {
  for (const auto& size : std::vector<std::pair<int, int>>{{900, 50}, {300, 80}, {5000, 30}}) {
    Raster plain(2000, 60, kWhite);
    TiledRaster tiled(2000, 60, kWhite);
    for (const Op& op : {box(100, 10, 1900, 50, kGreen), line(0, 59, 1999, 0, kRed)}) {
      op.draw(plain, 0);
      tiled.edit(op.x0, op.x1, op.draw);
    }
    plain.resize(size.first, size.second, kBlue);
    tiled.resize(size.first, size.second, kBlue);
    EXPECT_TRUE(tiled == plain) << size.first << " x " << size.second;
  }
  TiledRaster t(600, 10, kWhite);
  t.edit(0, 600, [](Raster& r, int dx) { r.fillRect(-dx, 0, 600 - dx, 10, kRed); });
  t.fill(kGreen);
  EXPECT_TRUE(t == Raster(600, 10, kGreen));
}

// A strip of bars as wide as sixty minutes of sound (75060 pixels): kept whole, every bar
// readable, in a small part of the 35 MB its plain pixels would take (the tiles drawn last,
// up to 4 MiB, are held unpacked).
TEST(TiledRasterTest, ASixtyMinuteStripOfBarsIsSmall) {
  TiledRaster strip(75060, 117, kWhite);
  for (int x = 0; x < 75060; ++x) {
    const int top = 117 - 1 - (x * 13) % 94;
    strip.edit(x, x + 4,
               [&](Raster& r, int dx) { r.fillRect(x - dx, top, x + 4 - dx, 117, kGreen); });
  }
  EXPECT_LT(strip.storedBytes(), 8u << 20) << strip.storedBytes();
  for (int x : {0, 40000, 75059}) {
    EXPECT_EQ(strip.pixel(x, 116), kGreen) << x;
    EXPECT_EQ(strip.pixel(x, 0), kWhite) << x;
  }
}

}  // namespace
}  // namespace host
