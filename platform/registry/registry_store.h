// The project's registry: a tree of keys with typed values, kept in one text file.
//
// Keys are named by paths whose first segment is a root ("HKEY_CURRENT_USER\Software\...");
// key and value names compare without regard to case and keep the case they were created with.
// A key exists when it was created or when a key below it exists.
//
// The file is read afresh for every query and replaced atomically (temporary file, then
// rename) under a lock for every change, so several processes may share it. A missing file is
// an empty store. A file that does not parse reads as empty; the first change moves it aside
// to "<file>.corrupt" (or "<file>.corrupt.N") instead of overwriting it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

// Value types the store keeps.
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_DWORD = 4;

struct Value {
  std::string name;  // empty: the key's default value
  std::uint32_t type = REG_SZ;
  std::string text;          // REG_SZ, REG_EXPAND_SZ (without the terminating NUL)
  std::uint32_t number = 0;  // REG_DWORD

  friend bool operator==(const Value&, const Value&) = default;
};

// Lower-case form used to compare key paths and value names.
std::string foldKeyName(std::string_view name);

// Splits a key path at its "\" separators, ignoring empty segments.
std::vector<std::string> splitKeyPath(std::string_view path);

// The contents of a store.
class RegistryStore {
 public:
  bool keyExists(std::string_view path) const;
  void createKey(std::string_view path);
  // Removes the key, its values and everything below it; false when there was no such key.
  bool deleteTree(std::string_view path);

  const Value* value(std::string_view path, std::string_view name) const;
  // Creates the key when needed and replaces a value of the same name.
  void setValue(std::string_view path, Value value);
  bool deleteValue(std::string_view path, std::string_view name);

  std::string serialize() const;
  // Nothing when the text is not a store file.
  static std::optional<RegistryStore> parse(std::string_view text);

  friend bool operator==(const RegistryStore&, const RegistryStore&) = default;

 private:
  struct Key {
    std::string path;  // as first created, segments joined by "\"
    std::vector<Value> values;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Key* find(std::string_view path);
  const Key* find(std::string_view path) const;

  std::map<std::string, Key> keys_;  // by folded path
};

// The file a store lives in.
class RegistryFile {
 public:
  explicit RegistryFile(std::filesystem::path path) : path_(std::move(path)) {}

  // $ZEL_REGISTRY when set (a folder holding "registry.txt", or the file itself), else the
  // user's data folder ($XDG_DATA_HOME or ~/.local/share) followed by
  // "zelcourse/registry.txt". Empty when no folder can be found.
  static std::filesystem::path defaultPath();

  const std::filesystem::path& path() const { return path_; }

  enum class State { Ok, Missing, Corrupt, Unreadable };
  struct Loaded {
    RegistryStore store;  // empty unless the state is Ok
    State state = State::Missing;
  };
  Loaded load() const;

  // Loads, lets `change` edit the store and, when it returns true, writes the result. False
  // when the file could not be read, locked or written (the old file is then unchanged).
  bool update(const std::function<bool(RegistryStore&)>& change) const;

 private:
  std::filesystem::path path_;
};

}  // namespace reg
