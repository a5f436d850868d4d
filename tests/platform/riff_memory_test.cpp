/*
 * Tests mmioOpenA's memory form, chosen by FOURCC_MEM together with pchBuffer and cchBuffer. Opens
 * that add a path, ask to write, give a negative length or give a length without bytes are refused
 * with MMSYSERR_INVALPARAM. An accepted open reads and seeks within the caller's bytes and returns
 * short reads at the end. It also refuses writes and leaves those bytes unchanged. A null buffer
 * of length zero opens as empty memory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/riff/mmio.h"

namespace {

// The rest of MMIOINFO starts zeroed, so only the memory fields are set.
MMIOINFO memoryInfo(const char* bytes, std::int32_t count) {
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = bytes;
  info.cchBuffer = count;
  return info;
}

struct BadOpen {
  const char* name;
  const char* path;
  const char* bytes;
  std::int32_t count;
  std::uint32_t flags;
};

void PrintTo(const BadOpen& c, std::ostream* os) {
  *os << c.name;
}

class RiffMemoryOpen : public testing::TestWithParam<BadOpen> {};

TEST_P(RiffMemoryOpen, IsRefusedAsAnInvalidParameter) {
  const BadOpen& c = GetParam();
  MMIOINFO info = memoryInfo(c.bytes, c.count);
  EXPECT_EQ(mmioOpenA(c.path, &info, c.flags), nullptr);
  // wErrorRet is written into the caller's info even though the open returns null.
  EXPECT_EQ(info.wErrorRet, MMSYSERR_INVALPARAM);
}

const char kBytes[] = "RIFF";

INSTANTIATE_TEST_SUITE_P(
    Opens, RiffMemoryOpen,
    testing::Values(BadOpen{"WithAPath", "/tmp/x.wav", kBytes, 4, MMIO_READ},
                    BadOpen{"ForWriting", nullptr, kBytes, 4, MMIO_CREATE | MMIO_WRITE},
                    BadOpen{"ForReadingAndWriting", nullptr, kBytes, 4, MMIO_READWRITE},
                    BadOpen{"NegativeLength", nullptr, kBytes, -1, MMIO_READ},
                    BadOpen{"NoBytesButALength", nullptr, nullptr, 4, MMIO_READ}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RiffMemory, ReadsTheCallersBytesAndNeverWritesThem) {
  std::string bytes = "0123456789";
  const std::string before = bytes;
  MMIOINFO info = memoryInfo(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  HMMIO h = mmioOpenA(nullptr, &info, MMIO_READ);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(info.wErrorRet, 0u);

  char out[16] = {};
  EXPECT_EQ(mmioRead(h, out, 4), 4);
  EXPECT_EQ(std::string(out, 4), "0123");
  // Origin 2 is the end, so -3 from the end of 10 bytes gives position 7.
  EXPECT_EQ(mmioSeek(h, -3, 2), 7);
  EXPECT_EQ(mmioRead(h, out, 16), 3);  // short at the end
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_EQ(mmioRead(h, out, 16), 0);
  EXPECT_EQ(mmioSeek(h, 100, 0), 100);  // past the end is a position, with nothing to read
  EXPECT_EQ(mmioRead(h, out, 1), 0);

  EXPECT_EQ(mmioSeek(h, 0, 0), 0);
  EXPECT_EQ(mmioWrite(h, "xx", 2), -1);
  MMCKINFO ck{};
  ck.ckid = mmioStringToFOURCCA("data", 0);
  // Creating a chunk needs write access, so it fails with MMIOERR_CANNOTWRITE on a memory handle
  // opened for reading.
  EXPECT_EQ(mmioCreateChunk(h, &ck, 0), MMIOERR_CANNOTWRITE);
  EXPECT_EQ(mmioClose(h, 0), 0u);
  EXPECT_EQ(bytes, before);
}

TEST(RiffMemory, EmptyMemoryOpensAndHoldsNoChunk) {
  MMIOINFO info = memoryInfo(nullptr, 0);
  HMMIO h = mmioOpenA(nullptr, &info, MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riffCk{};
  riffCk.fccType = mmioStringToFOURCCA("WAVE", 0);
  EXPECT_EQ(mmioDescend(h, &riffCk, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
  char out[4];
  EXPECT_EQ(mmioRead(h, out, 4), 0);
  EXPECT_EQ(mmioClose(h, 0), 0u);
}

}  // namespace
