/*
 * Tests RegistryStore, the registry held in memory, and RegistryFile, its wrapper on disk. For the
 * store, the tests check that keys and value names ignore case but keep their first spelling, and
 * that keyExists and deleteTree match whole path segments. They also check that parse rebuilds
 * exactly what serialize wrote and refuses malformed lines. For the file, they check how load
 * reports Missing, Ok or Corrupt. They also check how update runs a callback, writing the changed
 * store only when the callback returns true. Along the way the tests cover creating missing
 * folders, setting damaged files aside, and refusing a path that cannot be read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry_store.h"

namespace reg {
namespace {

namespace fs = std::filesystem;

// The helpers fill Value in the order name, type, text, number. A string value gets number 0, and
// a DWORD gets empty text.
Value text(std::string name, std::string t, std::uint32_t type = REG_SZ) {
  return Value{std::move(name), type, std::move(t), 0};
}
Value number(std::string name, std::uint32_t n) {
  return Value{std::move(name), REG_DWORD, "", n};
}

TEST(RegistryStoreTest, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
  RegistryStore s;
  s.setValue("HKEY_CURRENT_USER\\Software\\Zel", text("Cache", "/a"));
  EXPECT_TRUE(s.keyExists("hkey_current_user\\SOFTWARE\\zel"));
  EXPECT_TRUE(s.keyExists("HKEY_CURRENT_USER\\Software"));  // a key above a stored one
  // Keys match by whole path segments, so "Soft" is not found just because it begins "Software".
  EXPECT_FALSE(s.keyExists("HKEY_CURRENT_USER\\Soft"));
  ASSERT_NE(s.value("HKEY_CURRENT_USER\\software\\ZEL", "CACHE"), nullptr);

  // Writing again with differently cased key and value names replaces the value rather than adding
  // a second one. The spellings "Cache" and "Software\\Zel" from the first write are kept.
  s.setValue("HKEY_CURRENT_USER\\software\\zel", text("cache", "/b"));
  const Value* v = s.value("HKEY_CURRENT_USER\\Software\\Zel", "Cache");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->text, "/b");
  EXPECT_EQ(v->name, "Cache");
  EXPECT_NE(s.serialize().find("HKEY_CURRENT_USER\\Software\\Zel"), std::string::npos);
}

TEST(RegistryStoreTest, DeleteTreeTakesOnlyTheKeyAndWhatIsBelowIt) {
  RegistryStore s;
  s.setValue("HKEY_CLASSES_ROOT\\a\\b", number("n", 1));
  s.setValue("HKEY_CLASSES_ROOT\\a\\b\\c", number("n", 2));
  // Because a\\bc begins with the same text as a\\b, its survival below shows that deleteTree cuts
  // at segment boundaries, not at text prefixes.
  s.setValue("HKEY_CLASSES_ROOT\\a\\bc", number("n", 3));
  EXPECT_TRUE(s.deleteTree("HKEY_CLASSES_ROOT\\A\\B"));
  EXPECT_FALSE(s.keyExists("HKEY_CLASSES_ROOT\\a\\b"));
  EXPECT_FALSE(s.keyExists("HKEY_CLASSES_ROOT\\a\\b\\c"));
  ASSERT_NE(s.value("HKEY_CLASSES_ROOT\\a\\bc", "n"), nullptr);
  // Deleting a tree that is already gone returns false, and so does deleting a value a second
  // time.
  EXPECT_FALSE(s.deleteTree("HKEY_CLASSES_ROOT\\a\\b"));
  EXPECT_TRUE(s.deleteValue("HKEY_CLASSES_ROOT\\a\\bc", "N"));
  EXPECT_FALSE(s.deleteValue("HKEY_CLASSES_ROOT\\a\\bc", "n"));
  EXPECT_TRUE(s.keyExists("HKEY_CLASSES_ROOT\\a\\bc"));  // the key outlives its values
}

TEST(RegistryStoreTest, RoundTripsAnyTextAndEveryType) {
  RegistryStore s;
  // A key with no values and a space in its name must still be written out and read back.
  s.createKey("HKEY_CURRENT_USER\\Empty key");
  s.setValue("HKEY_CURRENT_USER\\K", text("", "default value"));
  // Tab, newline, a percent sign, a control byte and UTF-8, in both the name and the text,
  // exercise the escaping that keeps the format's fields and lines apart.
  s.setValue("HKEY_CURRENT_USER\\K", text("odd\tname", "tab\there\nline 100% \x01 caf\xC3\xA9"));
  s.setValue("HKEY_CURRENT_USER\\K", text("expand", "%HOME%\\x", REG_EXPAND_SZ));
  // The largest 32-bit number checks the DWORD field at its upper limit.
  s.setValue("HKEY_CURRENT_USER\\K", number("max", 0xFFFFFFFFu));
  const auto back = RegistryStore::parse(s.serialize());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
  EXPECT_TRUE(back->keyExists("HKEY_CURRENT_USER\\Empty key"));
}

TEST(RegistryStoreTest, RejectsTextThatIsNotAStoreFile) {
  // Every store file starts with this header line, and each case below breaks one thing after it.
  const std::string header = "zelcourse-registry 1\n";
  // Besides the annotated cases, the list also covers version 2 in the header, a negative DWORD, a
  // "%" not followed by two hex digits, a blank line and an unknown record word.
  for (const std::string& bad : std::initializer_list<std::string>{
           std::string("hello\n"),
           "zelcourse-registry 2\n",
           header + "key\tHKEY_CURRENT_USER\\a",                        // cut short
           header + "key\tHKEY_LOCAL_MACHINE\\a\n",                     // unknown root
           header + "key\tHKEY_CURRENT_USER\\\\a\n",                    // empty segment
           header + "key\t\n",                                          // no path
           header + "key\tHKEY_CURRENT_USER\\a\textra\n",               // extra field
           header + "value\tHKEY_CURRENT_USER\\a\tn\t3\tx\n",           // unknown type
           header + "value\tHKEY_CURRENT_USER\\a\tn\t4\t4294967296\n",  // too big a number
           header + "value\tHKEY_CURRENT_USER\\a\tn\t4\t-1\n",
           header + "value\tHKEY_CURRENT_USER\\a\tn\t1\t%4\n",  // broken escape
           header + "value\tHKEY_CURRENT_USER\\a\tn\t1\t%zz\n",
           header + "\n",
           header + "junk\n",
       }) {
    // The bad text is streamed into the failure message, so it shows which case parsed when it
    // should not have.
    EXPECT_FALSE(RegistryStore::parse(bad).has_value()) << bad;
  }
  // Empty text and a header with no records both count as valid.
  EXPECT_TRUE(RegistryStore::parse("").has_value());
  EXPECT_TRUE(RegistryStore::parse(header).has_value());
}

class RegistryFileTest : public ::testing::Test {
 protected:
  // SetUp only removes the folder. Tests create it themselves, through update or the write helper,
  // so the case of a missing parent folder is exercised.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("registry_file_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  fs::path dir_;
};

TEST_F(RegistryFileTest, MissingFileIsEmptyAndTheFirstChangeCreatesIt) {
  // The file sits in a subfolder that does not exist yet, so the first update has to create it.
  const RegistryFile file(dir_ / "sub" / "registry.txt");
  EXPECT_EQ(file.load().state, RegistryFile::State::Missing);
  // Returning true from the callback asks update to write the changed store.
  ASSERT_TRUE(file.update([](RegistryStore& s) {
    s.setValue("HKEY_CURRENT_USER\\a", number("n", 7));
    return true;
  }));
  const auto loaded = file.load();
  EXPECT_EQ(loaded.state, RegistryFile::State::Ok);
  ASSERT_NE(loaded.store.value("HKEY_CURRENT_USER\\a", "n"), nullptr);
  EXPECT_EQ(loaded.store.value("HKEY_CURRENT_USER\\a", "n")->number, 7u);
  // No temporary file is left beside the store after the write.
  EXPECT_FALSE(fs::exists(dir_ / "sub" / "registry.txt.tmp"));
}

TEST_F(RegistryFileTest, CorruptFileReadsEmptyAndIsKeptAsideOnTheNextChange) {
  const fs::path path = dir_ / "registry.txt";
  // The text stops in the middle of a record, so the whole file counts as corrupt. Even the
  // complete key line before the cut is not loaded.
  const std::string damaged = "zelcourse-registry 1\nkey\tHKEY_CURRENT_USER\\precious\nvalu";
  write(path, damaged);
  const RegistryFile file(path);
  const auto loaded = file.load();
  EXPECT_EQ(loaded.state, RegistryFile::State::Corrupt);
  EXPECT_FALSE(loaded.store.keyExists("HKEY_CURRENT_USER\\precious"));

  // A change that writes nothing leaves the file alone.
  ASSERT_TRUE(file.update([](RegistryStore&) { return false; }));
  EXPECT_EQ(read(path), damaged);

  ASSERT_TRUE(file.update([](RegistryStore& s) {
    s.createKey("HKEY_CURRENT_USER\\fresh");
    return true;
  }));
  // A writing update first moves the damaged file to registry.txt.corrupt, then writes the new
  // store in its place.
  EXPECT_EQ(read(dir_ / "registry.txt.corrupt"), damaged);
  EXPECT_TRUE(file.load().store.keyExists("HKEY_CURRENT_USER\\fresh"));

  // A second damaged file does not replace the first one kept aside.
  write(path, "garbage\n");
  ASSERT_TRUE(file.update([](RegistryStore& s) {
    s.createKey("HKEY_CURRENT_USER\\again");
    return true;
  }));
  EXPECT_EQ(read(dir_ / "registry.txt.corrupt"), damaged);
  // A second damaged file goes to the next free name, with .1 appended.
  EXPECT_EQ(read(dir_ / "registry.txt.corrupt.1"), "garbage\n");
}

TEST_F(RegistryFileTest, UnreadableFileIsNeitherReadNorReplaced) {
  const fs::path path = dir_ / "registry.txt";
  fs::create_directories(path);  // a folder where the file should be
  const RegistryFile file(path);
  // A folder in the file's place does not load as Ok. update returns false and the folder is left
  // as it was.
  EXPECT_NE(file.load().state, RegistryFile::State::Ok);
  EXPECT_FALSE(file.update([](RegistryStore& s) {
    s.createKey("HKEY_CURRENT_USER\\x");
    return true;
  }));
  EXPECT_TRUE(fs::is_directory(path));
}

}  // namespace
}  // namespace reg
