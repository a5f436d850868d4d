// The two callbacks of a playback, which the platform runs on threads of its own. Each touches
// one atomic of the module state it is given and nothing else.
//
// The module state is per UI thread, so a callback running elsewhere cannot look it up: the
// device's instance data and the timer's user data carry its address (moduleData).
#pragma once

#include <cstdint>

#include "platform/audio/wave_api.h"
#include "player/module1.h"

namespace norrel {

// The instance data / user data that leads the callbacks to `m`.
inline std::uintptr_t moduleData(Module1& m) {
  return reinterpret_cast<std::uintptr_t>(&m);
}

// Waveform-output callback: on the block-done message, isPlaying = 0.
void outputDone(mm::HWAVEOUT device, std::uint32_t message, std::uintptr_t instance,
                std::uintptr_t param1, std::uintptr_t param2);

// Periodic timer callback, every 10 ms: elapsedMs += 10.
void tickElapsed(std::uint32_t timerId, std::uint32_t message, std::uintptr_t user,
                 std::uintptr_t param1, std::uintptr_t param2);

}  // namespace norrel
