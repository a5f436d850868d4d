// A course host started for a test: its own registry and drive folder, the virtual audio
// device, any free loopback port. Stopped with SIGTERM when the test ends.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/host/child_process.h"
#include "tests/host/host_address.h"

namespace hosttest {

class CourseHostProcess {
 public:
  explicit CourseHostProcess(const std::filesystem::path& dir)
      : child_(prepared(dir), {{"ZEL_REGISTRY", (dir / "registry").string()},
                               {"ZEL_DRIVE_ROOT", (dir / "drives").string()},
                               {"ZEL_AUDIO", "virtual"}}) {
    std::map<std::string, std::string> lines;
    child_.readUntil("Audio device: ", lines);
    child_.closeOutput();
    audioDevice_ = lines["Audio device"];
    if (auto parsed = HostAddress::parse(lines["Course page"])) address_ = *parsed;
  }

  // Asks the host to stop (SIGTERM) and answers its exit status: 0 for a clean exit, -1 when
  // it has not ended within `limit` (it is then killed).
  int stopWithin(std::chrono::milliseconds limit) { return child_.signalAndWait(SIGTERM, limit); }
  // Asks the host to stop (SIGTERM) and answers its exit status: 0 for a clean exit.
  int stop() { return child_.signalAndWait(SIGTERM); }
  CourseHostProcess(const CourseHostProcess&) = delete;
  CourseHostProcess& operator=(const CourseHostProcess&) = delete;

  pid_t pid() const { return child_.pid(); }
  bool running() const { return address_.port > 0 && child_.alive(); }
  const HostAddress& address() const { return address_; }
  // What the host said after "Audio device: ".
  const std::string& audioDevice() const { return audioDevice_; }
  int port() const { return address_.port; }
  const std::string& prefix() const { return address_.prefix; }  // "/<token>"
  httplib::Client client() const { return address_.client(); }
  // POST <prefix>/api/<op>; the HTTP status and the parsed answer.
  std::pair<int, nlohmann::json> post(const std::string& op, const nlohmann::json& body) const {
    return address_.post(op, body);
  }

 private:
  static std::string prepared(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    return COURSE_HOST_PATH;
  }

  ChildProcess child_;
  HostAddress address_;
  std::string audioDevice_;
};

}  // namespace hosttest
