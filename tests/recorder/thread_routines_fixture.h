// Thread routines for the clsThreads tests, registered with the platform the way a C++ host
// registers the routines a page may start, and what the tests observe of them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/threads/suspension_points.h"
#include "platform/threads/thread_api.h"

namespace testsupport {

// A worker that keeps a lock shared with the page's side while it works.
struct WorkerState {
  threads::RoutineMutex shared;
  std::atomic<long> turns{0};
  std::atomic<int> unwound{0};  // routines that left through their destructors
};

inline WorkerState& worker() {
  static WorkerState state;
  return state;
}

inline std::uint32_t workUnderLock(void*) {
  struct OnExit {
    ~OnExit() { ++worker().unwound; }
  } onExit;
  for (;;) {
    std::lock_guard lock(worker().shared);
    ++worker().turns;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

inline std::uint32_t workerAddress() {
  return threads::registerRoutine(workUnderLock);
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether the worker's count moves within a short while.
inline bool workerMoves() {
  const long before = worker().turns.load();
  return eventually([&] { return worker().turns.load() > before + 3; },
                    std::chrono::milliseconds(2000));
}

// Whether the worker comes to stand still and leaves the shared lock free (parked outside it).
// The stillness is watched without holding the lock, which alone would stop the worker.
inline bool workerStandsStillOutsideTheLock() {
  const bool still = eventually([] {
    const long before = worker().turns.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return worker().turns.load() == before;
  });
  if (!still || !worker().shared.try_lock()) return false;
  worker().shared.unlock();
  return true;
}

// Waits until every thread the tests started has ended.
inline bool allThreadsEnded() {
  return eventually([] { return threads::runningThreads() == 0; });
}

}  // namespace testsupport
