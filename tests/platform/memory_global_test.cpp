/*
 * Tests of the GlobalAlloc family: a GPTR block of each listed size, from empty to very large,
 * comes back zeroed, sized as asked, lockable at one address, writable throughout and freeable.
 * Reused memory is zeroed again, absurd sizes give a null handle, null handles are accepted by
 * every call, and RtlMoveMemory copies overlapping ranges correctly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/memory/global_memory.h"
#include "tests/support/case_names.h"

namespace {

class GlobalMemorySizes : public testing::TestWithParam<std::size_t> {};

TEST_P(GlobalMemorySizes, BlockIsZeroedFixedAndFreed) {
  const std::size_t size = GetParam();
  HGLOBAL h = GlobalAlloc(GPTR, size);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), size);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  // A second lock gives the same address, so the block stays put while locked.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(std::all_of(p, p + size, [](unsigned char b) { return b == 0; }));
  if (size > 0) {
    std::memset(p, 0xAB, size);  // the whole block is writable
    EXPECT_EQ(p[size - 1], 0xAB);
  }
  // Two locks were taken: the first unlock leaves one held and returns nonzero, the second
  // releases the last and returns 0.
  EXPECT_NE(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalUnlock(h), 0);
  // GlobalFree returns null when it succeeds.
  EXPECT_EQ(GlobalFree(h), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlobalMemorySizes,
                         testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{18},
                                         std::size_t{256 * 1024 - 1}, std::size_t{256 * 1024},
                                         std::size_t{100'000'000}),
                         [](const testing::TestParamInfo<std::size_t>& p) {
                           // Gives names such as 18_bytes.
                           return std::to_string(p.param) + "_bytes";
                         });

TEST(GlobalMemory, ReusedHeapMemoryIsZeroedAgain) {
  for (int round = 0; round < 3; ++round) {
    HGLOBAL h = GlobalAlloc(GPTR, 4096);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_TRUE(std::all_of(p, p + 4096, [](unsigned char b) { return b == 0; }));
    // Filling with 0xFF before freeing means a later round sees nonzero bytes if reused memory is
    // not cleared.
    std::memset(p, 0xFF, 4096);
    GlobalFree(h);
  }
}

TEST(GlobalMemory, AbsurdSizesGiveNoBlock) {
  // SIZE_MAX, one past PTRDIFF_MAX and 2^47 bytes must each return null.
  for (std::size_t size : {std::numeric_limits<std::size_t>::max(),
                           static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) + 1,
                           std::size_t{1} << 47}) {
    EXPECT_EQ(GlobalAlloc(GPTR, size), nullptr) << size;
  }
}

TEST(GlobalMemory, NullHandleIsHarmless) {
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GlobalUnlock(nullptr), 0);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
}

TEST(GlobalMemory, MoveMemoryHandlesOverlap) {
  std::string s = "abcdefgh";
  // Forward overlap: "abcde" is written starting at index 2, giving "ababcdeh".
  RtlMoveMemory(s.data() + 2, s.data(), 5);
  EXPECT_EQ(s, "ababcdeh");
  // Backward overlap: "bab" from index 1 moves to the front, giving "babbcdeh".
  RtlMoveMemory(s.data(), s.data() + 1, 3);
  EXPECT_EQ(s, "babbcdeh");
  // A zero-length move with null pointers must return without touching memory.
  RtlMoveMemory(nullptr, nullptr, 0);
}

}  // namespace
