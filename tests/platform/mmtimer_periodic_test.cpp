// The millisecond timer on a manual clock (exact ticks) and on a real clock (stopping it while
// its callback runs on the clock's thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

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

}  // namespace
