// The open waveform devices of one direction on a UI thread, by handle. The owner thread opens
// and closes; a done callback, on whatever thread the device runs it, may look a handle up, so
// the map has a lock of its own and lookups hand out shared ownership.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/header_state.h"

namespace mm::detail {

template <class Handle, class Open>
class OpenTable {
 public:
  OpenTable() = default;
  OpenTable(const OpenTable&) = delete;
  OpenTable& operator=(const OpenTable&) = delete;

  // The context is going: every device still open is closed, its queue dropped unreported, and
  // no done callback of it runs after this.
  ~OpenTable() {
    for (const std::shared_ptr<Open>& open : takeAll()) {
      open->beginClose(true);
      open->stream->reset();  // waits for a done callback under way, which may still queue
      open->stream.reset();
    }
  }

  std::shared_ptr<Open> find(Handle h) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    return it == open_.end() ? nullptr : it->second;
  }

  // A handle number no open device of this table has (see nextHandleNumber).
  Handle freeHandle(bool output) {
    std::lock_guard lock(mutex_);
    Handle h;
    do {
      h = nextHandleNumber(counter_, output);
    } while (open_.count(h) != 0);
    return h;
  }

  void add(Handle h, std::shared_ptr<Open> open) {
    std::lock_guard lock(mutex_);
    open_.emplace(h, std::move(open));
  }

  void remove(Handle h) {
    std::lock_guard lock(mutex_);
    open_.erase(h);
  }

  // Empties the table, handing back what was open in handle order.
  std::vector<std::shared_ptr<Open>> takeAll() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Open>> all;
    for (auto& [h, open] : open_) all.push_back(std::move(open));
    open_.clear();
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::uint32_t counter_ = 0;
  std::map<Handle, std::shared_ptr<Open>> open_;
};

}  // namespace mm::detail
