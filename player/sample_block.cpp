/*
 * Allocates and frees the single global sample block.
 */
#include "player/sample_block.h"

namespace norrel {

bool SampleBlock::allocate(std::size_t bytes) {
  // Any earlier block goes first, so a failed allocation leaves none.
  release();
  handle_ = GlobalAlloc(GPTR, bytes);
  if (handle_ == nullptr) return false;
  data_ = static_cast<char*>(GlobalLock(handle_));
  size_ = bytes;
  return true;
}

void SampleBlock::release() {
  if (handle_ != nullptr) GlobalFree(handle_);
  handle_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace norrel
