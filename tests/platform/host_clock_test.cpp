/*
 * Checks the two clocks behind host timers: a manual one whose time moves only when it is advanced
 * and which runs due alarms during that call, and a real one that runs them on a thread of its
 * own. Alarms are set with at, which returns an id for cancel. With either clock, an exception
 * escaping an alarm goes to the handler set with setUncaughtHandler, and later alarms still run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clock.h"

namespace host {
namespace {

using std::chrono::milliseconds;

// Alarms are set out of order; advanceTo runs the ones due up to 40 ms, earliest first, with now()
// equal to each alarm's own due time while it runs, and leaves the 50 ms alarm pending.
TEST(ManualClock, RunsAlarmsInTimeOrderWithNowAtTheirDueTime) {
  auto clock = makeManualClock();
  const auto t0 = clock->now();
  std::vector<std::pair<int, Clock::time_point>> ran;
  clock->at(t0 + milliseconds(30), [&] { ran.emplace_back(30, clock->now()); });
  clock->at(t0 + milliseconds(10), [&] { ran.emplace_back(10, clock->now()); });
  clock->at(t0 + milliseconds(20), [&] { ran.emplace_back(20, clock->now()); });
  // Two alarms due at the same time run in the order they were set, so 20 comes before 21.
  clock->at(t0 + milliseconds(20), [&] { ran.emplace_back(21, clock->now()); });  // same time
  clock->at(t0 + milliseconds(50), [&] { ran.emplace_back(50, clock->now()); });

  clock->advanceTo(t0 + milliseconds(40));

  const std::vector<std::pair<int, Clock::time_point>> expected = {
      {10, t0 + milliseconds(10)},
      {20, t0 + milliseconds(20)},
      {21, t0 + milliseconds(20)},
      {30, t0 + milliseconds(30)},
  };
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(clock->now(), t0 + milliseconds(40));
  EXPECT_EQ(clock->nextAlarm(), t0 + milliseconds(50));
}

TEST(ManualClock, AlarmSetDuringAdvanceRunsWhenItFallsInside) {
  auto clock = makeManualClock();
  const auto t0 = clock->now();
  std::vector<int> ran;
  clock->at(t0 + milliseconds(10), [&] {
    ran.push_back(10);
    // Set at 10 ms during the advance, the 15 ms alarm falls before the 20 ms target and runs in
    // the same call, while the 110 ms one does not.
    clock->at(clock->now() + milliseconds(5), [&] { ran.push_back(15); });     // inside
    clock->at(clock->now() + milliseconds(100), [&] { ran.push_back(110); });  // beyond
  });
  clock->advanceTo(t0 + milliseconds(20));
  EXPECT_EQ(ran, (std::vector<int>{10, 15}));
}

TEST(ManualClock, CancelledAlarmNeverRunsAndTimeNeverGoesBack) {
  auto clock = makeManualClock();
  const auto t0 = clock->now();
  int runs = 0;
  const auto id = clock->at(t0 + milliseconds(10), [&] { ++runs; });
  // Due at 5 ms, this alarm cancels the 10 ms one before it is reached.
  clock->at(t0 + milliseconds(5), [&] { clock->cancel(id); });
  clock->advanceTo(t0 + milliseconds(20));
  EXPECT_EQ(runs, 0);
  // Once its only other alarm is cancelled, nextAlarm has nothing to report.
  EXPECT_FALSE(clock->nextAlarm().has_value());

  // Asking for an earlier time leaves now() at 20 ms.
  clock->advanceTo(t0);  // backwards: ignored
  EXPECT_EQ(clock->now(), t0 + milliseconds(20));
}

TEST(ManualClock, AlarmMayCancelItself) {
  auto clock = makeManualClock();
  Clock::AlarmId id = 0;
  bool ran = false;
  // Due at the current time, so a 1 ms advance runs it.
  id = clock->at(clock->now(), [&] {
    clock->cancel(id);  // must not wait for itself
    ran = true;
  });
  clock->advance(milliseconds(1));
  EXPECT_TRUE(ran);
}

// The 1 ms alarm is set second but runs first; the test waits on the 20 ms alarm's promise and
// checks that it ran off the test thread.
TEST(RealClock, RunsAlarmsOnItsOwnThreadInOrder) {
  auto clock = makeRealClock();
  std::promise<void> done;
  std::vector<int> order;
  std::thread::id where;
  const auto now = clock->now();
  clock->at(now + milliseconds(20), [&] {
    order.push_back(2);
    where = std::this_thread::get_id();
    done.set_value();
  });
  clock->at(now + milliseconds(1), [&] { order.push_back(1); });
  done.get_future().wait();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_NE(where, std::this_thread::get_id());
}

// The alarm spins until it is released, and a cancel from another thread must not return before
// the function ends.
TEST(RealClock, CancelWaitsForARunningAlarmToFinish) {
  auto clock = makeRealClock();
  std::promise<void> entered;
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  const auto id = clock->at(clock->now(), [&] {
    entered.set_value();
    while (!release) std::this_thread::yield();
    finished = true;
  });
  entered.get_future().wait();

  std::atomic<bool> cancelReturned{false};
  std::thread canceller([&] {
    clock->cancel(id);
    // When cancel returns the function must be over.
    EXPECT_TRUE(finished.load());
    cancelReturned = true;
  });
  // The alarm is stuck in its function; cancel cannot have returned yet.
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(cancelReturned.load());
  release = true;
  canceller.join();
  EXPECT_TRUE(cancelReturned.load());
}

// Cancelled before its 30 ms come, the alarm must never run; waiting for a 60 ms alarm gives a
// missed cancel the time to show.
TEST(RealClock, CancelledPendingAlarmNeverRuns) {
  auto clock = makeRealClock();
  std::atomic<int> runs{0};
  const auto id = clock->at(clock->now() + milliseconds(30), [&] { ++runs; });
  clock->cancel(id);
  std::promise<void> later;
  clock->at(clock->now() + milliseconds(60), [&] { later.set_value(); });
  later.get_future().wait();
  EXPECT_EQ(runs.load(), 0);
}

// An alarm that lets an error escape is reported to the clock's handler, as a loop handler's
// would be, and the alarms after it still run.
TEST(Clocks, AnEscapingErrorIsReportedAndTimeGoesOn) {
  // Both clocks run the same script: the 1 ms alarm throws, the handler rethrows the exception_ptr
  // to read its message, and the 2 ms alarm must still run.
  for (const bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual" : "real");
    auto clock = manual ? makeManualClock() : makeRealClock();
    std::promise<std::string> reported;
    std::promise<void> after;
    clock->setUncaughtHandler([&](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        reported.set_value(x.what());
      }
    });
    const auto now = clock->now();
    clock->at(now + milliseconds(1), [] { throw std::runtime_error("alarm broke"); });
    clock->at(now + milliseconds(2), [&] { after.set_value(); });
    clock->advance(milliseconds(5));
    auto what = reported.get_future();
    // Waits of ten seconds let the real clock's thread catch up without hanging the test if the
    // alarm never comes.
    ASSERT_EQ(what.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(what.get(), "alarm broke");
    EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
}

}  // namespace
}  // namespace host
