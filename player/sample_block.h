// The sample block of the loaded sound: one global memory block with its locked pointer and
// size, owned here and given back on one path, whoever lets go of it.
#pragma once

#include <cstddef>

#include "platform/memory/global_memory.h"

namespace norrel {

class SampleBlock {
 public:
  SampleBlock() = default;
  ~SampleBlock() { release(); }
  SampleBlock(const SampleBlock&) = delete;
  SampleBlock& operator=(const SampleBlock&) = delete;

  // Replaces the block by a zeroed one of `bytes` bytes. False, with no block, when the memory
  // cannot be had.
  bool allocate(std::size_t bytes);

  // Frees the block; handle, pointer and size are 0 afterwards. Harmless without a block.
  void release();

  HGLOBAL handle() const { return handle_; }
  char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Read-only views that follow the block, for fields named after the handle and the pointer.
  const HGLOBAL& handleView() const { return handle_; }
  char* const& dataView() const { return data_; }

 private:
  HGLOBAL handle_ = nullptr;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace norrel
