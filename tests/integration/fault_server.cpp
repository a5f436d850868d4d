/*
 * Runs a loopback HTTP server on its own thread whose replies come from a test-supplied script.
 * The constructor binds a kernel-chosen port and starts run(), which accepts one connection at a
 * time, reads its request up to the blank line, records it under the mutex, then hands a
 * Connection and a 0-based index to the script before shutting the socket down. The destructor
 * writes an eventfd that wakes either poll in run(), so the thread returns and can be joined.
 */
#include "tests/integration/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace testsupport {

// Parses the digits after the first Range line: for "Range: bytes=1500-", stoll reads 1500 and
// stops at the dash. The key begins with CRLF, so it matches only at the start of a header line.
std::int64_t FaultServer::Connection::rangeStart() const {
  const std::string key = "\r\nRange: bytes=";
  const auto at = request_.find(key);
  if (at == std::string::npos) return -1;
  return std::stoll(request_.substr(at + key.size()));
}

void FaultServer::Connection::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. EINTR
    // retries, and any other failure drops the rest.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client went away
    done += static_cast<std::size_t>(n);
  }
}

void FaultServer::Connection::send(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                   std::size_t to) {
  // Clamping lets callers pass a large `to` for "the rest". An empty or reversed range sends
  // nothing.
  if (to > bytes.size()) to = bytes.size();
  if (from >= to) return;
  send(std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, to - from));
}

void FaultServer::Connection::pauseMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FaultServer::FaultServer(Script script) : script_(std::move(script)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("fault server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  // The thread starts last because run() reads listenFd_ and stopFd_.
  thread_ = std::thread([this] { run(); });
}

FaultServer::~FaultServer() {
  const std::uint64_t one = 1;
  // Any nonzero count makes stopFd_ readable, which ends run() at its next poll.
  [[maybe_unused]] const auto n = ::write(stopFd_, &one, sizeof one);
  thread_.join();
  ::close(listenFd_);
  ::close(stopFd_);
}

std::string FaultServer::hostText() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FaultServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string FaultServer::header(const std::string& statusLine, std::int64_t contentLength,
                                const std::string& extraLines) {
  return statusLine + "\r\nContent-Type: audio/wav\r\n" + extraLines +
         "Content-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

void FaultServer::run() {
  for (int index = 0;; ++index) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The whole request is read before any reply, so closing early sends an orderly end and
    // never a reset for unread bytes.
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd in[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(in, 2, -1) < 0) continue;
      if ((in[1].revents & POLLIN) != 0) {
        ::close(fd);
        return;
      }
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    Connection connection(fd, request);
    // The script runs on the server thread, so a script that pauses also delays the next accept.
    script_(connection, index);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

}  // namespace testsupport
