// A real nginx on a loopback address of its own, port 80, serving a temporary folder, with
// its own configuration, pid file, logs and temp folders. Started with `nginx -c -p` in the
// foreground and stopped with SIGQUIT.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/ui_context.h"

extern char** environ;

namespace testsupport {

class NginxServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";

  // Why nginx cannot run here ("" when it can): no binary, or port 80 on `address` cannot be
  // bound (not root, or taken).
  static std::string unavailable(const std::string& address) {
    if (::access(kBinary, X_OK) != 0) return "nginx is not installed";
    // The previous test's server may still be letting go of the address: wait a little.
    for (int attempt = 0; attempt < 150; ++attempt) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = sockaddrOf(address);
      const int one = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      const int err = errno;
      ::close(fd);
      if (ok) return "";
      if (err != EADDRINUSE) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "port 80 on " + address + " cannot be bound";
  }

  explicit NginxServer(std::string address)
      : address_(std::move(address)), prefix_(makeTempDir("nginx")) {
    namespace fs = std::filesystem;
    fs::create_directories(root());
    fs::create_directories(prefix_ / "logs");
    fs::create_directories(prefix_ / "temp");
    fs::permissions(prefix_, fs::perms::all, fs::perm_options::add);
    const std::string p = prefix_.string();
    std::ofstream conf(prefix_ / "nginx.conf");
    conf << "worker_processes 1;\ndaemon off;\npid " << p << "/nginx.pid;\n"
         << "error_log " << p << "/logs/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n  types { audio/wav wav; }\n  default_type application/octet-stream;\n"
         << "  access_log " << p << "/logs/access.log;\n  sendfile on;\n"
         << "  client_body_temp_path " << p << "/temp/client;\n"
         << "  proxy_temp_path " << p << "/temp/proxy;\n"
         << "  fastcgi_temp_path " << p << "/temp/fastcgi;\n"
         << "  uwsgi_temp_path " << p << "/temp/uwsgi;\n"
         << "  scgi_temp_path " << p << "/temp/scgi;\n"
         << "  server {\n    listen " << address_ << ":80;\n    root " << root().string()
         << ";\n  }\n}\n";
    conf.close();
    const std::string confPath = (prefix_ / "nginx.conf").string();
    const char* argv[] = {kBinary, "-c", confPath.c_str(), "-p", p.c_str(), nullptr};
    if (::posix_spawn(&pid_, kBinary, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return;
    }
    // Ready once it accepts a connection.
    for (int i = 0; i < 500 && !accepting(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ~NginxServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGQUIT);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(prefix_, ec);
  }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool running() const { return pid_ > 0 && accepting(); }
  std::filesystem::path root() const { return prefix_ / "www"; }
  const std::string& address() const { return address_; }

  // Lines in the access log: one per request served.
  std::size_t requestsServed() const {
    std::ifstream log(prefix_ / "logs" / "access.log");
    std::size_t n = 0;
    for (std::string line; std::getline(log, line);) ++n;
    return n;
  }

 private:
  static sockaddr_in sockaddrOf(const std::string& address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
  }
  bool accepting() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = sockaddrOf(address_);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  std::string address_;
  std::filesystem::path prefix_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
