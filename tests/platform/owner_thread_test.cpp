// Owner-thread checks: in debug and sanitizer builds a call on a UI thread's services from a
// thread that does not own them stops the process at once with the owner-thread message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "platform/audio/device.h"
#include "platform/audio/wave_api.h"
#include "platform/host/owner_thread.h"
#include "platform/host/ui_thread.h"
#include "platform/mmtimer/periodic_timer.h"
#include "platform/net/winsock.h"

namespace {

using Ms = host::Clock::duration;

// Installs a fresh UiThread on the calling thread, with a manual clock advanced by hand or a real
// one that runs alarms on its own thread, and returns it.
host::UiThread& installContext(bool manual) {
  return host::UiThread::install(
      std::make_unique<host::UiThread>(manual ? host::makeManualClock() : host::makeRealClock(),
                                       std::filesystem::temp_directory_path()));
}

// Runs call on a new thread and joins it, so the wrong-thread call happens before the death
// statement returns.
void onAnotherThread(const std::function<void()>& call) {
  std::thread(call).join();
}

// Done callback that resets its own device when a buffer finishes; the last row expects this to
// stop the process.
void resetFromCallback(mm::HWAVEOUT h, std::uint32_t message, std::uintptr_t, std::uintptr_t,
                       std::uintptr_t) {
  if (message == mm::WOM_DONE) mm::waveOutReset(h);
}

// One row: the test's name, the code run as the death statement, and text the death message is
// matched against.
struct WrongThreadCase {
  const char* name;
  std::function<void()> call;
  const char* message;
};

// Prints a row by its name, since the std::function member has no readable printed form.
void PrintTo(const WrongThreadCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnerThreadDeathTest : public ::testing::TestWithParam<WrongThreadCase> {};

TEST_P(OwnerThreadDeathTest, StopsWithTheOwnerThreadMessage) {
  // Without owner checks these calls do not stop the process, so the test is skipped rather than
  // failed.
  if (!host::kOwnerChecks)
    GTEST_SKIP() << "owner-thread checks are made in debug and sanitizer builds";
  // The threadsafe style starts the child by re-running the test binary up to this statement
  // instead of forking the current process, which matters because the cases start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each call installs its context inside the death statement, so that context exists only in the
  // child process.
  EXPECT_DEATH(GetParam().call(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OwnerThreadDeathTest,
    ::testing::Values(
        WrongThreadCase{"LoopFromAnotherThread",
                        [] {
                          host::UiThread& ui = installContext(true);
                          // The loop belongs to the thread that installed it, so startTimer from a
                          // new thread must stop the process.
                          onAnotherThread([&] { ui.loop().startTimer(Ms(10), [] {}); });
                        },
                        "owner thread: MessageLoop::startTimer called on a thread that does "
                        "not own it"},
        WrongThreadCase{"YieldFromAnotherThread",
                        [] {
                          host::UiThread& ui = installContext(true);
                          onAnotherThread([&] { ui.loop().doEvents(); });
                        },
                        "owner thread: MessageLoop::doEvents called"},
        WrongThreadCase{"SocketFromAnotherThread",
                        [] {
                          installContext(true);
                          net::Winsock socket;
                          // The socket is created on the owner thread and closed from another one.
                          onAnotherThread([&] { socket.Close(); });
                        },
                        "owner thread: Winsock::Close called"},
        // An alarm runs on the clock's own thread, which has no context: a millisecond timer
        // set from there would land in a context of its own and never be seen.
        WrongThreadCase{"ServiceFromAnAlarm",
                        [] {
                          host::UiThread& ui = installContext(false);
                          std::promise<void> ran;
                          // The alarm is due at once and runs on the clock's thread, where
                          // timeSetEvent finds no context of its own.
                          ui.clock().at(ui.clock().now(), [] {
                            mm::timeSetEvent(
                                10, 0, [](auto...) {}, 0, mm::TIME_PERIODIC);
                          });
                          // ran is never set; the wait only keeps the child alive, up to ten
                          // seconds, for the alarm to fire and stop it.
                          ran.get_future().wait_for(std::chrono::seconds(10));
                        },
                        "owner thread: a UI-thread service called"},
        // A done callback that resets its own device would wait for itself.
        WrongThreadCase{
            "ResetFromADoneCallback",
            [] {
              host::UiThread& ui = installContext(true);
              audio::setBackend(audio::BackendKind::virtualDevice);
              // Mono 8-bit PCM at 8000 bytes per second, so the 8-byte buffer holds one
              // millisecond of sound.
              const mm::WAVEFORMATEX format{mm::WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
              mm::HWAVEOUT h = 0;
              mm::waveOutOpen(&h, 0, &format, resetFromCallback, 0, mm::CALLBACK_FUNCTION);
              // Static so the buffer and header outlive this lambda while the device still refers
              // to them.
              static char data[8] = {};
              static mm::WAVEHDR hdr{};
              hdr.lpData = data;
              hdr.dwBufferLength = sizeof data;
              mm::waveOutPrepareHeader(h, &hdr, sizeof hdr);
              mm::waveOutWrite(h, &hdr, sizeof hdr);
              // 100 ms is far past the buffer's 1 ms, so WOM_DONE reaches resetFromCallback, whose
              // waveOutReset on that same device must stop the process.
              ui.clock().advance(Ms(100));
            },
            "owner thread: waveOutReset called"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
