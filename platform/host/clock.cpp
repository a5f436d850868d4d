#include "platform/host/clock.h"

#include "platform/host/owner_thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace host {

void Clock::setUncaughtHandler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard lock(uncaughtMutex_);
  uncaught_ = std::move(handler);
}

void Clock::reportUncaught(std::exception_ptr error) {
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard lock(uncaughtMutex_);
    handler = uncaught_;
  }
  if (handler) {
    handler(std::move(error));
    return;
  }
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "clock: an alarm failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "clock: an alarm failed\n");
  }
}

namespace {

// Pending alarms in due order; the id breaks ties so alarms due together run in the order
// they were set.
struct AlarmKey {
  Clock::time_point when;
  Clock::AlarmId id;
  bool operator<(const AlarmKey& o) const { return when != o.when ? when < o.when : id < o.id; }
};

// The bookkeeping both clocks share: the pending alarms and the ones running right now, so
// that cancel can wait until an alarm's function is over.
class AlarmTable {
 public:
  Clock::AlarmId add(Clock::time_point when, std::function<void()> fn) {
    const Clock::AlarmId id = ++lastId_;
    pending_.emplace(AlarmKey{when, id}, std::move(fn));
    return id;
  }

  std::optional<Clock::time_point> earliest() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.begin()->first.when;
  }

  // Takes the earliest alarm due at or before `limit` and marks it running.
  std::optional<std::pair<AlarmKey, std::function<void()>>> takeDue(Clock::time_point limit) {
    if (pending_.empty() || limit < pending_.begin()->first.when) return std::nullopt;
    auto node = pending_.extract(pending_.begin());
    running_.push_back({node.key().id, std::this_thread::get_id()});
    return std::make_pair(node.key(), std::move(node.mapped()));
  }

  void finished(Clock::AlarmId id) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [id](const Running& r) { return r.id == id; });
    if (it != running_.end()) running_.erase(it);
  }

  // Removes a pending alarm. Returns true when the alarm is running on another thread and
  // the caller must wait for it.
  bool remove(Clock::AlarmId id) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->first.id == id) {
        pending_.erase(it);
        return false;
      }
    }
    return isRunningElsewhere(id);
  }

  bool isRunningElsewhere(Clock::AlarmId id) const {
    return std::any_of(running_.begin(), running_.end(), [id](const Running& r) {
      return r.id == id && r.thread != std::this_thread::get_id();
    });
  }

 private:
  struct Running {
    Clock::AlarmId id;
    std::thread::id thread;
  };
  std::map<AlarmKey, std::function<void()>> pending_;
  std::vector<Running> running_;
  Clock::AlarmId lastId_ = 0;
};

class RealClock final : public Clock {
 public:
  RealClock() : thread_([this] { serve(); }) {}

  ~RealClock() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  time_point now() const override {
    return std::chrono::time_point_cast<duration>(std::chrono::steady_clock::now());
  }

  AlarmId at(time_point when, std::function<void()> fn) override {
    AlarmId id;
    {
      std::lock_guard lock(mutex_);
      id = alarms_.add(when, std::move(fn));
    }
    wake_.notify_all();
    return id;
  }

  void cancel(AlarmId id) override {
    std::unique_lock lock(mutex_);
    if (!alarms_.remove(id)) return;
    done_.wait(lock, [&] { return !alarms_.isRunningElsewhere(id); });
  }

 private:
  void serve() {
    const PlatformThreadScope platformThread;  // no UI context here
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const auto next = alarms_.earliest();
      if (!next) {
        wake_.wait(lock);
        continue;
      }
      const auto current = now();
      if (current < *next) {
        wake_.wait_until(lock, *next);
        continue;
      }
      auto due = alarms_.takeDue(current);
      if (!due) continue;
      lock.unlock();
      try {
        due->second();
      } catch (...) {
        // Reported; the service thread goes on.
        reportUncaught(std::current_exception());
      }
      due->second = nullptr;  // release what the function holds before cancel returns
      lock.lock();
      alarms_.finished(due->first.id);
      done_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  AlarmTable alarms_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

class ManualClock final : public Clock {
 public:
  time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  AlarmId at(time_point when, std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    return alarms_.add(when, std::move(fn));
  }

  void cancel(AlarmId id) override {
    std::unique_lock lock(mutex_);
    if (!alarms_.remove(id)) return;
    done_.wait(lock, [&] { return !alarms_.isRunningElsewhere(id); });
  }

  std::optional<time_point> nextAlarm() const override {
    std::lock_guard lock(mutex_);
    return alarms_.earliest();
  }

  bool isManual() const override { return true; }

  void advanceTo(time_point when) override {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto due = alarms_.takeDue(when);
      if (!due) break;
      now_ = std::max(now_, due->first.when);
      lock.unlock();
      try {
        due->second();
      } catch (...) {
        // As on the real clock: reported, and time goes on.
        reportUncaught(std::current_exception());
      }
      due->second = nullptr;
      lock.lock();
      alarms_.finished(due->first.id);
      done_.notify_all();
    }
    now_ = std::max(now_, when);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  AlarmTable alarms_;
  time_point now_{std::chrono::hours(1)};
};

}  // namespace

std::unique_ptr<Clock> makeRealClock() {
  return std::make_unique<RealClock>();
}

std::unique_ptr<Clock> makeManualClock() {
  return std::make_unique<ManualClock>();
}

}  // namespace host
