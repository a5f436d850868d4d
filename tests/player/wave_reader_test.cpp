/*
 * Tests the player's WAV loader. Each test writes bytes to a file under the context root, calls
 * fileload, and then checks two things: what the load left in the process-wide Module1 state
 * (loaded flag, format, frame counts, RIFF size, data block) and which message boxes it raised.
 * The fixture holds the UI context, a player and a reference to that shared module. block() reads
 * the loaded sound back through its handle and pointer. The cases cover finding chunks, rounding
 * the frame count, refusing files, keeping earlier state after a failed load, releasing the block
 * on an empty name, matching file and memory loading, and drive-letter paths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "player/audiographic.h"
#include "tests/support/audiographic_access.h"
#include "tests/support/case_names.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace {

using testsupport::WavBuilder;

// The text shown for bytes the loader does not take as a wave file; the "avi", "text" and "empty"
// cases all expect it unchanged.
const std::string kNotWave =
    "Not a wave file.This problem is from your browser.\r\n"
    "Please close this browser window and log in again.";

class WaveReader : public testing::Test {
 protected:
  // Members are destroyed in reverse order, so the player goes before the context it was built in.
  testsupport::UiContext ctx;
  norrel::audiographic player;
  // A singleton, so its state carries from one load to the next within a test; several tests
  // depend on that.
  norrel::Module1& m = norrel::Module1::get();

  std::string put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto path = ctx.root() / name;
    testsupport::writeFile(path, bytes);
    return path.string();
  }
  void load(std::string path) { player.fileload(path); }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& c : ctx.boxes().calls) out.push_back(c.text);
    return out;
  }
  // Sized by GlobalSize of the handle rather than by numSamples, so it includes any zero-filled
  // tail; it needs hWaveData to be non-null.
  std::vector<std::uint8_t> block() const {
    return {m.lpWaveData, m.lpWaveData + GlobalSize(m.hWaveData)};
  }
};

TEST_F(WaveReader, FindsFormatAndDataBehindOtherChunks) {
  const auto samples = testsupport::ramp(300);
  // The odd-length LIST chunk is followed by a pad byte, and two more chunks come after fmt, so
  // the loader has to walk past chunks it does not know to reach fmt and data.
  const auto file = WavBuilder()
                        .chunk("LIST", {'I', 'N', 'F', 'O', 'x'})  // odd: padded
                        .fmt(2, 22050, 16)
                        .chunk("fact", {1, 2, 3, 4})
                        .chunk("LIST", {'a', 'd', 't', 'l'})
                        .data(samples)
                        .bytes();
  load(put("a.wav", file));
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(m.waveLoaded, -1);
  EXPECT_EQ(+m.waveFormat.Channels, 2);
  EXPECT_EQ(+m.waveFormat.SamplesPerSec, 22050u);
  EXPECT_EQ(+m.waveFormat.BlockAlign, 4);
  // 300 data bytes divided by a block align of 4 gives 75 frames.
  EXPECT_EQ(m.numSamples, 75);
  EXPECT_EQ(m.playEnd, 75);
  // The RIFF size field counts everything after the 4-byte id and the 4-byte size itself.
  EXPECT_EQ(m.riffSize, static_cast<std::int32_t>(file.size() - 8));
  EXPECT_EQ(block(), samples);
  EXPECT_EQ(m.origSamplesPerSec, 22050);
  // 22050 frames per second times 4 bytes per frame gives 88200.
  EXPECT_EQ(m.origAvgBytesPerSec.toLong(), 88200);
}

TEST_F(WaveReader, SixteenByteFormatTakesTheTwoBytesAfterTheChunk) {
  load(put("a.wav", WavBuilder().fmt(1, 11025, 8).data({128, 128}).bytes()));
  EXPECT_EQ(m.waveLoaded, -1);
  // The two bytes after the 16-byte chunk are the "da" of the "data" header.
  EXPECT_EQ(+m.waveFormat.cbSize, 'd' | ('a' << 8));
}

TEST_F(WaveReader, DataLongerThanTheFileLoadsWithASilentTail) {
  // The data header declares 1000 bytes, but only 4 follow in the file.
  load(put("a.wav", WavBuilder().fmt(1, 8000, 8).data({1, 2, 3, 4}, 1000).bytes()));
  EXPECT_EQ(m.waveLoaded, -1);
  EXPECT_EQ(m.numSamples, 1000);
  ASSERT_EQ(GlobalSize(m.hWaveData), 1000u);
  EXPECT_EQ(std::vector<std::uint8_t>(m.lpWaveData, m.lpWaveData + 4),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
  const auto b = block();
  EXPECT_TRUE(std::all_of(b.begin() + 4, b.end(), [](std::uint8_t x) { return x == 0; }));
}

struct FrameCase {
  std::size_t bytes;
  std::int32_t frames;
};

class FrameCount : public WaveReader, public testing::WithParamInterface<FrameCase> {};

// With 4-byte frames: 10 bytes is 2.5 frames, which rounds to 2; 14 bytes is 3.5, which rounds to
// 4; 12 bytes is exactly 3; 0 bytes gives 0.
TEST_P(FrameCount, DataSizeOverBlockAlignRoundsHalfToEven) {
  load(put("a.wav",
           WavBuilder().fmt(2, 11025, 16).data(testsupport::ramp(GetParam().bytes)).bytes()));
  EXPECT_EQ(+m.waveFormat.BlockAlign, 4);
  EXPECT_EQ(m.numSamples, GetParam().frames);
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const FrameCase& c) {
  return std::to_string(c.bytes) + "_bytes";
}
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

INSTANTIATE_TEST_SUITE_P(BlockAlign4, FrameCount,
                         testing::Values(FrameCase{10, 2}, FrameCase{14, 4}, FrameCase{12, 3},
                                         FrameCase{0, 0}),
                         [](const testing::TestParamInfo<FrameCase>& p) {
                           return caseNameOf(p.param);
                         });

TEST_F(WaveReader, RefusedFilesShowTheirMessageAndLoadNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // In "data-first" the fmt chunk comes after data, and the load reports missing data rather than
  // a missing format.
  const std::vector<Case> cases = {
      {"data-first", WavBuilder().data({1, 2}).fmt(1, 8000, 8).bytes(),
       "Couldn't get data, please reload it."},
      {"no-fmt", WavBuilder().data({1, 2}).bytes(), "Couldn't get format, please reload it."},
      {"no-data", WavBuilder().fmt(1, 8000, 8).bytes(), "Couldn't get data, please reload it."},
      {"avi", WavBuilder().fmt(1, 8000, 8).data({1}).bytes("AVI "), kNotWave},
      {"text", {'h', 'e', 'l', 'l', 'o'}, kNotWave},
      {"empty", {}, kNotWave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared on each pass so that texts() holds only this case's message.
    ctx.boxes().calls.clear();
    load(put(std::string(c.name) + ".wav", c.bytes));
    ASSERT_EQ(texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(ctx.boxes().calls[0].flags, 0);
    EXPECT_EQ(ctx.boxes().calls[0].title, "");
    EXPECT_EQ(m.waveLoaded, 0);
  }
}

TEST_F(WaveReader, AMissingFileReportsTheOpenFailure) {
  load((ctx.root() / "nowhere.wav").string());
  ASSERT_EQ(ctx.boxes().calls.size(), 1u);
  EXPECT_EQ(ctx.boxes().calls[0].text.rfind("Error opening input file, rc = ", 0), 0u);
  EXPECT_GT(ctx.boxes().calls[0].text.size(), std::strlen("Error opening input file, rc = "));
  EXPECT_EQ(m.waveLoaded, 0);
}

TEST_F(WaveReader, AFailedLoadKeepsTheBlockAndFormatItHad) {
  load(put("good.wav", WavBuilder().fmt(1, 8000, 8).data(testsupport::ramp(100)).bytes()));
  ASSERT_EQ(m.waveLoaded, -1);
  const auto oldBlock = m.hWaveData;
  // New format, no data: the size field and the format are the new file's, the block is not.
  const auto bad = WavBuilder().chunk("JUNK", {0, 0}).fmt(2, 44100, 16).bytes();
  load(put("bad.wav", bad));
  EXPECT_EQ(m.waveLoaded, 0);
  EXPECT_EQ(m.riffSize, static_cast<std::int32_t>(bad.size() - 8));
  EXPECT_EQ(+m.waveFormat.SamplesPerSec, 44100u);
  // The block and frame count of the good file stay, even though waveFormat now describes the bad
  // one.
  EXPECT_EQ(m.hWaveData, oldBlock);
  EXPECT_EQ(m.numSamples, 100);
}

TEST_F(WaveReader, EmptyNameReleasesTheBlockSilently) {
  load(put("a.wav", WavBuilder().fmt(1, 8000, 8).data({1, 2, 3}).bytes()));
  ASSERT_NE(m.hWaveData, nullptr);
  load("");
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(m.hWaveData, nullptr);
  EXPECT_EQ(m.lpWaveData, nullptr);
  EXPECT_EQ(m.waveLoaded, 0);
  EXPECT_EQ(m.numSamples, 0) << "nothing is left to describe a released block";
}

TEST_F(WaveReader, ZeroBlockAlignLeavesNothingPlayable) {
  // With a block align of 0 no frame count can be derived, so nothing is kept and no message is
  // raised.
  load(put("a.wav", WavBuilder().fmt(1, 8000, 8, false, 1, 0).data({1, 2, 3}).bytes()));
  EXPECT_EQ(m.waveLoaded, 0);
  EXPECT_EQ(m.numSamples, 0);
  EXPECT_EQ(m.hWaveData, nullptr);
  EXPECT_TRUE(texts().empty());
}

// What a load leaves in the module, to compare two loads.
struct Outcome {
  // The default == compares every field. The format is taken as its raw bytes, so fields such as
  // cbSize are compared too.
  std::int32_t waveLoaded, numSamples, playEnd, riffSize;
  std::vector<std::uint8_t> format, block;
  std::vector<std::string> texts;
  bool operator==(const Outcome&) const = default;
};

// Loading bytes through the memory form of the RIFF services (the road the reader's fuzz
// target takes) leaves what loading the same bytes from a file leaves.
TEST_F(WaveReader, BytesLoadedFromMemoryLeaveWhatTheSameFileLeaves) {
  const std::vector<std::vector<std::uint8_t>> files = {
      WavBuilder()
          .chunk("LIST", {'I', 'N', 'F', 'O', 'x'})
          .fmt(2, 22050, 16)
          .data(testsupport::ramp(300))
          .bytes(),
      WavBuilder().fmt(1, 8000, 8).data({1, 2, 3, 4}, 1000).bytes(),
      WavBuilder().data({1, 2}).fmt(1, 8000, 8).bytes(),
      WavBuilder().fmt(1, 8000, 8, false, 1, 0).data({1, 2, 3}).bytes(),
      {'h', 'e', 'l', 'l', 'o'},
  };
  auto outcome = [&] {
    const auto* format = reinterpret_cast<const std::uint8_t*>(&m.waveFormat);
    return Outcome{m.waveLoaded,
                   m.numSamples,
                   m.playEnd,
                   m.riffSize,
                   {format, format + sizeof m.waveFormat},
                   m.hWaveData ? block() : std::vector<std::uint8_t>{},
                   texts()};
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    ctx.boxes().calls.clear();
    load(put("a.wav", files[i]));
    const Outcome fromFile = outcome();
    load("");  // back to no block, so the second load starts where the first did
    ctx.boxes().calls.clear();
    // This goes through the test access helper, which loads from memory rather than from a path.
    norrel::AudiographicTestAccess::fileloadFromMemory(player, files[i]);
    EXPECT_TRUE(outcome() == fromFile);
    load("");
  }
}

TEST_F(WaveReader, WindowsFormPathsMapUnderTheDriveRoot) {
  // The file is written under drives/c of the context root; loading the drive-letter path then
  // finds it there.
  testsupport::writeFile(ctx.root() / "drives" / "c" / "zel" / "a.wav",
                         WavBuilder().fmt(1, 8000, 8).data({9, 9}).bytes());
  load("C:\\zel\\a.wav");
  EXPECT_EQ(m.waveLoaded, -1);
  EXPECT_EQ(m.numSamples, 2);
}

}  // namespace
