// The millisecond timer on a manual clock (exact ticks) and on a real clock (stopping it while
// its callback runs on the clock's thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "platform/audio/wave_api.h"
#include "platform/host/ui_thread.h"
#include "platform/mmtimer/periodic_timer.h"

namespace {

using Ms = host::Clock::duration;

struct Ticks {
  host::Clock* clock = nullptr;
  std::vector<host::Clock::time_point> at;
  std::uint32_t lastId = 0;
  std::uint32_t killOnTick = 0;  // stop the timer from inside its own callback on this tick
};

void recordTick(std::uint32_t id, std::uint32_t, std::uintptr_t user, std::uintptr_t,
                std::uintptr_t) {
  auto* t = reinterpret_cast<Ticks*>(user);
  t->at.push_back(t->clock->now());
  t->lastId = id;
  if (t->killOnTick != 0 && t->at.size() == t->killOnTick) mm::timeKillEvent(id);
}

class TimerManualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    host::UiThread::install(std::make_unique<host::UiThread>(
        host::makeManualClock(), std::filesystem::temp_directory_path()));
    ticks.clock = &host::UiThread::current().clock();
    origin = ticks.clock->now();
  }
  void TearDown() override { host::UiThread::reset(); }

  std::vector<Ms> offsets() const {
    std::vector<Ms> out;
    for (auto t : ticks.at) out.push_back(t - origin);
    return out;
  }

  Ticks ticks;
  host::Clock::time_point origin;
};

TEST_F(TimerManualClock, PeriodicTimerFiresEveryTenMillisecondsUntilKilled) {
  const std::uint32_t id =
      mm::timeSetEvent(10, 0, recordTick, reinterpret_cast<std::uintptr_t>(&ticks), 1);
  ASSERT_NE(id, 0u);
  ticks.clock->advance(Ms(9));
  EXPECT_TRUE(ticks.at.empty());
  ticks.clock->advance(Ms(46));  // one big step still lands on every tick
  EXPECT_EQ(offsets(), (std::vector<Ms>{Ms(10), Ms(20), Ms(30), Ms(40), Ms(50)}));
  EXPECT_EQ(ticks.lastId, id);

  EXPECT_EQ(mm::timeKillEvent(id), 0u);
  ticks.clock->advance(Ms(1000));
  EXPECT_EQ(ticks.at.size(), 5u);
  EXPECT_EQ(mm::timeKillEvent(id), 11u);  // already gone
}

TEST_F(TimerManualClock, OneShotFiresOnceAndACallbackMayStopItsOwnTimer) {
  const auto user = reinterpret_cast<std::uintptr_t>(&ticks);
  ASSERT_NE(mm::timeSetEvent(25, 0, recordTick, user, 0), 0u);
  ticks.clock->advance(Ms(100));
  EXPECT_EQ(offsets(), (std::vector<Ms>{Ms(25)}));

  ticks.at.clear();
  ticks.killOnTick = 3;
  ASSERT_NE(mm::timeSetEvent(10, 0, recordTick, user, 1), 0u);
  ticks.clock->advance(Ms(100));
  EXPECT_EQ(offsets(), (std::vector<Ms>{Ms(110), Ms(120), Ms(130)}));
}

TEST_F(TimerManualClock, TwoTimersKeepTheirOwnPeriods) {
  Ticks other;
  other.clock = ticks.clock;
  const std::uint32_t a =
      mm::timeSetEvent(10, 0, recordTick, reinterpret_cast<std::uintptr_t>(&ticks), 1);
  const std::uint32_t b =
      mm::timeSetEvent(15, 0, recordTick, reinterpret_cast<std::uintptr_t>(&other), 1);
  ASSERT_NE(a, b);
  ticks.clock->advance(Ms(30));
  EXPECT_EQ(ticks.at.size(), 3u);
  EXPECT_EQ(other.at.size(), 2u);
  mm::timeKillEvent(a);
  mm::timeKillEvent(b);
}

TEST_F(TimerManualClock, BadArgumentsGiveNoTimer) {
  const auto user = reinterpret_cast<std::uintptr_t>(&ticks);
  EXPECT_EQ(mm::timeSetEvent(0, 0, recordTick, user, 1), 0u);
  EXPECT_EQ(mm::timeSetEvent(10, 0, nullptr, user, 1), 0u);
  EXPECT_EQ(mm::timeSetEvent(10, 0, recordTick, user, 7), 0u);
  EXPECT_EQ(mm::timeSetEvent(1000001, 0, recordTick, user, 1), 0u);
  EXPECT_EQ(mm::timeKillEvent(0), 11u);
  ticks.clock->advance(Ms(1000));
  EXPECT_TRUE(ticks.at.empty());
}

// A slow callback on the real clock's thread: the kill, made meanwhile from the test thread,
// must wait for it to end, and no callback may start afterwards.
struct Slow {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::promise<void> entered;
  std::atomic<bool> signalled{false};
};

void slowTick(std::uint32_t, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
  auto* s = reinterpret_cast<Slow*>(user);
  s->started.fetch_add(1);
  if (!s->signalled.exchange(true)) s->entered.set_value();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  s->finished.fetch_add(1);
}

TEST(TimerRealClock, KillWhileTheCallbackRunsReturnsOnlyAfterItFinished) {
  host::UiThread::install(std::make_unique<host::UiThread>(host::makeRealClock(),
                                                           std::filesystem::temp_directory_path()));
  Slow slow;
  const std::uint32_t id =
      mm::timeSetEvent(10, 0, slowTick, reinterpret_cast<std::uintptr_t>(&slow), 1);
  ASSERT_NE(id, 0u);
  slow.entered.get_future().wait();
  EXPECT_EQ(mm::timeKillEvent(id), 0u);
  const int started = slow.started.load();
  EXPECT_EQ(slow.finished.load(), started);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(slow.started.load(), started);
  host::UiThread::reset();
}

// A 10-ms timer on the real clock, counted by its callback, and the thread that owns it.
struct Counted {
  std::atomic<int> count{0};
  std::atomic<int> onOwner{0};
  std::thread::id owner = std::this_thread::get_id();
  int killAt = 0;  // the owner stops the timer from its callback once the count reaches this
  std::uint32_t id = 0;
  std::atomic<bool> killed{false};
};

void countTick(std::uint32_t id, std::uint32_t, std::uintptr_t user, std::uintptr_t,
               std::uintptr_t) {
  auto* c = reinterpret_cast<Counted*>(user);
  const int n = c->count.fetch_add(1) + 1;
  if (std::this_thread::get_id() != c->owner) return;
  c->onOwner.fetch_add(1);
  if (c->killAt != 0 && n >= c->killAt && !c->killed.exchange(true)) {
    EXPECT_EQ(mm::timeKillEvent(id), 0u);
  }
}

class TimerRealClockRounds : public ::testing::Test {
 protected:
  void SetUp() override {
    host::UiThread::install(std::make_unique<host::UiThread>(
        host::makeRealClock(), std::filesystem::temp_directory_path()));
    clock = &host::UiThread::current().clock();
  }
  void TearDown() override { host::UiThread::reset(); }

  std::uint32_t start(Counted& c) {
    earliestStart = clock->now();
    c.id = mm::timeSetEvent(10, 0, countTick, reinterpret_cast<std::uintptr_t>(&c), 1);
    latestStart = clock->now();
    return c.id;
  }
  // Periods surely due by `t`, and periods that can be due by `t`.
  int surelyDue(host::Clock::time_point t) const {
    return static_cast<int>((t - latestStart).count() / 10);
  }
  int possiblyDue(host::Clock::time_point t) const {
    return static_cast<int>((t - earliestStart).count() / 10);
  }

  host::Clock* clock = nullptr;
  host::Clock::time_point earliestStart;
  host::Clock::time_point latestStart;
};

// Whenever the loop runs a handler, every period that has passed is already counted: the
// count is caught up right before the handler, on the loop's thread, however long nothing ran.
TEST_F(TimerRealClockRounds, AHandlerFindsEveryPassedPeriodCounted) {
  Counted c;
  ASSERT_NE(start(c), 0u);
  for (int wait : {35, 170, 5, 260}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    const auto before = clock->now();
    int counted = -1;
    host::Clock::time_point after;
    host::loop().post([&] {
      counted = c.count.load();
      after = clock->now();
    });
    host::doEvents();
    EXPECT_GE(counted, surelyDue(before));
    EXPECT_LE(counted, possiblyDue(after));
  }
  EXPECT_GT(c.onOwner.load(), 0);
  EXPECT_EQ(mm::timeKillEvent(c.id), 0u);
}

// With no loop running, the clock's thread still delivers the periods, a round at a time.
TEST_F(TimerRealClockRounds, PeriodsArriveWithoutTheLoop) {
  Counted c;
  ASSERT_NE(start(c), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_GE(c.count.load(), 10);
  EXPECT_EQ(c.onOwner.load(), 0);
  EXPECT_EQ(mm::timeKillEvent(c.id), 0u);
  const int counted = c.count.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  host::doEvents();
  EXPECT_EQ(c.count.load(), counted);
}

// A callback on the owner's thread may stop its own timer in the middle of a round: nothing is
// called back afterwards, from either thread.
TEST_F(TimerRealClockRounds, ACallbackMayStopItsOwnTimerMidRound) {
  Counted c;
  c.killAt = 3;
  ASSERT_NE(start(c), 0u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!c.killed.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    host::loop().post([] {});
    host::doEvents();
  }
  ASSERT_TRUE(c.killed.load());
  const int counted = c.count.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  host::loop().post([] {});
  host::doEvents();
  EXPECT_EQ(c.count.load(), counted);
  EXPECT_EQ(mm::timeKillEvent(c.id), mm::MMSYSERR_INVALPARAM);
}

}  // namespace
