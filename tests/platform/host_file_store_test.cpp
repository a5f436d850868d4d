// The memory file store must answer every file statement as the disk does: one script of
// statements, with their results and error numbers, runs on each and the transcripts must be
// the same. The memory store also tells which paths were changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/file_store.h"
#include "platform/host/file_system_object.h"
#include "platform/host/files.h"
#include "platform/host/memory_file_store.h"
#include "platform/host/ui_thread.h"
#include "platform/riff/mmio.h"
#include "platform/runtime/errors.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// What a RIFF read of the whole file gives, or the open's error code.
std::string readThroughMmio(const char* path) {
  MMIOINFO info{};
  HMMIO file = mmioOpenA(path, &info, MMIO_READ);
  if (file == nullptr) return "mmio error " + std::to_string(info.wErrorRet);
  // At most 64 bytes are read, more than any file the script writes; the string is then cut to the
  // count mmioRead returned.
  std::string out(64, '\0');
  const std::int32_t got = mmioRead(file, out.data(), static_cast<std::int32_t>(out.size()));
  mmioClose(file, 0);
  // A negative count from mmioRead gives an empty string instead of a huge unsigned size.
  out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return out;
}

std::string writeThroughMmio(const char* path, std::string_view text) {
  MMIOINFO info{};
  // Creating over an existing file truncates it. The script writes eight bytes, then "RI", and
  // reads back only "RI".
  HMMIO file = mmioOpenA(path, &info, MMIO_CREATE | MMIO_WRITE);
  if (file == nullptr) return "mmio error " + std::to_string(info.wErrorRet);
  const std::int32_t put = mmioWrite(file, text.data(), static_cast<std::int32_t>(text.size()));
  mmioClose(file, 0);
  // The result is the count mmioWrite returned, so both stores must agree on that as well.
  return std::to_string(put);
}

// One statement of the script: a label for the transcript, and a call whose string result, or
// raised error, is compared between the stores.
struct Step {
  const char* what;
  std::function<std::string()> run;
};

std::string done(std::int64_t n) {
  return std::to_string(n);
}

// Statements on C:\zel\ (empty at the start), each giving a result to compare.
const std::vector<Step>& script() {
  // The steps share files, so their order matters. File 1 is still open when "kill open file"
  // runs. "put past end" writes xy at positions 3 and 4 of an empty file, leaving zeros at 1 and
  // 2, so "put first" later leaves the bytes A, 0, x, y. Statements that return nothing use the
  // comma operator to run the call and then return "ok". The lambdas capture nothing, so the one
  // static vector runs unchanged on both stores.
  static const std::vector<Step> steps = {
      {"list empty", [] { return dirListing(R"(C:\zel\*.*)"); }},
      {"mkdir", [] { return makeDir(R"(C:\zel\sub)"), std::string("ok"); }},
      {"mkdir again", [] { return makeDir(R"(C:\zel\sub)"), std::string("ok"); }},
      {"mkdir no parent", [] { return makeDir(R"(C:\zel\a\b)"), std::string("ok"); }},
      {"open", [] { return openBinary(1, R"(C:\zel\a.bin)"), std::string("ok"); }},
      {"put past end", [] { return putBytes(1, 3, bytesOf("xy")), std::string("ok"); }},
      {"length", [] { return done(openFileLength(1)); }},
      {"kill open file", [] { return killFile(R"(C:\zel\a.bin)"), std::string("ok"); }},
      {"close", [] { return closeFile(1), std::string("ok"); }},
      {"file length", [] { return done(fileLen(R"(C:\zel\a.bin)")); }},
      {"open folder", [] { return openBinary(2, R"(C:\zel\sub)"), std::string("ok"); }},
      {"open no folder", [] { return openBinary(2, R"(C:\nothere\x)"), std::string("ok"); }},
      {"reopen", [] { return openBinary(2, R"(C:\zel\a.bin)"), std::string("ok"); }},
      {"put first", [] { return putByte(2, 1, 'A'), std::string("ok"); }},
      {"not truncated", [] { return done(openFileLength(2)); }},
      {"close all", [] { return resetFiles(), std::string("ok"); }},
      {"read back", [] { return readThroughMmio(R"(C:\zel\a.bin)"); }},
      {"list files", [] { return dirListing(R"(C:\zel\*.*)"); }},
      {"list folder", [] { return dirListing(R"(C:\zel\)", true); }},
      {"literal folder", [] { return dirListing(R"(C:\zel\sub)", true); }},
      {"folder as file", [] { return dirListing(R"(C:\zel\sub)"); }},
      {"literal is exact", [] { return dirListing(R"(C:\zel\A.BIN)"); }},
      {"wildcard", [] { return dirListing(R"(C:\zel\?.bin)"); }},
      {"drive root", [] { return dirListing(R"(C:\)", true); }},
      {"move", [] { return moveFile(R"(C:\zel\a.bin)", R"(C:\zel\b.bin)"), std::string("ok"); }},
      {"moved away", [] { return done(fileLen(R"(C:\zel\a.bin)")); }},
      {"moved here", [] { return done(fileLen(R"(C:\zel\b.bin)")); }},
      {"new file", [] { return openBinary(3, R"(C:\zel\c.bin)"), std::string("ok"); }},
      {"one byte", [] { return putByte(3, 1, 'c'), std::string("ok"); }},
      {"close new", [] { return closeFile(3), std::string("ok"); }},
      {"move over",
       [] { return moveFile(R"(C:\zel\c.bin)", R"(C:\zel\b.bin)"), std::string("ok"); }},
      {"replaced", [] { return readThroughMmio(R"(C:\zel\b.bin)"); }},
      {"move missing", [] { return moveFile(R"(C:\zel\no)", R"(C:\zel\x)"), std::string("ok"); }},
      {"move no folder", [] { return moveFile(R"(C:\no\x)", R"(C:\zel\x)"), std::string("ok"); }},
      {"move onto folder",
       [] { return moveFile(R"(C:\zel\b.bin)", R"(C:\zel\sub)"), std::string("ok"); }},
      {"object size", [] { return done(FileSystemObject().GetFile(R"(C:\zel\b.bin)").Size()); }},
      {"object folder", [] { return done(FileSystemObject().GetFile(R"(C:\zel\sub)").Size()); }},
      {"length of folder", [] { return done(fileLen(R"(C:\zel\sub)")); }},
      {"length no folder", [] { return done(fileLen(R"(C:\nothere\x)")); }},
      {"riff write", [] { return writeThroughMmio(R"(C:\zel\w.wav)", "RIFF0000"); }},
      {"riff read", [] { return readThroughMmio(R"(C:\zel\w.wav)"); }},
      {"riff write over", [] { return writeThroughMmio(R"(C:\zel\w.wav)", "RI"); }},
      {"riff truncated", [] { return readThroughMmio(R"(C:\zel\w.wav)"); }},
      {"riff missing", [] { return readThroughMmio(R"(C:\zel\none.wav)"); }},
      {"riff no folder", [] { return readThroughMmio(R"(C:\no\none.wav)"); }},
      {"riff folder", [] { return writeThroughMmio(R"(C:\zel\sub)", "x"); }},
      {"folder", [] { return makeDir(R"(C:\zel\dir)"), std::string("ok"); }},
      {"file in it", [] { return openBinary(4, R"(C:\zel\dir\f.bin)"), std::string("ok"); }},
      {"close it", [] { return closeFile(4), std::string("ok"); }},
      {"move folder",
       [] { return moveFile(R"(C:\zel\dir)", R"(C:\zel\dir2)"), std::string("ok"); }},
      {"moved with it", [] { return done(fileLen(R"(C:\zel\dir2\f.bin)")); }},
      {"old folder gone", [] { return dirListing(R"(C:\zel\dir\)", true); }},
      {"delete",
       [] { return FileSystemObject().DeleteFile(R"(C:\zel\b.bin)"), std::string("ok"); }},
      {"delete again",
       [] { return FileSystemObject().DeleteFile(R"(C:\zel\b.bin)"), std::string("ok"); }},
      {"kill all", [] { return killFile(R"(C:\zel\*.*)"), std::string("ok"); }},
      {"kill none", [] { return killFile(R"(C:\zel\*.*)"), std::string("ok"); }},
      {"kill no folder", [] { return killFile(R"(C:\nothere\x)"), std::string("ok"); }},
      {"left", [] { return dirListing(R"(C:\zel\s*)", true); }},
  };
  return steps;
}

// Only rt::Error becomes an "error N" line; any other exception leaves the test. Each entry is the
// label, a colon and the result, e.g. "kill open file: error 75".
std::vector<std::string> transcript() {
  std::vector<std::string> out;
  for (const Step& step : script()) {
    std::string result;
    try {
      result = step.run();
    } catch (const rt::Error& e) {
      result = "error " + std::to_string(e.number());
    }
    out.push_back(std::string(step.what) + ": " + result);
  }
  return out;
}

class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place and creates the folder, so each test gets its own drive
    // root.
    char tmpl[] = "/tmp/host_store_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    UiThread::install(std::make_unique<UiThread>(makeManualClock(), root));
  }
  void TearDown() override {
    // The thread's context is dropped before its root folder is deleted.
    UiThread::reset();
    fs::remove_all(root);
  }
  // Puts the thread's files in memory, with C:\zel\ in it.
  MemoryFileStore& useMemory() {
    // The store is seeded with the host path of C:\zel\, not with the drive path.
    auto store = std::make_unique<MemoryFileStore>();
    store->addFolders(root / "c" / "zel");
    // The reference is taken before the move, because store is empty after it.
    MemoryFileStore& ref = *store;
    useFileStore(std::move(store));
    return ref;
  }
  fs::path root;
};

TEST_F(FileStoreTest, MemoryAnswersEveryStatementAsTheDisk) {
  fs::create_directories(root / "c" / "zel");
  const std::vector<std::string> onDisk = transcript();
  fs::remove_all(root / "c" / "zel");

  useMemory();
  const std::vector<std::string> inMemory = transcript();
  EXPECT_EQ(inMemory, onDisk);
  // Nothing of it reached the disk.
  EXPECT_FALSE(fs::exists(root / "c" / "zel"));
  // The script did reach the interesting outcomes (a few spot checks).
  auto has = [&](const std::string& line) {
    return std::find(onDisk.begin(), onDisk.end(), line) != onDisk.end();
  };
  EXPECT_TRUE(has("kill open file: error 75"));
  // The length 15 keeps the zero byte: "read back: " is 11 characters, followed by A, 0, x and y.
  EXPECT_TRUE(has(std::string("read back: A\0xy", 15)));
  EXPECT_TRUE(has("replaced: c"));
  EXPECT_TRUE(has("riff truncated: RI"));
  EXPECT_TRUE(has("move missing: error 53"));
  EXPECT_TRUE(has("moved with it: 0"));
  EXPECT_TRUE(has("left: sub"));
}

// Paths are recorded in call order, once per change. Creating and writing a.part counts once, the
// move records both its source and its target, and creating b.wav and killing a.wav add one each.
// takeChanges empties the record, so a second call returns nothing.
TEST_F(FileStoreTest, MemoryStoreTellsWhichPathsChanged) {
  MemoryFileStore& store = useMemory();
  const fs::path zel = root / "c" / "zel";
  openBinary(1, R"(C:\zel\a.part)");
  putBytes(1, 1, bytesOf("abc"));  // created and written: one change
  closeFile(1);
  EXPECT_EQ(dirListing(R"(C:\zel\a.part)"), "a.part");
  makeDir(R"(C:\zel\sub)");
  moveFile(R"(C:\zel\a.part)", R"(C:\zel\a.wav)");
  openBinary(1, R"(C:\zel\b.wav)");
  closeFile(1);
  killFile(R"(C:\zel\a.wav)");
  const std::vector<fs::path> expected = {zel / "a.part", zel / "sub",   zel / "a.part",
                                          zel / "a.wav",  zel / "b.wav", zel / "a.wav"};
  EXPECT_EQ(store.takeChanges(), expected);
  EXPECT_TRUE(store.takeChanges().empty());

  // Looking does not count as a change; removeFiles keeps the folders.
  EXPECT_EQ(fileLen(R"(C:\zel\b.wav)"), 0);
  // With folders on, a listing of the folder's contents begins with ".".
  EXPECT_EQ(dirListing(R"(C:\zel\*.*)", true), ".");
  EXPECT_TRUE(store.takeChanges().empty());
  // removeFiles drops the files but leaves sub, as the two listings after it show.
  store.removeFiles();
  EXPECT_EQ(dirListing(R"(C:\zel\*.*)"), "");
  EXPECT_EQ(dirListing(R"(C:\zel\sub)", true), "sub");
}

}  // namespace
}  // namespace host
