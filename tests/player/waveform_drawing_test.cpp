#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "player/face_image.h"
#include "tests/player/display_fixture.h"

namespace {

namespace fs = std::filesystem;
using displaytest::Access;
using displaytest::DisplayTest;
using displaytest::kBlack;
using displaytest::kGreen;
using displaytest::kWhite;
using displaytest::pcm16;

// Pixel columns of `row` that hold `color`.
std::vector<int> columnsOf(const host::Raster& r, int row, host::Color color) {
  std::vector<int> xs;
  for (int x = 0; x < r.width(); ++x) {
    if (r.pixel(x, row) == color) xs.push_back(x);
  }
  return xs;
}

// Rows of `column` that hold `color`.
std::vector<int> rowsOf(const host::Raster& r, int column, host::Color color) {
  std::vector<int> ys;
  for (int y = 0; y < r.height(); ++y) {
    if (r.pixel(column, y) == color) ys.push_back(y);
  }
  return ys;
}

std::vector<int> span(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

// The smallest box [x0, x1) x [y0, y1) around the pixels of `color`.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double centreX() const { return (x0 + x1) / 2.0; }
  double centreY() const { return (y0 + y1) / 2.0; }
};
Box boxOf(const host::Raster& r, host::Color color) {
  Box b{r.width(), r.height(), 0, 0};
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      if (r.pixel(x, y) != color) continue;
      b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
    }
  }
  return b;
}

bool onlyColors(const host::Raster& r, host::Color a, host::Color b) {
  return std::all_of(r.pixels().begin(), r.pixels().end(),
                     [&](host::Color c) { return c == a || c == b; });
}

// ---- bars ----

struct BarCase {
  std::string name;
  std::vector<std::int16_t> frames;
  std::vector<double> barsAt;  // left edges of the bars that show, in picture units
};

void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.name;
}

class BarPositions : public DisplayTest, public testing::WithParamInterface<BarCase> {};

// Three frames on the standard strip: columns at 0, 2085, 4170 and 6255 show frames 0, 1, 2
// and 2, each drawn at the previous column's position.
TEST_P(BarPositions, EachBarStandsWhereThePreviousColumnIs) {
  const BarCase& c = GetParam();
  load(1, 8000, 16, pcm16(c.frames));
  layOut();
  draw();
  const host::PictureBox& pic = player.Picture1;
  std::vector<int> expected;
  for (double left : c.barsAt) {
    for (int x : span(pic.toPixelX(left), pic.toPixelX(left + 60))) expected.push_back(x);
  }
  EXPECT_EQ(columnsOf(image(), pic.toPixelY(1700), kGreen), expected);
}

INSTANTIATE_TEST_SUITE_P(WaveformDrawing, BarPositions,
                         testing::Values(BarCase{"FirstFrame", {-32768, 0, 0}, {0}},
                                         BarCase{"SecondFrameAlsoAtZero", {0, -32768, 0}, {0}},
                                         BarCase{"LastFrameTwice", {0, 0, -32768}, {2085, 4170}},
                                         BarCase{"Silence", {0, 0, 0}, {}}),
                         displaytest::ByName());

struct HeightCase {
  std::string name;
  std::int16_t sample;
  double top;  // in picture units; the bar stands on the bottom edge at 1755
};

void PrintTo(const HeightCase& c, std::ostream* os) {
  *os << c.name;
}

class BarHeight : public DisplayTest, public testing::WithParamInterface<HeightCase> {};

TEST_P(BarHeight, FromTheBottomEdgeUp) {
  const HeightCase& c = GetParam();
  load(1, 8000, 16, pcm16({c.sample, 0, 0}));
  layOut();
  draw();
  const host::PictureBox& pic = player.Picture1;
  ASSERT_EQ(pic.toPixelY(1755), image().height());
  EXPECT_EQ(rowsOf(image(), 1, kGreen), span(pic.toPixelY(c.top), pic.toPixelY(1755)));
}

INSTANTIATE_TEST_SUITE_P(WaveformDrawing, BarHeight,
                         testing::Values(HeightCase{"FullScale", -32768, 351},
                                         HeightCase{"HalfScale", 16384, 1053},
                                         HeightCase{"SilenceHasNoHeight", 0, 1755}),
                         displaytest::ByName());

struct LookCase {
  std::string name;
  host::Color back;
  host::Color fore;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

class StripLook : public DisplayTest, public testing::WithParamInterface<LookCase> {};

// Green bars on white in a fresh control; black bars on green after a completed download.
TEST_P(StripLook, BarsInTheForeColourOnTheBackground) {
  const LookCase& c = GetParam();
  player.Picture1.setBackColor(c.back);
  player.Picture1.ForeColor = c.fore;
  load(1, 8000, 16, pcm16({-32768, 0, 0}));
  layOut();
  draw();
  EXPECT_EQ(image().pixel(1, 100), c.fore);
  EXPECT_EQ(image().pixel(1, 10), c.back);
  EXPECT_EQ(image().pixel(200, 100), c.back);
}

INSTANTIATE_TEST_SUITE_P(WaveformDrawing, StripLook,
                         testing::Values(LookCase{"AsDesigned", kWhite, kGreen},
                                         LookCase{"AfterADownload", kGreen, kBlack}),
                         displaytest::ByName());

TEST_F(DisplayTest, WithoutAFileTheStripIsOnlyCleared) {
  player.Picture1.Line(0, 0, 3000, 1000, std::nullopt, host::kLineBoxFilled);
  bars()[0] = 77;
  draw();
  EXPECT_TRUE(onlyColors(image(), kWhite, kWhite));
  EXPECT_TRUE(player.laudbound.isEmpty());
  EXPECT_TRUE(player.Con_laudbound.isEmpty());
  EXPECT_EQ(bars()[0], 77);
}

// A file without frames ends the drawing after the strip is cleared; it has no bars, so the
// page no longer sees the values of the file before it.
TEST_F(DisplayTest, AFileWithoutFramesDrawsAndRecordsNoBars) {
  openConstant(1000, 8000, 0);
  ASSERT_EQ(player.laudbound.toLong(), 1000);
  load(1, 8000, 8, {});
  ASSERT_EQ(m.playEnd, 0);
  draw();
  EXPECT_TRUE(onlyColors(image(), kWhite, kWhite));
  EXPECT_EQ(player.laudbound.toLong(), 0);
  EXPECT_EQ(player.Con_laudbound.toDouble(), 0);
}

// Opening a file after a download that never completed (percentage scale, not-XOR pen) and
// a scrolled longer file: the bars are drawn with the copy pen on the standard strip.
TEST_F(DisplayTest, AfterAnUnfinishedDownloadBarsAreDrawnWithTheCopyPen) {
  Access::ShowPercent(player, player.Picture1, std::int16_t{45});
  player.Picture1.Left = -3000;
  player.filename = write(1, 8000, 8, std::vector<std::uint8_t>(1000, 0));  // full bars
  player.openit();
  ASSERT_EQ(player.laudbound.toLong(), 1000);
  const host::PictureBox& pic = player.Picture1;
  EXPECT_EQ(pic.DrawMode(), host::kRopCopyPen);
  EXPECT_EQ(pic.ScaleWidth(), 6195);
  EXPECT_EQ(pic.Left, 0);
  // Overlapping full bars make one solid band across the strip.
  EXPECT_EQ(columnsOf(image(), 100, kGreen), span(0, image().width()));
}

// Three hours of sound: the strip's picture holds all of its 225176 pixel columns, and the
// bars near its end show the frames under them. The sound is loud except for its last minute,
// which is silent but for its very last second.
TEST_F(DisplayTest, AThreeHourFileIsDrawnToItsEnd) {
  constexpr std::int32_t kRate = 200;
  std::vector<std::uint8_t> data(3 * 3600 * kRate, 0);
  std::fill(data.end() - 60 * kRate, data.end() - kRate, std::uint8_t{128});
  player.filename = write(1, kRate, 8, data);
  player.openit();
  ASSERT_EQ(m.waveLoaded, -1);
  const host::PictureBox& pic = player.Picture1;
  ASSERT_EQ(pic.Width(), 3377700);
  const host::TiledRaster& strip = pic.image();
  ASSERT_EQ(strip.width(), 3377700 / 15 - 4);
  ASSERT_EQ(strip.width(), pic.innerPixelWidth());

  const int bottom = strip.height() - 1;
  const int end = strip.width();
  // The last second is 312.75 units, about 21 pixels; the silence before it, 59 seconds.
  for (int x : {0, end / 2, end - 4100, end - 15, end - 1}) {
    EXPECT_EQ(strip.pixel(x, bottom), kGreen) << x;
  }
  for (int x : {end - 1200, end - 100, end - 30}) {
    EXPECT_EQ(strip.pixel(x, bottom), kWhite) << x;
  }
  // Kept as runs of colour, not as 105 MB of pixels.
  EXPECT_LT(strip.storedBytes(), 16u << 20);
}

// The layout and the start of the play range read the strip's width as the Single it holds:
// 30 seconds and 9 frames of 44.1 kHz stereo make 9382.56382..., held as 9382.5634765625.
TEST_F(DisplayTest, TheLayoutAndThePlayStartUseTheSingleWidth) {
  player.filename = write(2, 44100, 16, std::vector<std::uint8_t>((30 * 44100 + 9) * 4, 0));
  player.openit();
  ASSERT_EQ(m.waveLoaded, -1);
  EXPECT_EQ(player.Picture1.Width(), 9382.5634765625f);
  EXPECT_EQ(player.Picture1.ScaleWidth(), 9322.5634765625f);
  EXPECT_EQ(player.HScroll1.Max(), 3128);
  // 764 / 9382.5634765625 x 1323009 = 107729.5004..., where the unrounded width gives
  // 107729.4964...
  player.Line1.X1 = player.Line1.X2 = 764;
  player.SetPlayRange();
  EXPECT_EQ(m.playStart, 107730);
}

// Thirty seconds of sound with heights that change at every frame, some fifteen columns per
// pixel: the strip shows exactly the picture of every recorded bar painted in turn, each at
// the previous column's position.
TEST_F(DisplayTest, TheStripIsThePictureOfEveryBarPaintedInTurn) {
  std::vector<std::int16_t> samples(30 * 8000);
  for (std::size_t f = 0; f < samples.size(); ++f) {
    samples[f] =
        static_cast<std::int16_t>(static_cast<int>((f * 2654435761u >> 8) % 60001) - 30000);
  }
  player.filename = write(1, 8000, 16, pcm16(samples));
  player.openit();
  ASSERT_EQ(player.laudbound.toLong(), 9383);

  host::PictureBox expected;
  expected.setWidth(player.Picture1.Width());
  expected.setHeight(player.Picture1.Height());
  expected.setScaleWidth(player.Picture1.ScaleWidth());
  expected.setBackColor(kWhite);
  expected.ForeColor = kGreen;
  for (int k = 0; k < 9383; ++k) {
    const double at = std::max(k - 1, 0);
    expected.Line(at, 1755, at + 60, 1755 - bars()[static_cast<std::size_t>(k)], std::nullopt,
                  host::kLineBoxFilled);
  }
  EXPECT_TRUE(image() == expected.image().toRaster());
  EXPECT_EQ(player.Picture1.CurrentX, expected.CurrentX);
  EXPECT_EQ(player.Picture1.CurrentY, expected.CurrentY);
}

// ---- percentage ----

class Percent : public DisplayTest {
 protected:
  rt::Variant show(const rt::Variant& percent) {
    return Access::ShowPercent(player, player.Picture1, percent);
  }
};

TEST_F(Percent, ZeroShowsThePercentSignCentredAndNoBar) {
  player.Picture1.AutoRedraw = false;
  openConstant(1000, 8000, 0);  // bars that must go
  EXPECT_TRUE(show(std::int16_t{0}).isEmpty());

  const host::PictureBox& pic = player.Picture1;
  EXPECT_TRUE(pic.AutoRedraw);
  EXPECT_EQ(pic.ScaleWidth(), 100);
  EXPECT_EQ(pic.DrawMode(), host::kRopNotXorPen);
  EXPECT_TRUE(onlyColors(image(), kWhite, kGreen));
  const Box text = boxOf(image(), kGreen);
  ASSERT_LT(text.x0, text.x1) << "no text";
  EXPECT_LT(text.x1 - text.x0, 20);  // "%" alone, no digits
  EXPECT_NEAR(text.centreX(), image().width() / 2.0, 1.5);
  EXPECT_NEAR(text.centreY(), image().height() / 2.0, 4);
}

TEST_F(Percent, HundredFillsTheStripAndInvertsTheText) {
  show(std::int16_t{100});
  const host::Raster& r = image();
  EXPECT_TRUE(onlyColors(r, kWhite, kGreen));
  for (auto [x, y] : {std::pair{0, 0},
                      {r.width() - 1, 0},
                      {0, r.height() - 1},
                      {r.width() - 1, r.height() - 1}}) {
    EXPECT_EQ(r.pixel(x, y), kGreen) << x << "," << y;
  }
  const Box text = boxOf(r, kWhite);
  ASSERT_LT(text.x0, text.x1) << "no inverted text";
  EXPECT_GT(text.x1 - text.x0, 20);  // "100%"
  EXPECT_NEAR(text.centreX(), r.width() / 2.0, 1.5);
  EXPECT_NEAR(text.centreY(), r.height() / 2.0, 4);
}

TEST_F(Percent, TheBarCoversThatShareOfTheWidth) {
  show(std::int16_t{45});
  const int edge = player.Picture1.toPixelX(45);
  EXPECT_EQ(columnsOf(image(), 2, kGreen), span(0, edge));
  // Across the text both sides hold both colours: text under the bar shows inverted.
  const Box text = boxOf(image(), kGreen);
  const int row = static_cast<int>(text.centreY());
  const auto green = columnsOf(image(), row, kGreen);
  EXPECT_TRUE(std::any_of(green.begin(), green.end(), [&](int x) { return x > edge; }));
  EXPECT_TRUE(onlyColors(image(), kWhite, kGreen));
}

// ---- the face ----

// Where the test leaves its image: ZEL_ARTIFACTS_DIR when set; inside a build tree (ctest runs
// the tests in <build>/tests) <build>/artifacts; elsewhere a folder under the temporary one.
fs::path artifactsDir() {
  if (const char* dir = std::getenv("ZEL_ARTIFACTS_DIR"); dir && *dir) return dir;
  for (fs::path at = fs::current_path(); at.has_relative_path(); at = at.parent_path()) {
    if (fs::exists(at / "CMakeCache.txt")) return at / "artifacts";
    if (at == at.parent_path()) break;
  }
  return fs::temp_directory_path() / "zel-artifacts";
}

// Syllable-like bursts of a two-tone voice, 25 seconds at 8000 frames per second.
std::vector<std::int16_t> speechLike() {
  constexpr int kRate = 8000;
  std::vector<std::int16_t> s(25 * kRate);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double syllable = std::pow(std::max(0.0, std::sin(2 * M_PI * 1.3 * t)), 2);
    const double phrase = 0.3 + 0.7 * std::fabs(std::sin(0.4 * t));
    const double voice = std::sin(2 * M_PI * 220 * t) * 0.6 + std::sin(2 * M_PI * 330 * t) * 0.4;
    s[i] = static_cast<std::int16_t>(std::lround(30000 * syllable * phrase * voice));
  }
  return s;
}

TEST_F(DisplayTest, TheFaceShowsTheStripAndIsWrittenAsPng) {
  load(1, 8000, 16, pcm16(speechLike()));
  layOut();
  draw();
  player.Line2.X1 = player.Line2.X2 = 2000;

  const host::Raster face = norrel::renderFace(player);
  ASSERT_EQ(face.width(), 416);
  ASSERT_EQ(face.height(), 137);
  // The strip's inner area lies inside its 2-pixel border.
  for (auto [x, y] : {std::pair{100, 60}, {205, 100}, {300, 110}, {400, 30}}) {
    EXPECT_EQ(face.pixel(2 + x, 2 + y), image().pixel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(face.pixel(2 + player.Picture1.toPixelX(2000), 60), 0x0000FFu);  // the red cursor

  const fs::path file = artifactsDir() / "face.png";
  fs::create_directories(file.parent_path());
  std::string error;
  ASSERT_TRUE(norrel::writeFacePng(player, file, &error)) << error;
  std::ifstream in(file, std::ios::binary);
  std::string signature(8, '\0');
  in.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
}

}  // namespace
