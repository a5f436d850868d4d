/*
 * Runs a non-blocking TCP client on one message loop. Connect resolves the host (numeric addresses
 * at once, names through resolveAsync), tryNextAddress starts a connect to each address in turn,
 * and the loop's watch on the descriptor drives finishConnect and then reading and writing.
 * Callbacks may Close or destroy the control, so after each one the code checks the weak self_
 * cell and generation_, which Close bumps, before going on. Errors found inside Connect or
 * SendData are posted to the loop, so onError never fires during those calls.
 */
#include "platform/net/winsock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"

namespace net {
namespace {

// How much one read takes, and how much may wait unread before reading pauses.
constexpr std::size_t kReadStep = 256 * 1024;
// Each pass reads up to one step while fewer than 4 MiB wait, so the buffer can overshoot by under
// a step: at 4,194,303 bytes one more read may bring it to 4,456,447.
constexpr std::size_t kMaxWaiting = 4 * 1024 * 1024;

struct SocketError {
  int number;
  const char* description;
};

// Anything not listed, for example EHOSTUNREACH, becomes the generic network error 10050.
SocketError fromErrno(int err) {
  switch (err) {
    case ECONNREFUSED:
      return {kSckErrRefused, "Connection is forcefully rejected"};
    case ETIMEDOUT:
      return {kSckErrTimedOut, "Attempt to connect timed out"};
    case ECONNRESET:
    case EPIPE:
      return {kSckErrReset, "Connection is reset by remote side"};
    default:
      return {kSckErrNetwork, "Network is unreachable or the socket failed"};
  }
}

}  // namespace

Winsock::Winsock(host::MessageLoop& loop) : loop_(loop), self_(std::make_shared<Winsock*>(this)) {}

Winsock::Winsock() : Winsock(host::UiThread::current().loop()) {}

Winsock::~Winsock() {
  *self_ = nullptr;
  // The cell is nulled before the reset, so a callback that already locked it also sees the
  // control gone.
  self_.reset();
  dropSocket();
}

void Winsock::Close() {
  loop_.owner().check("Winsock::Close");
  // A lookup answer or posted error still in flight carries the old generation and drops itself.
  ++generation_;
  dropSocket();
  state_ = kSckClosed;
  testMode_ = false;
  pending_.clear();
  received_.clear();
  received_.shrink_to_fit();
  toSend_.clear();
  sentOffset_ = 0;
  readPaused_ = false;
}

void Winsock::dropSocket() {
  if (watch_ != 0) loop_.unwatchFd(watch_);
  watch_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Winsock::Connect(const std::string& remoteHost, std::int32_t remotePort) {
  loop_.owner().check("Winsock::Connect");
  // Only State 0 passes: after onClose (8) or onError (9) the caller must Close first.
  if (state_ != kSckClosed) rt::raise(kSckErrInvalidOp, "Invalid operation at current state");
  // Run even in State 0, so buffers are empty and generation_ is new for this attempt.
  Close();
  state_ = kSckConnecting;
  if (remotePort < 1 || remotePort > 65535) {
    postError(kSckErrInvalidArg, "Invalid argument");
    return;
  }
  const auto port = static_cast<std::uint16_t>(remotePort);
  if (auto numeric = numericAddress(remoteHost, port); !numeric.empty()) {
    startConnect(std::move(numeric));
    return;
  }
  if (remoteHost.empty()) {
    postError(kSckErrHostNotFound, "Authoritative answer: Host not found");
    return;
  }
  const std::weak_ptr<Winsock*> weak = self_;
  const std::uint64_t generation = generation_;
  // No raw this is captured: the answer finds the control through weak and gives up if it is gone
  // or was closed or reconnected since.
  resolveAsync(loop_.poster(), remoteHost, port,
               [weak, generation](std::vector<ResolvedAddress> addresses) {
                 const auto self = weak.lock();
                 if (!self || *self == nullptr) return;
                 Winsock& w = **self;
                 if (w.generation_ != generation) return;
                 if (addresses.empty()) {
                   w.fail(kSckErrHostNotFound, "Authoritative answer: Host not found");
                 } else {
                   w.startConnect(std::move(addresses));
                 }
               });
}

void Winsock::startConnect(std::vector<ResolvedAddress> addresses) {
  pending_ = std::move(addresses);
  tryNextAddress();
}

void Winsock::tryNextAddress() {
  int lastErr = ENETUNREACH;
  while (!pending_.empty()) {
    const ResolvedAddress a = pending_.front();
    // Taken off before the attempt, so when finishConnect sees it fail, pending_ already starts at
    // the next address.
    pending_.erase(pending_.begin());
    const int fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    // An immediate 0 is handled like EINPROGRESS, through the watch, so onConnect comes from the
    // loop and never from inside Connect.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0 ||
        errno == EINPROGRESS) {
      fd_ = fd;
      // Writable means the attempt has ended, one way or the other.
      watch_ = loop_.watchFd(fd_, POLLOUT, [this](short revents) { onSocketReady(revents); });
      return;
    }
    lastErr = errno;
    ::close(fd);
  }
  const SocketError e = fromErrno(lastErr);
  postError(e.number, e.description);
}

void Winsock::onSocketReady(short revents) {
  if (state_ == kSckConnecting) {
    finishConnect();
    return;
  }
  const std::weak_ptr<Winsock*> weak = self_;
  const std::uint64_t generation = generation_;
  if ((revents & POLLOUT) != 0) flushSend();
  if (weak.expired() || generation_ != generation) return;
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && state_ == kSckConnected && !readPaused_) {
    readAvailable();
  }
}

void Winsock::finishConnect() {
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR holds the outcome of the non-blocking connect; if getsockopt itself fails, its errno
  // stands in.
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) {
    dropSocket();
    if (!pending_.empty()) {
      tryNextAddress();
      return;
    }
    const SocketError e = fromErrno(err);
    fail(e.number, e.description);
    return;
  }
  pending_.clear();
  state_ = kSckConnected;
  // The watch moves from POLLOUT to POLLIN, with POLLOUT added only while bytes wait to be sent.
  updateEvents();
  if (onConnect) onConnect();
}

void Winsock::updateEvents() {
  if (watch_ == 0) return;
  short events = 0;
  if (state_ == kSckConnected) {
    if (!readPaused_) events = static_cast<short>(events | POLLIN);
    if (sentOffset_ < toSend_.size()) events = static_cast<short>(events | POLLOUT);
  }
  loop_.updateWatch(watch_, events);
}

void Winsock::readAvailable() {
  bool got = false;
  bool peerClosed = false;
  int err = 0;
  while (received_.size() < kMaxWaiting) {
    const std::size_t old = received_.size();
    received_.resize(old + kReadStep);
    const ssize_t n = ::recv(fd_, received_.data() + old, kReadStep, 0);
    // A failed recv returns -1 and adds nothing: the max with 0 shrinks the buffer back to its old
    // size.
    received_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
      got = true;
      continue;
    }
    if (n == 0) {
      peerClosed = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      err = errno;
    }
    break;
  }
  if (received_.size() >= kMaxWaiting) {
    readPaused_ = true;
    updateEvents();
  }
  const std::weak_ptr<Winsock*> weak = self_;
  const std::uint64_t generation = generation_;
  // The callback gets the total waiting, not this read's share: 300 bytes untaken plus 200 new
  // reports 500.
  if (got && onDataArrival) onDataArrival(BytesReceived());
  // If the callback closed or destroyed the control, the error or peer close found above is
  // dropped.
  if (weak.expired() || generation_ != generation) return;
  if (err != 0) {
    const SocketError e = fromErrno(err);
    fail(e.number, e.description);
  } else if (peerClosed) {
    // What was received stays to be taken; nothing more will come.
    state_ = kSckClosing;
    if (watch_ != 0) loop_.unwatchFd(watch_);
    watch_ = 0;
    if (onClose) onClose();
  }
}

void Winsock::SendData(std::string_view data) {
  loop_.owner().check("Winsock::SendData");
  if (state_ != kSckConnected) {
    rt::raise(kSckErrBadState,
              "Wrong protocol or connection state for the requested transaction or request");
  }
  if (testMode_) {
    testSent_.append(data);
    return;
  }
  toSend_.append(data);
  flushSend();
}

void Winsock::flushSend() {
  while (sentOffset_ < toSend_.size()) {
    const ssize_t n =
        ::send(fd_, toSend_.data() + sentOffset_, toSend_.size() - sentOffset_, MSG_NOSIGNAL);
    if (n > 0) {
      sentOffset_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    const SocketError e = fromErrno(n < 0 ? errno : EPIPE);
    postError(e.number, e.description);
    return;
  }
  // A partial write keeps sentOffset_, so the next POLLOUT resumes there: 100 of 250 bytes sent
  // leaves offset 100 and 150 to go.
  if (sentOffset_ >= toSend_.size()) {
    toSend_.clear();
    sentOffset_ = 0;
  }
  updateEvents();
}

void Winsock::GetData(std::vector<std::uint8_t>& buffer, int type, std::int32_t maxLen) {
  loop_.owner().check("Winsock::GetData");
  if (type != kVbByteArray) rt::raise(rt::kErrTypeMismatch);
  std::size_t n = received_.size();
  // With 500 waiting, maxLen 200 takes the first 200 and leaves 300; a negative maxLen takes all.
  if (maxLen >= 0) n = std::min(n, static_cast<std::size_t>(maxLen));
  buffer.assign(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  if (readPaused_ && received_.size() < kMaxWaiting) {
    readPaused_ = false;
    updateEvents();
  }
}

std::int32_t Winsock::BytesReceived() const {
  return static_cast<std::int32_t>(received_.size());
}

// Acts at once and is reached only from loop events; received bytes stay for GetData.
void Winsock::fail(int number, const std::string& description) {
  dropSocket();
  pending_.clear();
  state_ = kSckError;
  if (onError) onError(number, description);
}

// Defers fail to the loop; a Close or new Connect in between changes generation_ and the error
// vanishes.
void Winsock::postError(int number, const std::string& description) {
  const std::weak_ptr<Winsock*> weak = self_;
  const std::uint64_t generation = generation_;
  loop_.post([weak, generation, number, description] {
    const auto self = weak.lock();
    if (!self || *self == nullptr || (*self)->generation_ != generation) return;
    (*self)->fail(number, description);
  });
}

void Winsock::connectedForTest() {
  Close();
  testSent_.clear();
  testMode_ = true;
  state_ = kSckConnected;
  if (onConnect) onConnect();
}

void Winsock::arriveForTest(std::span<const std::uint8_t> bytes) {
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  if (onDataArrival) onDataArrival(BytesReceived());
}

void Winsock::peerClosedForTest() {
  state_ = kSckClosing;
  if (onClose) onClose();
}

}  // namespace net
