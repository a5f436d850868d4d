/*
 * Keeps a file store in memory as an ordered map from normalized path strings to nodes, each one a
 * folder flag or a shared byte vector, and answers each operation with an errno as the disk would.
 * Every path goes through keyOf; parentError checks that the parent is a folder, and open and
 * openRiff both get their bytes through fileAt, which creates missing files. Numbered handles and
 * StoredFile objects share the node's byte vector, so writes through either show up in later
 * reads. Every mutation records its key through changed, and takeChanges collects and clears that
 * list.
 */
#include "platform/host/memory_file_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace fs = std::filesystem;

namespace {

// A file of the memory store as the RIFF services see it: reads and writes go to the file's
// own bytes, so what is written is there for the next open.
class StoredFile final : public riff::Store {
 public:
  // A read-mode StoredFile gets writable false and refuses every write.
  StoredFile(std::shared_ptr<std::vector<std::uint8_t>> bytes, bool writable)
      : bytes_(std::move(bytes)), writable_(writable) {}

  // A closed file refuses writes even when it was opened for writing.
  bool canWrite() const override { return writable_ && open_; }

  // Returns -1 when closed and 0 at or past the end (a seek may go beyond the size); otherwise it
  // returns the number of bytes copied.
  std::int64_t read(void* destination, std::size_t n) override {
    if (!open_) return -1;
    const std::uint64_t size = bytes_->size();
    if (position_ >= size) return 0;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, size - position_));
    std::memcpy(destination, bytes_->data() + position_, count);
    position_ += count;
    return static_cast<std::int64_t>(count);
  }

  bool write(const void* source, std::size_t n) override {
    // The limit is tested as kMaxPosition - position_, so position_ + n cannot wrap.
    if (!canWrite() || n > kMaxPosition - position_) return false;
    const std::uint64_t end = position_ + n;
    // Writing after a seek past the end zero-fills the gap: with size 4, a seek to 10 and a 2-byte
    // write, the size becomes 12 and bytes 4..9 read as zero.
    if (end > bytes_->size()) bytes_->resize(static_cast<std::size_t>(end));
    if (n > 0) std::memcpy(bytes_->data() + position_, source, n);
    position_ = end;
    return true;
  }

  bool seek(std::uint64_t position) override {
    if (!open_ || position > kMaxPosition) return false;
    position_ = position;
    return true;
  }
  std::uint64_t position() const override { return position_; }
  std::uint64_t size() const override { return bytes_->size(); }
  // A second close returns false.
  bool close() override {
    const bool was = open_;
    open_ = false;
    return was;
  }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
  std::uint64_t position_ = 0;
  bool writable_;
  bool open_ = true;
};

}  // namespace

MemoryFileStore::MemoryFileStore() {
  // The root exists from the start, so top-level keys find a parent folder.
  nodes_["/"].folder = true;
}

MemoryFileStore::~MemoryFileStore() = default;

// Accepts "/a/b" but rejects "/a//b", "/a/./b", "/a/.x" and trailing slashes; those take the
// lexically_normal route.
bool MemoryFileStore::plainKey(const std::string& text) {
  // Paths from mapPath are normal already; only others are taken apart.
  if (text.size() < 2 || text.front() != '/' || text.back() == '/') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i - 1] == '/' && (text[i] == '/' || text[i] == '.')) return false;
  }
  return true;
}

std::string MemoryFileStore::keyOf(const fs::path& p) {
  if (plainKey(p.native())) return p.native();
  // lexically_normal keeps a trailing separator ("/a/b/" stays as it is), so it is trimmed to
  // match the stored key "/a/b".
  std::string key = p.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// "/a/b" gives "/a" and "/a" gives "/"; a key with no separator gives ".", which names no node, so
// parentError reports ENOENT for it.
std::string MemoryFileStore::parentKey(const std::string& key) {
  const auto cut = key.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : key.substr(0, cut);
}

MemoryFileStore::Node* MemoryFileStore::find(std::string_view key) {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

int MemoryFileStore::parentError(const std::string& key) {
  // The root has no parent to check.
  if (key == "/") return 0;
  const Node* parent = find(parentKey(key));
  if (parent == nullptr) return ENOENT;
  return parent->folder ? 0 : ENOTDIR;
}

int MemoryFileStore::fileAt(const std::string& key, std::shared_ptr<Bytes>& out) {
  if (Node* node = find(key)) {
    if (node->folder) return EISDIR;
    out = node->bytes;
    return 0;
  }
  if (const int err = parentError(key)) return err;
  // operator[] inserts the new node, and that insertion is recorded as a change.
  Node& made = nodes_[key];
  made.bytes = std::make_shared<Bytes>();
  out = made.bytes;
  changed(key);
  return 0;
}

// Walks up until it reaches an existing key, then marks each missing key as a folder; these
// additions are not recorded as changes.
void MemoryFileStore::addFolders(const fs::path& p) {
  std::string key = keyOf(p);
  std::vector<std::string> missing;
  while (find(key) == nullptr) {
    missing.push_back(key);
    key = parentKey(key);
  }
  for (const auto& k : missing) nodes_[k].folder = true;
}

void MemoryFileStore::changed(const std::string& key) {
  // Only repeats in a row are merged: two writes to A give one entry, while A, B, A keeps all
  // three.
  if (changes_.empty() || changes_.back() != key) changes_.push_back(key);
}

std::vector<fs::path> MemoryFileStore::takeChanges() {
  std::vector<fs::path> out(changes_.begin(), changes_.end());
  changes_.clear();
  return out;
}

void MemoryFileStore::removeFiles() {
  // Handles are dropped along with the files, so their byte vectors are freed once no StoredFile
  // still holds them.
  handles_.clear();
  std::erase_if(nodes_, [](const auto& entry) { return !entry.second.folder; });
}

EntryKind MemoryFileStore::kindOf(const fs::path& p, std::int64_t* size) {
  // Looked up in place when the path is normal: this is the most frequent question.
  const Node* node = plainKey(p.native()) ? find(p.native()) : find(keyOf(p));
  if (node == nullptr) return EntryKind::none;
  if (node->folder) return EntryKind::folder;
  // size is written only for files.
  if (size != nullptr) *size = static_cast<std::int64_t>(node->bytes->size());
  return EntryKind::file;
}

int MemoryFileStore::list(const fs::path& folder, std::vector<StoreEntry>& out) {
  const std::string key = keyOf(folder);
  const Node* node = find(key);
  if (node == nullptr) return ENOENT;
  if (!node->folder) return ENOTDIR;
  // Keys are sorted, so every entry under prefix follows it in one run: for "/a", "/a/b" is
  // listed, "/a/b/c" is skipped as deeper, and "/ab" ends the loop.
  const std::string prefix = key == "/" ? key : key + "/";
  for (auto it = nodes_.upper_bound(prefix); it != nodes_.end(); ++it) {
    const std::string& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    if (name.find('/', prefix.size()) != std::string::npos) continue;
    out.push_back(
        {name.substr(prefix.size()), it->second.folder ? EntryKind::folder : EntryKind::file});
  }
  return 0;
}

int MemoryFileStore::remove(const fs::path& file) {
  const std::string key = keyOf(file);
  const Node* node = find(key);
  // A missing file gives its parent's error when there is one (ENOENT or ENOTDIR), otherwise
  // ENOENT; handles that are still open keep the old bytes.
  if (node == nullptr) return parentError(key) != 0 ? parentError(key) : ENOENT;
  if (node->folder) return EISDIR;
  nodes_.erase(key);
  changed(key);
  return 0;
}

int MemoryFileStore::makeFolder(const fs::path& p) {
  const std::string key = keyOf(p);
  // An existing name gives EEXIST before the parent is checked.
  if (find(key) != nullptr) return EEXIST;
  if (const int err = parentError(key)) return err;
  nodes_[key].folder = true;
  changed(key);
  return 0;
}

int MemoryFileStore::rename(const fs::path& from, const fs::path& to) {
  const std::string source = keyOf(from);
  const std::string target = keyOf(to);
  const Node* node = find(source);
  if (node == nullptr) return parentError(source) != 0 ? parentError(source) : ENOENT;
  if (const int err = parentError(target)) return err;
  // Renaming a path to itself succeeds once the parent checks pass, and it records no change.
  if (source == target) return 0;
  const Node* existing = find(target);
  if (node->folder) {
    if (existing != nullptr && !existing->folder) return ENOTDIR;
    // A folder cannot move into its own subtree: "/a" to "/a/b" gives EINVAL.
    if (target.compare(0, source.size() + 1, source + "/") == 0) return EINVAL;
    // An existing target folder is replaced only when it is empty.
    if (existing != nullptr) {
      std::vector<StoreEntry> inside;
      list(target, inside);
      if (!inside.empty()) return ENOTEMPTY;
    }
    // The folder goes with everything under it.
    std::map<std::string, Node> moved;
    const std::string prefix = source + "/";
    // Matching entries are erased during the scan and inserted only after it, so the scan walks
    // only the old keys; "/a/x" moved from "/a" to "/b" becomes "/b/x".
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (it->first == source || it->first.compare(0, prefix.size(), prefix) == 0) {
        moved[target + it->first.substr(source.size())] = std::move(it->second);
        it = nodes_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [k, n] : moved) nodes_[k] = std::move(n);
  } else {
    if (existing != nullptr && existing->folder) return EISDIR;
    // The node is copied before the erase because node points into the erased entry; the copy
    // keeps the same shared bytes, so open handles follow the move.
    Node keep = *node;
    nodes_.erase(source);
    nodes_[target] = std::move(keep);
  }
  changed(source);
  changed(target);
  return 0;
}

// Unlike openRiff, this never truncates, and handle numbers only grow from 1, so they are not
// reused.
int MemoryFileStore::open(const fs::path& p, int& handle) {
  const std::string key = keyOf(p);
  std::shared_ptr<Bytes> bytes;
  if (const int err = fileAt(key, bytes)) return err;
  handle = nextHandle_++;
  handles_[handle] = Handle{key, std::move(bytes)};
  return 0;
}

int MemoryFileStore::writeAt(int handle, std::uint64_t offset,
                             std::span<const std::uint8_t> bytes) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  Bytes& file = *it->second.bytes;
  // An empty write neither extends the file nor records a change, even at an offset past the end.
  if (bytes.empty()) return 0;
  const std::uint64_t end = offset + bytes.size();
  if (end > file.max_size()) return EFBIG;
  if (end > file.size()) file.resize(static_cast<std::size_t>(end));
  // resize has already zero-filled any gap between the old end and the offset.
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  changed(it->second.key);
  return 0;
}

int MemoryFileStore::length(int handle, std::int64_t& out) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  out = static_cast<std::int64_t>(it->second.bytes->size());
  return 0;
}

void MemoryFileStore::close(int handle) {
  handles_.erase(handle);
}

bool MemoryFileStore::same(const fs::path& a, const fs::path& b) {
  const std::string key = keyOf(a);
  // Both paths must map to the same key, and that key must exist.
  return key == keyOf(b) && find(key) != nullptr;
}

std::unique_ptr<riff::Store> MemoryFileStore::openRiff(const fs::path& p,
                                                       riff::BufferedFile::Mode mode, int& error) {
  const std::string key = keyOf(p);
  std::shared_ptr<Bytes> bytes;
  // Read mode never creates a file and gives a read-only view.
  if (mode == riff::BufferedFile::Mode::read) {
    const Node* node = find(key);
    if (node == nullptr) {
      error = parentError(key) != 0 ? parentError(key) : ENOENT;
      return nullptr;
    }
    if (node->folder) {
      error = EISDIR;
      return nullptr;
    }
    return std::make_unique<StoredFile>(node->bytes, false);
  }
  if (const int err = fileAt(key, bytes)) {
    error = err;
    return nullptr;
  }
  // Write mode empties the file at once, and handles share the same bytes, so they see it
  // truncated; the change is recorded even if nothing is written later.
  bytes->clear();
  changed(key);
  return std::make_unique<StoredFile>(std::move(bytes), true);
}

}  // namespace host
