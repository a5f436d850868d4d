// The millisecond timer on the thread's host clock.
#include "platform/mmtimer/periodic_timer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/wave_api.h"
#include "platform/host/ui_thread.h"

namespace mm {
namespace {

using host::Clock;

constexpr std::uint32_t kMaxDelayMs = 1000000;

// Periods shorter than this are delivered in catch-up rounds on a real clock (see the header).
constexpr Clock::duration kCatchUpRound{100};

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  Timer(Clock& clock, host::MessageLoop& loop, std::uint32_t id, std::uint32_t delayMs,
        LPTIMECALLBACK callback, std::uintptr_t user, bool periodic)
      : clock_(clock),
        loop_(loop),
        id_(id),
        delay_(delayMs),
        callback_(callback),
        user_(user),
        periodic_(periodic),
        caughtUp_(periodic && !clock.isManual() && delay_ < kCatchUpRound) {}

  void start() {
    std::lock_guard lock(mutex_);
    due_ = clock_.now() + delay_;
    if (caughtUp_) {
      hook_ = loop_.addDispatchHook([self = shared_from_this()] { self->catchUp(true); });
      wake_ = clock_.now() + kCatchUpRound;
    } else {
      wake_ = due_;
    }
    arm();
  }

  // On the owner thread. After it returns the callback is not running and will not run again.
  void kill() {
    Clock::AlarmId alarm;
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
      alarm = alarm_;
      alarm_ = 0;
    }
    if (hook_ != 0) {
      loop_.removeDispatchHook(hook_);
      hook_ = 0;
    }
    // A round under way on the clock's thread ends after its current callback.
    if (deliverer_.load() != std::this_thread::get_id()) std::lock_guard wait(delivering_);
    // The alarm may still be finishing that round; it re-arms only if the timer is not finished.
    if (alarm != 0) clock_.cancel(alarm);
  }

  bool finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  // The clock's thread wakes at each due time, or once a round for a timer caught up by rounds.
  void arm() {
    alarm_ = clock_.at(wake_, [self = shared_from_this()] { self->alarmDue(); });
  }

  void alarmDue() {
    catchUp(false);
    std::lock_guard lock(mutex_);
    if (finished_) return;
    wake_ = caughtUp_ ? wake_ + kCatchUpRound : due_;
    arm();
  }

  // Runs the callback once for every period due by now, in order; a one-shot timer is finished
  // by its one call. The owner's loop waits for a round under way elsewhere, so the handler it
  // is about to run sees every period counted; the clock's thread leaves a round to whoever is
  // already delivering.
  void catchUp(bool wait) {
    if (deliverer_.load() == std::this_thread::get_id()) return;  // re-entered from a callback
    std::unique_lock delivering(delivering_, std::defer_lock);
    if (wait) {
      delivering.lock();
    } else if (!delivering.try_lock()) {
      return;
    }
    deliverer_.store(std::this_thread::get_id());
    const Clock::time_point now = clock_.now();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (finished_ || due_ > now) break;
        due_ += delay_;  // from the previous due time, not from now: no drift
        if (!periodic_) finished_ = true;
      }
      callback_(id_, 0, user_, 0, 0);
    }
    deliverer_.store(std::thread::id());
  }

  Clock& clock_;
  host::MessageLoop& loop_;
  const std::uint32_t id_;
  const Clock::duration delay_;
  const LPTIMECALLBACK callback_;
  const std::uintptr_t user_;
  const bool periodic_;
  const bool caughtUp_;

  mutable std::mutex mutex_;
  Clock::time_point due_{};   // of the next period to call back
  Clock::time_point wake_{};  // of the clock alarm
  Clock::AlarmId alarm_ = 0;
  bool finished_ = false;

  std::mutex delivering_;  // held while a catch-up round runs callbacks
  std::atomic<std::thread::id> deliverer_{};
  host::MessageLoop::HookId hook_ = 0;  // owner thread only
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

// Kept in the calling thread's context.
TimerTable& table() {
  return host::UiThread::current().state<TimerTable>(host::UiThread::Stage::timers);
}

}  // namespace

std::uint32_t timeSetEvent(std::uint32_t delayMs, std::uint32_t /*resolution*/,
                           LPTIMECALLBACK callback, std::uintptr_t user, std::uint32_t flags) {
  if (delayMs == 0 || delayMs > kMaxDelayMs || callback == nullptr) return 0;
  if (flags != TIME_ONESHOT && flags != TIME_PERIODIC) return 0;
  host::UiThread& context = host::UiThread::current();
  TimerTable& t = table();
  t.purge();
  const std::uint32_t id = t.newId();
  auto timer = std::make_shared<Timer>(context.clock(), context.loop(), id, delayMs, callback, user,
                                       flags == TIME_PERIODIC);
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
