// Where a UI thread's files live: the disk by default, or memory for a run that must not wait
// on one (a fuzz target that creates, writes and removes files for every input).
//
// The file statements (files.h), Scripting.FileSystemObject's GetFile, file sizes and
// DeleteFile, and the RIFF services' files (mmioOpenA) reach files only through the calling
// thread's store; the folder walk and the copy of FileSystemObject stay on the disk. Paths
// given to a store are native (after mapPath). Failures are errno values, so every caller
// keeps its own mapping to the host's error numbers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/riff/buffered_file.h"
#include "platform/riff/store.h"

namespace host {

enum class EntryKind : std::uint8_t { none, file, folder, other };

struct StoreEntry {
  std::string name;
  EntryKind kind = EntryKind::none;
};

class FileStore {
 public:
  virtual ~FileStore() = default;

  // What the path names, following links; `size` gets a file's length when asked.
  virtual EntryKind kindOf(const std::filesystem::path& p, std::int64_t* size = nullptr) = 0;

  // The entries of a folder (without "." and ".."), in no particular order.
  virtual int list(const std::filesystem::path& folder, std::vector<StoreEntry>& out) = 0;

  // Removes a file (a folder is refused).
  virtual int remove(const std::filesystem::path& file) = 0;

  // Creates one folder; its parent must exist.
  virtual int makeFolder(const std::filesystem::path& p) = 0;

  // Moves a file or folder to a new name, replacing a file of that name.
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Opens a regular file for reading and writing, creating it when missing and never
  // truncating it; `handle` is the store's number for it until close.
  virtual int open(const std::filesystem::path& p, int& handle) = 0;
  // Writes all of `bytes` at a 0-based offset; a gap before it reads as zeros.
  virtual int writeAt(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  virtual int length(int handle, std::int64_t& out) = 0;
  virtual void close(int handle) = 0;

  // True when both paths name the same existing file.
  virtual bool same(const std::filesystem::path& a, const std::filesystem::path& b) = 0;

  // A file for the RIFF services: an existing regular file (read), or one created or
  // truncated (write, readWrite). Null on failure, with `error` set.
  virtual std::unique_ptr<riff::Store> openRiff(const std::filesystem::path& p,
                                                riff::BufferedFile::Mode mode, int& error) = 0;
};

// The store on disk: plain system calls.
std::unique_ptr<FileStore> makeDiskStore();

// The calling thread's store (the disk one unless replaced).
FileStore& fileStore();

// Replaces the calling thread's store for the life of its context. The thread's numbered
// files are closed first, as they belong to the store they were opened in.
void useFileStore(std::unique_ptr<FileStore> store);

}  // namespace host
