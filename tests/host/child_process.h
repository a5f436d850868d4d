// A program started for a test with its standard output on a pipe: its "<prefix>: <text>"
// lines read as it prints them, stopped with a signal, its exit status decoded.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace hosttest {

class ChildProcess {
 public:
  // An environment setting for the child: a value, or none to unset it.
  using Setting = std::pair<std::string, std::optional<std::string>>;

  // Starts `program` (no arguments) with `settings` applied; its standard error goes to
  // `errorsFd` when given (the descriptor stays the caller's).
  ChildProcess(const std::string& program, const std::vector<Setting>& settings,
               int errorsFd = -1) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (errorsFd >= 0) ::dup2(errorsFd, 2);
      ::close(out[0]);
      ::close(out[1]);
      for (const auto& [name, value] : settings) {
        if (value) {
          ::setenv(name.c_str(), value->c_str(), 1);
        } else {
          ::unsetenv(name.c_str());
        }
      }
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
      ::close(out[0]);
      return;
    }
    output_ = ::fdopen(out[0], "r");
  }
  ~ChildProcess() {
    signalAndWait(SIGTERM);
    closeOutput();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

  // Reads lines, keeping the text after "<prefix>: " of each by its prefix, up to and with the
  // first line that starts with `last`: true when it came, false when the output ended first.
  bool readUntil(std::string_view last, std::map<std::string, std::string>& lines) {
    char buf[1024];
    while (output_ && std::fgets(buf, sizeof buf, output_)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      const auto colon = line.find(": ");
      if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
      if (line.starts_with(last)) return true;
    }
    return false;
  }
  // What the child prints from now until its output ends.
  std::string readRest() {
    std::ostringstream rest;
    char buf[1024];
    while (output_ && std::fgets(buf, sizeof buf, output_)) rest << buf;
    return rest.str();
  }
  // Stops reading: what the child prints later goes nowhere.
  void closeOutput() {
    if (output_) std::fclose(output_);
    output_ = nullptr;
  }

  // Sends `sig` and waits for the end, at most `limit` when given (the child is then killed
  // and -1 answered); the exit status, 128 + the signal for a child a signal ended. The
  // status stays the answer once the child has been waited for.
  int signalAndWait(int sig, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    if (pid_ <= 0) return exitStatus_;
    ::kill(pid_, sig);
    return waitForEnd(limit);
  }
  // Waits for the child to end by itself.
  int waitForEnd(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    if (pid_ <= 0) return exitStatus_;
    int status = 0;
    if (limit) {
      const auto until = std::chrono::steady_clock::now() + *limit;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          pid_ = -1;
          return exitStatus_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else {
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  FILE* output_ = nullptr;
};

}  // namespace hosttest
