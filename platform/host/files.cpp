/*
 * Implements the numbered-file statements and folder listing over the calling thread's FileStore.
 * An OpenFiles object kept in the UI thread's state owns both the store and the table from file
 * number to store handle. Replacing the store therefore first closes every handle through the
 * store that issued it. Listing splits a pattern into folder and name, asks the store for the
 * folder's entries, keeps files (and folders when asked) whose names match case-insensitively with
 * * and ?, and sorts them the same way. Store errors arrive as errno values, and raiseFileError
 * maps them to the host's error numbers.
 */
#include "platform/host/files.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <vector>

#include "platform/host/file_store.h"
#include "platform/host/paths.h"
#include "platform/runtime/errors.h"

#include "platform/host/ui_thread.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr int kErrFileAlreadyOpen = 55;
constexpr int kErrDiskFull = 61;
constexpr int kErrBadRecordNumber = 63;
constexpr int kErrTooManyFiles = 67;
// Open accepts numbers up to 511, while FreeFile hands out only 1..255.
constexpr int kMaxFileNumber = 511;
constexpr int kMaxFreeFile = 255;
// Binary positions are 1-based and limited to the 32-bit signed range.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// The thread's file store and the numbered files open in it; the files are closed when the
// context goes.
struct OpenFile {
  int handle = -1;
  fs::path path;
};

class OpenFiles {
 public:
  OpenFiles() : store_(makeDiskStore()) {}
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles() { closeAll(); }

  std::map<int, OpenFile>& table() { return files_; }
  FileStore& store() { return *store_; }

  void useStore(std::unique_ptr<FileStore> store) {
    // Handles are closed by the store that issued them, so closing must happen before the store is
    // swapped.
    closeAll();
    store_ = std::move(store);
  }

  void closeAll() {
    for (auto& [n, f] : files_) store_->close(f.handle);
    files_.clear();
  }

  bool isOpen(const fs::path& p) const {
    for (const auto& [n, f] : files_) {
      // A path is compared through the store with each open file's path, so another name for the
      // same file also counts as open.
      if (store_->same(f.path, p)) return true;
    }
    return false;
  }

 private:
  std::unique_ptr<FileStore> store_;
  std::map<int, OpenFile> files_;
};

// Kept in the calling thread's context.
OpenFiles& openFiles() {
  return UiThread::current().state<OpenFiles>(UiThread::Stage::files);
}

const OpenFile& openFile(int fileNumber) {
  auto& table = openFiles().table();
  const auto it = table.find(fileNumber);
  // An unknown file number is reported as rt::kErrBadFileName.
  if (it == table.end()) rt::raise(rt::kErrBadFileName);
  return it->second;
}

bool hasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool matchFrom(std::string_view name, std::string_view pattern) {
  // Iterative * matching with one backtrack point.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // Only ASCII A-Z are folded, so other letters compare exactly. Example: "ab.txt" against
    // "*.txt" first records the star, then retries after each backtrack with the star swallowing
    // "a", then "ab", until ".txt" matches the rest.
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A listing pattern taken apart: the folder it looks in and the name pattern.
struct Pattern {
  fs::path folder;
  std::string name;
  bool driveRoot = false;
};

// The folder part of a listing pattern (up to its last separator, or a drive's "C:") and its
// last segment, which must be a usable name apart from the wildcards.
struct PatternText {
  std::string_view folder;
  std::string_view name;
};

PatternText splitText(std::string_view pattern) {
  std::size_t cut = std::string_view::npos;
  // Cuts after the last separator, so the folder part keeps its separator. Example: "C:\a\*.txt"
  // splits into "C:\a\" and "*.txt".
  for (std::size_t i = pattern.size(); i > 0; --i) {
    if (isPathSeparator(pattern[i - 1])) {
      cut = i;
      break;
    }
  }
  // Without a separator, a drive prefix is still cut off. Example: "C:x.txt" splits into "C:" and
  // "x.txt".
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 2;
  PatternText out;
  out.folder = cut == std::string_view::npos ? "" : pattern.substr(0, cut);
  out.name = cut == std::string_view::npos ? pattern : pattern.substr(cut);
  for (char c : out.name) {
    // Wildcards are allowed in the name, but control characters and < > : " | are 52.
    if (c != '*' && c != '?' &&
        (static_cast<unsigned char>(c) < 0x20 ||
         std::string_view("<>:\"|").find(c) != std::string_view::npos)) {
      rt::raise(rt::kErrBadFileName);
    }
  }
  return out;
}

Pattern splitPattern(std::string_view pattern) {
  const PatternText text = splitText(pattern);
  const std::string_view folderText = text.folder;
  Pattern out;
  out.name = std::string(text.name);
  // A pattern ending in a separator lists everything in that folder.
  if (out.name.empty()) out.name = "*";
  out.folder = mapPath(folderText.empty() ? std::string_view(".") : folderText);
  // A drive root has no "." or ".." entries.
  std::string_view afterDrive = folderText;
  if (afterDrive.size() >= 2 && afterDrive[1] == ':') afterDrive.remove_prefix(2);
  // Example: "C:\" and "\" are drive roots, while "C:" alone and "" are not, so they still get "."
  // and "..".
  out.driveRoot = !afterDrive.empty() && std::all_of(afterDrive.begin(), afterDrive.end(),
                                                     [](char c) { return isPathSeparator(c); });
  return out;
}

bool nameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return fold(x) < fold(y); });
}

bool matches(const std::string& name, const std::string& pattern) {
  // A name without wildcards must match exactly, including case.
  return hasWildcard(pattern) ? wildcardMatch(name, pattern) : name == pattern;
}

// The matching entries of a folder in name order (files, and folders when asked).
std::vector<std::string> listMatches(const Pattern& pattern, bool includeFolders) {
  std::vector<std::string> names;
  std::vector<StoreEntry> entries;
  if (const int err = fileStore().list(pattern.folder, entries)) {
    // A missing folder or a path that is not a folder lists nothing. Other listing errors are 75.
    if (err == ENOENT || err == ENOTDIR) return names;
    rt::raise(rt::kErrPathFileAccess);
  }
  for (StoreEntry& entry : entries) {
    const bool isFile = entry.kind == EntryKind::file;
    const bool isFolder = entry.kind == EntryKind::folder;
    // Entries of kind other, and folders unless asked for, are left out.
    if (!(isFile || (includeFolders && isFolder))) continue;
    if (matches(entry.name, pattern.name)) names.push_back(std::move(entry.name));
  }
  // Sorting folds case, so the first name is the same whatever order the store lists entries in.
  std::sort(names.begin(), names.end(), nameLess);
  return names;
}

bool isFolder(const fs::path& p) {
  return fileStore().kindOf(p) == EntryKind::folder;
}

[[noreturn]] void raiseWrite(int err, const fs::path& p) {
  if (err == ENOSPC || err == EDQUOT) rt::raise(kErrDiskFull, "Disk full");
  raiseFileError(err, p);
}

void writeAt(const OpenFile& f, std::int64_t position, std::span<const std::uint8_t> bytes) {
  if (position < 1 || position > kMaxPosition ||
      static_cast<std::int64_t>(bytes.size()) > kMaxPosition - position + 1) {
    rt::raise(kErrBadRecordNumber, "Bad record number");
  }
  const int err =
      openFiles().store().writeAt(f.handle, static_cast<std::uint64_t>(position - 1), bytes);
  if (err != 0) raiseWrite(err, f.path);
}

}  // namespace

void raiseFileError(int err, const fs::path& native) {
  switch (err) {
    case ENOENT: {
      // ENOENT is 53 when the containing folder exists and 76 when it does not. For a path ending
      // in a separator, the last named folder is itself the missing part, so its parent is
      // checked.
      const fs::path parent =
          native.has_filename() ? native.parent_path() : native.parent_path().parent_path();
      rt::raise(isFolder(parent) ? rt::kErrFileNotFound : rt::kErrPathNotFound);
    }
    case ENOTDIR:
      rt::raise(rt::kErrPathNotFound);
    case ENAMETOOLONG:
      rt::raise(rt::kErrBadFileName);
    case EMFILE:
    case ENFILE:
      rt::raise(kErrTooManyFiles, "Too many files");
    default:
      rt::raise(rt::kErrPathFileAccess);
  }
}

bool wildcardMatch(std::string_view name, std::string_view pattern) {
  if (matchFrom(name, pattern)) return true;
  // "x.*" also names "x" itself.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    // Example: "x.*" matches "x" through this second try with "x".
    return matchFrom(name, pattern.substr(0, pattern.size() - 2));
  }
  return false;
}

std::string dirListing(std::string_view pattern, bool includeFolders) {
  if (pattern.empty()) return "";
  const PatternText text = splitText(pattern);
  // "." and ".." contain no wildcards but are answered by the listing path below.
  if (!text.name.empty() && !hasWildcard(text.name) && text.name != "." && text.name != "..") {
    // One name: the entry itself answers, without reading the folder (a missing folder
    // fails the lookup all the same). The whole pattern maps as the folder and the name do.
    const EntryKind kind = fileStore().kindOf(mapPath(pattern));
    const bool found = kind == EntryKind::file || (includeFolders && kind == EntryKind::folder);
    return found ? std::string(text.name) : "";
  }
  const Pattern parsed = splitPattern(pattern);
  if (!isFolder(parsed.folder)) return "";
  if (includeFolders && !parsed.driveRoot) {
    // When folders are asked for outside a drive root, "." and then ".." are checked first. A
    // pattern such as "*" therefore answers "." before any listed name.
    for (const std::string dots : {".", ".."}) {
      if (matches(dots, parsed.name)) return dots;
    }
  }
  const auto names = listMatches(parsed, includeFolders);
  // Only the first name in sorted order is returned.
  return names.empty() ? "" : names.front();
}

void killFile(std::string_view pattern) {
  const Pattern parsed = splitPattern(pattern);
  if (!isFolder(parsed.folder)) rt::raise(rt::kErrPathNotFound);
  const auto names = listMatches(parsed, false);
  if (names.empty()) rt::raise(rt::kErrFileNotFound);
  for (const auto& name : names) {
    const fs::path p = parsed.folder / name;
    // Matches are removed in name order. An open match stops the loop with 75, and the matches
    // before it are already removed by then.
    if (openFiles().isOpen(p)) rt::raise(rt::kErrPathFileAccess);
    if (const int err = fileStore().remove(p)) raiseFileError(err, p);
  }
}

std::int64_t fileLen(std::string_view path) {
  const fs::path p = mapPath(path);
  std::int64_t size = 0;
  const EntryKind kind = fileStore().kindOf(p, &size);
  // A missing path is 53 or 76 depending on its folder, and a folder is 53.
  if (kind == EntryKind::none) raiseFileError(ENOENT, p);
  if (kind != EntryKind::file) rt::raise(rt::kErrFileNotFound);
  return size;
}

void makeDir(std::string_view path) {
  const fs::path p = mapPath(path);
  if (const int err = fileStore().makeFolder(p)) {
    // When makeFolder reports ENOENT, a parent is missing, so it is 76 directly.
    if (err == ENOENT) rt::raise(rt::kErrPathNotFound);
    raiseFileError(err, p);
  }
}

int freeFile() {
  const auto& table = openFiles().table();
  for (int n = 1; n <= kMaxFreeFile; ++n) {
    // Returns the lowest number not in use.
    if (!table.contains(n)) return n;
  }
  rt::raise(kErrTooManyFiles, "Too many files");
}

void openBinary(int fileNumber, std::string_view path) {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) rt::raise(rt::kErrBadFileName);
  auto& table = openFiles().table();
  if (table.contains(fileNumber)) rt::raise(kErrFileAlreadyOpen, "File already open");
  fs::path p = mapPath(path);
  if (!p.has_filename()) rt::raise(rt::kErrPathFileAccess);  // "C:\zel\" names a folder
  int handle = -1;
  // The store creates a missing file. EISDIR is 75, and ENOENT means the containing folder is
  // missing, so it is 76.
  if (const int err = openFiles().store().open(p, handle)) {
    if (err == EISDIR) rt::raise(rt::kErrPathFileAccess);
    if (err == ENOENT) rt::raise(rt::kErrPathNotFound);  // the folder is missing
    raiseFileError(err, p);
  }
  table.emplace(fileNumber, OpenFile{handle, std::move(p)});
}

void putByte(int fileNumber, std::int64_t position, std::uint8_t byte) {
  const OpenFile& f = openFile(fileNumber);
  writeAt(f, position, std::span<const std::uint8_t>(&byte, 1));
}

void putBytes(int fileNumber, std::int64_t position, std::span<const std::uint8_t> bytes) {
  const OpenFile& f = openFile(fileNumber);
  writeAt(f, position, bytes);
}

std::int64_t openFileLength(int fileNumber) {
  const OpenFile& f = openFile(fileNumber);
  std::int64_t size = 0;
  if (const int err = openFiles().store().length(f.handle, size)) raiseFileError(err, f.path);
  return size;
}

void closeFile(int fileNumber) {
  auto& table = openFiles().table();
  const auto it = table.find(fileNumber);
  // Closing a number that is not open does nothing.
  if (it == table.end()) return;
  openFiles().store().close(it->second.handle);
  table.erase(it);
}

void resetFiles() {
  openFiles().closeAll();
}

void moveFile(std::string_view from, std::string_view to) {
  const fs::path source = mapPath(from);
  const fs::path target = mapPath(to);
  // A missing source is reported against the source path. Rename errors are reported against the
  // target.
  if (fileStore().kindOf(source) == EntryKind::none) raiseFileError(ENOENT, source);
  if (const int err = fileStore().rename(source, target)) raiseFileError(err, target);
}

FileStore& fileStore() {
  return openFiles().store();
}

void useFileStore(std::unique_ptr<FileStore> store) {
  openFiles().useStore(std::move(store));
}

}  // namespace host
