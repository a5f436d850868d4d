// The real audio device, through a PulseAudio server (asynchronous API on a threaded main loop:
// done callbacks run on the PulseAudio thread).
#pragma once

#include <memory>

#include "platform/audio/device.h"

namespace audio {

// True when a PulseAudio server answers (PULSE_SERVER or the default socket). Never starts a
// server.
bool pulseServerAnswers();

std::unique_ptr<Backend> makePulseBackend();

}  // namespace audio
