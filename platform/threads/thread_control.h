// What a thread created by CreateThread shares with the callers that hold its handle: its
// suspend count, a termination request and, once it has ended, its exit code. Internal to
// platform/threads.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace threads::detail {

inline constexpr std::uint32_t kStillActive = 259;

struct ThreadControl {
  std::mutex mutex;
  std::condition_variable changed;  // any field below changed
  pid_t tid = 0;                    // the kernel's id of the thread, once it runs
  int suspendCount = 0;             // above 0: the thread parks at its next suspension point
  bool parked = false;              // the thread is waiting at a suspension point
  bool terminateRequested = false;
  std::uint32_t terminateCode = 0;
  bool finished = false;
  std::uint32_t exitCode = kStillActive;
  int level = 0;  // priority level, -2..2
};

// Thrown at a suspension point to end a thread whose termination was requested; the routine
// harness catches it. Deliberately no std::exception, so a routine's handlers for ordinary
// errors let it pass.
struct ThreadExit {};

// The control of the calling thread, null on threads that CreateThread did not start.
ThreadControl* currentControl();
void setCurrentControl(ThreadControl* control);

// Waits while the thread is suspended and not asked to end. Returns whether termination is
// requested. Takes control.mutex.
bool parkWhileSuspended(ThreadControl& control);

// The number of RoutineMutex locks the calling thread holds.
int& heldLocks();

}  // namespace threads::detail
