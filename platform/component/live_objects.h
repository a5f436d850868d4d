// The count a component server keeps of its live objects and server locks; the server may be
// unloaded only when it is zero. Each library owns one counter.
#pragma once

#include <atomic>

namespace com {

class LiveObjects {
 public:
  void add() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  void remove() noexcept { count_.fetch_sub(1, std::memory_order_acq_rel); }
  bool none() const noexcept { return count_.load(std::memory_order_acquire) == 0; }

 private:
  std::atomic<long> count_{0};
};

// Counts its owner as live from construction to destruction.
class LiveObjectToken {
 public:
  explicit LiveObjectToken(LiveObjects& live) : live_(live) { live_.add(); }
  ~LiveObjectToken() { live_.remove(); }
  LiveObjectToken(const LiveObjectToken&) = delete;
  LiveObjectToken& operator=(const LiveObjectToken&) = delete;

 private:
  LiveObjects& live_;
};

}  // namespace com
