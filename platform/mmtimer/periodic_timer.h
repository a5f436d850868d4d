// The millisecond timer: a callback every `delay` ms (or once), run on the calling thread's
// host clock. Each due time is the previous due time plus the delay, so ticks do not drift, and
// the callback runs once per period, in order, never twice at a time.
//
// On a manual clock it runs inside the clock's advance at exact multiples of the delay. On a
// real clock a one-shot timer, or a periodic one of 100 ms or more, runs on the clock's thread
// at its due time. A shorter periodic timer is delivered in catch-up rounds instead of waking a
// thread every few milliseconds: right before each handler the calling thread's message loop
// runs, every period due by then is called back (on that thread), and the clock's thread calls
// back what is due at least every 100 ms. A handler on the loop therefore always finds every
// period that has passed counted, and an idle player wakes ten times a second, not a hundred.
//
// Timer ids are valid on the thread that set the timer; its context keeps them, and replacing
// or dropping the context kills every timer still running.
#pragma once

#include <cstdint>

namespace mm {

inline constexpr std::uint32_t TIME_ONESHOT = 0;
inline constexpr std::uint32_t TIME_PERIODIC = 1;

// Callback: timer id, message (0), user data, 0, 0.
using LPTIMECALLBACK = void (*)(std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t,
                                std::uintptr_t);

// Starts a timer; returns its id, or 0 when the delay is 0 or over 1000000 ms, the callback is
// missing or the flags are unknown. `resolution` is accepted and not used.
std::uint32_t timeSetEvent(std::uint32_t delayMs, std::uint32_t resolution, LPTIMECALLBACK callback,
                           std::uintptr_t user, std::uint32_t flags);

// Stops a timer. Returns only when its callback is not running and can no longer run (on a
// manual clock a callback may stop its own timer; it then returns at once). 0 on success,
// MMSYSERR_INVALPARAM (11) for an id unknown on this thread.
std::uint32_t timeKillEvent(std::uint32_t id);

}  // namespace mm
