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

  // Not under the lock (it takes `mutex` itself): drops the pending alarm. When it returns no
  // alarm function of the stream is running.
  void disarm(std::mutex& mutex) {
    host::Clock::AlarmId id;
    {
      std::lock_guard lock(mutex);
      ++generation_;
      id = id_;
      id_ = 0;
    }
    if (id != 0) clock_.cancel(id);
  }

 private:
  host::Clock& clock_;
  std::uint64_t generation_ = 0;
  host::Clock::AlarmId id_ = 0;
};

}  // namespace audio
