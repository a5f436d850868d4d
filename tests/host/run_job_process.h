// The main job, ./run.sh, started for a test: no install and no build (the test's own build
// folder is used), its lesson folder in a temporary place, the virtual audio device. Its
// standard output is read line by line up to "Ready." (or its end, when the job gives up), its
// standard error goes to a file beside the lesson folder; stopped with SIGINT, as Ctrl-C does.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/child_process.h"
#include "tests/host/host_address.h"

namespace hosttest {

class RunJobProcess {
 public:
  RunJobProcess(const std::filesystem::path& sourceDir, const std::filesystem::path& buildDir,
                const std::filesystem::path& lessonDir)
      : errorsPath_(lessonDir.string() + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                    ".stderr"),
        errors_(::open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        child_((sourceDir / "run.sh").string(),
               {{"ZEL_RUN_SKIP_SETUP", "1"},
                {"ZEL_BUILD_DIR", buildDir.string()},
                {"ZEL_LESSON_DIR", lessonDir.string()},
                {"ZEL_AUDIO", "virtual"},
                {"ZEL_WEB_ADDRESS", std::nullopt},
                {"ZEL_FTP_ADDRESS", std::nullopt}},
               errors_) {
    // The lines up to "Ready.", by their prefix; the pipe stays open so that what the job
    // prints when it stops still has a reader.
    ready_ = errors_ >= 0 && child_.readUntil("Ready.", lines_);
    if (const auto parsed = HostAddress::parse(line("Course page"))) host_ = *parsed;
  }
  ~RunJobProcess() {
    child_.signalAndWait(SIGTERM);
    if (errors_ >= 0) ::close(errors_);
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
    const std::string pid = std::to_string(child_.pid());
    std::ifstream in("/proc/" + pid + "/task/" + pid + "/children");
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
    if (child_.pid() > 0) ::kill(child_.pid(), SIGINT);
    return finish();
  }
  // Waits for the job to end by itself: its exit status and what it printed meanwhile.
  std::pair<int, std::string> finish() {
    if (child_.pid() <= 0) return {-1, {}};
    std::string rest = child_.readRest();
    return {child_.waitForEnd(), std::move(rest)};
  }

 private:
  std::string errorsPath_;
  int errors_;
  ChildProcess child_;
  bool ready_ = false;
  std::map<std::string, std::string> lines_;
  HostAddress host_;
};

}  // namespace hosttest
