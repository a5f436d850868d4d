// The stream of events the host pushes to a page (server-sent events): new faces and message
// boxes. The UI thread pushes; the stream's own thread waits, encodes faces and writes. Only
// the newest face of each control waits to be sent: a slow page skips faces, never lags.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/host/raster.h"

namespace coursehost {

class PushChannel {
 public:
  // `atUs`: the monotonic clock (microseconds) when the change began.
  void pushFace(int objectId, std::uint64_t version, bool focused, std::int64_t atUs,
                host::Raster image);
  void pushEvent(std::string name, nlohmann::json data);
  // Ends the stream: next() answers nothing from now on.
  void close();

  // The next event as a complete server-sent-events message; a keep-alive comment after
  // `idle` without events; nothing once closed.
  std::optional<std::string> next(std::chrono::milliseconds idle);

 private:
  struct Face {
    std::uint64_t version = 0;
    bool focused = false;
    std::int64_t atUs = 0;
    host::Raster image;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> events_;
  std::map<int, Face> faces_;
  bool closed_ = false;
};

}  // namespace coursehost
