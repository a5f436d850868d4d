/*
 * Wraps a file descriptor with one buffer that at any time holds either cached file bytes for
 * reading or pending bytes for writing, the latter marked by dirty_. All transfers use pread and
 * pwrite at the logical position_, so seek only moves that position and the descriptor's own
 * offset is never used. read flushes pending data first so it sees what was written; write appends
 * to the pending buffer while writes stay contiguous and fit, and flushes otherwise. diskSize_
 * tracks the length on disk, and size() adds the pending bytes.
 */
#include "platform/riff/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace riff {

namespace {

int openFlags(BufferedFile::Mode mode) {
  switch (mode) {
    case BufferedFile::Mode::read:
      return O_RDONLY;
    case BufferedFile::Mode::write:
      return O_WRONLY | O_CREAT;
    case BufferedFile::Mode::readWrite:
      return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

}  // namespace

std::unique_ptr<BufferedFile> BufferedFile::open(const std::filesystem::path& path, Mode mode,
                                                 int& error) {
  // O_NONBLOCK keeps a pipe from stalling the open; the file is checked before truncation.
  int fd = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // st is zero-initialized, so when fstat itself fails S_ISDIR is false and EINVAL is reported;
    // a directory gives EISDIR.
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return nullptr;
  }
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (mode != Mode::read) {
    if (::ftruncate(fd, 0) != 0) {
      error = errno;
      ::close(fd);
      return nullptr;
    }
    size = 0;
  }
  return std::unique_ptr<BufferedFile>(new BufferedFile(fd, mode, size));
}

BufferedFile::BufferedFile(int fd, Mode mode, std::uint64_t size)
    : fd_(fd), mode_(mode), diskSize_(size) {}

BufferedFile::~BufferedFile() {
  close();
}

bool BufferedFile::readAt(std::uint64_t offset, unsigned char* destination, std::size_t n,
                          std::size_t& got) const {
  got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, destination + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // pread returning zero is end of file; readAt then succeeds with got below n.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool BufferedFile::writeAt(std::uint64_t offset, const unsigned char* source, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, source + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A pwrite that writes nothing would repeat forever, so it counts as a failure.
    if (r == 0) return false;
    done += static_cast<std::size_t>(r);
  }
  // diskSize_ grows only when this write reaches past the previous end.
  diskSize_ = std::max(diskSize_, offset + n);
  return true;
}

std::int64_t BufferedFile::read(void* destination, std::size_t n) {
  if (fd_ < 0 || !canRead() || (destination == nullptr && n > 0)) return -1;
  // Pending writes are flushed first so a read returns the bytes just written.
  if (dirty_ && !flush()) return -1;
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t total = 0;
  while (total < n) {
    if (bufferLength_ > 0 && position_ >= bufferStart_ &&
        position_ < bufferStart_ + bufferLength_) {
      std::size_t at = static_cast<std::size_t>(position_ - bufferStart_);
      std::size_t take = std::min(bufferLength_ - at, n - total);
      std::memcpy(out + total, buffer_.data() + at, take);
      total += take;
      position_ += take;
      continue;
    }
    std::size_t wanted = n - total;
    std::size_t got = 0;
    if (wanted >= kBufferSize) {
      // Large transfers go straight into the caller's memory.
      if (!readAt(position_, out + total, wanted, got)) return -1;
      total += got;
      position_ += got;
      break;
    }
    buffer_.resize(kBufferSize);
    bufferLength_ = 0;
    if (!readAt(position_, buffer_.data(), kBufferSize, got)) return -1;
    bufferStart_ = position_;
    bufferLength_ = got;
    // A refill that returns nothing means end of file; the count so far is returned and may be
    // below n.
    if (got == 0) break;
  }
  return static_cast<std::int64_t>(total);
}

bool BufferedFile::write(const void* source, std::size_t n) {
  if (fd_ < 0 || !canWrite() || (source == nullptr && n > 0)) return false;
  if (n == 0) return true;
  if (position_ + n > kMaxPosition) return false;
  const auto* in = static_cast<const unsigned char*>(source);
  // A write that continues the pending data and still fits joins the buffer without touching the
  // file.
  if (dirty_ && position_ == bufferStart_ + bufferLength_ && bufferLength_ + n <= kBufferSize) {
    std::memcpy(buffer_.data() + bufferLength_, in, n);
    bufferLength_ += n;
    position_ += n;
    return true;
  }
  if (dirty_ && !flush()) return false;
  bufferLength_ = 0;  // a cached copy may no longer match the file
  if (n >= kBufferSize) {
    if (!writeAt(position_, in, n)) return false;
  } else {
    buffer_.resize(kBufferSize);
    std::memcpy(buffer_.data(), in, n);
    bufferStart_ = position_;
    bufferLength_ = n;
    dirty_ = true;
  }
  position_ += n;
  return true;
}

bool BufferedFile::seek(std::uint64_t position) {
  if (fd_ < 0 || position > kMaxPosition) return false;
  position_ = position;
  return true;
}

std::uint64_t BufferedFile::size() const {
  // Pending bytes past the end of the disk file extend the reported size.
  return dirty_ ? std::max(diskSize_, bufferStart_ + bufferLength_) : diskSize_;
}

bool BufferedFile::flush() {
  if (!dirty_) return true;
  dirty_ = false;
  std::size_t length = bufferLength_;
  bufferLength_ = 0;
  // dirty_ and the length are cleared before writing, so after a failed flush those bytes are no
  // longer pending.
  return writeAt(bufferStart_, buffer_.data(), length);
}

bool BufferedFile::close() {
  if (fd_ < 0) return false;
  // close reports flush and close errors; the destructor calls it but drops the result, so callers
  // that need the outcome must close explicitly.
  bool ok = flush();
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok;
}

}  // namespace riff
