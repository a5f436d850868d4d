// clsThreads on the platform's threads: created suspended, run and paused by `Enabled` at most
// once in each direction, five priority levels, ended on release, and "Create thread failed!"
// for any address that is not a registered routine.
#include "recorder/cls_threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/recorder/thread_routines_fixture.h"
#include "tests/support/ui_context.h"

namespace {

using skelda::clsThreads;
using testsupport::worker;

class ClsThreads : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(testsupport::allThreadsEnded()); }

  // A wrapper around a fresh worker thread, created suspended.
  std::unique_ptr<clsThreads> initialized() {
    auto t = std::make_unique<clsThreads>();
    t->Initialize(static_cast<std::int32_t>(testsupport::workerAddress()));
    EXPECT_NE(t->handle(), 0u);
    EXPECT_TRUE(ctx_.boxes().calls.empty());
    return t;
  }

  testsupport::UiContext ctx_;
};

TEST_F(ClsThreads, InitializeCreatesTheThreadSuspended) {
  auto t = initialized();
  EXPECT_FALSE(t->getEnabled());
  EXPECT_TRUE(threads::waitUntilParked(t->handle(), 5000));
  const long before = worker().turns.load();
  EXPECT_TRUE(testsupport::workerStandsStillOutsideTheLock());
  EXPECT_EQ(worker().turns.load(), before);
}

TEST_F(ClsThreads, EnabledResumesAndSuspendsAtMostOnceEachWay) {
  auto t = initialized();
  // Enabled = True twice: running after the first, still running after the second.
  t->setEnabled(true);
  EXPECT_TRUE(t->getEnabled());
  EXPECT_TRUE(testsupport::workerMoves());
  t->setEnabled(true);
  EXPECT_TRUE(testsupport::workerMoves());

  // One False pauses it even after two Trues; two Falses are undone by one True.
  t->setEnabled(false);
  EXPECT_FALSE(t->getEnabled());
  EXPECT_TRUE(threads::waitUntilParked(t->handle(), 5000));
  EXPECT_TRUE(testsupport::workerStandsStillOutsideTheLock());
  t->setEnabled(false);
  t->setEnabled(true);
  EXPECT_TRUE(testsupport::workerMoves());
}

TEST_F(ClsThreads, DisablingANeverEnabledThreadDoesNothing) {
  auto t = initialized();
  t->setEnabled(false);
  EXPECT_FALSE(t->getEnabled());
  // Had it been suspended a second time, one True would not start it.
  t->setEnabled(true);
  EXPECT_TRUE(testsupport::workerMoves());
}

TEST_F(ClsThreads, PriorityKeepsFiveLevelsAndIgnoresOthers) {
  auto t = initialized();
  EXPECT_EQ(t->getPriority(), 0);
  struct Case {
    std::int32_t written;
    std::int32_t read;
  };
  const Case cases[] = {{2, 2},  {3, 2},   {-2, -2}, {-3, -2}, {1, 1},
                        {15, 1}, {-15, 1}, {-1, -1}, {0, 0},   {0x7FFFFFFF, 0}};
  for (const Case& c : cases) {
    t->setPriority(c.written);
    EXPECT_EQ(t->getPriority(), c.read) << c.written;
  }
}

TEST_F(ClsThreads, WithoutAThreadEveryMemberReturnsQuietly) {
  {
    clsThreads never;  // released without Initialize
    EXPECT_EQ(never.getPriority(), 0);
    never.setPriority(1);
    EXPECT_EQ(never.getPriority(), 0);
    never.setEnabled(true);
    EXPECT_TRUE(never.getEnabled());
    never.setEnabled(false);
    EXPECT_FALSE(never.getEnabled());
  }
  EXPECT_TRUE(ctx_.boxes().calls.empty());
}

TEST_F(ClsThreads, AnAddressThatIsNoRegisteredRoutineFailsToCreate) {
  const std::uint32_t registered = testsupport::workerAddress();
  const std::int32_t addresses[] = {
      0,
      1,
      -1,
      0x7FFFFFFF,
      static_cast<std::int32_t>(registered + 1),
      static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(&testsupport::workUnderLock) &
                                0x7FFFFFFF),
  };
  for (const std::int32_t address : addresses) {
    if (threads::routineAt(static_cast<std::uint32_t>(address))) continue;
    ctx_.boxes().calls.clear();
    clsThreads t;
    t.Initialize(address);
    EXPECT_EQ(t.handle(), 0u) << address;
    ASSERT_EQ(ctx_.boxes().calls.size(), 1u) << address;
    EXPECT_EQ(ctx_.boxes().calls[0].text, "Create thread failed!");
    EXPECT_EQ(ctx_.boxes().calls[0].flags, host::kMbOk);
    EXPECT_EQ(ctx_.boxes().calls[0].title, "");
    // Later members act on handle 0 and have no effect.
    t.setEnabled(true);
    t.setPriority(2);
    EXPECT_EQ(t.getPriority(), 0);
  }
  EXPECT_EQ(threads::runningThreads(), 0);
}

TEST_F(ClsThreads, ReleaseEndsARunningThreadAndItsLockStaysUsable) {
  const int unwoundBefore = worker().unwound.load();
  auto t = initialized();
  t->setEnabled(true);
  ASSERT_TRUE(testsupport::workerMoves());
  t.reset();
  EXPECT_TRUE(testsupport::allThreadsEnded());
  EXPECT_EQ(worker().unwound.load(), unwoundBefore + 1);
  EXPECT_TRUE(worker().shared.try_lock());
  worker().shared.unlock();
}

TEST_F(ClsThreads, ReleaseEndsASuspendedThread) {
  struct Case {
    const char* name;
    bool ranBefore;  // paused after running, or never enabled at all
  };
  for (const Case c : {Case{"paused", true}, Case{"never enabled", false}}) {
    const int unwoundBefore = worker().unwound.load();
    auto t = initialized();
    if (c.ranBefore) {
      t->setEnabled(true);
      ASSERT_TRUE(testsupport::workerMoves()) << c.name;
      t->setEnabled(false);
      ASSERT_TRUE(threads::waitUntilParked(t->handle(), 5000)) << c.name;
    }
    EXPECT_EQ(threads::runningThreads(), 1) << c.name;
    t.reset();
    EXPECT_TRUE(testsupport::allThreadsEnded()) << c.name;
    // Only a routine that started has a stack to unwind.
    EXPECT_EQ(worker().unwound.load(), unwoundBefore + (c.ranBefore ? 1 : 0)) << c.name;
    EXPECT_TRUE(worker().shared.try_lock()) << c.name;
    worker().shared.unlock();
  }
}

TEST_F(ClsThreads, ASecondInitializeEndsTheFirstThread) {
  auto t = initialized();
  t->setEnabled(true);
  ASSERT_TRUE(testsupport::workerMoves());
  const threads::HANDLE first = t->handle();
  t->Initialize(static_cast<std::int32_t>(testsupport::workerAddress()));
  EXPECT_NE(t->handle(), first);
  EXPECT_FALSE(t->getEnabled());
  // Only the new, suspended thread is left.
  EXPECT_TRUE(testsupport::eventually([] { return threads::runningThreads() == 1; }));
  EXPECT_TRUE(threads::waitUntilParked(t->handle(), 5000));
  t->setEnabled(true);
  EXPECT_TRUE(testsupport::workerMoves());
}

}  // namespace
