// The TCP client socket control the download uses. It lives on the UI thread's message loop:
// name resolution runs on a worker thread and answers through the loop, the socket is
// non-blocking and watched by the loop, and every event runs on the loop, one at a time.
//
// Connect -> (State 6) -> onConnect (State 7) -> onDataArrival(bytesTotal) ... -> the peer
// closes: State 8 and onClose; bytes already received can still be taken. A failed connection
// or a broken one: State 9 and onError. Close drops everything and returns to State 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/message_loop.h"
#include "platform/net/resolver.h"

namespace net {

// Socket states the controls read.
inline constexpr int kSckClosed = 0;
inline constexpr int kSckConnecting = 6;
inline constexpr int kSckConnected = 7;
inline constexpr int kSckClosing = 8;
inline constexpr int kSckError = 9;

// GetData's type code for a byte array.
inline constexpr int kVbByteArray = 8209;

// Error numbers raised by the control or reported through onError.
inline constexpr int kSckErrBadState = 40006;    // operation not allowed in this state
inline constexpr int kSckErrInvalidOp = 40020;   // Connect while not closed
inline constexpr int kSckErrInvalidArg = 40014;  // bad port
inline constexpr int kSckErrHostNotFound = 11001;
inline constexpr int kSckErrRefused = 10061;
inline constexpr int kSckErrReset = 10054;
inline constexpr int kSckErrTimedOut = 10060;
inline constexpr int kSckErrNetwork = 10050;

class Winsock {
 public:
  explicit Winsock(host::MessageLoop& loop);
  Winsock();  // on the calling thread's loop
  ~Winsock();
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;

  int State() const { return state_; }

  // Drops any connection or connection attempt and what was received. Harmless when closed.
  void Close();

  // Starts connecting; the outcome is onConnect or onError. Only from State 0: anything else
  // raises kSckErrInvalidOp. A port outside 1..65535 fails through onError.
  void Connect(const std::string& remoteHost, std::int32_t remotePort);

  // Queues bytes (one byte per character) and writes them as the socket accepts them.
  // Raises kSckErrBadState unless connected.
  void SendData(std::string_view data);

  // Moves up to maxLen received bytes (all when maxLen < 0) into `buffer`, which is resized
  // to what it holds. Only the byte-array type kVbByteArray is supported (else Type mismatch).
  void GetData(std::vector<std::uint8_t>& buffer, int type = kVbByteArray,
               std::int32_t maxLen = -1);

  // Bytes received and not yet taken.
  std::int32_t BytesReceived() const;

  std::function<void()> onConnect;
  std::function<void(std::int32_t bytesTotal)> onDataArrival;
  std::function<void()> onClose;
  std::function<void(std::int32_t number, const std::string& description)> onError;

  // Test seams: stand in for a peer without a socket. connectedForTest closes whatever is
  // open, enters State 7 and raises onConnect; what is then sent collects in sentForTest (emptied
  // at each connectedForTest).
  // arriveForTest adds bytes and raises onDataArrival; peerClosedForTest enters State 8 and
  // raises onClose.
  void connectedForTest();
  void arriveForTest(std::span<const std::uint8_t> bytes);
  void peerClosedForTest();
  std::string sentForTest() const { return testSent_; }

 private:
  void startConnect(std::vector<ResolvedAddress> addresses);
  void tryNextAddress();
  void onSocketReady(short revents);
  void finishConnect();
  void readAvailable();
  void flushSend();
  void fail(int number, const std::string& description);
  void postError(int number, const std::string& description);
  void dropSocket();
  void updateEvents();

  host::MessageLoop& loop_;
  std::shared_ptr<Winsock*> self_;  // lets late answers see whether the control is gone
  std::uint64_t generation_ = 0;
  int state_ = kSckClosed;
  int fd_ = -1;
  host::MessageLoop::WatchId watch_ = 0;
  bool testMode_ = false;
  std::vector<ResolvedAddress> pending_;  // addresses still to try
  std::vector<std::uint8_t> received_;
  std::string toSend_;
  std::size_t sentOffset_ = 0;
  std::string testSent_;
  bool readPaused_ = false;
};

}  // namespace net
