// Where a thread started by CreateThread may be suspended or ended.
//
// Threads here are suspended and ended cooperatively. SuspendThread and TerminateThread only
// post a request; the thread acts on it at its next suspension point, a place the routine
// chooses where it holds no lock that others wait for:
//   - before the routine starts (a thread created suspended waits there);
//   - suspensionPoint() and sleepFor(), which a routine calls in its loop;
//   - taking a RoutineMutex while holding none;
//   - the release of the last RoutineMutex the thread holds (suspension only).
// Ending unwinds the routine's stack with an exception, so every destructor runs: a lock held
// through a std::lock_guard or a RoutineMutex is released on the way out. Nothing is ever
// stopped asynchronously (no signal, no pthread_cancel), so a thread is never frozen or killed
// inside a lock, an allocation or any library call.
//
// A routine that catches everything (catch (...)) must rethrow, or it keeps running after a
// termination request. A routine that never reaches a suspension point can neither be
// suspended nor ended; it runs until it returns.
#pragma once

#include <cstdint>
#include <mutex>

namespace threads {

// Parks the calling thread while it is suspended; ends it (unwinding its stack) when its
// termination was requested. Deferred while the thread holds a RoutineMutex. Does nothing on
// threads that CreateThread did not start.
void suspensionPoint();

// Waits `ms` milliseconds, waking at once when termination is requested; a suspension point
// before and after the wait.
void sleepFor(std::uint32_t ms);

// Whether the calling thread was asked to end (for routines that wind down by themselves).
bool terminationRequested();

// A mutex for data a routine shares with other threads. While the calling thread holds one,
// its suspension points do not park or end it; a suspension requested meanwhile takes effect
// when the last one is released. Use with std::lock_guard / std::unique_lock.
class RoutineMutex {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  std::mutex mutex_;
};

}  // namespace threads
