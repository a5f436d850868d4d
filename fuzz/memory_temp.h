// Puts a fuzz target's temporary folders on a memory file system when there is one, so the
// files an input leads to are created, written and removed without waiting on a disk.
#pragma once

#include <unistd.h>

#include <cstdlib>

namespace fuzzsupport {

// Call before anything makes a temporary folder. A TMPDIR given by the caller is kept.
inline void preferMemoryTemp() {
  constexpr const char* kShm = "/dev/shm";
  if (std::getenv("TMPDIR") == nullptr && ::access(kShm, W_OK | X_OK) == 0) {
    ::setenv("TMPDIR", kShm, 1);
  }
}

}  // namespace fuzzsupport
