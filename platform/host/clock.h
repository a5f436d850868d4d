// The one source of time for a UI thread: host timers, the periodic millisecond
// timer and the virtual audio devices all run on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace host {

class Clock {
 public:
  using duration = std::chrono::milliseconds;
  using time_point = std::chrono::time_point<std::chrono::steady_clock, duration>;
  using AlarmId = std::uint64_t;

  virtual ~Clock() = default;

  virtual time_point now() const = 0;

  // Runs `fn` once at `when` (or as soon after as the clock can). A real clock runs it on a
  // thread of its own; a manual clock runs it inside `advanceTo` on the advancing thread.
  virtual AlarmId at(time_point when, std::function<void()> fn) = 0;

  // Cancels an alarm. Returns only when its function is not running and can no longer run.
  // Cancelling from inside the alarm's own function is allowed and returns at once.
  virtual void cancel(AlarmId id) = 0;

  // The earliest pending alarm, for a manual clock; a real clock answers nothing.
  virtual std::optional<time_point> nextAlarm() const { return std::nullopt; }

  // True when time only moves through advanceTo (tests).
  virtual bool isManual() const { return false; }

  // Moves a manual clock forward to `when`, stopping at each due alarm in time order and
  // running it with now() equal to its due time. A real clock ignores this.
  virtual void advanceTo(time_point /*when*/) {}

  void advance(duration d) { advanceTo(now() + d); }

  // An alarm function that lets an error escape is ended there, as a loop handler is: the error
  // goes to this function (by default a line on standard error) and the clock goes on. On a real
  // clock it runs on the clock's thread.
  void setUncaughtHandler(std::function<void(std::exception_ptr)> handler);

 protected:
  // Called by the clocks with the error an alarm function let escape.
  void reportUncaught(std::exception_ptr error);

 private:
  std::mutex uncaughtMutex_;
  std::function<void(std::exception_ptr)> uncaught_;
};

// Steady wall time; alarms run on one service thread.
std::unique_ptr<Clock> makeRealClock();

// Time stands still until advanceTo; starts at an arbitrary fixed origin.
std::unique_ptr<Clock> makeManualClock();

}  // namespace host
