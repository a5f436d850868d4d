// Header flag bookkeeping shared by the output and input halves of the waveform API. The device
// thread sets the done flag while the caller may be polling it, so every flag change is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/wave_api.h"

namespace mm::detail {

inline std::uint32_t headerFlags(WAVEHDR& hdr) {
  return std::atomic_ref<std::uint32_t>(hdr.dwFlags).load(std::memory_order_acquire);
}

inline void setHeaderFlags(WAVEHDR& hdr, std::uint32_t set, std::uint32_t clear) {
  std::atomic_ref<std::uint32_t> flags(hdr.dwFlags);
  std::uint32_t old = flags.load(std::memory_order_relaxed);
  while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {
  }
}

// Checks a header argument: present and of our size.
inline bool validHeaderArg(const WAVEHDR* hdr, std::uint32_t size) {
  return hdr != nullptr && size == sizeof(WAVEHDR);
}

// Rules shared by both directions.
inline MMRESULT prepareHeader(WAVEHDR& hdr) {
  if (hdr.lpData == nullptr && hdr.dwBufferLength != 0) return MMSYSERR_INVALPARAM;
  setHeaderFlags(hdr, WHDR_PREPARED, 0);
  return MMSYSERR_NOERROR;
}

inline MMRESULT unprepareHeader(WAVEHDR& hdr) {
  const std::uint32_t flags = headerFlags(hdr);
  if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  setHeaderFlags(hdr, 0, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// Checks that a header may be queued.
inline MMRESULT checkQueueable(WAVEHDR& hdr) {
  const std::uint32_t flags = headerFlags(hdr);
  if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

// Handle numbers: output handles are odd, input handles even, so one kind is never taken for
// the other. Never 0.
inline std::uint32_t nextHandleNumber(std::uint32_t& counter, bool output) {
  counter += 1;
  if (counter >= 0x7FFFFFFF) counter = 1;
  return (counter << 1) | (output ? 1u : 0u);
}

}  // namespace mm::detail
