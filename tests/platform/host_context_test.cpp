// The per-thread context: installing a fresh one lets go of everything the old one held, in its
// stages (devices and timers first, then the control libraries' module state, then files and
// the audio set-up), while the old one is still current.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/device.h"
#include "platform/audio/virtual_device.h"
#include "platform/audio/wave_api.h"
#include "platform/host/files.h"
#include "platform/host/ui_thread.h"
#include "platform/memory/global_memory.h"
#include "platform/mmtimer/periodic_timer.h"
#include "tests/support/ui_context.h"

namespace {

using Ms = host::Clock::duration;

// What the test watches from outside every context.
struct Watch {
  std::atomic<int> ticks{0};
  std::atomic<int> blocksDone{0};
  std::vector<std::string> events;
};

// A control library's module state holding a playback, as a player's does: the device, its
// header over a sample block, and the periodic timer.
struct PlayerModule {
  Watch* watch = nullptr;
  mm::HWAVEOUT device = 0;
  mm::WAVEHDR header{};
  HGLOBAL block = nullptr;

  ~PlayerModule() {
    if (watch == nullptr) return;
    // By now the device is closed, so the block can go.
    watch->events.push_back(mm::waveOutClose(device) == mm::MMSYSERR_INVALHANDLE
                                ? "module state goes after its device"
                                : "module state goes before its device");
    GlobalFree(block);
  }
};

void onDone(mm::HWAVEOUT, std::uint32_t message, std::uintptr_t instance, std::uintptr_t,
            std::uintptr_t) {
  if (message == mm::WOM_DONE) reinterpret_cast<Watch*>(instance)->blocksDone.fetch_add(1);
}

void onTick(std::uint32_t, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
  reinterpret_cast<Watch*>(user)->ticks.fetch_add(1);
}

std::unique_ptr<host::UiThread> manualContext(const std::filesystem::path& root) {
  return std::make_unique<host::UiThread>(host::makeManualClock(), root);
}

TEST(UiContext, AFreshContextAfterAPlaybackKeepsNoHandleTimerBlockOrFileOfTheOldOne) {
  const auto root = testsupport::makeTempDir("context");
  Watch watch;
  host::UiThread& old = host::UiThread::install(manualContext(root));
  audio::setBackend(audio::BackendKind::virtualDevice);

  // A playback of ten seconds, a second into it, with a numbered file open.
  PlayerModule& module = old.moduleState<PlayerModule>();
  module.watch = &watch;
  const mm::WAVEFORMATEX format{mm::WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
  ASSERT_EQ(mm::waveOutOpen(&module.device, 0, &format, onDone,
                            reinterpret_cast<std::uintptr_t>(&watch), mm::CALLBACK_FUNCTION),
            mm::MMSYSERR_NOERROR);
  module.block = GlobalAlloc(GPTR, 80000);
  module.header.lpData = static_cast<char*>(GlobalLock(module.block));
  module.header.dwBufferLength = 80000;
  ASSERT_EQ(mm::waveOutPrepareHeader(module.device, &module.header, sizeof(mm::WAVEHDR)),
            mm::MMSYSERR_NOERROR);
  ASSERT_EQ(mm::waveOutWrite(module.device, &module.header, sizeof(mm::WAVEHDR)),
            mm::MMSYSERR_NOERROR);
  const std::uint32_t timer =
      mm::timeSetEvent(10, 0, onTick, reinterpret_cast<std::uintptr_t>(&watch), mm::TIME_PERIODIC);
  ASSERT_NE(timer, 0u);
  const int file = host::freeFile();
  host::openBinary(file, (root / "open.bin").string());
  old.loop().runFor(Ms(1000));
  ASSERT_EQ(watch.ticks.load(), 100);
  const mm::HWAVEOUT device = module.device;

  host::UiThread& fresh = host::UiThread::install(manualContext(root));
  audio::setBackend(audio::BackendKind::virtualDevice);

  EXPECT_EQ(watch.events, std::vector<std::string>{"module state goes after its device"});
  EXPECT_EQ(fresh.findState<PlayerModule>(), nullptr);
  EXPECT_EQ(mm::waveOutClose(device), mm::MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mm::timeKillEvent(timer), mm::MMSYSERR_INVALPARAM);
  EXPECT_EQ(host::freeFile(), file);  // the number is free again
  EXPECT_TRUE(audio::virtualAudio().played().empty());

  // Nothing of the old playback runs any more, however long the new context runs.
  fresh.loop().runFor(Ms(20000));
  EXPECT_EQ(watch.ticks.load(), 100);
  EXPECT_EQ(watch.blocksDone.load(), 0);

  audio::setBackend(audio::BackendKind::automatic);
  host::UiThread::reset();
  std::filesystem::remove_all(root);
}

// Module states go newest first, after the devices and timers and before the files.
TEST(UiContext, StatesGoInStageOrderWhileTheContextIsStillCurrent) {
  static std::vector<std::string> order;
  order.clear();
  struct First {
    ~First() { order.push_back("first module"); }
  };
  struct Second {
    ~Second() {
      // Still the current context: its loop can be reached.
      order.push_back(host::UiThread::current().loop().depth() == 0 ? "second module"
                                                                    : "wrong context");
    }
  };
  struct Setup {
    ~Setup() { order.push_back("audio set-up"); }
  };
  struct Devices {
    ~Devices() { order.push_back("devices"); }
  };
  const auto root = testsupport::makeTempDir("context-order");
  host::UiThread& ui = host::UiThread::install(manualContext(root));
  ui.state<Setup>(host::UiThread::Stage::audioSetup);
  ui.moduleState<First>();
  ui.moduleState<Second>();
  ui.state<Devices>(host::UiThread::Stage::waveDevices);
  EXPECT_EQ(&ui.moduleState<First>(), ui.findState<First>());
  host::UiThread::reset();
  EXPECT_EQ(order,
            (std::vector<std::string>{"devices", "second module", "first module", "audio set-up"}));
  std::filesystem::remove_all(root);
}

}  // namespace
