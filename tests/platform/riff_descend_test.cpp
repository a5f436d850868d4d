/*
 * Checks mmioDescend's chunk search against RIFF files built by hand. The cases run from
 * well-formed WAVE files to ones whose sizes lie, that stop short, or whose chunks lie out of
 * reach. walk follows the usual reader sequence: find the RIFF WAVE form, find "fmt " inside it,
 * ascend, find "data", then read up to 64 bytes, recording the outcome, offsets and sizes along
 * the way. Each case runs twice, once from a file on disk and once from memory through FOURCC_MEM,
 * and both runs must give the same Walk. A last test checks the file position around a failed
 * search and around a descend with no flag.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "platform/riff/mmio.h"
#include "riff_test_files.h"

namespace {

using rifftest::Bytes;
using rifftest::chunk;
using rifftest::le32;
using rifftest::lyingChunk;
using rifftest::riff;

// What a WAV reader sees walking a file: RIFF "WAVE", then "fmt ", then "data".
struct Walk {
  std::string outcome;  // "ok", "no-riff", "no-fmt", "no-data"
  std::uint32_t riffSize = 0;
  std::uint32_t fmtOffset = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t dataSize = 0;
  Bytes dataRead{};  // the first bytes of the data chunk (at most 64)
};

Walk walk(HMMIO h) {
  Walk w;
  // A null handle gives the outcome "open" with every other field zero. No case expects that, so a
  // failed open shows up as a mismatch.
  if (h == nullptr) return {"open"};
  MMCKINFO riffCk{};
  MMCKINFO sub{};
  riffCk.fccType = mmioStringToFOURCCA("WAVE", 0);
  if (mmioDescend(h, &riffCk, nullptr, MMIO_FINDRIFF) != 0) {
    w.outcome = "no-riff";
  } else {
    w.riffSize = riffCk.cksize;
    // "fmt" has three letters, and mmioStringToFOURCCA pads it with a blank to "fmt ".
    sub.ckid = mmioStringToFOURCCA("fmt", 0);
    if (mmioDescend(h, &sub, &riffCk, MMIO_FINDCHUNK) != 0) {
      w.outcome = "no-fmt";
    } else {
      w.fmtOffset = sub.dwDataOffset;
      // The data search starts from where this ascent leaves the position, after fmt. That is why
      // DataBeforeFmtIsNotFoundAfterIt finds no data.
      EXPECT_EQ(mmioAscend(h, &sub, 0), 0u);
      sub.ckid = mmioStringToFOURCCA("data", 0);
      if (mmioDescend(h, &sub, &riffCk, MMIO_FINDCHUNK) != 0) {
        w.outcome = "no-data";
      } else {
        w.outcome = "ok";
        w.dataOffset = sub.dwDataOffset;
        w.dataSize = sub.cksize;
        Bytes buffer(64, '\0');
        // At most 64 bytes are read. A chunk that claims 1000 bytes but holds only 3 reads back
        // just "abc", through mmioRead's short count.
        const auto want = static_cast<std::int32_t>(std::min<std::uint32_t>(sub.cksize, 64));
        const std::int32_t got = mmioRead(h, buffer.data(), want);
        EXPECT_GE(got, 0);
        // A negative result is clamped to zero, so substr never receives a huge length.
        w.dataRead = buffer.substr(0, static_cast<std::size_t>(std::max(got, 0)));
      }
    }
  }
  EXPECT_EQ(mmioClose(h, 0), 0u);
  return w;
}

// These are format bodies of 16 and 17 bytes; the odd one forces a pad byte after the fmt chunk.
const Bytes kFmt16 = "abcd" + Bytes(12, '\x01');
const Bytes kFmt17 = "abcd" + Bytes(13, '\x01');

struct DescendCase {
  const char* name;
  Bytes file;
  Walk expected;
};
// This lets gtest print the case's name on failure instead of the struct's raw bytes.
void PrintTo(const DescendCase& c, std::ostream* os) {
  *os << c.name;
}

// Offsets count from the start of the file. The RIFF header and form type take 12 bytes, each
// chunk header takes 8, and chunk() adds a pad byte after odd data. In Plain, fmt data starts at
// 12+8 = 20, data starts at 12+24+8 = 44, and the RIFF size is 4+24+16 = 44.
std::vector<DescendCase> descendCases() {
  // In OddChunks, junk takes 8+3+1 = 12 bytes and fmt takes 8+17+1 = 26, so fmt data sits at 32.
  // Data's bytes come after the 14-byte odd chunk, at 72. In WaveAfterAnotherForm, the 22-byte AVI
  // form ahead of it shifts every offset by 22.
  return {
      {"Plain",
       riff("WAVE", chunk("fmt ", kFmt16) + chunk("data", "12345678")),
       {"ok", 4 + 24 + 16, 20, 44, 8, "12345678"}},
      {"OtherChunksBeforeFmtAndData",
       riff("WAVE", chunk("LIST", "INFOxx") + chunk("fmt ", kFmt16) + chunk("fact", "4444") +
                        chunk("data", "xy")),
       {"ok", 4 + 14 + 24 + 12 + 10, 34, 70, 2, "xy"}},
      {"OddChunksAreFollowedByAPadByte",
       riff("WAVE", chunk("junk", "abc") + chunk("fmt ", kFmt17) + chunk("odd ", "12345") +
                        chunk("data", "d")),
       {"ok", 4 + 12 + 26 + 14 + 10, 32, 72, 1, "d"}},
      {"DataClaimingMoreThanTheFileHolds",
       riff("WAVE", chunk("fmt ", kFmt16) + lyingChunk("data", 1000, "abc")),
       {"ok", 4 + 24 + 11, 20, 44, 1000, "abc"}},
      {"ChunkRunningPastTheFileEndBeforeFmt",
       riff("WAVE", lyingChunk("junk", 0xFFFFFFFF, "zz") + chunk("fmt ", kFmt16)),
       {"no-fmt", 4 + 10 + 24}},
      {"HugeChunksEverywhere",
       "RIFF" + le32(0xFFFFFFFF) + "WAVE" + lyingChunk("junk", 0xFFFFFFF0, "zzzzzzzz") +
           chunk("fmt ", kFmt16),
       {"no-fmt", 0xFFFFFFFF}},
      {"RiffSizeLargerThanTheFile",
       "RIFF" + le32(0xFFFFFFF0) + "WAVE" + chunk("fmt ", kFmt16) + chunk("data", "ab"),
       {"ok", 0xFFFFFFF0, 20, 44, 2, "ab"}},
      {"DataOutsideTheRiffChunk",
       "RIFF" + le32(4 + 24) + "WAVE" + chunk("fmt ", kFmt16) + chunk("data", "ab"),
       {"no-data", 28, 20}},
      {"DataBeforeFmtIsNotFoundAfterIt",
       riff("WAVE", chunk("data", "ab") + chunk("fmt ", kFmt16)),
       {"no-data", 4 + 10 + 24, 30}},
      {"HeaderCutShort", riff("WAVE", chunk("fmt ", kFmt16) + "da"), {"no-data", 4 + 24 + 2, 20}},
      {"NotRiff", "hello, this is plain text and no RIFF", {"no-riff"}},
      {"Empty", "", {"no-riff"}},
      {"OtherFormType", riff("AVI ", chunk("fmt ", kFmt16) + chunk("data", "ab")), {"no-riff"}},
      {"NoRoomForTheFormType", "RIFF" + le32(2) + "WA", {"no-riff"}},
      {"WaveAfterAnotherForm",
       riff("AVI ", chunk("junk", "12")) +
           riff("WAVE", chunk("fmt ", kFmt16) + chunk("data", "ab")),
       {"ok", 4 + 24 + 10, 22 + 20, 22 + 44, 2, "ab"}},
  };
}

// Each case gets a fresh temporary folder from TempFolder.
class RiffDescend : public rifftest::TempFolder, public testing::WithParamInterface<DescendCase> {};

void expectWalk(const Walk& w, const Walk& expected) {
  EXPECT_EQ(w.outcome, expected.outcome);
  EXPECT_EQ(w.riffSize, expected.riffSize);
  EXPECT_EQ(w.fmtOffset, expected.fmtOffset);
  EXPECT_EQ(w.dataOffset, expected.dataOffset);
  EXPECT_EQ(w.dataSize, expected.dataSize);
  EXPECT_EQ(w.dataRead, expected.dataRead);
}

TEST_P(RiffDescend, WalksTheFileAsExpected) {
  const DescendCase& c = GetParam();
  MMIOINFO info{};
  // put writes the case's bytes to case.wav and returns that file's path.
  expectWalk(walk(mmioOpenA(put("case.wav", c.file).c_str(), &info, MMIO_READ)), c.expected);
}

// The memory form walks the same bytes to the same chunks.
TEST_P(RiffDescend, WalksTheSameBytesInMemoryAsExpected) {
  const DescendCase& c = GetParam();
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  // The case's bytes and their count are handed over as the memory to read.
  info.pchBuffer = c.file.data();
  info.cchBuffer = static_cast<std::int32_t>(c.file.size());
  expectWalk(walk(mmioOpenA(nullptr, &info, MMIO_READ)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, RiffDescend, testing::ValuesIn(descendCases()),
                         [](const auto& p) { return std::string(p.param.name); });

class RiffDescendPosition : public rifftest::TempFolder {};

TEST_F(RiffDescendPosition, FailedSearchLeavesThePositionAndFindsTheRiffFields) {
  HMMIO h = mmioOpenA(put("a.wav", riff("WAVE", chunk("fmt ", kFmt16))).c_str(), nullptr, 0);
  ASSERT_NE(h, nullptr);
  MMCKINFO riffCk{};
  riffCk.fccType = mmioStringToFOURCCA("WAVE", 0);
  ASSERT_EQ(mmioDescend(h, &riffCk, nullptr, MMIO_FINDRIFF), 0u);
  EXPECT_EQ(riffCk.ckid, FOURCC_RIFF);
  // dwDataOffset is 8, the byte after the RIFF id and its size. The form type is consumed as well,
  // so the position moves on to 12.
  EXPECT_EQ(riffCk.dwDataOffset, 8u);
  EXPECT_EQ(mmioSeek(h, 0, 1), 12);  // past the form type

  MMCKINFO sub{};
  sub.ckid = mmioStringToFOURCCA("zzzz", 0);
  // A search for an absent id fails with MMIOERR_CHUNKNOTFOUND and puts the position back where
  // the search began.
  EXPECT_EQ(mmioDescend(h, &sub, &riffCk, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  EXPECT_EQ(mmioSeek(h, 0, 1), 12);

  MMCKINFO here{};
  ASSERT_EQ(mmioDescend(h, &here, &riffCk, 0), 0u);  // no flag: the chunk at the position
  EXPECT_EQ(fourccText(here.ckid), "fmt ");
  EXPECT_EQ(here.cksize, 16u);
  EXPECT_EQ(mmioClose(h, 0), 0u);
}

}  // namespace
