#include "platform/threads/suspension_points.h"

#include <chrono>
#include <thread>

#include "platform/threads/thread_control.h"

namespace threads {

namespace detail {

namespace {
thread_local ThreadControl* tlsControl = nullptr;
thread_local int tlsHeldLocks = 0;
}  // namespace

ThreadControl* currentControl() {
  return tlsControl;
}
void setCurrentControl(ThreadControl* control) {
  tlsControl = control;
}
int& heldLocks() {
  return tlsHeldLocks;
}

bool parkWhileSuspended(ThreadControl& control) {
  std::unique_lock lock(control.mutex);
  if (control.suspendCount > 0 && !control.terminateRequested) {
    control.parked = true;
    control.changed.notify_all();
    control.changed.wait(lock,
                         [&] { return control.suspendCount == 0 || control.terminateRequested; });
    control.parked = false;
    control.changed.notify_all();
  }
  return control.terminateRequested;
}

}  // namespace detail

void suspensionPoint() {
  detail::ThreadControl* control = detail::currentControl();
  if (!control || detail::heldLocks() > 0) return;
  if (detail::parkWhileSuspended(*control)) throw detail::ThreadExit{};
}

void sleepFor(std::uint32_t ms) {
  detail::ThreadControl* control = detail::currentControl();
  if (!control) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  suspensionPoint();
  {
    std::unique_lock lock(control->mutex);
    control->changed.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return control->terminateRequested; });
  }
  suspensionPoint();
}

bool terminationRequested() {
  detail::ThreadControl* control = detail::currentControl();
  if (!control) return false;
  std::lock_guard lock(control->mutex);
  return control->terminateRequested;
}

void RoutineMutex::lock() {
  // Taking the first lock is a suspension point: a thread that keeps retaking a lock can
  // still be paused and ended between its turns.
  if (detail::heldLocks() == 0) suspensionPoint();
  mutex_.lock();
  ++detail::heldLocks();
}

bool RoutineMutex::try_lock() {
  if (!mutex_.try_lock()) return false;
  ++detail::heldLocks();
  return true;
}

void RoutineMutex::unlock() {
  mutex_.unlock();
  if (--detail::heldLocks() > 0) return;
  // The thread holds no lock now: a suspension requested meanwhile takes effect here. An end
  // waits for the next suspension point, since an unlock may run inside a destructor.
  if (detail::ThreadControl* control = detail::currentControl()) {
    detail::parkWhileSuspended(*control);
  }
}

}  // namespace threads
