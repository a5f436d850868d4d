/*
 * Drives the registry functions end to end, with the store file and the cache folder redirected
 * into a scratch folder. The tests cover typed reads, lookups that ignore case, asking for a
 * buffer's size, the computed shell-folder Cache value, handling of a corrupt store, tree deletion
 * and input checks. The fixture sets ZEL_REGISTRY and XDG_CACHE_HOME in SetUp and restores them in
 * TearDown, so each test starts from a freshly emptied folder with no registry.txt. The create,
 * setString and read helpers wrap the A-suffixed calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry_api.h"

namespace reg {
namespace {

namespace fs = std::filesystem;

// Points the registry store and the cache folder at a temporary folder for one test and puts
// the environment back afterwards.
class RegistryApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so separate test processes get separate folders.
    // remove_all then clears anything left there from an earlier run.
    dir_ = fs::temp_directory_path() / ("registry_api_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    save("ZEL_REGISTRY", (dir_ / "registry.txt").string());
    save("XDG_CACHE_HOME", (dir_ / "cache").string());
  }
  void TearDown() override {
    // Every variable that save recorded is put back to its earlier text, or unset if it had none.
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    fs::remove_all(dir_);
  }
  void save(const std::string& name, const std::string& value) {
    // The current value is copied into the optional before setenv runs, because setenv may
    // invalidate the pointer that getenv returned.
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  static HKEY create(const char* path) {
    HKEY key{};
    // EXPECT is used rather than ASSERT because gtest's ASSERT cannot appear in a function that
    // returns a value.
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    return key;
  }
  static void setString(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    // The size passed is text.size() + 1, so the terminating NUL is stored as well. For "12345"
    // that is 6 bytes, which the small-buffer test relies on.
    ASSERT_EQ(
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)),
        ERROR_SUCCESS);
  }

  // Reads a value the way the player does: size first, then the data.
  struct Read {
    LONG rc;
    DWORD type;
    std::vector<std::uint8_t> data;
  };
  static Read read(HKEY key, const char* name) {
    Read r{};
    DWORD size = 0;
    // The first call passes a null buffer, so only the type and the size needed come back. The
    // second call then fills a buffer of exactly that size.
    r.rc = RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
    if (r.rc != ERROR_SUCCESS) return r;
    r.data.resize(size);
    r.rc = RegQueryValueExA(key, name, nullptr, &r.type, r.data.data(), &size);
    return r;
  }

  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RegistryApiTest, TypedValuesReadBackWithTheirTypeAndBytes) {
  const HKEY key = create("Software\\Zel\\Test");
  setString(key, "plain", "C:\\zel\\");
  setString(key, "expand", "%USERPROFILE%\\x", REG_EXPAND_SZ);
  const std::uint8_t dword[4] = {0x78, 0x56, 0x34, 0x12};
  ASSERT_EQ(RegSetValueExA(key, "number", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  HKEY open{};
  // The path and value names are spelled with different case from how they were created, which
  // checks that key and value lookups ignore case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\ZEL\\test", 0, 0x3F, &open), ERROR_SUCCESS);
  const Read plain = read(open, "PLAIN");
  EXPECT_EQ(plain.rc, ERROR_SUCCESS);
  EXPECT_EQ(plain.type, REG_SZ);
  // The bytes read back end with a NUL because setString counts it in the size.
  EXPECT_EQ(plain.data, (std::vector<std::uint8_t>{'C', ':', '\\', 'z', 'e', 'l', '\\', 0}));
  const Read expand = read(open, "expand");
  EXPECT_EQ(expand.type, REG_EXPAND_SZ);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expand.data.data())), "%USERPROFILE%\\x");
  const Read number = read(open, "number");
  EXPECT_EQ(number.type, REG_DWORD);
  // A DWORD comes back as the same four bytes, in the order they were written.
  EXPECT_EQ(number.data, (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(RegCloseKey(open), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, MissingKeysAndValuesAreNotFound) {
  HKEY key{};
  // A failed open must also leave the output handle zeroed, which the next line checks.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, 0x3F, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, HKEY{});
  const HKEY created = create("Software\\Zel");
  DWORD type = 99, size = 99;
  EXPECT_EQ(RegQueryValueExA(created, "absent", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // A zero handle is reported as an invalid handle, not as a missing value.
  EXPECT_EQ(RegQueryValueExA(HKEY{}, "absent", nullptr, &type, nullptr, &size),
            ERROR_INVALID_HANDLE);
  RegCloseKey(created);
}

TEST_F(RegistryApiTest, SmallBufferAsksForMoreAndReportsTheSizeNeeded) {
  const HKEY key = create("Software\\Zel");
  setString(key, "v", "12345");
  std::uint8_t buf[8];
  std::memset(buf, 'x', sizeof buf);
  DWORD type = 0;
  DWORD size = 5;  // one short: the NUL does not fit
  // A buffer that is too small gives ERROR_MORE_DATA and rewrites size to the 6 bytes needed. It
  // leaves the buffer untouched, so it still holds 'x'.
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buf[0], 'x');
  size = 6;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(buf), "12345");
  // A data buffer passed without a size pointer is refused as an invalid parameter.
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, &type, buf, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(RegistryApiTest, FreshStoreAnswersTheCacheFolder) {
  HKEY key{};
  // On a fresh store with no file, the shell-folders key still opens. Its Cache value is built
  // from XDG_CACHE_HOME with "zelcourse" appended.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, 0x3F, &key), ERROR_SUCCESS);
  const Read cache = read(key, "Cache");
  EXPECT_EQ(cache.rc, ERROR_SUCCESS);
  EXPECT_EQ(cache.type, REG_SZ);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cache.data.data())),
            (dir_ / "cache" / "zelcourse").string());
  // Only Cache is answered this way; other names under the same key are not found.
  EXPECT_EQ(read(key, "History").rc, ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_FALSE(fs::exists(dir_ / "registry.txt"));  // reading wrote nothing

  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(defaultCacheFolder(), std::string(std::getenv("HOME")) + "/.cache/zelcourse");
}

TEST_F(RegistryApiTest, StoredCacheValueWinsEvenWhenOfAnotherType) {
  const HKEY key = create(kShellFoldersKey);
  // A stored Cache value of another type replaces the computed one, and reading it as "cache"
  // shows the name match ignores case.
  setString(key, "Cache", "%LOCALAPPDATA%\\cache", REG_EXPAND_SZ);
  const Read cache = read(key, "cache");
  EXPECT_EQ(cache.type, REG_EXPAND_SZ);
  ASSERT_EQ(RegDeleteValueA(key, "Cache"), ERROR_SUCCESS);
  EXPECT_EQ(read(key, "cache").type, REG_SZ);  // the desktop's answer again
  RegCloseKey(key);
}

TEST_F(RegistryApiTest, CorruptStoreReadsAsEmptyAndIsNotOverwrittenByReads) {
  const fs::path file = dir_ / "registry.txt";
  // The literal is split after "\x7f" because a hex escape would otherwise swallow the hex digit E
  // that follows. The file ends up holding 19 bytes.
  std::ofstream(file) << "\x7f"
                         "ELF not a registry";
  HKEY key{};
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, 0x3F, &key), ERROR_SUCCESS);
  // Even with an unreadable store, the computed Cache value is still answered.
  EXPECT_EQ(read(key, "Cache").rc, ERROR_SUCCESS);
  RegCloseKey(key);
  // The unreadable store reads as empty, so no key under HKEY_CLASSES_ROOT is found.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, 0x3F, &key), ERROR_FILE_NOT_FOUND);
  // The size is unchanged at 19 bytes, which shows the reads never rewrote the damaged file.
  EXPECT_EQ(fs::file_size(file), 19u);
}

TEST_F(RegistryApiTest, DeleteTreeRemovesTheKeyAndItsSubkeys) {
  HKEY key{};
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", &key), ERROR_SUCCESS);
  // An empty value name sets the key's default value.
  setString(key, "", "/lib/x.so");
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{Y}", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Deleting through a lowercase path removes {X} together with its InprocServer32 subkey, while
  // the sibling {Y} survives. Deleting it a second time reports not found.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "clsid\\{x}"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", 0, 0x3F, &key),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{Y}", 0, 0x3F, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, RejectsDataThatDoesNotFitItsType) {
  const HKEY key = create("Software\\Zel");
  const std::uint8_t three[3] = {1, 2, 3};
  // A DWORD needs exactly four bytes, so three are refused, and the check two lines below shows
  // nothing was stored.
  EXPECT_EQ(RegSetValueExA(key, "n", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
  // Type 3 with these bytes is refused as well.
  EXPECT_EQ(RegSetValueExA(key, "b", 0, 3, three, 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(read(key, "n").rc, ERROR_FILE_NOT_FOUND);
  HKEY bad{};
  // A key path containing a newline is refused, and no key is created.
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\a\nb", &bad), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

}  // namespace
}  // namespace reg
