// The TCP socket control the download uses. It runs on the UI thread's message loop.
#pragma once

#include <cstdint>

namespace net {

// Socket states the controls read.
inline constexpr int kSckClosed = 0;
inline constexpr int kSckConnected = 7;
inline constexpr int kSckClosing = 8;

class Winsock {
 public:
  Winsock() = default;
  ~Winsock();
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;

  int State() const { return state_; }
  void Close();

 private:
  int state_ = kSckClosed;
  int fd_ = -1;
};

}  // namespace net
