// The owner-thread rule: a UI thread's context, its message loop and everything reached through
// them (host timers, descriptor watches, sockets, waveform handles, millisecond timers, numbered
// files) belong to the thread that owns the context, and only that thread may call them; the
// calls a device callback may make are listed in platform/audio/wave_api.h.
//
// In debug and sanitizer builds (ZEL_OWNER_CHECKS) a call on another thread stops the process
// at once with the owner-thread message, rather than racing on a table that has no lock. So does
// a call from a thread of the platform itself (a clock's or a device's thread) that has no
// context of its own: it would otherwise get a fresh context and answer "invalid handle".
// Release builds make no check.
#pragma once

#include <thread>

#ifndef ZEL_OWNER_CHECKS
#define ZEL_OWNER_CHECKS 0
#endif

namespace host {

inline constexpr bool kOwnerChecks = ZEL_OWNER_CHECKS != 0;

// Writes "owner thread: <call> called on a thread that does not own it" to standard error and
// aborts.
[[noreturn]] void ownerThreadViolation(const char* call);

class OwnerThread {
 public:
  OwnerThread() : id_(std::this_thread::get_id()) {}

  // The calling thread owns from now on (before any other thread can see the owner).
  void adopt() { id_ = std::this_thread::get_id(); }

  bool isCurrent() const { return id_ == std::this_thread::get_id(); }

  // In checking builds: stops the process unless the calling thread is the owner.
  void check([[maybe_unused]] const char* call) const {
    if constexpr (kOwnerChecks) {
      if (!isCurrent()) ownerThreadViolation(call);
    }
  }

 private:
  std::thread::id id_;
};

// Marks the calling thread, for the scope's length, as a thread of the platform: a clock's
// service thread, or a device thread running a callback. Such a thread has no UI context.
class PlatformThreadScope {
 public:
  PlatformThreadScope();
  ~PlatformThreadScope();
  PlatformThreadScope(const PlatformThreadScope&) = delete;
  PlatformThreadScope& operator=(const PlatformThreadScope&) = delete;

  static bool active();
};

}  // namespace host
