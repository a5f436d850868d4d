// A file store in memory: folders and files kept in a table by their native path, with the
// disk's answers (errno values) for the same operations. It starts empty: the folders a run
// needs are added with addFolders. It also tells which paths were created, written, moved or
// removed, so a caller can check where files were put without watching a disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/file_store.h"

namespace host {

class MemoryFileStore final : public FileStore {
 public:
  MemoryFileStore();
  ~MemoryFileStore() override;

  // Creates the folder and any missing parents.
  void addFolders(const std::filesystem::path& p);

  // The paths changed since the last call, in the order of the changes (a move names both;
  // changes in a row to one path are told once).
  std::vector<std::filesystem::path> takeChanges();

  // Drops every file and handle, keeping the folders; the changes list is left as it is.
  void removeFiles();

  EntryKind kindOf(const std::filesystem::path& p, std::int64_t* size = nullptr) override;
  int list(const std::filesystem::path& folder, std::vector<StoreEntry>& out) override;
  int remove(const std::filesystem::path& file) override;
  int makeFolder(const std::filesystem::path& p) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int open(const std::filesystem::path& p, int& handle) override;
  int writeAt(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  int length(int handle, std::int64_t& out) override;
  void close(int handle) override;
  bool same(const std::filesystem::path& a, const std::filesystem::path& b) override;
  std::unique_ptr<riff::Store> openRiff(const std::filesystem::path& p,
                                        riff::BufferedFile::Mode mode, int& error) override;

 private:
  using Bytes = std::vector<std::uint8_t>;
  struct Node {
    bool folder = false;
    std::shared_ptr<Bytes> bytes;  // a file's contents, shared with its open handles
  };

  // The table's key for a path: lexically normal, without a trailing separator.
  static std::string keyOf(const std::filesystem::path& p);
  static bool plainKey(const std::string& text);
  static std::string parentKey(const std::string& key);
  Node* find(std::string_view key);
  // 0 when the parent of `key` is a folder, else the errno a system call would give.
  int parentError(const std::string& key);
  // The file at `key`, created empty when missing (the errno when it cannot be).
  int fileAt(const std::string& key, std::shared_ptr<Bytes>& out);

  std::map<std::string, Node, std::less<>> nodes_;
  struct Handle {
    std::string key;
    std::shared_ptr<Bytes> bytes;
  };
  std::map<int, Handle> handles_;
  int nextHandle_ = 1;
  void changed(const std::string& key);

  std::vector<std::string> changes_;
};

}  // namespace host
