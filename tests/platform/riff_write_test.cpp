/*
 * Writes RIFF files with mmioCreateChunk, mmioWrite and mmioAscend, then checks the bytes on disk
 * with le32At. Each chunk's size field must hold its real size once the chunk is ascended. That
 * includes a data chunk started while fmt is still open and then ascended twice. A second test
 * writes a chunk of odd size, checks its pad byte and the file's exact bytes, then finds the chunk
 * after it by descending.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/riff/mmio.h"
#include "riff_test_files.h"
#include "tests/support/case_names.h"

namespace {

using rifftest::Bytes;
using rifftest::le32At;

class RiffWrite : public rifftest::TempFolder, public testing::WithParamInterface<int> {};

// The recorder's sequence: RIFF "WAVE", an 18-byte "fmt " chunk, a "data" chunk created
// without leaving "fmt " (its size field still holding 18), N blocks of 1000 bytes, then
// ascend "data" twice and "RIFF" once.
TEST_P(RiffWrite, AscentWritesTheRealSizes) {
  const int blocks = GetParam();
  HMMIO h = mmioOpenA(path("rec.wav").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(h, nullptr);
  MMCKINFO riffCk{};
  MMCKINFO sub{};
  riffCk.fccType = mmioStringToFOURCCA("WAVE", 0);
  ASSERT_EQ(mmioCreateChunk(h, &riffCk, MMIO_CREATERIFF), 0u);
  // "fmt" is padded to "fmt ". cksize is preset to 18, and the check at offset 16 shows it stays
  // 18.
  sub.ckid = mmioStringToFOURCCA("fmt", 0);
  sub.cksize = 18;
  ASSERT_EQ(mmioCreateChunk(h, &sub, 0), 0u);
  const Bytes format(18, '\x07');
  ASSERT_EQ(mmioWrite(h, format.data(), 18), 18);
  sub.ckid = mmioStringToFOURCCA("data", 0);
  // Creating data while still inside fmt starts data right after the 18 format bytes, at offset
  // 38.
  ASSERT_EQ(mmioCreateChunk(h, &sub, 0), 0u);
  for (int i = 0; i < blocks; ++i) {
    const Bytes block(1000, static_cast<char>('a' + i % 26));
    ASSERT_EQ(mmioWrite(h, block.data(), 1000), 1000);
  }
  ASSERT_EQ(mmioAscend(h, &sub, 0), 0u);
  // A second ascent of the same data chunk must also succeed, and the file must still come out
  // right.
  ASSERT_EQ(mmioAscend(h, &sub, 0), 0u);
  ASSERT_EQ(mmioAscend(h, &riffCk, 0), 0u);
  ASSERT_EQ(mmioClose(h, 0), 0u);

  const Bytes file = contents("rec.wav");
  const std::uint32_t data = 1000u * static_cast<std::uint32_t>(blocks);
  // The RIFF header and form type take 12 bytes, fmt takes 8+18 and data's header takes 8, which
  // makes 46. With 3 blocks, the file is 3046 bytes and the RIFF size is 3038.
  ASSERT_EQ(file.size(), 46u + data);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(le32At(file, 4), 38u + data);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32At(file, 16), 18u);
  EXPECT_EQ(file.substr(20, 18), format);
  EXPECT_EQ(file.substr(38, 4), "data");
  EXPECT_EQ(le32At(file, 42), data);
  if (blocks > 0) {
    // The last byte belongs to the last block, so nothing follows the data. 1000 times blocks is
    // always even, so no pad byte is due.
    EXPECT_EQ(file.back(), static_cast<char>('a' + (blocks - 1) % 26));
  }
}

// 70 blocks run through the 64 KB write buffer more than once.
INSTANTIATE_TEST_SUITE_P(Blocks, RiffWrite, testing::Values(0, 1, 3, 70),
                         [](const testing::TestParamInfo<int>& p) {
                           // The cases are named 0_blocks, 1_blocks and so on.
                           return std::to_string(p.param) + "_blocks";
                         });

class RiffWriteOdd : public rifftest::TempFolder {};

TEST_F(RiffWriteOdd, OddChunkGetsAPadByteAndReadsBack) {
  HMMIO h = mmioOpenA(path("odd.riff").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(h, nullptr);
  MMCKINFO riffCk{};
  MMCKINFO odd{};
  MMCKINFO next{};
  riffCk.fccType = mmioStringToFOURCCA("TEST", 0);
  ASSERT_EQ(mmioCreateChunk(h, &riffCk, MMIO_CREATERIFF), 0u);
  // "odd" becomes "odd " with a trailing blank, as the expected bytes show.
  odd.ckid = mmioStringToFOURCCA("odd", 0);
  ASSERT_EQ(mmioCreateChunk(h, &odd, 0), 0u);
  ASSERT_EQ(mmioWrite(h, "abc", 3), 3);
  ASSERT_EQ(mmioAscend(h, &odd, 0), 0u);
  // After the ascent, the chunk info holds the 3 data bytes as its size, leaving out the pad, and
  // its dirty flag is clear.
  EXPECT_EQ(odd.cksize, 3u);
  EXPECT_EQ(odd.dwFlags & MMIO_DIRTY, 0u);
  next.ckid = mmioStringToFOURCCA("next", 0);
  ASSERT_EQ(mmioCreateChunk(h, &next, 0), 0u);
  ASSERT_EQ(mmioWrite(h, "xy", 2), 2);
  ASSERT_EQ(mmioAscend(h, &next, 0), 0u);
  ASSERT_EQ(mmioAscend(h, &riffCk, 0), 0u);
  ASSERT_EQ(mmioClose(h, 0), 0u);

  // The RIFF size is 4 for TEST, plus 12 for odd (8 + 3 + 1 pad), plus 10 for next (8 + 2), which
  // makes 26.
  const Bytes expected = Bytes("RIFF") + rifftest::le32(4 + 12 + 10) + "TEST" + "odd " +
                         rifftest::le32(3) + Bytes("abc\0", 4) + "next" + rifftest::le32(2) + "xy";
  EXPECT_EQ(contents("odd.riff"), expected);

  h = mmioOpenA(path("odd.riff").c_str(), nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO found{};
  found.fccType = mmioStringToFOURCCA("TEST", 0);
  ASSERT_EQ(mmioDescend(h, &found, nullptr, MMIO_FINDRIFF), 0u);
  MMCKINFO sub{};
  sub.ckid = mmioStringToFOURCCA("next", 0);
  // The search for next has to step over odd's pad byte to find it.
  ASSERT_EQ(mmioDescend(h, &sub, &found, MMIO_FINDCHUNK), 0u);
  char two[2] = {};
  EXPECT_EQ(mmioRead(h, two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "xy");
  EXPECT_EQ(mmioClose(h, 0), 0u);
}

}  // namespace
