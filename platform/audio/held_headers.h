// What an open waveform device keeps for its caller, in either direction: the handle and callback
// it reports through, and the headers the device holds.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "platform/audio/header_state.h"
#include "platform/audio/wave_api.h"

namespace mm::detail {

template <class Handle, class Callback>
class HeldHeaders {
 public:
  Handle handle = 0;
  Callback callback = nullptr;
  std::uintptr_t instance = 0;

  bool holds(WAVEHDR* hdr) const {
    std::lock_guard lock(mutex_);
    return queued_.count(hdr) != 0;
  }
  bool holdsAny() const {
    std::lock_guard lock(mutex_);
    return !queued_.empty();
  }
  // Takes `hdr` for the device: MMSYSERR_INVALHANDLE once the device is closing,
  // WAVERR_STILLPLAYING when the device holds it already.
  MMRESULT hold(WAVEHDR* hdr) {
    std::lock_guard lock(mutex_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    if (!queued_.insert(hdr).second) return WAVERR_STILLPLAYING;
    return MMSYSERR_NOERROR;
  }

  // Starts closing: WAVERR_STILLPLAYING while headers are held, unless `force`. From then on no
  // header can be queued (a done callback that queues another one is told the handle is gone).
  MMRESULT beginClose(bool force) {
    std::lock_guard lock(mutex_);
    if (!force && !queued_.empty()) return WAVERR_STILLPLAYING;
    closing_ = true;
    return MMSYSERR_NOERROR;
  }

  void notify(std::uint32_t message, std::uintptr_t param) const {
    if (callback != nullptr) callback(handle, message, instance, param, 0);
  }

  // The device gave a header back: it is let go of, marked done, and reported with `message`.
  // It is marked under the lock, after it is let go of: a caller polling for the done flag on
  // another thread may queue it again the moment it sees the flag, and must find it free.
  void headerDone(WAVEHDR* hdr, std::uint32_t message) {
    {
      std::lock_guard lock(mutex_);
      queued_.erase(hdr);
      setHeaderFlags(*hdr, WHDR_DONE, WHDR_INQUEUE);
    }
    notify(message, reinterpret_cast<std::uintptr_t>(hdr));
  }

 private:
  // Kept here rather than trusted from the header flags, which the caller can overwrite.
  mutable std::mutex mutex_;
  std::set<WAVEHDR*> queued_;
  bool closing_ = false;
};

// Checks the arguments of an open that both directions share. A handle argument is cleared
// first, so a failed open leaves 0 in it.
template <class Handle, class Callback>
MMRESULT checkOpenArgs(Handle* handle, const WAVEFORMATEX* format, Callback callback,
                       std::uint32_t flags) {
  if (handle == nullptr) return MMSYSERR_INVALPARAM;
  *handle = 0;
  if (format == nullptr) return MMSYSERR_INVALPARAM;
  if (flags != CALLBACK_NULL && flags != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  if (flags == CALLBACK_FUNCTION && callback == nullptr) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

}  // namespace mm::detail
