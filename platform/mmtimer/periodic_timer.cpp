// The millisecond timer on the thread's host clock.
#include "platform/mmtimer/periodic_timer.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/wave_api.h"
#include "platform/host/ui_thread.h"

namespace mm {
namespace {

using host::Clock;

constexpr std::uint32_t kMaxDelayMs = 1000000;

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  Timer(Clock& clock, std::uint32_t id, std::uint32_t delayMs, LPTIMECALLBACK callback,
        std::uintptr_t user, bool periodic)
      : clock_(clock),
        id_(id),
        delay_(delayMs),
        callback_(callback),
        user_(user),
        periodic_(periodic) {}

  void start() {
    std::lock_guard lock(mutex_);
    due_ = clock_.now() + delay_;
    arm();
  }

  // After it returns the callback is not running and will not run again.
  void kill() {
    Clock::AlarmId alarm;
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
      alarm = alarm_;
      alarm_ = 0;
    }
    // The alarm is the one running the callback right now, if any: a running callback
    // re-arms only after it returns, and then sees the timer finished.
    if (alarm != 0) clock_.cancel(alarm);
  }

  bool finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  void arm() {
    alarm_ = clock_.at(due_, [self = shared_from_this()] { self->fire(); });
  }

  void fire() {
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
    }
    callback_(id_, 0, user_, 0, 0);
    std::lock_guard lock(mutex_);
    if (finished_) return;
    if (!periodic_) {
      finished_ = true;
      alarm_ = 0;
      return;
    }
    due_ += delay_;  // from the previous due time, not from now: no drift
    arm();
  }

  Clock& clock_;
  const std::uint32_t id_;
  const Clock::duration delay_;
  const LPTIMECALLBACK callback_;
  const std::uintptr_t user_;
  const bool periodic_;

  mutable std::mutex mutex_;
  Clock::time_point due_{};
  Clock::AlarmId alarm_ = 0;
  bool finished_ = false;
};

struct TimerTable {
  std::uint32_t lastId = 0;
  std::map<std::uint32_t, std::shared_ptr<Timer>> timers;

  ~TimerTable() {
    for (auto& [id, timer] : timers) timer->kill();
  }

  // One-shot timers that have fired are dropped here.
  void purge() {
    for (auto it = timers.begin(); it != timers.end();)
      it = it->second->finished() ? timers.erase(it) : std::next(it);
  }

  std::uint32_t newId() {
    do {
      lastId = lastId == UINT32_MAX ? 1 : lastId + 1;
    } while (timers.count(lastId) != 0);
    return lastId;
  }
};

TimerTable& table() {
  thread_local TimerTable t;
  return t;
}

}  // namespace

std::uint32_t timeSetEvent(std::uint32_t delayMs, std::uint32_t /*resolution*/,
                           LPTIMECALLBACK callback, std::uintptr_t user, std::uint32_t flags) {
  if (delayMs == 0 || delayMs > kMaxDelayMs || callback == nullptr) return 0;
  if (flags != TIME_ONESHOT && flags != TIME_PERIODIC) return 0;
  // The context first, so the timer table (made after it) is dropped before it at thread end.
  Clock& clock = host::UiThread::current().clock();
  TimerTable& t = table();
  t.purge();
  const std::uint32_t id = t.newId();
  auto timer = std::make_shared<Timer>(clock, id, delayMs, callback, user, flags == TIME_PERIODIC);
  t.timers.emplace(id, timer);
  timer->start();
  return id;
}

std::uint32_t timeKillEvent(std::uint32_t id) {
  TimerTable& t = table();
  auto it = t.timers.find(id);
  if (it == t.timers.end()) return MMSYSERR_INVALPARAM;
  std::shared_ptr<Timer> timer = std::move(it->second);
  t.timers.erase(it);
  timer->kill();
  return 0;
}

}  // namespace mm
