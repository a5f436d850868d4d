/*
 * Tests mmio's file side. The tests cover conversion from text to FOURCC, the paths and modes
 * mmioOpenA refuses, and read and write handles refusing the other direction. They also check that
 * each call given a null handle returns an error, and how Windows drive paths map into a folder
 * once a UiThread is installed. A last test checks that buffered reads, writes and seeks of mixed
 * sizes keep every byte. Most tests inherit TempFolder, so each works in its own fresh folder,
 * removed afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/ui_thread.h"
#include "platform/riff/mmio.h"
#include "riff_test_files.h"
#include "tests/support/case_names.h"

namespace {

using rifftest::Bytes;

struct FourccCase {
  const char* text;
  std::uint32_t flags;
  const char* code;
};

class RiffFourcc : public testing::TestWithParam<FourccCase> {};

TEST_P(RiffFourcc, PadsWithBlanks) {
  EXPECT_EQ(fourccText(mmioStringToFOURCCA(GetParam().text, GetParam().flags)), GetParam().code);
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const FourccCase& c) {
  // A null text is named "null" directly, so caseName only ever receives real strings. The
  // _to_upper suffix keeps the two "wave" cases apart, since gtest needs distinct names.
  const std::string text = c.text == nullptr ? "null" : testsupport::caseName(c.text);
  return text + (c.flags == MMIO_TOUPPER ? "_to_upper" : "");
}
void PrintTo(const FourccCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

// Short text is padded with blanks and text beyond four characters is cut off. MMIO_TOUPPER turns
// the text to upper case, and both empty and null text give four blanks.
INSTANTIATE_TEST_SUITE_P(
    Texts, RiffFourcc,
    testing::Values(FourccCase{"fmt", 0, "fmt "}, FourccCase{"data", 0, "data"},
                    FourccCase{"WAVE", 0, "WAVE"}, FourccCase{"wave", 0, "wave"},
                    FourccCase{"wave", MMIO_TOUPPER, "WAVE"}, FourccCase{"toolong", 0, "tool"},
                    FourccCase{"", 0, "    "}, FourccCase{nullptr, 0, "    "}),
    [](const testing::TestParamInfo<FourccCase>& p) { return caseNameOf(p.param); });

TEST(RiffFourcc, FirstCharacterInTheLowByte) {
  // The first character lands in the lowest byte: 'd' is 0x64, the last byte of the expected
  // value.
  EXPECT_EQ(mmioStringToFOURCCA("data", 0), 0x61746164u);
}

class RiffOpen : public rifftest::TempFolder {};

TEST_F(RiffOpen, RefusesWhatIsNotARegularFile) {
  MMIOINFO info{};
  // A missing file reports MMIOERR_FILENOTFOUND through wErrorRet.
  EXPECT_EQ(mmioOpenA(path("missing.wav").c_str(), &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);

  info = {};
  // A directory is refused both for reading and for creating.
  EXPECT_EQ(mmioOpenA(dir_.c_str(), &info, MMIO_READ), nullptr);
  EXPECT_NE(info.wErrorRet, 0u);
  EXPECT_EQ(mmioOpenA(dir_.c_str(), &info, MMIO_CREATE | MMIO_WRITE), nullptr);

  info = {};
  // Creating a file in a folder that does not exist fails, and the check that follows shows the
  // folders are not made.
  EXPECT_EQ(mmioOpenA(path("no/such/folder/x.wav").c_str(), &info, MMIO_CREATE | MMIO_WRITE),
            nullptr);
  EXPECT_NE(info.wErrorRet, 0u);
  EXPECT_FALSE(std::filesystem::exists(path("no")));

  // A pipe with nobody at the other end must not hang the open.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(mmioOpenA(path("pipe").c_str(), nullptr, MMIO_READ), nullptr);
  EXPECT_EQ(mmioOpenA(path("pipe").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE), nullptr);

  // Empty and null paths are refused when no memory source is given.
  EXPECT_EQ(mmioOpenA("", nullptr, MMIO_READ), nullptr);
  EXPECT_EQ(mmioOpenA(nullptr, nullptr, MMIO_READ), nullptr);
}

TEST_F(RiffOpen, CreateTruncatesAndEachModeRefusesTheOtherDirection) {
  put("old.wav", Bytes(5000, 'x'));
  // Opening an existing file with MMIO_CREATE cuts it to zero length, so 5000 'x' bytes become
  // just the "ab" written afterwards.
  HMMIO w = mmioOpenA(path("old.wav").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(w, nullptr);
  char byte = 0;
  // A handle opened for writing refuses to read, returning -1.
  EXPECT_EQ(mmioRead(w, &byte, 1), -1);
  EXPECT_EQ(mmioWrite(w, "ab", 2), 2);
  EXPECT_EQ(mmioClose(w, 0), 0u);
  EXPECT_EQ(contents("old.wav"), "ab");

  HMMIO r = mmioOpenA(path("old.wav").c_str(), nullptr, MMIO_READ);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(mmioWrite(r, "cd", 2), -1);
  MMCKINFO ck{};
  EXPECT_NE(mmioCreateChunk(r, &ck, 0), 0u);
  // A negative count is refused with -1. The 1-byte read after it still works, so the refusal left
  // the handle usable.
  EXPECT_EQ(mmioRead(r, &byte, -1), -1);
  EXPECT_EQ(mmioRead(r, &byte, 1), 1);
  EXPECT_EQ(mmioClose(r, 0), 0u);
  EXPECT_EQ(contents("old.wav"), "ab");
}

TEST(RiffHandle, NullHandleIsAnErrorNotACrash) {
  MMCKINFO ck{};
  char byte = 0;
  // For a null handle, the chunk and close calls return a nonzero error code, and read and write
  // return -1.
  EXPECT_NE(mmioDescend(nullptr, &ck, nullptr, MMIO_FINDCHUNK), 0u);
  EXPECT_NE(mmioAscend(nullptr, &ck, 0), 0u);
  EXPECT_NE(mmioCreateChunk(nullptr, &ck, 0), 0u);
  EXPECT_EQ(mmioRead(nullptr, &byte, 1), -1);
  EXPECT_EQ(mmioWrite(nullptr, &byte, 1), -1);
  EXPECT_NE(mmioClose(nullptr, 0), 0u);
}

class RiffWindowsPaths : public rifftest::TempFolder {
 protected:
  void SetUp() override {
    rifftest::TempFolder::SetUp();
    // The UiThread is given dir_. The test below expects dir_ to act as the root under which drive
    // letters become folders such as dir_/c.
    host::UiThread::install(std::make_unique<host::UiThread>(host::makeManualClock(), dir_));
  }
  void TearDown() override {
    // The UiThread is reset before the base TearDown removes the folder it was given.
    host::UiThread::reset();
    rifftest::TempFolder::TearDown();
  }
};

TEST_F(RiffWindowsPaths, DrivePathsLandUnderTheDriveRootAndNeverAbove) {
  // Drive C maps to the lowercase folder c under dir_, so C:\\zel\\rec.wav lands at
  // dir_/c/zel/rec.wav.
  std::filesystem::create_directories(dir_ / "c" / "zel");
  HMMIO h = mmioOpenA("C:\\zel\\rec.wav", nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mmioWrite(h, "x", 1), 1);
  EXPECT_EQ(mmioClose(h, 0), 0u);
  EXPECT_EQ(contents("c/zel/rec.wav"), "x");

  MMIOINFO info{};
  // ".." segments that would climb above the drive root are refused, and so is a name containing
  // '?'. Nothing is created beside dir_.
  EXPECT_EQ(mmioOpenA("C:\\..\\..\\escape.wav", &info, MMIO_CREATE | MMIO_WRITE), nullptr);
  EXPECT_NE(info.wErrorRet, 0u);
  EXPECT_EQ(mmioOpenA("C:\\zel\\a?b.wav", nullptr, MMIO_CREATE | MMIO_WRITE), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "escape.wav"));
}

class RiffTransfer : public rifftest::TempFolder {};

// Pieces of many sizes, some larger than the buffer, cross its edges both ways.
TEST_F(RiffTransfer, BytesSurviveAnyMixOfPieceSizes) {
  Bytes pattern(300000, '\0');
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Each byte depends on its position, so any byte in the wrong place changes the contents
    // compared below.
    pattern[i] = static_cast<char>((i * 7919u) >> 3);
  }
  // Write sizes cycle through this list until all 300000 bytes are written. 65535, 64 * 1024 and
  // 70000 give pieces just under, exactly at and above 64 KB.
  const std::vector<std::size_t> writes = {1, 7, 65535, 2, 70000, 1000, 64 * 1024, 3};
  const std::vector<std::size_t> reads = {3, 65536, 1, 100000, 999, 17};

  HMMIO w = mmioOpenA(path("t.bin").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(w, nullptr);
  std::size_t at = 0;
  for (std::size_t i = 0; at < pattern.size(); ++i) {
    const std::size_t n = std::min(writes[i % writes.size()], pattern.size() - at);
    ASSERT_EQ(mmioWrite(w, pattern.data() + at, static_cast<std::int32_t>(n)),
              static_cast<std::int32_t>(n));
    at += n;
  }
  ASSERT_EQ(mmioClose(w, 0), 0u);
  ASSERT_EQ(contents("t.bin"), pattern);

  HMMIO r = mmioOpenA(path("t.bin").c_str(), nullptr, MMIO_READ);
  ASSERT_NE(r, nullptr);
  Bytes back;
  // Read sizes cycle until mmioRead returns 0 at the end of the file, and the last read before
  // that is short.
  for (std::size_t i = 0;; ++i) {
    Bytes piece(reads[i % reads.size()], '\0');
    const std::int32_t got = mmioRead(r, piece.data(), static_cast<std::int32_t>(piece.size()));
    ASSERT_GE(got, 0);
    if (got == 0) break;
    back += piece.substr(0, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(back, pattern);
  // Seeking to 10 from the start returns the new position. Reading there gives pattern bytes 10 to
  // 19, even after the reads above ran to the end.
  EXPECT_EQ(mmioSeek(r, 10, 0), 10);
  char ten[10] = {};
  EXPECT_EQ(mmioRead(r, ten, 10), 10);
  EXPECT_EQ(Bytes(ten, 10), pattern.substr(10, 10));
  // A seek before the start of the file fails with -1.
  EXPECT_EQ(mmioSeek(r, -1, 0), -1);
  EXPECT_EQ(mmioClose(r, 0), 0u);
}

}  // namespace
