// The main job, ./run.sh, started for a test: no install and no build (the test's own build
// folder is used), its lesson folder in a temporary place, the virtual audio device. Its
// standard output is read line by line up to "Ready." (or its end, when the job gives up), its
// standard error goes to a file beside the lesson folder; stopped with SIGINT, as Ctrl-C does.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_address.h"

namespace hosttest {

class RunJobProcess {
 public:
  RunJobProcess(const std::filesystem::path& sourceDir, const std::filesystem::path& buildDir,
                const std::filesystem::path& lessonDir) {
    static int launches = 0;
    errorsPath_ = lessonDir.string() + "." + std::to_string(++launches) + ".stderr";
    const int errors = ::open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int out[2];
    if (errors < 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(errors, 2);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("ZEL_RUN_SKIP_SETUP", "1", 1);
      ::setenv("ZEL_BUILD_DIR", buildDir.c_str(), 1);
      ::setenv("ZEL_LESSON_DIR", lessonDir.c_str(), 1);
      ::setenv("ZEL_AUDIO", "virtual", 1);
      ::unsetenv("ZEL_WEB_ADDRESS");
      ::unsetenv("ZEL_FTP_ADDRESS");
      const std::string script = (sourceDir / "run.sh").string();
      ::execl(script.c_str(), script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(errors);
    output_ = ::fdopen(out[0], "r");
    // The lines up to "Ready.", by their prefix; the pipe stays open so that what the job
    // prints when it stops still has a reader.
    char buf[1024];
    while (output_ && std::fgets(buf, sizeof buf, output_)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      const auto colon = line.find(": ");
      if (colon != std::string::npos) lines_[line.substr(0, colon)] = line.substr(colon + 2);
      if (line.rfind("Ready.", 0) == 0) {
        ready_ = true;
        break;
      }
    }
    if (const auto parsed = HostAddress::parse(line("Course page"))) host_ = *parsed;
  }
  ~RunJobProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_) std::fclose(output_);
    std::remove(errorsPath_.c_str());
  }
  RunJobProcess(const RunJobProcess&) = delete;
  RunJobProcess& operator=(const RunJobProcess&) = delete;

  bool ready() const { return ready_ && host_.port > 0; }
  // Where the job's course host answers.
  const HostAddress& host() const { return host_; }
  // The text after "<prefix>: " of the line with that prefix, "" when there was none.
  const std::string& line(const std::string& prefix) const {
    static const std::string none;
    const auto it = lines_.find(prefix);
    return it == lines_.end() ? none : it->second;
  }
  // The processes the job started (its children), while it runs.
  std::vector<pid_t> children() const {
    std::vector<pid_t> pids;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                     "/children");
    for (pid_t p = 0; in >> p;) pids.push_back(p);
    return pids;
  }

  // What the job wrote on its standard error so far.
  std::string errors() const {
    std::ifstream in(errorsPath_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Ctrl-C: SIGINT, then the exit status (128 + signal when killed) and what it printed.
  std::pair<int, std::string> interrupt() {
    if (pid_ > 0) ::kill(pid_, SIGINT);
    return finish();
  }
  // Waits for the job to end by itself: its exit status and what it printed meanwhile.
  std::pair<int, std::string> finish() {
    if (pid_ <= 0) return {-1, {}};
    std::ostringstream rest;
    char buf[1024];
    while (output_ && std::fgets(buf, sizeof buf, output_)) rest << buf;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), rest.str()};
  }

 private:
  pid_t pid_ = -1;
  std::string errorsPath_;
  FILE* output_ = nullptr;
  bool ready_ = false;
  std::map<std::string, std::string> lines_;
  HostAddress host_;
};

}  // namespace hosttest
