// Windows-form paths as the controls speak them ("C:\zel\student\x.wav"), mapped onto
// folders under the UI thread's drive root: drive C: is the folder <root>/c.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// Maps a path onto the native file system.
//  - "X:\a\b" and "X:a\b" -> <root>/x/a/b (the drive letter lower-cased);
//  - "\a\b" (rooted on the current drive) and relative "a\b" -> <root>/c/a/b;
//  - "/a/b" (a native absolute path) -> unchanged.
// "\" and "/" both separate; "." segments and doubled separators fall away. Names keep their
// case. A ".." that would climb above the drive folder raises Path not found (76); an empty
// path, a UNC path, a character Windows forbids in a name (< > : " | ? * and control
// characters) or a bad drive raises Bad file name or number (52).
std::filesystem::path mapPath(std::string_view p);

// Like mapPath against an explicit root (what mapPath does with the thread's drive root).
std::filesystem::path mapPath(std::string_view p, const std::filesystem::path& driveRoot);

// The Windows form of a mapped path ("C:\zel\x.wav"), or the native text when it lies
// outside the drive root.
std::string displayPath(const std::filesystem::path& native);
std::string displayPath(const std::filesystem::path& native,
                        const std::filesystem::path& driveRoot);

// True for "\" and "/".
inline bool isPathSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace host
