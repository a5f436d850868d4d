#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/file_system_object.h"
#include "platform/host/files.h"
#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"
#include "tests/support/raised_error.h"

namespace host {
namespace {

namespace fs = std::filesystem;

using testsupport::errorOf;

// A private drive root with C:\zel\ in it, installed as the thread's context.
class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/host_files_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root / "c" / "zel");
    UiThread::install(std::make_unique<UiThread>(makeManualClock(), root));
  }
  void TearDown() override {
    // Open numbered files are closed before the thread's context is dropped and the folder
    // deleted.
    resetFiles();
    UiThread::reset();
    fs::remove_all(root);
  }
  // Creates any missing parent folders, then a file made of the given number of "x" bytes.
  void write(const std::string& rel, std::size_t bytes) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << std::string(bytes, 'x');
  }
  std::string read(const std::string& rel) {
    std::ifstream in(root / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
};

using DirListing = DriveFixture;

// dirListing returns only the first match, or an empty string. Wildcards match regardless of case,
// so *.wav finds b.WAV, while a literal name must match exactly. A trailing backslash with folders
// on asks whether that folder exists, and answers "." if it does.
TEST_F(DirListing, FindsFilesAndFoldersLikeTheClassicDir) {
  write("c/zel/b.WAV", 1);
  write("c/zel/a.txt", 1);
  fs::create_directories(root / "c" / "zel" / "sub");
  struct Case {
    const char* pattern;
    bool folders;
    const char* first;
  };
  const Case cases[] = {
      {R"(C:\zel\b.WAV)", false, "b.WAV"},
      {R"(C:\zel\B.wav)", false, ""},  // a literal name is exact
      {R"(C:\zel\*.wav)", false, "b.WAV"},
      {R"(C:\zel\*.*)", false, "a.txt"},
      {R"(C:\zel\?.txt)", false, "a.txt"},
      {R"(C:\zel\sub)", false, ""},  // a folder is not listed without folders
      {R"(C:\zel\sub)", true, "sub"},
      {R"(C:\zel\)", true, "."},  // the folder exists
      {R"(C:\zel\sub\)", true, "."},
      {R"(C:\zel\nothere\)", true, ""},  // it does not
      {R"(C:\nothere\x.wav)", false, ""},
      {R"(C:\)", true, "zel"},        // a drive root has no "."
      {R"(C:\zel\sub\)", false, ""},  // an empty folder has no files
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dirListing(c.pattern, c.folders), c.first) << c.pattern << " " << c.folders;
  }
}

TEST_F(DirListing, ALiteralNameAnswersAsTheListingDoes) {
  // A name without wildcards is looked up on its own; it must answer what reading the folder
  // answers, here the same name with its last letter as "?" (each such pattern matches one
  // entry at most).
  write("c/zel/file.wav", 1);
  write("c/zel/empty.wav", 0);
  fs::create_directories(root / "c" / "zel" / "folder");
  fs::create_symlink(root / "c" / "zel" / "file.wav", root / "c" / "zel" / "link.wav");
  fs::create_symlink(root / "c" / "zel" / "gone.wav", root / "c" / "zel" / "dangling.wav");
  fs::create_symlink(root / "c" / "zel" / "folder", root / "c" / "zel" / "linkdir");
  // The names cover a regular file, an empty file, a folder, links to a file and to a folder, a
  // dangling link and a missing entry. One of the three folders does not exist.
  const char* names[] = {"file.wav",     "empty.wav", "folder", "link.wav",
                         "dangling.wav", "linkdir",   "missing"};
  const char* folders[] = {R"(C:\zel\)", R"(C:\zel\folder\)", R"(C:\nothere\)"};
  for (const char* folder : folders) {
    for (const char* name : names) {
      const std::string literal = std::string(folder) + name;
      std::string listed = literal;
      listed.back() = '?';
      for (bool withFolders : {false, true}) {
        const std::string expected = dirListing(listed, withFolders);
        // When the wildcard listing finds something, the literal must return the bare name without
        // its folder; otherwise it must return an empty string.
        const std::string wanted = expected.empty() ? "" : name;
        EXPECT_EQ(dirListing(literal, withFolders), wanted) << literal << " " << withFolders;
      }
    }
  }
  EXPECT_EQ(dirListing(R"(C:\zel\file.wav)"), "file.wav");
  EXPECT_EQ(dirListing(R"(C:\zel\folder)", true), "folder");
  EXPECT_EQ(dirListing(R"(C:\zel\folder)"), "");
  EXPECT_EQ(dirListing(R"(C:\zel\missing)"), "");
  EXPECT_EQ(dirListing(R"(C:\zel\FILE.wav)"), "");  // a literal name is exact
  // "." and ".." are never listed as files. With folders on, "." names the folder itself.
  EXPECT_EQ(dirListing(R"(C:\zel\.)"), "");
  EXPECT_EQ(dirListing(R"(C:\zel\..)"), "");
  EXPECT_EQ(dirListing(R"(C:\zel\.)", true), ".");
  EXPECT_EQ(dirListing(R"(C:\.)", true), "");  // a drive root has no "."
}

// A path that climbs above the drive root gives 76 instead of reaching the host's folders. A "|"
// in a name gives 52.
TEST_F(DirListing, RefusesPatternsThatLeaveTheDrive) {
  EXPECT_EQ(errorOf([] { dirListing(R"(C:\..\..\etc\passwd)"); }), 76);
  EXPECT_EQ(errorOf([] { dirListing(R"(C:\zel\a|b)"); }), 52);
}

using NumberedFiles = DriveFixture;

// Positions are 1-based. A replaces the first x, and writing BC at 6 on a 4-byte file zero-fills
// position 5, giving 7 bytes. freeFile gives 1 with nothing open and 2 once 1 is open.
TEST_F(NumberedFiles, PutWritesAtOneBasedPositionsWithoutTruncating) {
  write("c/zel/x.bin", 4);  // "xxxx"
  const int n = freeFile();
  EXPECT_EQ(n, 1);
  openBinary(n, R"(C:\zel\x.bin)");
  EXPECT_EQ(freeFile(), 2);
  putByte(n, 1, 'A');
  const std::vector<std::uint8_t> chunk = {'B', 'C'};
  putBytes(n, 6, chunk);  // past the end: a zero gap at 5
  EXPECT_EQ(openFileLength(n), 7);
  closeFile(n);
  EXPECT_EQ(read("c/zel/x.bin"), std::string("Axxx\0BC", 7));
  closeFile(n);  // closing again is harmless
}

// Each failure has its own number: 55 for a number already open, 52 for number 0 or for a number
// not open, 76 for a missing folder, 75 for a folder or an open file, and 63 for positions 0 and
// 2^31.
TEST_F(NumberedFiles, ErrorsCarryTheHostNumbers) {
  openBinary(1, R"(C:\zel\a.bin)");
  EXPECT_EQ(errorOf([] { openBinary(1, R"(C:\zel\b.bin)"); }), 55);
  EXPECT_EQ(errorOf([] { openBinary(0, R"(C:\zel\b.bin)"); }), 52);
  EXPECT_EQ(errorOf([] { openBinary(2, R"(C:\nothere\b.bin)"); }), 76);
  EXPECT_EQ(errorOf([] { openBinary(2, R"(C:\zel)"); }), 75);
  EXPECT_EQ(errorOf([] { putByte(1, 0, 1); }), 63);
  EXPECT_EQ(errorOf([] { putByte(1, std::int64_t{1} << 31, 1); }), 63);
  EXPECT_EQ(errorOf([] { putByte(3, 1, 1); }), 52);
  EXPECT_EQ(errorOf([] { killFile(R"(C:\zel\a.bin)"); }), 75);  // open
  resetFiles();
  EXPECT_EQ(errorOf([] { putByte(1, 1, 1); }), 52);  // Reset closed it
  EXPECT_EQ(errorOf([] { killFile(R"(C:\zel\a.bin)"); }), 0);
}

// The second thread installs its own context over the same root. File 1 is open only on this
// thread, so there it gives 52, while this thread can still write to it afterwards.
TEST_F(NumberedFiles, EachThreadHasItsOwnTable) {
  openBinary(1, R"(C:\zel\a.bin)");
  int otherThread = 0;
  std::thread([&] {
    UiThread::install(std::make_unique<UiThread>(makeManualClock(), root));
    otherThread = errorOf([] { putByte(1, 1, 1); });
    UiThread::reset();
  }).join();
  EXPECT_EQ(otherThread, 52);
  putByte(1, 1, 'z');
}

using FileStatements = DriveFixture;

// FileLen gives 53 for a folder, as for a missing file, and 76 for a missing folder. Kill with a
// wildcard deletes only the matching files and gives 53 when none is left. MkDir makes one level
// only, so a missing parent gives 76, and a path above the drive root is refused without creating
// anything.
TEST_F(FileStatements, KillFileLenAndMkDir) {
  write("c/zel/a.wav", 10);
  write("c/zel/b.wav", 20);
  write("c/zel/keep.txt", 1);
  EXPECT_EQ(fileLen(R"(C:\zel\b.wav)"), 20);
  EXPECT_EQ(errorOf([] { fileLen(R"(C:\zel\none.wav)"); }), 53);
  EXPECT_EQ(errorOf([] { fileLen(R"(C:\zel)"); }), 53);
  EXPECT_EQ(errorOf([] { fileLen(R"(C:\nothere\x)"); }), 76);

  killFile(R"(C:\zel\*.wav)");
  EXPECT_FALSE(fs::exists(root / "c/zel/a.wav"));
  EXPECT_FALSE(fs::exists(root / "c/zel/b.wav"));
  EXPECT_TRUE(fs::exists(root / "c/zel/keep.txt"));
  EXPECT_EQ(errorOf([] { killFile(R"(C:\zel\*.wav)"); }), 53);
  EXPECT_EQ(errorOf([] { killFile(R"(C:\nothere\x)"); }), 76);

  makeDir(R"(C:\zel\new)");
  EXPECT_TRUE(fs::is_directory(root / "c/zel/new"));
  EXPECT_EQ(errorOf([] { makeDir(R"(C:\zel\new)"); }), 75);
  EXPECT_EQ(errorOf([] { makeDir(R"(C:\zel\a\b)"); }), 76);
  EXPECT_EQ(errorOf([] { makeDir(R"(C:\..\outside)"); }), 76);
  EXPECT_FALSE(fs::exists(root / "outside"));
}

using FileSystemObjectTest = DriveFixture;

// Sizes add up file bytes through subfolders: 100 + 20 + 3 = 123 for zel, and 20 + 3 = 23 for sub.
// The link back to c would reach zel again, so the expected totals hold only if links are not
// followed. A missing folder and a file both give 76.
TEST_F(FileSystemObjectTest, FolderSizeCountsSubfoldersAndSkipsLinks) {
  write("c/zel/a", 100);
  write("c/zel/sub/b", 20);
  write("c/zel/sub/deeper/c", 3);
  fs::create_directory_symlink(root / "c", root / "c/zel/sub/loop");  // a cycle
  FileSystemObject fso;
  EXPECT_EQ(fso.GetFolder(R"(C:\zel)").Size(), 123);
  EXPECT_EQ(fso.GetFolder(R"(C:\zel\sub\)").Size(), 23);
  fs::create_directories(root / "c/empty");
  EXPECT_EQ(fso.GetFolder(R"(C:\empty)").Size(), 0);
  EXPECT_EQ(errorOf([&] { fso.GetFolder(R"(C:\nothere)"); }), 76);
  EXPECT_EQ(errorOf([&] { fso.GetFolder(R"(C:\zel\a)"); }), 76);  // a file
}

TEST_F(FileSystemObjectTest, FileSizeOfFilesOnly) {
  write("c/zel/a", 7);
  FileSystemObject fso;
  EXPECT_EQ(fso.GetFile(R"(C:\zel\a)").Size(), 7);
  EXPECT_EQ(errorOf([&] { fso.GetFile(R"(C:\zel\none)"); }), 53);
  EXPECT_EQ(errorOf([&] { fso.GetFile(R"(C:\zel)"); }), 53);
}

// Without the overwrite flag, an existing target gives 58 and keeps its two bytes; with the flag,
// the target gets all five. A target ending in a backslash is a folder, and the copy keeps the
// source name. An existing folder named without the backslash gives 70.
TEST_F(FileSystemObjectTest, CopyFileRefusesToOverwriteUnlessAsked) {
  write("c/zel/src.wav", 5);
  write("c/zel/dst.wav", 2);
  FileSystemObject fso;
  EXPECT_EQ(errorOf([&] { fso.CopyFile(R"(C:\zel\src.wav)", R"(C:\zel\dst.wav)"); }), 58);
  EXPECT_EQ(read("c/zel/dst.wav"), "xx");

  fso.CopyFile(R"(C:\zel\src.wav)", R"(C:\zel\dst.wav)", true);
  EXPECT_EQ(read("c/zel/dst.wav"), "xxxxx");

  fs::create_directories(root / "d/out");
  fso.CopyFile(R"(C:\zel\src.wav)", R"(D:\out\)");  // into a folder, same name
  EXPECT_EQ(read("d/out/src.wav"), "xxxxx");

  EXPECT_EQ(errorOf([&] { fso.CopyFile(R"(C:\zel\none.wav)", R"(C:\zel\n2.wav)"); }), 53);
  EXPECT_EQ(errorOf([&] { fso.CopyFile(R"(C:\zel)", R"(C:\zel\n2.wav)"); }), 53);
  EXPECT_EQ(errorOf([&] { fso.CopyFile(R"(C:\zel\src.wav)", R"(C:\nothere\x.wav)"); }), 76);
  EXPECT_EQ(errorOf([&] { fso.CopyFile(R"(C:\zel\src.wav)", R"(D:\out)"); }), 70);
  EXPECT_EQ(errorOf([&] { fso.CopyFile(R"(C:\zel\src.wav)", R"(C:\..\x.wav)"); }), 76);
  // No temporary leftovers anywhere.
  std::vector<std::string> names;
  // Every name under the root, at any depth, is checked for ".part" after the failed and
  // overwriting copies.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    names.push_back(e.path().filename().string());
  }
  for (const auto& n : names) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

// Here a missing folder gives 53, not the 76 that the other statements raise for it.
TEST_F(FileSystemObjectTest, DeleteFile) {
  write("c/zel/a.wav", 1);
  FileSystemObject fso;
  fso.DeleteFile(R"(C:\zel\a.wav)");
  EXPECT_FALSE(fs::exists(root / "c/zel/a.wav"));
  EXPECT_EQ(errorOf([&] { fso.DeleteFile(R"(C:\zel\a.wav)"); }), 53);
  EXPECT_EQ(errorOf([&] { fso.DeleteFile(R"(C:\nothere\a.wav)"); }), 53);
}

}  // namespace
}  // namespace host
