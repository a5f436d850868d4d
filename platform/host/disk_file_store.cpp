// The file store on disk: each operation is the plain system call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/host/file_store.h"

namespace host {

namespace fs = std::filesystem;

namespace {

EntryKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  return EntryKind::other;
}

class DiskStore final : public FileStore {
 public:
  // stat follows symbolic links. Any failure reads as EntryKind::none, and `size` is written only
  // on success.
  EntryKind kindOf(const fs::path& p, std::int64_t* size) override {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return EntryKind::none;
    if (size != nullptr) *size = static_cast<std::int64_t>(st.st_size);
    return kindOfMode(st.st_mode);
  }

  // Entries are appended to `out`. If the walk fails partway, the entries already appended stay
  // there and the error number is returned.
  int list(const fs::path& folder, std::vector<StoreEntry>& out) override {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return ec.value();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      struct stat st {};
      const EntryKind kind =
          ::stat(it->path().c_str(), &st) == 0 ? kindOfMode(st.st_mode) : EntryKind::other;
      out.push_back({it->path().filename().string(), kind});
    }
    return ec ? ec.value() : 0;
  }

  int remove(const fs::path& file) override { return ::unlink(file.c_str()) == 0 ? 0 : errno; }

  int makeFolder(const fs::path& p) override { return ::mkdir(p.c_str(), 0777) == 0 ? 0 : errno; }

  int rename(const fs::path& from, const fs::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int open(const fs::path& p, int& handle) override {
    int fd = -1;
    // Falls back to weaker access only while the failure is EACCES, so a read-only file still
    // opens. O_CREAT without O_TRUNC creates a missing file and keeps an existing file's contents.
    for (int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
      fd = ::open(p.c_str(), mode | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0 || errno != EACCES) break;
    }
    if (fd < 0) return errno;
    struct stat st {};
    // Anything that is not a regular file, such as a device or a FIFO, is closed again and
    // reported as EACCES.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return EACCES;
    }
    handle = fd;
    return 0;
  }

  int writeAt(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    // pwrite may write fewer bytes than asked, so the loop continues from `done` and retries when
    // a signal interrupts it. Writing past the end leaves a gap that reads as zeros.
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(handle, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int length(int handle, std::int64_t& out) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return errno;
    out = static_cast<std::int64_t>(st.st_size);
    return 0;
  }

  void close(int handle) override { ::close(handle); }

  bool same(const fs::path& a, const fs::path& b) override {
    std::error_code ec;
    // On error, for example when a path does not exist, this reports false.
    return fs::equivalent(a, b, ec);
  }

  std::unique_ptr<riff::Store> openRiff(const fs::path& p, riff::BufferedFile::Mode mode,
                                        int& error) override {
    return riff::BufferedFile::open(p, mode, error);
  }
};

}  // namespace

std::unique_ptr<FileStore> makeDiskStore() {
  return std::make_unique<DiskStore>();
}

}  // namespace host
