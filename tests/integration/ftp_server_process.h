// Starts tests/integration/ftp_server.py (Debian's python3 with pyftpdlib) on loopback for a
// test or benchmark, in a temporary folder of its own, and stops it again.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// POSIX defines environ without declaring it in a header, so it is declared here to pass the
// parent's environment to the child.
extern char** environ;

namespace ftptest {

inline constexpr const char* kPython = "/usr/bin/python3";

struct Account {
  std::string name;
  std::string password;
};

struct ServerOptions {
  std::vector<Account> accounts;
  long throttleBytesPerSecond = 0;  // 0: full speed
  bool tls = false;                 // explicit TLS required, self-signed certificate
};

class FtpServerProcess {
 public:
  explicit FtpServerProcess(const ServerOptions& options) {
    // mkdtemp rewrites the XXXXXX in place, so the array must be writable. The folder holds the
    // root, port, events and certificate files, and the destructor removes it whole.
    char pattern[] = "/tmp/zel-ftp-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    root_ = dir_ / "root";
    std::filesystem::create_directories(root_);
    // Found in the sources, wherever the build is: ZEL_SOURCE_DIR comes from the build files.
    const auto script = std::filesystem::path(ZEL_SOURCE_DIR) / "tests/integration/ftp_server.py";
    std::vector<std::string> args = {kPython,           script.string(),
                                     "--root",          root_.string(),
                                     "--port-file",     (dir_ / "port").string(),
                                     "--events",        (dir_ / "events").string(),
                                     "--passive-ports", passiveRange()};
    for (const Account& a : options.accounts) {
      args.push_back("--user");
      args.push_back(a.name + ":" + a.password);
    }
    if (options.throttleBytesPerSecond > 0) {
      args.push_back("--throttle");
      args.push_back(std::to_string(options.throttleBytesPerSecond));
    }
    if (options.tls) {
      args.push_back("--tls");
      args.push_back(makeCertificate().string());
    }
    start(args);
    waitForPort();
  }

  ~FtpServerProcess() {
    // Closing the write end leaves the child reading end-of-file on its stdin.
    if (stdinWrite_ >= 0) close(stdinWrite_);
    if (pid_ > 0) {
      // SIGTERM and then a blocking waitpid mean the process is gone before its folder is removed.
      // The error_code overload keeps remove_all from throwing in a destructor.
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  FtpServerProcess(const FtpServerProcess&) = delete;
  FtpServerProcess& operator=(const FtpServerProcess&) = delete;

  int port() const { return port_; }
  // The folder the accounts log into.
  const std::filesystem::path& root() const { return root_; }

  // The server's event lines so far ("login NAME", "received PATH", ...).
  std::vector<std::string> events() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "events");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  // Passive ports from a range of this process's own, so parallel runs rarely meet.
  static std::string passiveRange() {
    // getpid() % 200 picks one of 200 blocks of 100 ports from 40000 up. For example, pid 12345
    // gives 145, so the range is 54500-54599, and the last block ends at 59999.
    const int base = 40000 + static_cast<int>(getpid() % 200) * 100;
    return std::to_string(base) + "-" + std::to_string(base + 99);
  }

  std::filesystem::path makeCertificate() const {
    const auto key = dir_ / "key.pem";
    const auto cert = dir_ / "cert.pem";
    // -nodes leaves the key unencrypted, so it loads without a passphrase. Key and certificate are
    // then joined into one PEM file for --tls.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
        "/CN=localhost -keyout " +
        key.string() + " -out " + cert.string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed");
    const auto both = dir_ / "server.pem";
    std::ofstream out(both);
    out << std::ifstream(key).rdbuf() << std::ifstream(cert).rdbuf();
    return both;
  }

  void start(const std::vector<std::string>& args) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child. The dup2 onto fd 0 creates a descriptor without
    // that flag, so only the read end survives there, as stdin.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // argv points into the strings of args, which outlive the call. The parent closes its read end
    // whether or not the spawn succeeded.
    const int rc = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    stdinWrite_ = fds[1];
    if (rc != 0) {
      pid_ = 0;
      throw std::runtime_error("cannot start " + std::string(kPython));
    }
  }

  // Waits until the server has written its port (it does so once it listens).
  void waitForPort() {
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(dir_ / "port");
      // The read succeeds only once the server has written its number, so a missing or still empty
      // file just retries, up to 1000 times 10 ms apart.
      if (in >> port_) return;
      int status = 0;
      // WNOHANG checks without blocking whether the child already exited and reaps it if so, hence
      // pid_ is cleared.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        throw std::runtime_error("the FTP server ended at start (is python3-pyftpdlib installed?)");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the FTP server did not start");
  }

  std::filesystem::path dir_;
  std::filesystem::path root_;
  // pid_ stays 0 until a spawn succeeds and stdinWrite_ stays -1 until the pipe exists. The
  // destructor skips either while it is unset.
  pid_t pid_ = 0;
  int stdinWrite_ = -1;
  int port_ = 0;
};

}  // namespace ftptest
