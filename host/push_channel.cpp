/*
 * Queues server-sent-events messages under one mutex. pushEvent stores formatted messages in
 * order, and pushFace keeps only the latest face per object id. next waits on the condition
 * variable and hands out events first, then one face encoded as a base64 PNG inside JSON.
 */
#include "host/push_channel.h"

#include "host/png_encode.h"

namespace coursehost {
namespace {

// A blank line ends each message. dump() without an indent yields single-line JSON, so one data
// line is enough.
std::string message(const std::string& name, const nlohmann::json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

}  // namespace

void PushChannel::pushFace(int objectId, std::uint64_t version, bool focused, std::int64_t atUs,
                           host::Raster image) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // A face still waiting under the same id is replaced.
    faces_[objectId] = Face{version, focused, atUs, std::move(image)};
  }
  wake_.notify_one();
}

void PushChannel::pushEvent(std::string name, nlohmann::json data) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    events_.push_back(message(name, data));
  }
  wake_.notify_one();
}

void PushChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    events_.clear();
    faces_.clear();
  }
  wake_.notify_all();
}

std::optional<std::string> PushChannel::next(std::chrono::milliseconds idle) {
  std::unique_lock lock(mutex_);
  // This returns after idle even when nothing is queued, which leads to the keep-alive comment
  // below.
  wake_.wait_for(lock, idle, [&] { return closed_ || !events_.empty() || !faces_.empty(); });
  if (closed_) return std::nullopt;
  if (!events_.empty()) {
    std::string m = std::move(events_.front());
    events_.pop_front();
    return m;
  }
  if (faces_.empty()) return std::string(": keep-alive\n\n");
  // Faces leave in ascending object id, as the map orders them.
  auto it = faces_.begin();
  const int id = it->first;
  Face face = std::move(it->second);
  faces_.erase(it);
  lock.unlock();  // encoding takes a while; the UI thread may push meanwhile
  nlohmann::json data = {{"id", id},
                         {"version", face.version},
                         {"focused", face.focused},
                         {"at", face.atUs},
                         {"width", face.image.width()},
                         {"height", face.image.height()},
                         {"png", base64(encodePng(face.image))}};
  return message("face", data);
}

}  // namespace coursehost
