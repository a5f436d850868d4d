// A regular file with a logical position and one buffer, the store under the RIFF services.
//
// Small reads and writes go through a 64 KB buffer; a transfer at least as large as the
// buffer moves straight between the caller's memory and the file, so reading a whole data
// chunk costs one plain read of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/riff/store.h"

namespace riff {

class BufferedFile final : public Store {
 public:
  enum class Mode { read, write, readWrite };

  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Opens an existing file (read), or creates or truncates one (write, readWrite). Only
  // regular files are accepted: a folder, a device or a pipe is refused without blocking and,
  // for the creating modes, without truncating anything. On failure returns null and sets
  // `error` to the errno value.
  static std::unique_ptr<BufferedFile> open(const std::filesystem::path& path, Mode mode,
                                            int& error);

  ~BufferedFile() override;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  bool canRead() const { return mode_ != Mode::write; }
  bool canWrite() const override { return mode_ != Mode::read; }

  // Reads up to n bytes at the position and moves past them. Returns the count read (short
  // only at the end of the file), or -1 on an error.
  std::int64_t read(void* destination, std::size_t n) override;

  // Writes n bytes at the position (a position past the end leaves zeros between) and moves
  // past them. False on an error.
  bool write(const void* source, std::size_t n) override;

  // Moves the position; any position up to kMaxPosition is allowed, past the end too.
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return position_; }

  // The file's length including writes still in the buffer.
  std::uint64_t size() const override;

  // Writes the buffer out. False on an error (the buffered bytes are then lost).
  bool flush();

  // Flushes and closes; false if the flush or the close failed. Further calls fail.
  bool close() override;

 private:
  BufferedFile(int fd, Mode mode, std::uint64_t size);

  bool readAt(std::uint64_t offset, unsigned char* destination, std::size_t n,
              std::size_t& got) const;
  bool writeAt(std::uint64_t offset, const unsigned char* source, std::size_t n);

  int fd_;
  Mode mode_;
  std::uint64_t position_ = 0;
  std::uint64_t diskSize_;
  // Either a cached copy of [bufferStart_, bufferStart_ + bufferLength_) of the file, or,
  // when dirty_, bytes written there but not yet in the file.
  std::vector<unsigned char> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  bool dirty_ = false;
};

}  // namespace riff
