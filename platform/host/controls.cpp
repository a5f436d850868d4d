/*
 * Gives the host's basic controls their behaviour. Focus moves between Focusable objects inside a
 * FocusScope, and a button fires its click. A horizontal scroll bar keeps its value within its
 * bounds, and a timer runs its tick through the message loop. Every event handler is called
 * through fire, which skips an empty handler.
 */
#include "platform/host/controls.h"

#include <limits>

#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"

namespace host {

namespace {

void raiseInvalidProperty() {
  rt::raise(kErrInvalidPropertyValue, "Invalid property value");
}

void fire(std::function<void()> event) {  // a copy: the handler may replace itself
  if (event) event();
}

}  // namespace

// ---- focus ----

Focusable::~Focusable() {
  // While focused, a Focusable and its FocusScope each point at the other. Whichever is destroyed
  // first clears the other's pointer.
  if (scope_ != nullptr && scope_->focused_ == this) scope_->focused_ = nullptr;
}

bool Focusable::hasFocus() const {
  return scope_ != nullptr && scope_->focused_ == this;
}

FocusScope::~FocusScope() {
  if (focused_ != nullptr) focused_->scope_ = nullptr;
}

void FocusScope::setFocus(Focusable* target) {
  Focusable* old = focused_;
  if (old == target) return;
  focused_ = target;
  // The new target is recorded before any handler runs, so a handler already sees the focus moved.
  if (target != nullptr) target->scope_ = this;
  if (old != nullptr) {
    old->scope_ = nullptr;
    fire(old->onLostFocus);
    if (focused_ != target) return;  // the handler moved the focus on
  } else {
    // Focus arriving from no control fires onEnterFocus in place of a lost-focus event. Focus
    // leaving to no control fires onExitFocus in place of a got-focus event.
    fire(onEnterFocus);
    if (focused_ != target) return;
  }
  if (target != nullptr) {
    fire(target->onGotFocus);
  } else {
    fire(onExitFocus);
  }
}

// ---- button ----

void Button::click() {
  if (Enabled && Visible) fire(onClick);
}

// ---- scroll bar ----

void HScrollBar::checkRange(std::int32_t v) const {
  // Without wide_, values must fit a signed 16-bit integer: 40000 raises an overflow error, while
  // -32768 is accepted.
  if (!wide_ && (v < std::numeric_limits<std::int16_t>::min() ||
                 v > std::numeric_limits<std::int16_t>::max())) {
    rt::raise(rt::kErrOverflow);
  }
}

void HScrollBar::setValue(std::int32_t v) {
  checkRange(v);
  // Min may exceed Max, and the allowed range lies between the two either way: Min 10 with Max 0
  // allows 0 to 10.
  const std::int32_t lo = min_ < max_ ? min_ : max_;
  const std::int32_t hi = min_ < max_ ? max_ : min_;
  if (v < lo || v > hi) raiseInvalidProperty();
  if (v == value_) return;
  value_ = v;
  fire(onChange);
}

void HScrollBar::clampValue() {
  const std::int32_t lo = min_ < max_ ? min_ : max_;
  const std::int32_t hi = min_ < max_ ? max_ : min_;
  std::int32_t v = value_;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  if (v == value_) return;
  value_ = v;
  fire(onChange);
}

void HScrollBar::setMin(std::int32_t v) {
  checkRange(v);
  // The new bound is stored first, then the value is pulled into the new range, which fires
  // onChange only if the value moved.
  min_ = v;
  clampValue();
}

void HScrollBar::setMax(std::int32_t v) {
  checkRange(v);
  max_ = v;
  clampValue();
}

void HScrollBar::scrollBy(std::int32_t delta) {
  if (!Enabled) return;
  // Towards Max for a positive delta, whichever way round the bounds are.
  const std::int64_t step = max_ >= min_ ? delta : -static_cast<std::int64_t>(delta);
  const std::int64_t lo = min_ < max_ ? min_ : max_;
  const std::int64_t hi = min_ < max_ ? max_ : min_;
  // The sum is taken in 64 bits so it cannot overflow before clamping. With Min 100, Max 0, value
  // 50 and delta 10, the step is -10 and the value becomes 40.
  std::int64_t v = value_ + step;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  setValue(static_cast<std::int32_t>(v));
}

// ---- timer ----

Timer::Timer(MessageLoop& loop) : loop_(loop) {}

Timer::Timer() : Timer(UiThread::current().loop()) {}

Timer::~Timer() {
  if (timer_ != 0) loop_.stopTimer(timer_);
}

void Timer::setEnabled(bool enabled) {
  enabled_ = enabled;
  restart();
}

void Timer::setInterval(std::int32_t ms) {
  // Values outside 0 to 65535 raise an error. An interval of 0 is kept but leaves the timer
  // stopped.
  if (ms < 0 || ms > 65535) raiseInvalidProperty();
  interval_ = ms;
  restart();
}

void Timer::restart() {
  // Every change stops the running loop timer first, so this Timer owns at most one of them; a
  // timer_ of 0 means none.
  if (timer_ != 0) {
    loop_.stopTimer(timer_);
    timer_ = 0;
  }
  if (!enabled_ || interval_ <= 0) return;
  // The callback captures this, and the destructor stops timer_ before this goes away.
  timer_ = loop_.startTimer(MessageLoop::duration(interval_), [this] { fire(onTick); });
}

}  // namespace host
