/*
 * Exercises MessageLoop: posted tasks run in rounds, nested doEvents calls, repeating timers,
 * waits that stop at the next due event, dispatch hooks, an uncaught handler for tasks that throw,
 * posts from other threads and watches on file descriptors. Most tests use a manual clock, so
 * expected times are exact. The cross-thread tests use a real clock.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/message_loop.h"

namespace host {
namespace {

using std::chrono::milliseconds;

class ManualLoop : public ::testing::Test {
 protected:
  std::unique_ptr<Clock> clock = makeManualClock();
  MessageLoop loop{*clock};
  Clock::time_point t0 = clock->now();
  long elapsed() const { return static_cast<long>((clock->now() - t0).count()); }
};

// A round runs only the tasks queued when it started. Task 3, posted by task 1, waits for the next
// doEvents.
TEST_F(ManualLoop, DoEventsRunsWhatWasPostedBeforeItOnly) {
  std::vector<int> ran;
  loop.post([&] {
    ran.push_back(1);
    loop.post([&] { ran.push_back(3); });  // posted during the round: next round
  });
  loop.post([&] { ran.push_back(2); });
  loop.doEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  loop.doEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// The nested call inside task 1 runs 2, which was already queued, and then 3, at depth 2. The
// outer round does not run 2 again, so 4 follows, and the depth is back to 0 afterwards.
TEST_F(ManualLoop, NestedDoEventsRunsLaterPostsBeforeTheOuterRoundGoesOn) {
  std::vector<int> ran;
  std::vector<int> depths;
  loop.post([&] {
    ran.push_back(1);
    loop.post([&] {
      ran.push_back(3);
      depths.push_back(loop.depth());
    });
    loop.doEvents();  // yield: runs 2 (already queued) and 3
    ran.push_back(4);
  });
  loop.post([&] { ran.push_back(2); });
  loop.doEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(depths, (std::vector<int>{2}));
  EXPECT_EQ(loop.depth(), 0);
}

// Timers fire on exact multiples of their interval. A tick due at the very end of runFor, 300
// here, still runs.
TEST_F(ManualLoop, TimersLandOnExactTicks) {
  std::vector<long> ticksA;
  std::vector<long> ticksB;
  loop.startTimer(milliseconds(60), [&] { ticksA.push_back(elapsed()); });
  loop.startTimer(milliseconds(100), [&] { ticksB.push_back(elapsed()); });
  loop.runFor(milliseconds(300));
  EXPECT_EQ(ticksA, (std::vector<long>{60, 120, 180, 240, 300}));
  EXPECT_EQ(ticksB, (std::vector<long>{100, 200, 300}));
  EXPECT_EQ(elapsed(), 300);
}

TEST_F(ManualLoop, RunningTimerIsNotReenteredByANestedYield) {
  std::vector<long> ticks;
  int inside = 0;
  int maxInside = 0;
  loop.startTimer(milliseconds(10), [&] {
    ticks.push_back(elapsed());
    maxInside = std::max(maxInside, ++inside);
    // Only the first tick yields, for 50, taking the clock from 10 to 60 while this timer stays
    // blocked.
    if (ticks.size() == 1) loop.runFor(milliseconds(50));  // a long handler that yields
    --inside;
  });
  loop.runFor(milliseconds(100));
  EXPECT_EQ(maxInside, 1);
  // The long first tick delays the next one (overdue, it runs at once) but does not pile
  // up the four it covered.
  EXPECT_EQ(ticks, (std::vector<long>{10, 60, 70, 80, 90, 100}));
}

// Both 10 ms timers fall due together, and the first stops other before other's turn. The negative
// sign marks the first timer's entries, so any positive entry would mean other ran. self stops
// itself in its first tick, at 5.
TEST_F(ManualLoop, TimerStoppedInsideAHandlerDoesNotFireAgain) {
  std::vector<long> ticks;
  MessageLoop::TimerId other = 0;
  loop.startTimer(milliseconds(10), [&] {
    ticks.push_back(-elapsed());
    loop.stopTimer(other);  // due in the same round, stopped before its turn
  });
  other = loop.startTimer(milliseconds(10), [&] { ticks.push_back(elapsed()); });
  MessageLoop::TimerId self = 0;
  int selfTicks = 0;
  self = loop.startTimer(milliseconds(5), [&] {
    ++selfTicks;
    loop.stopTimer(self);
  });
  loop.runFor(milliseconds(30));
  EXPECT_EQ(ticks, (std::vector<long>{-10, -20, -30}));
  EXPECT_EQ(selfTicks, 1);
}

// The first wait stops at the alarm at 25 rather than at the timer at 40. The second wait is
// capped by its 5 and reaches 30. The third reaches the tick at 40. With a task queued, the wait
// runs it without moving the clock.
TEST_F(ManualLoop, WaitAndDoEventsAdvancesToTheNextTimerOrAlarmAtMostMaxWait) {
  bool alarm = false;
  clock->at(t0 + milliseconds(25), [&] { alarm = true; });
  int ticks = 0;
  loop.startTimer(milliseconds(40), [&] { ++ticks; });

  loop.waitAndDoEvents(milliseconds(1000));
  EXPECT_EQ(elapsed(), 25);
  EXPECT_TRUE(alarm);
  loop.waitAndDoEvents(milliseconds(5));
  EXPECT_EQ(elapsed(), 30);
  loop.waitAndDoEvents(milliseconds(1000));
  EXPECT_EQ(elapsed(), 40);
  EXPECT_EQ(ticks, 1);

  loop.post([] {});
  loop.waitAndDoEvents(milliseconds(1000));  // something pending: time stays
  EXPECT_EQ(elapsed(), 40);
}

TEST_F(ManualLoop, RunUntilStopsAsSoonAsThePredicateHolds) {
  int ticks = 0;
  loop.startTimer(milliseconds(7), [&] { ++ticks; });
  loop.runUntil([&] { return ticks == 3; });
  // The timer ticks at 7, 14 and 21, and the run ends right after the third tick, at 21.
  EXPECT_EQ(elapsed(), 21);
}

// Hooks run before every kind of handler, nested rounds included, and stop once removed.
TEST_F(ManualLoop, DispatchHooksRunBeforeEachHandler) {
  std::vector<std::string> seen;
  const MessageLoop::HookId hook = loop.addDispatchHook([&] { seen.push_back("hook"); });
  loop.post([&] {
    seen.push_back("post");
    loop.post([&] { seen.push_back("nested"); });
    loop.doEvents();
  });
  MessageLoop::TimerId timer = 0;
  timer = loop.startTimer(milliseconds(10), [&] {
    seen.push_back("tick");
    loop.stopTimer(timer);
  });
  loop.runFor(milliseconds(10));
  // A hook entry comes before the outer task, before the task posted inside it and run by the
  // nested doEvents, and before the timer tick.
  EXPECT_EQ(seen, (std::vector<std::string>{"hook", "post", "hook", "nested", "hook", "tick"}));
  loop.removeDispatchHook(hook);
  seen.clear();
  loop.post([&] { seen.push_back("post"); });
  loop.doEvents();
  EXPECT_EQ(seen, (std::vector<std::string>{"post"}));
}

// The exception from the first task reaches the uncaught handler as an exception_ptr. The second
// task in the same round still runs.
TEST_F(ManualLoop, AFailingHandlerIsReportedAndTheLoopGoesOn) {
  std::vector<std::string> errors;
  loop.setUncaughtHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      errors.emplace_back(ex.what());
    }
  });
  bool after = false;
  loop.post([] { throw std::runtime_error("boom"); });
  loop.post([&] { after = true; });
  loop.doEvents();
  EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
  EXPECT_TRUE(after);
}

// Tasks posted from another thread run in posting order on the thread calling runUntil. seen and
// allOnLoopThread are touched only on that thread.
TEST(MessageLoopThreads, PostsFromAnotherThreadRunOnTheLoopThreadInOrder) {
  auto clock = makeRealClock();
  MessageLoop loop(*clock);
  constexpr int kCount = 1000;
  std::vector<int> seen;
  bool allOnLoopThread = true;
  const auto loopThread = std::this_thread::get_id();
  std::thread poster([&] {
    for (int i = 0; i < kCount; ++i) {
      loop.post([&, i] {
        seen.push_back(i);
        allOnLoopThread = allOnLoopThread && std::this_thread::get_id() == loopThread;
      });
    }
  });
  loop.runUntil([&] { return seen.size() == kCount; });
  poster.join();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_TRUE(allOnLoopThread);
}

TEST(MessageLoopThreads, WaitAndDoEventsWakesForAPostFromAnotherThread) {
  auto clock = makeRealClock();
  MessageLoop loop(*clock);
  // waiting is atomic because both threads use it; ran is written only by the task, which runs on
  // this thread.
  std::atomic<bool> waiting{false};
  bool ran = false;
  std::thread poster([&] {
    while (!waiting) std::this_thread::yield();
    loop.post([&] { ran = true; });
  });
  // An hour-long wait can only end this test through the post waking it.
  waiting = true;
  while (!ran) loop.waitAndDoEvents(std::chrono::hours(1));
  poster.join();
  EXPECT_TRUE(ran);
}

// A Poster works while its loop exists. Once the loop is destroyed, post returns false instead of
// queueing.
TEST(MessageLoopThreads, PosterOutlivingTheLoopIsRefused) {
  auto clock = makeRealClock();
  MessageLoop::Poster poster;
  {
    MessageLoop loop(*clock);
    poster = loop.poster();
    EXPECT_TRUE(poster.post([] {}));
  }
  EXPECT_FALSE(poster.post([] {}));
}

// socketpair gives two connected ends: the tests write to fds[1] and watch fds[0].
class FdWatchTest : public ManualLoop {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  void TearDown() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

// The handler runs in each round in which fds[0] is readable, and reads what is there. It removes
// its own watch once "ab" has arrived, so the c written later is never read.
TEST_F(FdWatchTest, ReadableDescriptorRunsItsHandlerUntilUnwatched) {
  std::string got;
  MessageLoop::WatchId id = 0;
  id = loop.watchFd(fds[0], POLLIN, [&](short revents) {
    ASSERT_TRUE(revents & POLLIN);
    char buf[16];
    const auto n = ::read(fds[0], buf, sizeof buf);
    got.append(buf, static_cast<std::size_t>(n));
    if (got == "ab") loop.unwatchFd(id);
  });
  loop.doEvents();
  EXPECT_EQ(got, "");
  ASSERT_EQ(::write(fds[1], "a", 1), 1);
  loop.doEvents();
  EXPECT_EQ(got, "a");
  ASSERT_EQ(::write(fds[1], "b", 1), 1);
  loop.doEvents();
  ASSERT_EQ(::write(fds[1], "c", 1), 1);
  loop.doEvents();
  EXPECT_EQ(got, "ab");
}

// A fresh socket is writable at once, so POLLOUT is reported on the first round. After switching
// to POLLIN there is nothing to read, so nothing more is reported.
TEST_F(FdWatchTest, UpdateWatchChangesWhatIsReported) {
  std::vector<short> reports;
  const auto id = loop.watchFd(fds[0], POLLOUT, [&](short revents) { reports.push_back(revents); });
  loop.doEvents();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0] & POLLOUT);
  loop.updateWatch(id, POLLIN);  // nothing to read
  loop.doEvents();
  EXPECT_EQ(reports.size(), 1u);
}

// The byte stays unread during the nested doEvents, so the descriptor is still ready, yet the
// handler is entered only once.
TEST_F(FdWatchTest, ReadyDescriptorIsNotReenteredWhileItsHandlerYields) {
  int entries = 0;
  int inside = 0;
  int maxInside = 0;
  loop.watchFd(fds[0], POLLIN, [&](short) {
    ++entries;
    maxInside = std::max(maxInside, ++inside);
    loop.doEvents();  // still readable: must not call us again
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    --inside;
  });
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  loop.doEvents();
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(maxInside, 1);
}

// As with posts, a watched descriptor becoming ready must end an hour-long wait.
TEST(MessageLoopThreads, WaitWakesForADescriptorWrittenByAnotherThread) {
  auto clock = makeRealClock();
  MessageLoop loop(*clock);
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  bool ran = false;
  loop.watchFd(fds[0], POLLIN, [&](short) { ran = true; });
  std::thread writer([&] { ASSERT_EQ(::write(fds[1], "x", 1), 1); });
  while (!ran) loop.waitAndDoEvents(std::chrono::hours(1));
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace host
