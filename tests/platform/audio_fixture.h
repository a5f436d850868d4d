// A UI thread on a manual clock with the virtual audio devices, and a recorder for the
// callbacks of the waveform API.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio/device.h"
#include "platform/audio/virtual_device.h"
#include "platform/audio/wave_api.h"
#include "platform/host/ui_thread.h"

namespace audio_test {

using Ms = host::Clock::duration;

class VirtualAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::UiThread::install(std::make_unique<host::UiThread>(
        host::makeManualClock(), std::filesystem::temp_directory_path()));
    audio::setBackend(audio::BackendKind::virtualDevice);
    audio::resetVirtualAudio();
    origin = clock().now();
  }
  void TearDown() override {
    audio::setBackend(audio::BackendKind::automatic);
    audio::resetVirtualAudio();
    host::UiThread::reset();
  }

  static host::Clock& clock() { return host::UiThread::current().clock(); }
  void advance(Ms d) { clock().advance(d); }
  Ms sinceStart() const { return clock().now() - origin; }

  host::Clock::time_point origin;
};

inline mm::WAVEFORMATEX pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
  const auto align = static_cast<std::uint16_t>(channels * bits / 8);
  return {mm::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// What a device told its callback, with the clock time of each message.
struct Events {
  struct Event {
    std::uint32_t message;
    std::uintptr_t param;
    host::Clock::time_point at;
  };
  std::vector<Event> events;
  mutable std::mutex mutex;

  void add(std::uint32_t message, std::uintptr_t param) {
    std::lock_guard lock(mutex);
    events.push_back({message, param, host::UiThread::current().clock().now()});
  }
  std::vector<Event> snapshot() const {
    std::lock_guard lock(mutex);
    return events;
  }
  std::vector<std::uint32_t> messages() const {
    std::vector<std::uint32_t> out;
    for (const Event& e : snapshot()) out.push_back(e.message);
    return out;
  }
};

// Callback for a device opened with the address of an Events as instance data. Manual clock
// only: it reads the calling thread's clock.
inline void recordEvent(std::uint32_t, std::uint32_t message, std::uintptr_t instance,
                        std::uintptr_t param, std::uintptr_t) {
  reinterpret_cast<Events*>(instance)->add(message, param);
}

}  // namespace audio_test
