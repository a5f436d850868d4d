// The choice of device back end, one per thread.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/audio/device.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/virtual_device.h"
#include "platform/host/ui_thread.h"

namespace audio {
namespace {

// requested holds what setBackend asked for, resolved the kind actually built, and backend the
// instance built on first use.
struct Choice {
  BackendKind requested = BackendKind::automatic;
  BackendKind resolved = BackendKind::automatic;
  std::unique_ptr<Backend> backend;
};

// Kept in the calling thread's context.
Choice& choice() {
  return host::UiThread::current().state<Choice>(host::UiThread::Stage::audioSetup);
}

BackendKind fromEnvironment() {
  const char* value = std::getenv("ZEL_AUDIO");
  // Unset means automatic, which falls through to the probe.
  if (value == nullptr) return BackendKind::automatic;
  if (std::strcmp(value, "virtual") == 0) return BackendKind::virtualDevice;
  if (std::strcmp(value, "pulse") == 0) return BackendKind::pulse;
  // An unknown value is treated as unset.
  return BackendKind::automatic;
}

}  // namespace

void setBackend(BackendKind kind) {
  Choice& c = choice();
  c.requested = kind;
  c.resolved = BackendKind::automatic;
  // Dropping the instance makes the next currentBackend resolve again.
  c.backend.reset();
}

Backend& currentBackend() {
  Choice& c = choice();
  if (c.backend) return *c.backend;
  BackendKind kind = c.requested;
  // Resolution order: an explicit choice, then ZEL_AUDIO, then whether a PulseAudio server
  // answers.
  if (kind == BackendKind::automatic) kind = fromEnvironment();
  if (kind == BackendKind::automatic)
    kind = pulseServerAnswers() ? BackendKind::pulse : BackendKind::virtualDevice;
  c.resolved = kind;
  c.backend = kind == BackendKind::pulse ? makePulseBackend() : makeVirtualBackend();
  return *c.backend;
}

BackendKind currentBackendKind() {
  // Building the back end first ensures resolved is no longer automatic.
  currentBackend();
  return choice().resolved;
}

}  // namespace audio
