// The registry functions the controls and the component services call, over the project's
// registry store (registry_store.h). Two roots exist: HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT. Values are REG_SZ, REG_EXPAND_SZ or REG_DWORD.
//
// Besides what the store holds, the current user's shell-folder key answers the value "Cache"
// with the user's cache folder, as the desktop would, unless the store has its own value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/registry_store.h"

namespace reg {

using LONG = std::int32_t;
using DWORD = std::uint32_t;
using REGSAM = std::uint32_t;

// A key handle: one of the roots or a key opened by RegOpenKeyExA / RegCreateKeyA, which
// RegCloseKey closes.
enum class HKEY : std::uintptr_t {};
inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_CANTWRITE = 1013;

// The shell-folder key and the value that names the browser cache folder.
inline constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kCacheValueName = "Cache";

// The user's cache folder: $XDG_CACHE_HOME (or ~/.cache) followed by "/zelcourse".
std::string defaultCacheFolder();

// Opens an existing key below `key` (an empty or null subKey opens `key` itself). The access
// mask is accepted and not checked. ERROR_FILE_NOT_FOUND when there is no such key.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, HKEY* result);

// Opens a key below `key`, creating it and the keys above it when missing.
LONG RegCreateKeyA(HKEY key, const char* subKey, HKEY* result);

LONG RegCloseKey(HKEY key);

// Reads a value's type, size and data. Without `data` only the type and the size in bytes are
// reported. A REG_SZ or REG_EXPAND_SZ value's data ends with a NUL, counted in its size; a
// REG_DWORD's is four bytes, least significant first. ERROR_MORE_DATA, with the size needed,
// when `*size` is too small; ERROR_FILE_NOT_FOUND when there is no such value.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                      std::uint8_t* data, DWORD* size);

// Writes a value (its key must be open). String data is taken up to its first NUL or `size`
// bytes; REG_DWORD data must be four bytes.
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                    const std::uint8_t* data, DWORD size);

LONG RegDeleteValueA(HKEY key, const char* valueName);

// Deletes the key `subKey` below `key` with everything under it; with an empty or null subKey,
// deletes what is under `key` and its values but keeps the key.
LONG RegDeleteTreeA(HKEY key, const char* subKey);

}  // namespace reg
