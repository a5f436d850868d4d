/*
 * Checks host controls through the events they raise: focus moves within a FocusScope, Button
 * clicks, HScrollBar bounds and value changes, and Timer ticks driven by a MessageLoop on a manual
 * clock. Handlers append to local vectors, so each test compares the exact order of events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/controls.h"
#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"
#include "tests/support/raised_error.h"

namespace host {
namespace {

using testsupport::errorOf;

// Going from no focus gives "enter" then "picture got", and a repeat adds nothing. Moving to
// scroll gives "picture lost" then "scroll got". Moving back gives only "picture got", since
// scroll has no lost handler. Clearing gives "picture lost" then "exit".
TEST(FocusScopeTest, MovesFocusWithLostBeforeGotAndReportsThePage) {
  FocusScope scope;
  Focusable picture;
  Focusable scroll;
  std::vector<std::string> events;
  picture.onGotFocus = [&] { events.push_back("picture got"); };
  picture.onLostFocus = [&] { events.push_back("picture lost"); };
  scroll.onGotFocus = [&] { events.push_back("scroll got"); };
  scope.onEnterFocus = [&] { events.push_back("enter"); };
  scope.onExitFocus = [&] { events.push_back("exit"); };

  scope.setFocus(&picture);
  scope.setFocus(&picture);  // already there: nothing
  scope.setFocus(&scroll);
  EXPECT_FALSE(picture.hasFocus());
  EXPECT_TRUE(scroll.hasFocus());
  scope.setFocus(&picture);
  scope.setFocus(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "picture got", "picture lost", "scroll got",
                                              "picture got", "picture lost", "exit"}));
  EXPECT_EQ(scope.focused(), nullptr);
}

// Handlers are set after a takes focus, so that first move records nothing. The nested move to c
// replaces the outer one: b never gets focus, and a is told only once that it lost it.
TEST(FocusScopeTest, HandlerThatMovesFocusAgainWins) {
  FocusScope scope;
  Focusable a;
  Focusable b;
  Focusable c;
  std::vector<std::string> events;
  scope.setFocus(&a);
  a.onLostFocus = [&] {
    events.push_back("a lost");
    scope.setFocus(&c);
  };
  b.onGotFocus = [&] { events.push_back("b got"); };
  c.onGotFocus = [&] { events.push_back("c got"); };
  scope.setFocus(&b);
  EXPECT_EQ(scope.focused(), &c);
  EXPECT_EQ(events, (std::vector<std::string>{"a lost", "c got"}));
}

// focused() must read nullptr once the focused holder has been destroyed.
TEST(FocusScopeTest, DestroyedHolderLeavesNoDanglingFocus) {
  FocusScope scope;
  {
    Focusable gone;
    scope.setFocus(&gone);
  }
  EXPECT_EQ(scope.focused(), nullptr);
}

// Only the first of the three clicks counts, because it is the only one made with both flags true.
TEST(ButtonTest, ClickRaisesOnlyWhenEnabledAndVisible) {
  Button b;
  int clicks = 0;
  b.onClick = [&] { ++clicks; };
  b.click();
  b.Enabled = false;
  b.click();
  b.Enabled = true;
  b.Visible = false;
  b.click();
  EXPECT_EQ(clicks, 1);
}

// setValue refuses anything outside 0..Max with 380 and keeps 40, while setMax and scrollBy clamp
// instead. Lowering Max to 30 pulls Value down to 30, scrolling by -100 stops at 0, and scrolling
// by 5 then gives 5, each raising onChange.
TEST(HScrollBarTest, ValueChangesRaiseChangeAndOutOfRangeRaises380) {
  HScrollBar bar;
  bar.setMax(100);
  std::vector<std::int32_t> changes;
  bar.onChange = [&] { changes.push_back(bar.Value()); };
  bar.setValue(40);
  bar.setValue(40);  // same value: no event
  EXPECT_EQ(errorOf([&] { bar.setValue(101); }), 380);
  EXPECT_EQ(errorOf([&] { bar.setValue(-1); }), 380);
  EXPECT_EQ(bar.Value(), 40);
  bar.setMax(30);  // the value follows the bound
  bar.scrollBy(-100);
  bar.scrollBy(5);
  EXPECT_EQ(changes, (std::vector<std::int32_t>{40, 30, 0, 5}));
  bar.Enabled = false;
  bar.scrollBy(5);
  EXPECT_EQ(bar.Value(), 5);
}

// By default the bounds must fit a signed 16-bit value, so 32768 and -32769 overflow. After
// setWide(true), 100000 is accepted.
TEST(HScrollBarTest, SixteenBitModeOverflowsWhereWideModeDoesNot) {
  HScrollBar bar;
  EXPECT_EQ(errorOf([&] { bar.setMax(32768); }), rt::kErrOverflow);
  EXPECT_EQ(errorOf([&] { bar.setMin(-32769); }), rt::kErrOverflow);
  bar.setMax(32767);
  bar.setWide(true);
  bar.setMax(100000);
  bar.setValue(99999);
  EXPECT_EQ(bar.Value(), 99999);
}

// A positive scrollBy moves towards Max even when Max is below Min, so 50 becomes 40.
TEST(HScrollBarTest, ReversedBarAcceptsValuesBetweenItsBounds) {
  HScrollBar bar;
  bar.setMin(100);
  bar.setMax(0);
  EXPECT_EQ(bar.Value(), 100);  // moved onto the new range
  bar.setValue(50);
  bar.scrollBy(10);  // towards Max
  EXPECT_EQ(bar.Value(), 40);
}

// Declaration order matters here: the clock is built before the loop that refers to it, and t0 is
// read before any time passes.
class TimerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Clock> clock = makeManualClock();
  MessageLoop loop{*clock};
  Clock::time_point t0 = clock->now();
  long elapsed() const { return static_cast<long>((clock->now() - t0).count()); }
};

// The timer ticks at 100 and 200. Setting the interval again at 250 restarts the count, so the
// next tick comes at 350 and not 300. Nothing ticks once the timer is disabled.
TEST_F(TimerTest, TicksEveryIntervalWhileEnabledAndRestartsWhenSet) {
  Timer timer(loop);
  std::vector<long> ticks;
  timer.onTick = [&] { ticks.push_back(elapsed()); };
  timer.setInterval(100);
  loop.runFor(std::chrono::milliseconds(250));
  timer.setInterval(100);  // restarts the count at 250
  loop.runFor(std::chrono::milliseconds(150));
  timer.setEnabled(false);
  loop.runFor(std::chrono::milliseconds(500));
  EXPECT_EQ(ticks, (std::vector<long>{100, 200, 350}));
  EXPECT_EQ(errorOf([&] { timer.setInterval(-1); }), 380);
  EXPECT_EQ(errorOf([&] { timer.setInterval(65536); }), 380);
}

TEST_F(TimerTest, DisablingInsideTheTickStopsIt) {
  Timer timer(loop);
  int ticks = 0;
  timer.onTick = [&] {
    ++ticks;
    timer.setEnabled(false);
  };
  timer.setInterval(60);
  loop.runFor(std::chrono::milliseconds(600));
  EXPECT_EQ(ticks, 1);
}

// Destroying the timer before the loop runs must cancel its 10 ms ticks.
TEST_F(TimerTest, DestroyedTimerNeverTicks) {
  int ticks = 0;
  {
    Timer timer(loop);
    timer.onTick = [&] { ++ticks; };
    timer.setInterval(10);
  }
  loop.runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(ticks, 0);
}

// current() on a thread that installed nothing still yields a context, distinct from ui and with a
// clock that is not manual. Each thread calls reset() on its own context before leaving.
TEST(UiThreadTest, EachThreadHasItsOwnContextAndBoxesAreRecorded) {
  auto boxes = std::make_shared<RecordedPresenter>();
  UiThread& ui = UiThread::install(std::make_unique<UiThread>(makeManualClock(), "/x"));
  ui.messageBoxes().setPresenter(boxes);
  EXPECT_EQ(msgBox("Server did not accept resuming.", kMbCritical, "No Resuming Support"), kIdOk);
  ASSERT_EQ(boxes->calls.size(), 1u);
  EXPECT_EQ(boxes->calls[0].text, "Server did not accept resuming.");
  EXPECT_EQ(boxes->calls[0].flags, kMbCritical);
  EXPECT_EQ(boxes->calls[0].title, "No Resuming Support");
  EXPECT_TRUE(UiThread::current().clock().isManual());

  bool otherIsManual = true;
  UiThread* other = nullptr;
  std::thread([&] {
    other = &UiThread::current();
    otherIsManual = other->clock().isManual();
    UiThread::reset();
  }).join();
  EXPECT_NE(other, &ui);
  EXPECT_FALSE(otherIsManual);
  UiThread::reset();
}

}  // namespace
}  // namespace host
