// Hands the buffers a stream has finished to its done function outside the stream's lock, one
// at a time and in the order they finished. Whoever finds buffers ready and no delivery under
// way delivers them all; a done function that calls back into the stream (queueing the next
// block, say) takes the lock again and never waits for itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio/device.h"

namespace audio {

class DoneDelivery {
 public:
  // Under the lock: `hdr` is finished and waits for its done call.
  void add(mm::WAVEHDR* hdr) { ready_.push_back(hdr); }

  // With `lock` held; returns with it held. Calls `done` for every ready buffer, unlocking
  // around each call. When a delivery is already under way (on another thread, or further up
  // this thread's stack) the buffers are left to it.
  void deliver(std::unique_lock<std::mutex>& lock, const BufferDone& done) {
    if (deliverer_ != std::thread::id{}) return;
    deliverer_ = std::this_thread::get_id();
    while (!ready_.empty()) {
      mm::WAVEHDR* hdr = ready_.front();
      ready_.pop_front();
      lock.unlock();
      done(hdr);
      lock.lock();
    }
    deliverer_ = std::thread::id{};
    idle_.notify_all();
  }

  // With `lock` held: waits until no done function runs on another thread. From inside a done
  // function (this thread delivering) it returns at once.
  void waitIdle(std::unique_lock<std::mutex>& lock) {
    const std::thread::id self = std::this_thread::get_id();
    idle_.wait(lock, [&] { return deliverer_ == std::thread::id{} || deliverer_ == self; });
  }

 private:
  std::deque<mm::WAVEHDR*> ready_;
  std::thread::id deliverer_;
  std::condition_variable idle_;
};

}  // namespace audio
