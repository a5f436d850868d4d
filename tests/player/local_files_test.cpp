/*
 * Tests the player's local-file helpers: creating nested folders and measuring folder and file
 * sizes. SetUp makes drive d under the test context's root, and the tests expect "D:\..." paths to
 * land in that folder. Every failure case expects false or zero rather than an error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "player/audiographic.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace {

namespace fs = std::filesystem;

class LocalFiles : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(drive("d")); }
  fs::path drive(const std::string& letter) { return ctx.root() / "drives" / letter; }
  bool createDir(std::string path) { return player.CreateDir(path); }
  std::int32_t folderSize(std::string path) { return player.checksize(path); }

  testsupport::UiContext ctx;
  norrel::audiographic player;
};

TEST_F(LocalFiles, CreateDirIsTrueOnlyWhenItCreatedTheLastFolder) {
  struct Step {
    std::string path;
    bool result;
    std::vector<std::string> existAfter;  // relative to drive d
  };
  // The steps run in order on one drive. The second repeats the first, so false means the folder
  // already existed, and the last shows that a refused name does not spoil later calls.
  const std::vector<Step> steps = {
      {"D:\\x\\y\\z", true, {"x", "x/y", "x/y/z"}},
      {"D:\\x\\y\\z", false, {"x/y/z"}},                         // already there
      {"D:\\p\\q\\", false, {"p", "p/q"}},                       // trailing separator
      {"", false, {}},                                           // empty path
      {"D:\\bad|name\\sub", false, {}},                          // refused name
      {"D:\\after\\failure", true, {"after", "after/failure"}},  // starts afresh
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.path);
    EXPECT_EQ(createDir(s.path), s.result);
    for (const auto& rel : s.existAfter) EXPECT_TRUE(fs::is_directory(drive("d") / rel)) << rel;
  }
  // A refused name must leave nothing on disk, not even a partial folder.
  EXPECT_FALSE(fs::exists(drive("d") / "bad|name"));
}

TEST_F(LocalFiles, SizesAreZeroOnEveryFailure) {
  const auto folder = drive("d") / "f";
  testsupport::writeFile(folder / "a.bin", std::vector<std::uint8_t>(1000));
  testsupport::writeFile(folder / "sub" / "b.bin", std::vector<std::uint8_t>(234));
  fs::create_directories(drive("d") / "empty");

  // 1000 bytes in the folder plus 234 in its subfolder give 1234.
  EXPECT_EQ(folderSize("D:\\f"), 1234) << "subfolders count";
  EXPECT_EQ(folderSize("D:\\f\\"), 1234);
  EXPECT_EQ(folderSize("D:\\empty"), 0);
  EXPECT_EQ(folderSize("D:\\f\\a.bin"), 0) << "a file is not a folder";
  EXPECT_EQ(folderSize("D:\\missing"), 0);

  EXPECT_EQ(player.checkfilesize("D:\\f\\a.bin"), 1000);
  EXPECT_EQ(player.checkfilesize("D:\\f\\sub"), 0) << "a folder is not a file";
  EXPECT_EQ(player.checkfilesize("D:\\f\\missing.bin"), 0);
  EXPECT_EQ(player.checkfilesize(""), 0);
}

TEST_F(LocalFiles, SizesOf2GiBOrMoreAreZero) {
  // Sparse files: no disk space is used.
  testsupport::writeFile(drive("d") / "g" / "edge.bin", {});
  // The largest size still reported is 2^31 - 1 = 2147483647. One byte more gives 0, and the
  // folder holding that file then totals 0 as well.
  fs::resize_file(drive("d") / "g" / "edge.bin", (std::uintmax_t{1} << 31) - 1);
  EXPECT_EQ(player.checkfilesize("D:\\g\\edge.bin"), 2147483647);
  fs::resize_file(drive("d") / "g" / "edge.bin", std::uintmax_t{1} << 31);
  EXPECT_EQ(player.checkfilesize("D:\\g\\edge.bin"), 0);
  EXPECT_EQ(folderSize("D:\\g"), 0);
}

}  // namespace
