/*
 * A read-only store that copies out of the caller's span at a logical position; writes always
 * fail, and once closed, reads and seeks fail too.
 */
#include "platform/riff/memory_file.h"

#include <algorithm>
#include <cstring>

namespace riff {

std::int64_t MemoryFile::read(void* destination, std::size_t n) {
  if (!open_ || (destination == nullptr && n > 0)) return -1;
  // A position past the end, which seek allows, reads nothing instead of failing.
  if (position_ >= bytes_.size()) return 0;
  const auto at = static_cast<std::size_t>(position_);
  const std::size_t take = std::min(n, bytes_.size() - at);
  if (take > 0) std::memcpy(destination, bytes_.data() + at, take);
  position_ += take;
  return static_cast<std::int64_t>(take);
}

bool MemoryFile::write(const void* /*source*/, std::size_t /*n*/) {
  return false;
}

bool MemoryFile::seek(std::uint64_t position) {
  if (!open_ || position > kMaxPosition) return false;
  position_ = position;
  return true;
}

bool MemoryFile::close() {
  const bool wasOpen = open_;
  open_ = false;
  return wasOpen;
}

}  // namespace riff
