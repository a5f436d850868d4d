// The thread services: creation from registered routines only, suspend counts, priority
// levels, exit codes, and cooperative suspension and ending that never strand a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/threads/suspension_points.h"
#include "platform/threads/thread_api.h"

namespace {

using namespace threads;

constexpr DWORD kWaitMs = 5000;

std::uint32_t returnsSeven(void*) {
  return 7;
}
std::uint32_t throwsError(void*) {
  throw std::runtime_error("routine failed");
}

std::atomic<long> ticks{0};
std::uint32_t ticksForever(void*) {
  for (;;) {
    ++ticks;
    sleepFor(1);
  }
}

// Holds `shared` almost all the time, as a worker busy with shared data does.
RoutineMutex shared;
std::atomic<long> turns{0};
std::uint32_t worksUnderLock(void*) {
  for (;;) {
    std::lock_guard lock(shared);
    ++turns;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Waits inside a plain std::mutex until it is ended.
std::mutex plain;
std::uint32_t waitsHoldingPlainMutex(void*) {
  std::lock_guard lock(plain);
  for (;;) sleepFor(50);
}

template <class Pred>
bool eventually(Pred pred) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Ends a thread and waits for it, so no test leaves one behind.
void endAndClose(HANDLE h) {
  TerminateThread(h, 0);
  EXPECT_EQ(WaitForSingleObject(h, kWaitMs), WAIT_OBJECT_0);
  CloseHandle(h);
}

TEST(ThreadsRoutines, OnlyRegisteredAddressesStartThreads) {
  const std::uint32_t address = registerRoutine(returnsSeven);
  EXPECT_NE(address, 0u);
  EXPECT_EQ(registerRoutine(returnsSeven), address);
  EXPECT_NE(registerRoutine(throwsError), address);

  const std::uint32_t notRoutines[] = {
      0u,          1u,
      address + 1, address + 4,
      0xFFFFFFFFu, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&returnsSeven))};
  for (const std::uint32_t bad : notRoutines) {
    if (bad == address || routineAt(bad)) continue;
    EXPECT_EQ(CreateThread(nullptr, 0, bad, nullptr, 0, nullptr), 0u) << bad;
  }
  // Flags other than the suspended start, and a security record, are refused.
  EXPECT_EQ(CreateThread(nullptr, 0, address, nullptr, 0x10000, nullptr), 0u);
  int security = 0;
  EXPECT_EQ(CreateThread(&security, 0, address, nullptr, 0, nullptr), 0u);

  const std::uint32_t gone = registerRoutine(ticksForever);
  unregisterRoutine(gone);
  EXPECT_EQ(CreateThread(nullptr, 0, gone, nullptr, CREATE_SUSPENDED, nullptr), 0u);
}

TEST(ThreadsExit, ExitCodesTellHowTheThreadEnded) {
  DWORD id = 0;
  const HANDLE seven = CreateThread(nullptr, 0, registerRoutine(returnsSeven), nullptr, 0, &id);
  ASSERT_NE(seven, 0u);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(seven, kWaitMs), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_EQ(GetExitCodeThread(seven, &code), 1);
  EXPECT_EQ(code, 7u);
  // An ended thread can be neither suspended, resumed nor ended again.
  EXPECT_EQ(SuspendThread(seven), kSuspendFailed);
  EXPECT_EQ(ResumeThread(seven), kSuspendFailed);
  EXPECT_EQ(TerminateThread(seven, 3), 0);
  EXPECT_EQ(CloseHandle(seven), 1);
  EXPECT_EQ(CloseHandle(seven), 0);

  // An error escaping a routine ends its thread only.
  const HANDLE thrower =
      CreateThread(nullptr, 0, registerRoutine(throwsError), nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thrower, kWaitMs), WAIT_OBJECT_0);
  GetExitCodeThread(thrower, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(thrower);

  // Ended while created suspended: the routine never ran.
  const HANDLE never =
      CreateThread(nullptr, 0, registerRoutine(returnsSeven), nullptr, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(GetExitCodeThread(never, &code), 1);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(TerminateThread(never, 42), 1);
  ASSERT_EQ(WaitForSingleObject(never, kWaitMs), WAIT_OBJECT_0);
  GetExitCodeThread(never, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(never);
}

TEST(ThreadsHandles, HandleZeroAndUnknownHandlesFailWithoutEffect) {
  for (const HANDLE h : {HANDLE{0}, HANDLE{0x4}, HANDLE{0xDEADBEEF}}) {
    EXPECT_EQ(ResumeThread(h), kSuspendFailed) << h;
    EXPECT_EQ(SuspendThread(h), kSuspendFailed) << h;
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN) << h;
    EXPECT_EQ(SetThreadPriority(h, 1), 0) << h;
    EXPECT_EQ(TerminateThread(h, 0), 0) << h;
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(h, &code), 0) << h;
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << h;
    EXPECT_EQ(CloseHandle(h), 0) << h;
  }
}

TEST(ThreadsSuspension, CountsGoByOneAndTheThreadRunsOnlyAtZero) {
  ticks = 0;
  const HANDLE h =
      CreateThread(nullptr, 0, registerRoutine(ticksForever), nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(waitUntilParked(h, kWaitMs));
  EXPECT_EQ(ticks.load(), 0);

  EXPECT_EQ(SuspendThread(h), 1u);  // count 2
  EXPECT_EQ(ResumeThread(h), 2u);   // count 1: still suspended
  EXPECT_TRUE(waitUntilParked(h, 0));
  EXPECT_EQ(ticks.load(), 0);
  EXPECT_EQ(ResumeThread(h), 1u);  // count 0: runs
  EXPECT_TRUE(eventually([] { return ticks.load() > 3; }));
  EXPECT_EQ(ResumeThread(h), 0u);  // nothing to resume

  EXPECT_EQ(SuspendThread(h), 0u);
  ASSERT_TRUE(waitUntilParked(h, kWaitMs));
  const long parkedAt = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks.load(), parkedAt);
  endAndClose(h);
}

TEST(ThreadsPriority, FiveLevelsAreKeptOthersRefused) {
  const HANDLE h =
      CreateThread(nullptr, 0, registerRoutine(ticksForever), nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_NORMAL);
  struct Case {
    int level;
    BOOL accepted;
    int readBack;
  };
  const Case cases[] = {{2, 1, 2},  {3, 0, 2},   {-2, 1, -2}, {-3, 0, -2}, {1, 1, 1},
                        {15, 0, 1}, {-15, 0, 1}, {-1, 1, -1}, {0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetThreadPriority(h, c.level), c.accepted) << c.level;
    EXPECT_EQ(GetThreadPriority(h), c.readBack) << c.level;
  }
  endAndClose(h);
}

TEST(ThreadsLocks, SuspendingWaitsForTheLockToBeReleased) {
  turns = 0;
  const HANDLE h = CreateThread(nullptr, 0, registerRoutine(worksUnderLock), nullptr, 0, nullptr);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(eventually([] { return turns.load() > 5; }));

  SuspendThread(h);
  ASSERT_TRUE(waitUntilParked(h, kWaitMs));
  // Parked outside the lock: others can take it, and the worker does not move.
  ASSERT_TRUE(shared.try_lock());
  const long parkedAt = turns.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(turns.load(), parkedAt);
  shared.unlock();

  ResumeThread(h);
  EXPECT_TRUE(eventually([&] { return turns.load() > parkedAt + 5; }));

  // Ended while running: it stops between two turns and leaves the lock free.
  endAndClose(h);
  EXPECT_TRUE(shared.try_lock());
  shared.unlock();
}

TEST(ThreadsLocks, EndingUnwindsSoAPlainLockIsReleased) {
  const HANDLE h =
      CreateThread(nullptr, 0, registerRoutine(waitsHoldingPlainMutex), nullptr, 0, nullptr);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(eventually([] {
    if (plain.try_lock()) {
      plain.unlock();
      return false;
    }
    return true;
  }));
  endAndClose(h);
  EXPECT_TRUE(plain.try_lock());
  plain.unlock();
}

TEST(ThreadsLocks, OutsideCreatedThreadsSuspensionPointsDoNothing) {
  suspensionPoint();
  EXPECT_FALSE(terminationRequested());
  std::lock_guard lock(shared);
  sleepFor(1);
}

}  // namespace
