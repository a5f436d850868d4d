/*
 * Implements the project's registry calls over the text-file store, with each call building a
 * RegistryFile, loading or updating it, and translating the result into an error code. A key
 * handle is either one of the two root constants or the address of a heap OpenKey carrying the
 * key's full path. The calls in this file hold no state between them. Paths are formed by joining
 * the handle's path and the sub-key, and they are checked before the store is touched. The
 * shell-folder key and the keys above it count as existing, and its "Cache" value is synthesized
 * when the store lacks one.
 */
#include "platform/registry/registry_api.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace reg {
namespace {

// What an opened key handle points to.
struct OpenKey {
  std::string path;  // full path, starting with the root's name
};

// The full path behind a handle; false for an invalid handle.
bool pathOf(HKEY key, std::string& path) {
  // The two roots are fixed constants, not allocations; any other non-zero handle is read as an
  // OpenKey made by newHandle, so a handle must not be used after RegCloseKey.
  if (key == HKEY_CLASSES_ROOT) {
    path = "HKEY_CLASSES_ROOT";
  } else if (key == HKEY_CURRENT_USER) {
    path = "HKEY_CURRENT_USER";
  } else if (key == HKEY{}) {
    return false;
  } else {
    path = reinterpret_cast<const OpenKey*>(static_cast<std::uintptr_t>(key))->path;
  }
  return true;
}

std::string childPath(const std::string& parent, const char* subKey) {
  // An empty or null subKey names the parent itself; otherwise one backslash joins them, so
  // "HKEY_CURRENT_USER" and "Software\X" give "HKEY_CURRENT_USER\Software\X".
  if (!subKey || !*subKey) return parent;
  return parent + '\\' + subKey;
}

HKEY newHandle(std::string path) {
  // With nothrow an allocation failure yields a null pointer, which becomes the zero handle that
  // callers report as ERROR_CANTWRITE.
  auto* open = new (std::nothrow) OpenKey{std::move(path)};
  return HKEY{reinterpret_cast<std::uintptr_t>(open)};
}

std::string shellFoldersPath() {
  return std::string("HKEY_CURRENT_USER\\") + kShellFoldersKey;
}

// Keys and values that exist without being stored.
bool isBuiltInKey(const std::string& path) {
  // A path is built in when it is the shell-folder key or a key above it, compared case-folded and
  // only up to a segment boundary: "HKEY_CURRENT_USER\Software" matches because the shell path
  // continues with a backslash there, while "HKEY_CURRENT_USER\Soft" does not.
  const std::string folded = foldKeyName(path);
  const std::string shell = foldKeyName(shellFoldersPath());
  return shell.compare(0, folded.size(), folded) == 0 &&
         (folded.size() == shell.size() || shell[folded.size()] == '\\');
}

const Value* builtInValue(const std::string& path, const std::string& name, Value& storage) {
  // Only the "Cache" value of the shell-folder key itself is synthesized; it is built in the
  // caller's storage, so the returned pointer is valid as long as that object.
  if (foldKeyName(path) != foldKeyName(shellFoldersPath())) return nullptr;
  if (foldKeyName(name) != foldKeyName(kCacheValueName)) return nullptr;
  storage = Value{kCacheValueName, REG_SZ, defaultCacheFolder(), 0};
  return &storage;
}

// A fresh RegistryFile per call means every query re-reads the file.
RegistryFile storeFile() {
  return RegistryFile(RegistryFile::defaultPath());
}

bool validPath(const std::string& path) {
  // Control characters are not part of key names.
  for (const char c : path) {
    // Only bytes below 0x20 are rejected here; the path must also contain at least one non-empty
    // segment.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return !splitKeyPath(path).empty();
}

}  // namespace

std::string defaultCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // XDG_CACHE_HOME is used only when absolute; otherwise HOME, and an empty string when neither is
  // set.
  if (cache && *cache == '/') return std::string(cache) + "/zelcourse";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.cache/zelcourse";
  return {};
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result) {
  // The output is cleared before any check so callers get the zero handle on every failure.
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = HKEY{};
  std::string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  path = childPath(path, subKey);
  if (!validPath(path)) return ERROR_INVALID_PARAMETER;
  // A root on its own always opens, as do the shell-folder key and the keys above it; a deeper
  // path must exist in the store, either created or implied by a key below it.
  if (!isBuiltInKey(path) && !storeFile().load().store.keyExists(path) &&
      splitKeyPath(path).size() > 1) {
    return ERROR_FILE_NOT_FOUND;
  }
  *result = newHandle(std::move(path));
  return *result == HKEY{} ? ERROR_CANTWRITE : ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = HKEY{};
  std::string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  path = childPath(path, subKey);
  if (!validPath(path)) return ERROR_INVALID_PARAMETER;
  // The change returns false for an existing key, which skips the write yet counts as success, so
  // an existing key opens without rewriting the file.
  const bool written = storeFile().update([&](RegistryStore& store) {
    if (store.keyExists(path)) return false;
    store.createKey(path);
    return true;
  });
  if (!written) return ERROR_CANTWRITE;
  *result = newHandle(std::move(path));
  return *result == HKEY{} ? ERROR_CANTWRITE : ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY{}) return ERROR_INVALID_HANDLE;
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  // Each opened handle owns one OpenKey and must be closed exactly once; roots are never freed.
  delete reinterpret_cast<OpenKey*>(static_cast<std::uintptr_t>(key));
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, std::uint8_t* data,
                      DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  const std::string name = valueName ? valueName : "";
  const RegistryFile::Loaded loaded = storeFile().load();
  Value builtIn;
  // A stored value takes precedence; the built-in Cache value is consulted only when the store has
  // no value of that name.
  const Value* value = loaded.store.value(path, name);
  if (!value) value = builtInValue(path, name, builtIn);
  if (!value) return ERROR_FILE_NOT_FOUND;

  std::string bytes;
  if (value->type == REG_DWORD) {
    // REG_DWORD is encoded least significant byte first: 0x12345678 gives bytes 78 56 34 12, and
    // needed is 4.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value->number >> (8 * i)) & 0xFF);
  } else {
    // Strings carry their terminating NUL, so "abc" needs 4 bytes.
    bytes = value->text;
    bytes += '\0';
  }
  const auto needed = static_cast<DWORD>(bytes.size());
  if (type) *type = value->type;
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  // When the buffer is too small nothing is copied; *size reports the bytes required so the caller
  // can retry.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const std::uint8_t* data,
                    DWORD size) {
  std::string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  // The handle's own path is checked here because no sub-key is joined to it.
  if (!validPath(path) || (!data && size != 0)) return ERROR_INVALID_PARAMETER;
  Value value;
  value.name = valueName ? valueName : "";
  value.type = type;
  if (type == REG_DWORD) {
    // Exactly four bytes are required, read least significant first to match RegQueryValueExA.
    if (size != 4) return ERROR_INVALID_PARAMETER;
    value.number = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                   static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const auto* text = reinterpret_cast<const char*>(data);
    std::size_t length = 0;
    while (length < size && text[length] != '\0') ++length;
    value.text.assign(text ? text : "", length);
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  const bool written = storeFile().update([&](RegistryStore& store) {
    store.setValue(path, std::move(value));
    return true;
  });
  return written ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  std::string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  const std::string name = valueName ? valueName : "";
  bool found = false;
  const bool written = storeFile().update([&](RegistryStore& store) {
    // Returning found makes the update write only when a value was removed; a missing value leaves
    // the file untouched and yields ERROR_FILE_NOT_FOUND.
    found = store.deleteValue(path, name);
    return found;
  });
  if (!written) return ERROR_CANTWRITE;
  return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteTreeA(HKEY key, const char* subKey) {
  std::string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  path = childPath(path, subKey);
  if (!validPath(path)) return ERROR_INVALID_PARAMETER;
  // With no subKey the key itself is the target: it is deleted with its subtree and then recreated
  // empty, keeping the key but dropping its values and children.
  const bool keepKey = !subKey || !*subKey;
  bool found = false;
  const bool written = storeFile().update([&](RegistryStore& store) {
    found = store.deleteTree(path);
    // createKey runs only after a successful delete, so a key that did not exist is not created.
    if (found && keepKey) store.createKey(path);
    return found;
  });
  if (!written) return ERROR_CANTWRITE;
  return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace reg
