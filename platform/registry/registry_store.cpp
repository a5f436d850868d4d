/*
 * Keeps the registry as an in-memory map from case-folded key path to key, and converts it to and
 * from a line-based text file. RegistryStore holds the map; parse and serialize translate between
 * it and the file text, whose first line is a header followed by tab-separated key and value
 * lines. RegistryFile reads the whole file on each load. On each update it takes an exclusive lock
 * on a separate lock file, reloads, applies the caller's change and writes the result through a
 * temporary file renamed into place. A file that fails to parse loads as empty and is renamed
 * aside before the first write.
 */
#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace reg {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "zelcourse-registry 1";
// A store file is a few kilobytes; anything beyond this is not one.
constexpr std::size_t kMaxFileSize = 16u << 20;
// Root names accepted as a path's first segment, compared case-folded in checkedPath.
constexpr std::string_view kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER"};

// Fields are separated by tabs; '%', tabs, line ends and other control characters inside a
// field are written as %XX.
std::string encodeField(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters, DEL and the escape character itself become %XX in upper-case hex: a tab
    // becomes "%09" and '%' becomes "%25", so no encoded field contains a tab or line end.
    if (u < 0x20 || u == 0x7F || c == '%') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> decodeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' must be followed by two hex digits; a truncated escape such as a trailing "%4" rejects
    // the whole field.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Every tab starts a new field, so an empty line gives one empty field and two adjacent tabs
    // give an empty field between them.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A key path that starts with a known root and has no empty segment, in its canonical form.
std::optional<std::string> checkedPath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const std::vector<std::string> segments = splitKeyPath(path);
  std::size_t expected = 1;
  // The backslash count plus one is the segment count a path has when no segment is empty; a
  // doubled, leading or trailing separator makes splitKeyPath return fewer segments, and the path
  // is rejected.
  for (const char c : path) expected += c == '\\' ? 1 : 0;
  if (segments.size() != expected) return std::nullopt;
  const std::string root = foldKeyName(segments.front());
  const bool known = std::any_of(std::begin(kRoots), std::end(kRoots),
                                 [&](std::string_view r) { return foldKeyName(r) == root; });
  if (!known) return std::nullopt;
  // The path is returned exactly as given, since case folding happens only in map lookups.
  return std::string(path);
}

std::optional<std::uint32_t> parseNumber(std::string_view text) {
  // At most ten decimal digits, accumulated in 64 bits so the range check catches values such as
  // 4294967296 without wrapping; signs and spaces are rejected.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Drops empty segments, so paths with a trailing or doubled separator reach the same key as their
// plain form.
std::string joinPath(std::string_view path) {
  std::string out;
  for (const std::string& s : splitKeyPath(path)) {
    if (!out.empty()) out += '\\';
    out += s;
  }
  return out;
}

// Holds an exclusive lock on "<file>.lock" for the lifetime of the object.
class FileLock {
 public:
  // The lock lives on a separate file because the store file is replaced by rename, and a lock
  // held on the old file would not cover its replacement.
  explicit FileLock(const fs::path& file) {
    const fs::path lockPath = file.string() + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // flock waits until the lock is free; an interrupted wait is retried, and any other error
    // leaves the object not held.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may transfer fewer bytes than asked, so the loop advances past what was written and
    // retries on EINTR.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes `data` to a temporary file beside `file`, flushes it and renames it over `file`.
bool replaceAtomically(const fs::path& file, std::string_view data) {
  const fs::path temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // fsync before rename makes the new contents durable before they replace the old file, and the
  // rename swaps the whole file in one step.
  const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
  // On any failure the temporary file is removed and the store file keeps its old contents.
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Moves a damaged store file aside under a name not yet taken.
bool setAside(const fs::path& file) {
  std::error_code ec;
  for (int n = 0; n < 1000; ++n) {
    const fs::path target =
        file.string() + ".corrupt" + (n == 0 ? std::string() : "." + std::to_string(n));
    if (fs::exists(target, ec) || ec) continue;
    return ::rename(file.c_str(), target.c_str()) == 0;
  }
  return false;
}

}  // namespace

std::string foldKeyName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Only ASCII A to Z are folded; every other byte, including multi-byte UTF-8, compares
    // exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string> splitKeyPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= lets the segment after the last separator be taken; empty pieces between separators are
  // skipped.
  while (start <= path.size()) {
    std::size_t sep = path.find('\\', start);
    if (sep == std::string_view::npos) sep = path.size();
    if (sep > start) out.emplace_back(path.substr(start, sep - start));
    start = sep + 1;
  }
  return out;
}

RegistryStore::Key* RegistryStore::find(std::string_view path) {
  // Lookup normalizes separators with joinPath and folds case, matching how createKey builds map
  // keys.
  const auto it = keys_.find(foldKeyName(joinPath(path)));
  return it == keys_.end() ? nullptr : &it->second;
}

const RegistryStore::Key* RegistryStore::find(std::string_view path) const {
  const auto it = keys_.find(foldKeyName(joinPath(path)));
  return it == keys_.end() ? nullptr : &it->second;
}

bool RegistryStore::keyExists(std::string_view path) const {
  const std::string folded = foldKeyName(joinPath(path));
  // Besides an exact entry, a key exists when any stored key lies below it: those share the prefix
  // "path\" and sort together, so lower_bound finds the first. With "hkey_current_user\software\x"
  // stored, "HKEY_CURRENT_USER\Software" exists.
  if (folded.empty()) return false;
  if (keys_.count(folded)) return true;
  const std::string prefix = folded + '\\';
  const auto below = keys_.lower_bound(prefix);
  return below != keys_.end() && below->first.compare(0, prefix.size(), prefix) == 0;
}

void RegistryStore::createKey(std::string_view path) {
  const std::string joined = joinPath(path);
  if (joined.empty()) return;
  // try_emplace leaves an existing entry untouched, so a key keeps the case of its first spelling;
  // the keys above get no entries and exist only by implication.
  keys_.try_emplace(foldKeyName(joined), Key{joined, {}});
}

bool RegistryStore::deleteTree(std::string_view path) {
  const std::string folded = foldKeyName(joinPath(path));
  // keyExists also accepts implied keys, so a key with only descendants is deleted by erasing
  // them.
  if (folded.empty() || !keyExists(path)) return false;
  keys_.erase(folded);
  const std::string prefix = folded + '\\';
  auto it = keys_.lower_bound(prefix);
  // The separator in the prefix keeps a sibling such as "...\software2" from being erased along
  // with "...\software".
  while (it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
    it = keys_.erase(it);
  }
  return true;
}

const Value* RegistryStore::value(std::string_view path, std::string_view name) const {
  const Key* key = find(path);
  if (!key) return nullptr;
  const std::string folded = foldKeyName(name);
  for (const Value& v : key->values) {
    if (foldKeyName(v.name) == folded) return &v;
  }
  return nullptr;
}

void RegistryStore::setValue(std::string_view path, Value value) {
  // createKey runs first; find fails only when the path has no segments, and then nothing is
  // stored.
  createKey(path);
  Key* key = find(path);
  if (!key) return;
  const std::string folded = foldKeyName(value.name);
  for (Value& v : key->values) {
    if (foldKeyName(v.name) == folded) {
      value.name = v.name;  // the name keeps the case it was created with
      v = std::move(value);
      return;
    }
  }
  key->values.push_back(std::move(value));
}

bool RegistryStore::deleteValue(std::string_view path, std::string_view name) {
  Key* key = find(path);
  if (!key) return false;
  const std::string folded = foldKeyName(name);
  const auto it = std::find_if(key->values.begin(), key->values.end(),
                               [&](const Value& v) { return foldKeyName(v.name) == folded; });
  if (it == key->values.end()) return false;
  key->values.erase(it);
  return true;
}

std::string RegistryStore::serialize() const {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [folded, key] : keys_) {
    // Keys come out in folded-path order, each followed by its values; every value line repeats
    // the path, so parse needs no context from earlier lines.
    out += "key\t" + encodeField(key.path) + '\n';
    for (const Value& v : key.values) {
      out += "value\t" + encodeField(key.path) + '\t' + encodeField(v.name) + '\t' +
             std::to_string(v.type) + '\t' +
             (v.type == REG_DWORD ? std::to_string(v.number) : encodeField(v.text)) + '\n';
    }
  }
  return out;
}

std::optional<RegistryStore> RegistryStore::parse(std::string_view text) {
  RegistryStore store;
  if (text.empty()) return store;                // a new, empty file
  // Every line, the last included, ends with a newline; text without a final one is taken as a
  // write cut short.
  if (text.back() != '\n') return std::nullopt;  // cut short
  text.remove_suffix(1);
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      // The first line must match the header exactly; a header-only file parses to an empty store.
      if (line != kHeader) return std::nullopt;
      first = false;
      continue;
    }
    const std::vector<std::string_view> f = splitFields(line);
    if (f.empty()) return std::nullopt;
    const auto path = decodeField(f.size() > 1 ? f[1] : std::string_view());
    // Every record needs a decodable second field naming a path under a known root, which also
    // rejects empty lines.
    if (!path || !checkedPath(*path)) return std::nullopt;
    if (f[0] == "key" && f.size() == 2) {
      store.createKey(*path);
    } else if (f[0] == "value" && f.size() == 5) {
      Value v;
      const auto name = decodeField(f[2]);
      const auto type = parseNumber(f[3]);
      if (!name || !type) return std::nullopt;
      v.name = *name;
      v.type = *type;
      if (v.type == REG_DWORD) {
        const auto number = parseNumber(f[4]);
        if (!number) return std::nullopt;
        v.number = *number;
      } else if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
        const auto data = decodeField(f[4]);
        if (!data) return std::nullopt;
        v.text = *data;
      } else {
        return std::nullopt;
      }
      // setValue creates the key when no key line preceded it, and a later line with the same name
      // replaces an earlier one.
      store.setValue(*path, std::move(v));
    } else {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;
  return store;
}

fs::path RegistryFile::defaultPath() {
  const char* configured = std::getenv("ZEL_REGISTRY");
  if (configured && *configured) {
    const fs::path p(configured);
    std::error_code ec;
    // A ZEL_REGISTRY naming an existing folder gets "registry.txt" inside it; otherwise it is the
    // file path, existing or not.
    return fs::is_directory(p, ec) ? p / "registry.txt" : p;
  }
  const char* data = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME is used only when it is absolute.
  if (data && *data == '/') return fs::path(data) / "zelcourse" / "registry.txt";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share" / "zelcourse" / "registry.txt";
  return {};
}

RegistryFile::Loaded RegistryFile::load() const {
  Loaded loaded;
  if (path_.empty()) return loaded;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file or missing directory on the path counts as Missing, an empty store created on
    // the first update; any other open error is Unreadable.
    loaded.state = errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Unreadable;
    return loaded;
  }
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      loaded.state = State::Unreadable;
      return loaded;
    }
    text.append(buf, static_cast<std::size_t>(n));
    // Reading stops once the text passes kMaxFileSize, and such text is marked Corrupt without
    // being parsed.
    if (text.size() > kMaxFileSize) break;
  }
  ::close(fd);
  auto store = text.size() > kMaxFileSize ? std::nullopt : RegistryStore::parse(text);
  if (!store) {
    loaded.state = State::Corrupt;
    return loaded;
  }
  loaded.store = std::move(*store);
  loaded.state = State::Ok;
  return loaded;
}

bool RegistryFile::update(const std::function<bool(RegistryStore&)>& change) const {
  if (path_.empty()) return false;
  std::error_code ec;
  // The parent folders are created so the lock file and the temporary file can be made beside the
  // store.
  if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), ec);
  if (ec) return false;
  const FileLock lock(path_);
  if (!lock.held()) return false;
  // Loading under the lock means no other update can come between this read and the write.
  Loaded loaded = load();
  // An unreadable file is never overwritten, since its contents are unknown.
  if (loaded.state == State::Unreadable) return false;
  // A change reporting nothing to do skips the write and still counts as success.
  if (!change(loaded.store)) return true;
  // A corrupt file is renamed aside before the new store replaces it, so its contents survive.
  if (loaded.state == State::Corrupt && !setAside(path_)) return false;
  return replaceAtomically(path_, loaded.store.serialize());
}

}  // namespace reg
