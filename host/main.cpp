// coursehost: serves a course page on loopback and drives the controls it creates on this
// process's UI thread (the main thread). See docs/headless.md for the HTTP interface.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "host/access_guard.h"
#include "host/course_bridge.h"
#include "host/http_api.h"
#include "host/server_libraries.h"
#include "platform/audio/device.h"
#include "platform/audio/sample_source.h"
#include "platform/host/ui_thread.h"

#ifndef COURSEHOST_WEB_DIR
#define COURSEHOST_WEB_DIR "web"
#endif

namespace {

struct Options {
  int port = 0;  // any free port
  coursehost::HttpSetup setup{COURSEHOST_WEB_DIR, {}};
};

void usage() {
  std::cerr << "usage: course_host [--port N] [--web DIR] [--pages DIR]\n"
               "  --port N     listen on 127.0.0.1:N (default: any free port)\n"
               "  --web DIR    the bridge's own files (default: the built-in ones)\n"
               "  --pages DIR  a course's pages, served under <address>course/\n";
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      try {
        o.port = std::stoi(argv[++i]);
      } catch (const std::exception&) {
        return false;
      }
      if (o.port < 0 || o.port > 65535) return false;
    } else if (arg == "--web" && hasValue) {
      o.setup.webDir = argv[++i];
    } else if (arg == "--pages" && hasValue) {
      o.setup.pagesDir = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

// What the virtual microphone records, as ZEL_VIRTUAL_INPUT names it (the device falls back to
// its tone when the setting names no usable sound, and says why on standard error).
std::string virtualInputDescription() {
  const char* setting = std::getenv("ZEL_VIRTUAL_INPUT");
  if (setting == nullptr || !audio::sourceFromSetting(setting)) return "plays a 440 Hz tone";
  const std::string named(setting);
  if (named == "silence") return "records silence";
  if (named.starts_with("tone:")) return "plays " + named;
  return "replays " + std::filesystem::absolute(named).string();
}

std::string audioDescription() {
  if (audio::currentBackendKind() == audio::BackendKind::pulse)
    return "PulseAudio (the real sound server)";
  const char* chosen = std::getenv("ZEL_AUDIO");
  const std::string why = chosen != nullptr && std::string_view(chosen) == "virtual"
                              ? "ZEL_AUDIO=virtual"
                              : "no sound server answered";
  return "virtual device (" + why + "; sound is timed but not heard); the microphone " +
         virtualInputDescription();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    usage();
    return 2;
  }
  // Stop signals are taken by one thread that asks the UI thread to finish.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  for (const std::string& problem : coursehost::registerServers(coursehost::builtInServers()))
    std::cerr << "cannot register " << problem << '\n';

  host::UiThread& ui = host::UiThread::current();
  host::MessageLoop& loop = ui.loop();
  coursehost::CourseBridge bridge(loop);
  ui.messageBoxes().setPresenter(std::make_shared<coursehost::PageDialogPresenter>(bridge));

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Answers go out at once: with Nagle's algorithm a reply written in two parts waits for the
  // browser's delayed acknowledgement (40 ms) before its second part leaves.
  server.set_tcp_nodelay(true);
  const int port = options.port == 0
                       ? server.bind_to_any_port("127.0.0.1")
                       : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (port <= 0) {
    std::cerr << "cannot listen on 127.0.0.1"
              << (options.port ? ":" + std::to_string(options.port) : "") << '\n';
    return 1;
  }
  const coursehost::AccessGuard guard(coursehost::makeToken(), port);
  coursehost::HttpApi api(server, guard, bridge, loop.poster(), options.setup);

  std::cout << "Course page: http://127.0.0.1:" << port << guard.prefix() << "/" << std::endl;
  std::cout << "Audio device: " << audioDescription() << std::endl;

  std::atomic<bool> served{false};
  std::thread serving([&server, &served] {
    server.listen_after_bind();
    served = true;
  });
  std::atomic<bool> quit{false};
  const host::MessageLoop::Poster poster = loop.poster();
  std::thread signals([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    quit = true;
    poster.post([] {});
  });

  loop.runUntil([&] { return quit.load(); });

  // The page's controls go first; the server stops while the loop still answers what its
  // threads are waiting for.
  bridge.closeAnySession();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    // A stop asked for before the server has begun to listen would be lost (the server only
    // stops a running listen), and the serving thread would never end.
    while (!server.is_running() && !served)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    serving.join();
    stopped = true;
    poster.post([] {});
  });
  loop.runUntil([&] { return stopped.load(); });
  stopper.join();
  signals.join();
  // Nothing may show a page dialog once the bridge is gone.
  ui.messageBoxes().setPresenter(std::make_shared<host::ConsolePresenter>());
  return 0;
}
