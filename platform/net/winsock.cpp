#include "platform/net/winsock.h"

#include <unistd.h>

namespace net {

Winsock::~Winsock() { Close(); }

void Winsock::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  state_ = kSckClosed;
}

}  // namespace net
