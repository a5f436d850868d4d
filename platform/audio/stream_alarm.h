// The one pending clock alarm of a virtual device stream. Its state is guarded by the stream's own
// mutex. Setting an alarm and disarming both start a new generation, so an alarm function already
// under way for an older alarm sees that it is stale and does nothing.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/host/clock.h"

namespace audio {

class StreamAlarm {
 public:
  explicit StreamAlarm(host::Clock& clock) : clock_(clock) {}

  // Under the lock: an alarm at `when` that calls `fire` with its generation; any earlier alarm
  // is stale from now on.
  template <class Fire>
  void set(host::Clock::time_point when, Fire fire) {
    const std::uint64_t generation = ++generation_;
    id_ = clock_.at(when, [fire, generation] { fire(generation); });
  }

  // Under the lock: no alarm pending; any earlier alarm is stale from now on.
  void clear() {
    ++generation_;
    id_ = 0;
  }

  // Under the lock, in the alarm function: whether the alarm of `generation` is the pending one.
  bool current(std::uint64_t generation) const { return generation == generation_; }

  // Under the lock, in the alarm function: the alarm went off and is no longer pending.
  void fired() { id_ = 0; }

  // With `lock` held on the stream's mutex; returns with it held, though it lets go of it while
  // it waits. Drops the pending alarm: any alarm function that runs from now on finds itself
  // stale, and the pending one, if already running on the clock's thread, has ended.
  void disarm(std::unique_lock<std::mutex>& lock) {
    ++generation_;
    const host::Clock::AlarmId id = id_;
    id_ = 0;
    if (id == 0) return;
    lock.unlock();
    clock_.cancel(id);
    lock.lock();
  }

 private:
  host::Clock& clock_;
  std::uint64_t generation_ = 0;
  host::Clock::AlarmId id_ = 0;
};

}  // namespace audio
