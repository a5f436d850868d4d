/*
 * Implements the handle-based thread calls on top of std::thread, with each thread's shared
 * ThreadControl kept in a process-wide table under its handle. CreateThread starts a detached
 * thread, waits until it reports its kernel id, then hands out the handle. The other calls look
 * the control up, change its fields under its mutex and notify `changed`; the thread acts on these
 * at its suspension points. runRoutine records the exit code and sets finished whether the routine
 * returns, throws or is ended.
 */
#include "platform/threads/thread_api.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/threads/thread_control.h"

namespace threads {

namespace {

using detail::ThreadControl;

// Handles are small multiples of 4, never 0.
constexpr HANDLE kFirstHandle = 0x104;
constexpr HANDLE kHandleStep = 4;

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HANDLE, std::shared_ptr<ThreadControl>> threads;
  HANDLE next = kFirstHandle;
};

std::atomic<int>& threadsRunning() {
  static std::atomic<int> count{0};
  return count;
}

HandleTable& handles() {
  static HandleTable table;
  return table;
}

// Returns a copy of the shared pointer, so the control stays valid after the table lock is
// released even if CloseHandle erases the entry meanwhile.
std::shared_ptr<ThreadControl> find(HANDLE thread) {
  if (thread == 0) return nullptr;
  HandleTable& t = handles();
  std::lock_guard lock(t.mutex);
  const auto it = t.threads.find(thread);
  return it == t.threads.end() ? nullptr : it->second;
}

HANDLE addHandle(std::shared_ptr<ThreadControl> control) {
  HandleTable& t = handles();
  std::lock_guard lock(t.mutex);
  HANDLE h = t.next;
  while (h == 0 || t.threads.count(h)) h += kHandleStep;
  t.next = h + kHandleStep;
  t.threads.emplace(h, std::move(control));
  return h;
}

// The nice value a level stands for, relative to the process's own.
int niceFor(int baseNice, int level) {
  // Each level moves the nice value by 5: with a process nice of 0, level 2 gives -10 and level -2
  // gives 10, clamped to -20..19.
  return std::clamp(baseNice - 5 * level, -20, 19);
}

// Runs on the new thread: waits out the initial suspension, runs the routine and records how
// the thread ended. Every way out of the routine ends here, so the thread never takes the
// process down with it.
void runRoutine(std::shared_ptr<ThreadControl> control, ThreadRoutine routine, void* param) {
  detail::setCurrentControl(control.get());
  DWORD code = 0;
  try {
    // A thread created suspended parks here before the routine runs; a termination requested
    // before it starts ends it without running the routine.
    if (detail::parkWhileSuspended(*control)) throw detail::ThreadExit{};
    code = routine(param);
  } catch (const detail::ThreadExit&) {
    std::lock_guard lock(control->mutex);
    code = control->terminateCode;
  } catch (...) {
    // A routine that lets an error escape ends its thread, not the process.
    code = 1;
  }
  detail::setCurrentControl(nullptr);
  std::lock_guard lock(control->mutex);
  control->finished = true;
  control->exitCode = code;
  // finished, exitCode and the counter all change under the mutex, so a caller woken in
  // WaitForSingleObject already sees the lower count.
  threadsRunning().fetch_sub(1, std::memory_order_acq_rel);
  control->changed.notify_all();
}

}  // namespace

HANDLE CreateThread(const void* security, DWORD stackSize, std::uint32_t startAddress, void* param,
                    DWORD creationFlags, DWORD* threadId) {
  (void)stackSize;  // the system's default stack serves every size asked for
  // Only CREATE_SUSPENDED is accepted: flags 4 succeed, while 5 returns 0.
  if (security != nullptr || (creationFlags & ~CREATE_SUSPENDED) != 0) return 0;
  const ThreadRoutine routine = routineAt(startAddress);
  if (!routine) return 0;
  auto control = std::make_shared<ThreadControl>();
  control->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  // Counted before the thread exists, so the thread's own decrement can never come first; undone
  // below when the system gives no thread.
  threadsRunning().fetch_add(1, std::memory_order_acq_rel);
  try {
    std::thread thread([control, routine, param] {
      {
        std::lock_guard lock(control->mutex);
        control->tid = ::gettid();
        control->changed.notify_all();
      }
      runRoutine(control, routine, param);
    });
    thread.detach();
  } catch (const std::system_error&) {
    threadsRunning().fetch_sub(1, std::memory_order_acq_rel);
    return 0;
  }
  {
    // The id is known once the thread runs; priorities are applied through it.
    std::unique_lock lock(control->mutex);
    // The handle is published only after tid is set, so SetThreadPriority never applies a nice
    // value to id 0.
    control->changed.wait(lock, [&] { return control->tid != 0; });
    if (threadId) *threadId = static_cast<DWORD>(control->tid);
  }
  return addHandle(std::move(control));
}

DWORD ResumeThread(HANDLE thread) {
  const auto control = find(thread);
  if (!control) return kSuspendFailed;
  std::lock_guard lock(control->mutex);
  if (control->finished) return kSuspendFailed;
  const int previous = control->suspendCount;
  // A count of 2 returns 2 and leaves 1; a count of 1 returns 1, reaches 0 and wakes the parked
  // thread; a count of 0 returns 0 unchanged.
  if (previous > 0 && --control->suspendCount == 0) control->changed.notify_all();
  return static_cast<DWORD>(previous);
}

DWORD SuspendThread(HANDLE thread) {
  const auto control = find(thread);
  if (!control) return kSuspendFailed;
  std::lock_guard lock(control->mutex);
  if (control->finished) return kSuspendFailed;
  // No notify is needed: the thread reads the count at its next suspension point.
  return static_cast<DWORD>(control->suspendCount++);
}

int GetThreadPriority(HANDLE thread) {
  const auto control = find(thread);
  if (!control) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard lock(control->mutex);
  return control->level;
}

BOOL SetThreadPriority(HANDLE thread, int level) {
  if (level < THREAD_PRIORITY_LOWEST || level > THREAD_PRIORITY_HIGHEST) return 0;
  const auto control = find(thread);
  if (!control) return 0;
  std::lock_guard lock(control->mutex);
  // The level is kept even when the setpriority call below fails or the thread has ended, and
  // GetThreadPriority reports it.
  control->level = level;
  if (!control->finished) {
    // Best effort: an unprivileged process may not lower a nice value again.
    errno = 0;
    // getpriority may legitimately return -1, so only errno tells a failure.
    const int baseNice = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) {
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(control->tid), niceFor(baseNice, level));
    }
  }
  return 1;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  const auto control = find(thread);
  if (!control) return 0;
  std::lock_guard lock(control->mutex);
  if (control->finished) return 0;
  // A second request keeps the first exit code and still returns 1.
  if (!control->terminateRequested) {
    control->terminateRequested = true;
    control->terminateCode = exitCode;
    control->changed.notify_all();
  }
  return 1;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  const auto control = find(thread);
  if (!control || !exitCode) return 0;
  std::lock_guard lock(control->mutex);
  *exitCode = control->exitCode;
  return 1;
}

DWORD WaitForSingleObject(HANDLE thread, DWORD ms) {
  const auto control = find(thread);
  if (!control) return WAIT_FAILED;
  std::unique_lock lock(control->mutex);
  const auto ended = [&] { return control->finished; };
  if (ms == INFINITE) {
    control->changed.wait(lock, ended);
    return WAIT_OBJECT_0;
  }
  // wait_for returns the predicate's value, so a thread found finished when the time runs out
  // still gives WAIT_OBJECT_0.
  return control->changed.wait_for(lock, std::chrono::milliseconds(ms), ended) ? WAIT_OBJECT_0
                                                                               : WAIT_TIMEOUT;
}

bool waitUntilParked(HANDLE thread, DWORD ms) {
  const auto control = find(thread);
  if (!control) return false;
  std::unique_lock lock(control->mutex);
  return control->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                   [&] { return control->parked; });
}

BOOL CloseHandle(HANDLE thread) {
  if (thread == 0) return 0;
  HandleTable& t = handles();
  std::lock_guard lock(t.mutex);
  // The running thread holds its own reference to the control, so erasing only drops the handle.
  return t.threads.erase(thread) != 0 ? 1 : 0;
}

int runningThreads() {
  return threadsRunning().load(std::memory_order_acquire);
}

}  // namespace threads
