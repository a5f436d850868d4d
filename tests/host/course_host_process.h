// A course host started for a test: its own registry and drive folder, the virtual audio
// device, any free loopback port. Stopped with SIGTERM when the test ends.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/host/host_address.h"

namespace hosttest {

class CourseHostProcess {
 public:
  explicit CourseHostProcess(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("ZEL_REGISTRY", (dir / "registry").c_str(), 1);
      ::setenv("ZEL_DRIVE_ROOT", (dir / "drives").c_str(), 1);
      ::setenv("ZEL_AUDIO", "virtual", 1);
      ::execl(COURSE_HOST_PATH, COURSE_HOST_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    std::string url;
    char buf[512];
    while (lines && std::fgets(buf, sizeof buf, lines)) {
      const std::string line(buf);
      if (line.rfind("Course page: ", 0) == 0) url = line.substr(13, line.size() - 14);
      if (line.rfind("Audio device: ", 0) == 0) {
        audioDevice_ = line.substr(14, line.size() - 15);
        break;
      }
    }
    if (lines) std::fclose(lines);
    if (auto parsed = HostAddress::parse(url)) address_ = *parsed;
  }
  ~CourseHostProcess() { stop(); }

  // Asks the host to stop (SIGTERM) and answers its exit status: 0 for a clean exit, -1 when
  // it has not ended within `limit` (it is then killed).
  int stopWithin(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return exitStatus_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return exitStatus_ = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
  }
  // Asks the host to stop (SIGTERM) and answers its exit status: 0 for a clean exit.
  int stop() {
    if (pid_ <= 0) return exitStatus_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
  }
  CourseHostProcess(const CourseHostProcess&) = delete;
  CourseHostProcess& operator=(const CourseHostProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && address_.port > 0 && ::kill(pid_, 0) == 0; }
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
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  HostAddress address_;
  std::string audioDevice_;
};

}  // namespace hosttest
