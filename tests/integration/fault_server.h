// A small HTTP server for download tests that misbehaves on purpose: it answers each
// connection with a scripted reply (cut short, refusing a range, odd status lines, a header
// on its own, a very long header) and keeps every request it received, byte for byte.
//
// It listens on 127.0.0.1 at a port of its own choosing; the downloader honours a port
// written in the URL, so no privileged port is needed.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FaultServer {
 public:
  // One accepted connection, handed to the script after its request has been read whole.
  class Connection {
   public:
    Connection(int fd, std::string request) : fd_(fd), request_(std::move(request)) {}
    const std::string& request() const { return request_; }
    // The first offset of a "Range: bytes=N-" line, or -1 when there is none.
    std::int64_t rangeStart() const;
    void send(std::string_view bytes);
    void send(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to);
    void pauseMs(int ms);  // lets the client read what was sent as a chunk of its own

   private:
    int fd_;
    std::string request_;
  };

  // script(connection, index): the reply to the index-th connection (0-based). The server
  // closes the connection when the script returns.
  using Script = std::function<void(Connection&, int index)>;

  explicit FaultServer(Script script);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string hostText() const;  // "127.0.0.1:<port>"
  std::vector<std::string> requests() const;

  // A header for a reply: the status line, Content-Type and Content-Length, the blank line.
  static std::string header(const std::string& statusLine, std::int64_t contentLength,
                            const std::string& extraLines = "");

 private:
  void run();

  Script script_;
  int listenFd_ = -1;
  int stopFd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace testsupport
