// A private PulseAudio server with a null sink, started for a test and stopped after it. The
// sink is paced like a real card, so a block takes about its own length to play. While it runs,
// PULSE_SERVER points at it, so the real back end finds it and nothing else.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/audio/pulse_device.h"
#include "tests/support/ui_context.h"

namespace testsupport {

class PulseServer {
 public:
  // Without the sink the server has no device at all: nothing to play to or record from.
  explicit PulseServer(bool withSink = true) : dir_(makeTempDir("pulse")) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) return;
    const std::string socket = (dir_ / "native").string();
    {
      std::ofstream pa(dir_ / "default.pa");
      if (withSink) pa << "load-module module-null-sink sink_name=zelnull\n";
      pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n";
      if (withSink) pa << "set-default-sink zelnull\n";
    }
    const std::string d = dir_.string();
    const std::string command = "XDG_RUNTIME_DIR=" + d + " HOME=" + d +
                                " pulseaudio --daemonize=yes --exit-idle-time=-1 -n -F " + d +
                                "/default.pa --log-target=file:" + d + "/log >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    for (int i = 0; i < 100 && !ready_; ++i) {
      ready_ = audio::pulseServerAnswers();
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~PulseServer() {
    ::unsetenv("PULSE_SERVER");
    std::ifstream pidFile(dir_ / "pulse" / "pid");
    long pid = 0;
    if (pidFile >> pid && pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
    for (int i = 0; i < 40 && pid > 1 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // False when pulseaudio is missing or did not come up (the test then skips).
  bool ready() const { return ready_; }

 private:
  std::filesystem::path dir_;
  bool ready_ = false;
};

}  // namespace testsupport
