// The classic file statements the controls use: Dir, Kill, FileLen, MkDir, and numbered
// binary files (FreeFile, Open For Binary, Put, Close, Reset). Paths are Windows-form and go
// through mapPath. Failures raise rt::Error with the host's numbers: 52 bad file name or
// number, 53 file not found, 55 file already open, 61 disk full, 63 bad record number,
// 67 too many files, 75 path/file access error, 76 path not found.
//
// The numbered-file table belongs to the calling thread, and so does the store the files are
// kept in (file_store.h): the disk unless the thread's context was given another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace host {

// Dir(pattern[, vbDirectory]): the name of the first entry that matches, or "" when none
// does or the folder does not exist. The last segment of `pattern` may hold the wildcards
// * and ? (matched without regard to case; "*.*" matches every name); an empty last segment
// ("C:\zel\") lists the whole folder. Entries come in name order. With `includeFolders` the
// folders count too, and a folder other than a drive root lists "." and ".." first, so
// "C:\zel\" with folders included is "." exactly when the folder exists.
std::string dirListing(std::string_view pattern, bool includeFolders = false);

// Kill: deletes the files that match (wildcards as in dirListing). 53 when none matches,
// 76 when the folder is missing, 75 when a match is open as a numbered file or cannot be
// deleted.
void killFile(std::string_view pattern);

// FileLen: the length in bytes. 53 when missing or a folder.
std::int64_t fileLen(std::string_view path);

// MkDir: creates one folder. 76 when the parent is missing, 75 when the name exists.
void makeDir(std::string_view path);

// The lowest file number not in use (1..255); 67 when all are.
int freeFile();

// Open path For Binary As #fileNumber: creates a missing file, never truncates. 52 for a
// number outside 1..511, 55 when the number is in use, 76 when the folder is missing, 75
// when the path is a folder or cannot be opened.
void openBinary(int fileNumber, std::string_view path);

// Put #fileNumber, position, byte: positions are 1-based; writing past the end extends the
// file (the gap reads as zeros). 52 when the number is not open, 63 for a position outside
// 1..2^31-1.
void putByte(int fileNumber, std::int64_t position, std::uint8_t byte);

// Writes a whole buffer at a 1-based position with one positioned write (same errors; the
// last byte must also lie within 1..2^31-1).
void putBytes(int fileNumber, std::int64_t position, std::span<const std::uint8_t> bytes);

// The current length of an open file (LOF). 52 when the number is not open.
std::int64_t openFileLength(int fileNumber);

// Close #fileNumber: closing a number that is not open does nothing.
void closeFile(int fileNumber);

// Reset: closes every numbered file of the calling thread.
void resetFiles();

// Moves a file to a new name (Windows-form paths), replacing a file of that name. 53 or 76
// when the source is missing, 75 when the move is refused.
void moveFile(std::string_view from, std::string_view to);

// Windows wildcard match of one name against one pattern (* and ?, ASCII case folded;
// a trailing ".*" also matches a name without an extension).
bool wildcardMatch(std::string_view name, std::string_view pattern);

// Raises the host's error for a system call on `native` that failed with errno `err`: a
// missing name is 53 when its folder exists and 76 when not.
[[noreturn]] void raiseFileError(int err, const std::filesystem::path& native);

}  // namespace host
