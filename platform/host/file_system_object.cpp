/*
 * Serves the FileSystemObject calls. Folder sizes and copies work directly on the disk with system
 * calls. File lookups, file sizes and deletion go through the thread's FileStore and the Kill code
 * in files.cpp. CopyFile checks the source and destination, writes the data into a hidden
 * temporary file next to the destination, and puts it in place with one rename (overwrite) or link
 * (no overwrite). A TempFile guard removes the temporary name on every way out. DeleteFile reuses
 * killFile and only renames one of its errors.
 */
#include "platform/host/file_system_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "platform/host/file_store.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"
#include "platform/runtime/errors.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr int kErrPermissionDenied = 70;

// Folders are walked and files copied on the disk; the store serves single files (GetFile,
// its size, DeleteFile).
bool isFolder(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Closes a descriptor when the scope ends.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    // A negative descriptor, as from a failed open, is never closed.
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Removes a temporary file unless released.
class TempFile {
 public:
  explicit TempFile(fs::path p) : path_(std::move(p)) {}
  ~TempFile() {
    // This also runs after a successful rename, when the name is already gone; the result of
    // unlink is ignored.
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void copyContents(int from, int to, const fs::path& dst) {
  char buf[64 * 1024];
  for (;;) {
    // Reads in 64 KiB blocks until end of file. A read failure is 75, and interrupted reads and
    // writes are retried.
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      rt::raise(rt::kErrPathFileAccess);
    }
    // A write may be short, so each block is written from `done` until all n bytes are out. A full
    // disk is reported as 61 before other write errors are mapped against the destination.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOSPC) rt::raise(61, "Disk full");
        raiseFileError(errno, dst);
      }
      done += w;
    }
  }
}

}  // namespace

std::int64_t FileSystemObject::Folder::Size() const {
  std::int64_t total = 0;
  std::error_code ec;
  // The iterator is built with directory_options::none, so it does not descend into linked
  // folders. If the starting folder cannot be opened, the error is 70 when it exists and 76 when
  // it does not.
  fs::recursive_directory_iterator it(path_, fs::directory_options::none, ec);
  if (ec) rt::raise(isFolder(path_) ? kErrPermissionDenied : rt::kErrPathNotFound);
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    // symlink_status does not follow a link, so a link's target is neither counted nor entered.
    const auto status = it->symlink_status(sec);
    if (sec) continue;  // vanished while walking
    if (fs::is_regular_file(status)) {
      const auto size = it->file_size(sec);
      if (!sec) total += static_cast<std::int64_t>(size);
    }
  }
  // An error during increment ends the loop at the check at its top, and the whole call then fails
  // with 70 instead of returning a partial total.
  if (ec) rt::raise(kErrPermissionDenied);
  return total;
}

std::int64_t FileSystemObject::File::Size() const {
  std::int64_t size = 0;
  // Anything other than a regular file, including a folder or a file removed since GetFile, is 53.
  if (fileStore().kindOf(path_, &size) != EntryKind::file) rt::raise(rt::kErrFileNotFound);
  return size;
}

FileSystemObject::Folder FileSystemObject::GetFolder(std::string_view path) const {
  fs::path p = mapPath(path);
  if (!isFolder(p)) rt::raise(rt::kErrPathNotFound);
  return Folder(std::move(p));
}

FileSystemObject::File FileSystemObject::GetFile(std::string_view path) const {
  fs::path p = mapPath(path);
  // A path ending in a separator has no filename and names no file, so it is 53.
  if (!p.has_filename() || fileStore().kindOf(p) != EntryKind::file) {
    rt::raise(rt::kErrFileNotFound);
  }
  return File(std::move(p));
}

void FileSystemObject::CopyFile(std::string_view source, std::string_view destination,
                                bool overwrite) const {
  const fs::path src = mapPath(source);
  fs::path dst = mapPath(destination);
  // Example: source "C:\in\a.txt" and destination "C:\out\" copy to "C:\out\a.txt".
  if (!dst.has_filename()) dst /= src.filename();

  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // The source is opened before any other check, so it is read through this descriptor even if its
  // name changes later.
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    rt::raise(rt::kErrFileNotFound);
  }
  const fs::path folder = dst.parent_path();
  if (!isFolder(folder)) rt::raise(rt::kErrPathNotFound);
  if (isFolder(dst)) rt::raise(kErrPermissionDenied);
  struct stat dstStat {};
  if (::stat(dst.c_str(), &dstStat) == 0) {
    if (!overwrite) rt::raise(rt::kErrFileExists);
    // Matching device and inode mean the destination is the source itself, possibly reached by
    // another name. Copying would truncate it, so the call does nothing.
    if (dstStat.st_dev == st.st_dev && dstStat.st_ino == st.st_ino) return;  // onto itself
  }

  std::random_device rd;
  fs::path tmpPath;
  int out = -1;
  for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
    // The temporary file sits in the destination's folder, so the final rename or link stays on
    // one filesystem. The leading dot and the random number keep the name hidden from listings and
    // out of the way of other names. O_EXCL makes a name clash fail with EEXIST, which is retried
    // up to 16 times.
    tmpPath = folder / ("." + dst.filename().string() + "." + std::to_string(rd()) + ".part");
    out = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0 && errno != EEXIST) raiseFileError(errno, tmpPath);
  }
  if (out < 0) rt::raise(rt::kErrPathFileAccess);
  TempFile tmp(tmpPath);
  {
    // The output descriptor is closed at the end of this block, before the temporary file is
    // renamed or linked into place.
    Fd outFd(out);
    copyContents(in.get(), outFd.get(), dst);
  }
  if (overwrite) {
    if (::rename(tmp.path().c_str(), dst.c_str()) != 0) raiseFileError(errno, dst);
  } else {
    // link() refuses an existing name atomically, so a file that appeared since the check
    // above is left alone.
    if (::link(tmp.path().c_str(), dst.c_str()) != 0) {
      if (errno == EEXIST) rt::raise(rt::kErrFileExists);
      raiseFileError(errno, dst);
    }
  }
}

void FileSystemObject::DeleteFile(std::string_view path) const {
  try {
    // killFile accepts wildcards and raises 53 when nothing matches, 76 when the folder is
    // missing.
    killFile(path);
  } catch (const rt::Error& e) {
    // Kill's "path not found" is the object's "file not found".
    if (e.number() == rt::kErrPathNotFound) rt::raise(rt::kErrFileNotFound);
    throw;
  }
}

}  // namespace host
