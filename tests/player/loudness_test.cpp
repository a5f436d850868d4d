#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/component/unknown.h"
#include "player/audiographic_dispatch.h"
#include "player/loudness.h"
#include "tests/player/display_fixture.h"

namespace {

using displaytest::Access;
using displaytest::DisplayTest;
using displaytest::errorOf;
using displaytest::pcm16;

// ---- sample access and the bar rule ----

struct SampleCase {
  std::string name;
  std::uint16_t channels;
  std::uint16_t bits;
  std::vector<std::uint8_t> frame;  // the bytes of the only frame
  std::int16_t height;              // on the standard strip (amp 1404)
};

void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.name;
}

class SampleHeight : public DisplayTest, public testing::WithParamInterface<SampleCase> {};

// A one-frame file on the standard strip: every column shows that frame.
TEST_P(SampleHeight, OfTheOnlyFrame) {
  const SampleCase& c = GetParam();
  load(c.channels, 8000, c.bits, c.frame);
  layOut();
  draw();
  EXPECT_EQ(bars()[0], c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Loudness, SampleHeight,
    testing::Values(SampleCase{"Sixteen_MostNegativeIsFullScale", 1, 16, pcm16({-32768}), 1404},
                    SampleCase{"Sixteen_HalfScaleIsHalfAmp", 1, 16, pcm16({16384}), 702},
                    SampleCase{"Sixteen_HalfwayHeightRoundsToEven", 1, 16, pcm16({12288}), 526},
                    SampleCase{"Sixteen_MostPositive", 1, 16, pcm16({32767}), 1404},
                    SampleCase{"Stereo_LeftSilentRightLoud", 2, 16, pcm16({0, 32767}), 0},
                    SampleCase{"Stereo_LeftLoudRightSilent", 2, 16, pcm16({-32768, 0}), 1404},
                    SampleCase{"Eight_MidpointIsSilence", 1, 8, {128}, 0},
                    SampleCase{"Eight_ZeroIsFullScale", 1, 8, {0}, 1404},
                    SampleCase{"Eight_TopIs127Of128", 1, 8, {255}, 1393},
                    SampleCase{"Eight_HalfwayHeightRoundsToEven", 1, 8, {176}, 526},
                    // A 24-bit frame is seen through its least significant byte, as unsigned 8-bit.
                    SampleCase{
                        "TwentyFour_LowByteZeroIsFullScale", 1, 24, {0x00, 0x00, 0x80}, 1404},
                    SampleCase{"TwentyFour_LowByte128IsSilence", 1, 24, {0x80, 0xFF, 0x7F}, 0}),
    displaytest::ByName());

class SampleAccess : public DisplayTest {};

// BlockAlign 1 with 16-bit samples: the last frame's sample runs past the block.
TEST_F(SampleAccess, ASampleNotWhollyInTheBlockIsAnErrorAndNotRead) {
  load(1, 8000, 16, {0x00, 0x80, 0x00}, 1);
  ASSERT_EQ(m.playEnd, 3);
  double s = 0;
  norrel::ReadSample16(1, s);
  EXPECT_DOUBLE_EQ(s, 128 / 32768.0);
  s = 7;
  EXPECT_EQ(errorOf([&] { norrel::ReadSample16(2, s); }), rt::kErrSubscript);
  EXPECT_EQ(errorOf([&] { norrel::ReadSample8(3, s); }), rt::kErrSubscript);
  EXPECT_EQ(errorOf([&] { norrel::ReadSample8(-1, s); }), rt::kErrSubscript);
  EXPECT_EQ(s, 7);
}

TEST_F(SampleAccess, AnOffsetBeyond32BitsOverflows) {
  load(2, 8000, 16, pcm16({1, 2}));
  double s = 0;
  EXPECT_EQ(errorOf([&] { norrel::ReadSample16(1 << 29, s); }), rt::kErrOverflow);
}

TEST_F(SampleAccess, WithoutABlockNothingIsRead) {
  load(1, 8000, 8, {0});
  m.waveBlock.release();
  double s = 0;
  EXPECT_EQ(errorOf([&] { norrel::ReadSample8(0, s); }), rt::kErrSubscript);
}

// The drawing skips the read it cannot make: that column's bar has no height, and the
// drawing goes on.
TEST_F(SampleAccess, AnUnreadableFrameDrawsABarOfNoHeight) {
  load(1, 8000, 16, {0x00, 0x80, 0x00}, 1);
  layOut();
  draw();
  // Columns at 0, 2085, 4170 and 6255 show frames 0, 1, 2 and 2.
  EXPECT_EQ(player.laudbound.toLong(), 4);
  EXPECT_EQ(bars()[0], 1404);
  EXPECT_EQ(bars()[1], 5);
  EXPECT_EQ(bars()[2], 0);
  EXPECT_EQ(bars()[3], 0);
}

// ---- loudness values ----

constexpr double kUntouched = -1;

struct LoudnessCase {
  std::string name;
  std::function<void(std::array<std::int16_t, 10001>&)> fill;
  rt::Variant laudbound;
  double conLaudbound;
  std::vector<double> values;  // laudValues(0 ...), the rest keeps what it held
};

void PrintTo(const LoudnessCase& c, std::ostream* os) {
  *os << c.name;
}

class Loudness : public DisplayTest, public testing::WithParamInterface<LoudnessCase> {};

TEST_P(Loudness, GroupsOfAHundredBars) {
  const LoudnessCase& c = GetParam();
  values().fill(kUntouched);
  c.fill(bars());
  player.laudbound = c.laudbound;
  Access::ComputeLoudness(player);

  EXPECT_EQ(player.Con_laudbound.type(), rt::Variant::Type::Double);
  EXPECT_EQ(player.Con_laudbound.toDouble(), c.conLaudbound);
  for (std::size_t k = 0; k < values().size(); ++k) {
    const double expected = k < c.values.size() ? c.values[k] : kUntouched;
    EXPECT_DOUBLE_EQ(values()[k], expected) << "laudValues(" << k << ")";
  }
}

void fillRange(std::array<std::int16_t, 10001>& b, int from, int to, std::int16_t h) {
  for (int i = from; i < to; ++i) b[static_cast<std::size_t>(i)] = h;
}

INSTANTIATE_TEST_SUITE_P(Loudness, Loudness,
                         testing::Values(LoudnessCase{"TrailingPartOfAGroupIsDiscarded",
                                                      [](auto& b) {
                                                        fillRange(b, 0, 100, 10);
                                                        fillRange(b, 100, 200, 604);
                                                        fillRange(b, 200, 250, 1);
                                                      },
                                                      std::int32_t{250},
                                                      2,
                                                      {10, 604}},
                                         LoudnessCase{"HeightsFrom605UpAddNothingButStillCount",
                                                      [](auto& b) {
                                                        fillRange(b, 0, 100, 605);
                                                        fillRange(b, 100, 200, 0);
                                                        b[150] = 604;
                                                        fillRange(b, 200, 300, 1404);
                                                        b[299] = 300;
                                                      },
                                                      std::int32_t{300},
                                                      3,
                                                      {0, 6.04, 3}},
                                         LoudnessCase{"TenThousandBarsGiveAHundredValues",
                                                      [](auto& b) {
                                                        fillRange(b, 0, 10000, 300);
                                                        b[10000] = 9;  // never part of a drawing
                                                      },
                                                      std::int32_t{10000}, 100,
                                                      std::vector<double>(100, 300)},
                                         LoudnessCase{"FewerThanAHundredBarsGiveNoValue",
                                                      [](auto& b) { fillRange(b, 0, 99, 50); },
                                                      std::int32_t{99},
                                                      0,
                                                      {}},
                                         LoudnessCase{"EmptyCountsAsNoBars",
                                                      [](auto& b) { fillRange(b, 0, 200, 50); },
                                                      rt::Variant{},
                                                      0,
                                                      {}}),
                         displaytest::ByName());

// ---- bars and values of whole drawings ----

struct DrawingCase {
  std::string name;
  std::int32_t frames;
  std::uint32_t rate;
  double width;  // set after the layout when not 0
  std::int32_t laudbound;
  double conLaudbound;
};

void PrintTo(const DrawingCase& c, std::ostream* os) {
  *os << c.name;
}

class DrawingCounts : public DisplayTest, public testing::WithParamInterface<DrawingCase> {};

// Every frame holds 8-bit 160, a bar of 351; the values of a drawing are all 351.
TEST_P(DrawingCounts, BarsRecordedAndValuesComputed) {
  const DrawingCase& c = GetParam();
  values().fill(kUntouched);
  load(1, c.rate, 8, std::vector<std::uint8_t>(static_cast<std::size_t>(c.frames), 160));
  layOut();
  if (c.width > 0) player.Picture1.setWidth(c.width);
  draw();

  EXPECT_EQ(player.laudbound.type(), rt::Variant::Type::Long);
  EXPECT_EQ(player.laudbound.toLong(), c.laudbound);
  EXPECT_EQ(player.Con_laudbound.toDouble(), c.conLaudbound);
  const auto count = static_cast<std::size_t>(c.conLaudbound);
  for (std::size_t k = 0; k < values().size(); ++k) {
    EXPECT_EQ(values()[k], k < count ? 351 : kUntouched) << "laudValues(" << k << ")";
  }
  EXPECT_EQ(bars()[static_cast<std::size_t>(c.laudbound) - 1], 351);
  if (c.laudbound < 10000) {
    EXPECT_EQ(bars()[static_cast<std::size_t>(c.laudbound)], 0);
  }
  EXPECT_EQ(bars()[10000], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loudness, DrawingCounts,
    testing::Values(
        // Width 9382.5 (a little more: the RIFF chunk's header counts too): one column per
        // unit, x = 0 to 9382.
        DrawingCase{"ThirtySecondsAt44100", 30 * 44100, 44100, 0, 9383, 93},
        // One column per frame: the 1001st position lies just past the width.
        DrawingCase{"AThousandFramesOnTheStandardStrip", 1000, 8000, 0, 1000, 10},
        DrawingCase{"TwoHundredFiftyColumns", 1000, 8000, 249.5, 250, 2},
        // 40 seconds: a strip of 12510 with 12511 columns, of which 10000 are recorded.
        DrawingCase{"MoreThanTenThousandColumns", 40 * 8000, 8000, 0, 10000, 100}),
    displaytest::ByName());

// A file of 20 seconds (with its RIFF header) fills the standard strip: its last column, at
// x = 6255, rounds to one past the last frame and shows the last frame.
TEST_F(DisplayTest, TheLastColumnShowsTheLastFrame) {
  std::vector<std::uint8_t> data(20 * 8000 - 36, 128);
  data.back() = 0;
  load(1, 8000, 8, data);
  layOut();
  draw();
  EXPECT_EQ(player.laudbound.toLong(), 6256);
  EXPECT_EQ(bars()[6254], 0);
  EXPECT_EQ(bars()[6255], 1404);
}

// ---- the values of a whole file ----

// The left sample of frame f of the files below: a pseudo-random spread of heights up to 514,
// so that a column that shows a neighbouring frame shows another height.
std::int16_t spreadSample(std::uint32_t f) {
  const std::uint32_t v = f * 2654435761u;
  return static_cast<std::int16_t>(static_cast<int>((v >> 8) % 24001) - 12000);
}

struct WholeFileCase {
  std::string name;
  std::int32_t frames;  // 44.1 kHz 16-bit stereo
  float width;          // the strip's width as it holds it
  std::vector<double> values;
};

void PrintTo(const WholeFileCase& c, std::ostream* os) {
  *os << c.name;
}

class WholeFile : public DisplayTest, public testing::WithParamInterface<WholeFileCase> {};

// The page's loudness table of a file opened as the page opens it. The expected values were
// worked out from the drawing rules alone (tests/player/loudness_reference.py): a column per
// unit of the strip's width, the width being the Single the strip holds; the right channel,
// always at full scale, is never seen.
TEST_P(WholeFile, LoudnessTableAsThePageReadsIt) {
  const WholeFileCase& c = GetParam();
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(c.frames) * 4);
  for (std::int32_t f = 0; f < c.frames; ++f) {
    const auto frame = pcm16({spreadSample(static_cast<std::uint32_t>(f)), 32767});
    data.insert(data.end(), frame.begin(), frame.end());
  }
  player.filename = write(2, 44100, 16, data);
  player.openit();
  ASSERT_EQ(m.waveLoaded, -1);

  EXPECT_EQ(player.Picture1.Width(), c.width);
  EXPECT_EQ(player.laudbound.toLong(), 9383);
  EXPECT_EQ(player.Con_laudbound.toDouble(), 93);
  ASSERT_EQ(c.values.size(), 93u);
  for (std::int16_t i = 0; i < 93; ++i) {
    std::int16_t index = i;
    EXPECT_EQ(player.GetLaud(index), c.values[static_cast<std::size_t>(i)]) << "GetLaud " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loudness, WholeFile,
    testing::Values(
        // Exactly 30 seconds: a width of 9382.5, which a Single holds as it is.
        WholeFileCase{
            "ThirtySeconds",
            30 * 44100,
            9382.5f,
            {256.24, 258.08, 259.87, 257.25, 255.45, 255.66, 256.92, 258.87, 258.25, 256.68, 255.37,
             256.32, 257.65, 258.92, 257.93, 256.47, 255.43, 256.15, 257.44, 258.78, 257.62, 256.83,
             254.34, 256.29, 258.33, 259.31, 257.23, 255.76, 255.19, 257.54, 258.32, 258.66, 256.58,
             255.23, 255.8,  257.6,  259.28, 257.89, 256.25, 255.07, 256.52, 258.18, 258.92, 258.33,
             256.42, 254.93, 256.11, 258.34, 258.69, 257.41, 255.43, 255.88, 257.44, 258.78, 258.61,
             257.05, 254.99, 255.83, 257.63, 259.68, 257.75, 256.12, 254.68, 256.52, 257.77, 259.31,
             257.53, 256.61, 254.94, 256.53, 258.17, 259.23, 257.27, 255.66, 255.69, 257.15, 258.55,
             258.27, 257.01, 255.31, 255.42, 258.09, 259.66, 258.47, 255.91, 254.98, 256.62, 257.79,
             258.76, 258.08, 255.73, 255.54, 256.28}},
        // Nine frames more, so that the sound's bytes are as many as a 30-second file's RIFF
        // chunk: the width 9382.56382... is held as the Single 9382.5634765625, and 62 of
        // the 93 values come out otherwise with the unrounded width.
        WholeFileCase{
            "ThirtySecondsAndNineFrames",
            30 * 44100 + 9,
            9382.5634765625f,
            {256.24, 258.08, 259.87, 257.25, 255.45, 255.66, 256.92, 258.67, 258.25, 256.71, 255.57,
             256.29, 257.65, 259.11, 257.96, 256.5,  255.43, 256.17, 257.41, 258.78, 257.82, 256.78,
             254.33, 256.29, 258.38, 259.01, 257.23, 255.76, 255.59, 257.53, 258.32, 258.45, 256.63,
             255.23, 255.93, 257.18, 259.25, 257.89, 256.67, 255.04, 256.53, 257.98, 258.95, 258.14,
             256.42, 254.91, 256.09, 258.52, 258.69, 256.97, 255.43, 255.88, 257.72, 258.34, 258.39,
             257.05, 255.56, 255.83, 257.63, 259.45, 257.82, 256.37, 254.68, 256.32, 257.71, 259.7,
             257.55, 256.59, 254.91, 256.53, 258.63, 259.04, 257.06, 255.66, 256.11, 257.53, 258.55,
             257.96, 257.24, 255.79, 255.42, 257.7,  259.31, 258.47, 256.31, 255.16, 256.36, 257.79,
             258.82, 258.15, 255.56, 255.05, 256.47}}),
    displaytest::ByName());

// ---- GetLaud ----

TEST_F(DisplayTest, GetLaudBeforeAnyDrawingIsZero) {
  for (std::int16_t i : std::vector<std::int16_t>{0, 5, 150}) EXPECT_EQ(player.GetLaud(i), 0) << i;
}

TEST_F(DisplayTest, GetLaudBoundsAfterADrawing) {
  values()[93] = 2.5;  // left by an earlier drawing
  openConstant(30 * 44100, 44100, 160);
  ASSERT_EQ(player.laudbound.toLong(), 9383);
  ASSERT_EQ(player.Con_laudbound.toDouble(), 93);

  std::int16_t i = 0;
  EXPECT_EQ(player.GetLaud(i), 351);
  i = 92;
  EXPECT_EQ(player.GetLaud(i), 351);
  i = 93;  // Con_laudbound: not one of this drawing's values
  EXPECT_EQ(player.GetLaud(i), 2.5);
  i = 9384;  // beyond laudbound
  EXPECT_EQ(player.GetLaud(i), 0);
  for (std::int16_t bad : std::vector<std::int16_t>{150, -1, 9383}) {
    EXPECT_EQ(errorOf([&] { player.GetLaud(bad); }), rt::kErrSubscript) << bad;
  }
}

TEST_F(DisplayTest, AShorterDrawingKeepsTheLaterValuesOfALongerOne) {
  openConstant(30 * 44100, 44100, 160);  // bars of 351
  openConstant(1000, 8000, 176);         // bars of 526
  ASSERT_EQ(player.laudbound.toLong(), 1000);
  ASSERT_EQ(player.Con_laudbound.toDouble(), 10);

  std::int16_t i = 7;
  EXPECT_EQ(player.GetLaud(i), 526);
  i = 10;
  EXPECT_EQ(player.GetLaud(i), 351);
  i = 99;  // never written by either drawing
  EXPECT_EQ(player.GetLaud(i), 0);
  i = 1001;
  EXPECT_EQ(player.GetLaud(i), 0);
  // Not beyond laudbound, so it reaches the table and fails there.
  i = 1000;
  EXPECT_EQ(errorOf([&] { player.GetLaud(i); }), rt::kErrSubscript);
}

TEST_F(DisplayTest, GetLaudComparesWithWhatThePageWroteIntoLaudbound) {
  values()[3] = 4.5;
  player.laudbound = std::string("3");
  std::int16_t i = 3;
  EXPECT_EQ(player.GetLaud(i), 4.5);
  i = 4;
  EXPECT_EQ(player.GetLaud(i), 0);
}

// The page reads the values through the scripting interface: a Double, and the index error
// as a failed call.
TEST_F(DisplayTest, GetLaudThroughTheScriptingInterface) {
  com::LiveObjects live;
  auto page = com::ComPtr<com::Dispatch>::adopt(norrel::newAudiographicObject(live));
  std::vector<com::Arg> args{{rt::Variant(std::int16_t{5}), true}};
  EXPECT_EQ(com::callMethod(*page, "GetLaud", args), rt::Variant(0.0));
  EXPECT_EQ(args[0].value, rt::Variant(std::int16_t{5}));

  com::putProperty(*page, "laudbound", rt::Variant(std::int32_t{200}));
  args[0].value = std::int16_t{150};
  EXPECT_EQ(errorOf([&] { com::callMethod(*page, "GetLaud", args); }), rt::kErrSubscript);
}

}  // namespace
