// The memory form of a RIFF file: a read-only store over bytes the caller owns. Nothing is
// copied, so the bytes must stay in place until the store is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/riff/store.h"

namespace riff {

class MemoryFile final : public Store {
 public:
  explicit MemoryFile(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  bool canWrite() const override { return false; }
  std::int64_t read(void* destination, std::size_t n) override;
  bool write(const void* source, std::size_t n) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return position_; }
  std::uint64_t size() const override { return bytes_.size(); }
  bool close() override;

 private:
  std::span<const unsigned char> bytes_;
  std::uint64_t position_ = 0;
  bool open_ = true;
};

}  // namespace riff
