// The socket control on a real-clock loop against a loopback listener: its states, events,
// received bytes, a refused port and a lookup still running when the control goes away.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/winsock.h"
#include "platform/runtime/errors.h"
#include "tests/support/ui_context.h"

namespace {

// Loopback TCP listener on a kernel-chosen port that accepts one client and reads or writes raw
// bytes on that connection.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port left at 0 so bind picks a free one, which getsockname then reads back into a.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  int port() const { return port_; }
  // Keeps the accepted descriptor in peer_ for read, write and closePeer, and returns it so
  // callers can check for -1.
  int accept() { return peer_ = ::accept(fd_, nullptr, nullptr); }
  std::string read(std::size_t n) {
    std::string s(n, '\0');
    std::size_t got = 0;
    // Loops because recv may return fewer bytes than asked; it stops early on end of stream or
    // error, so the result can be shorter than n.
    while (got < n) {
      const ssize_t r = ::recv(peer_, s.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return s.substr(0, got);
  }
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
  void write(const std::string& s) { ::send(peer_, s.data(), s.size(), MSG_NOSIGNAL); }
  // Closing the accepted side sends end of stream to the client socket under test.
  void closePeer() {
    ::close(peer_);
    peer_ = -1;
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

class WinsockTest : public ::testing::Test {
 protected:
  void runUntil(const std::function<bool()>& done) {
    // The 30-second limit keeps a missing event from hanging the test; the assertions after
    // runUntil then report it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ui_.loop().runUntil([&] { return done() || std::chrono::steady_clock::now() > limit; });
  }
  testsupport::UiContext ui_{false};
};

TEST_F(WinsockTest, ConnectSendReceiveAndPeerClose) {
  Listener server;
  net::Winsock sock;
  std::vector<std::string> events;
  std::vector<std::uint8_t> got;
  sock.onConnect = [&] { events.push_back("connect"); };
  // total equals BytesReceived when the event fires; the handler drains it in two reads, three
  // bytes and then the rest, and checks nothing is left.
  sock.onDataArrival = [&](std::int32_t total) {
    events.push_back("data");
    EXPECT_EQ(total, sock.BytesReceived());
    std::vector<std::uint8_t> part;
    sock.GetData(part, net::kVbByteArray, 3);  // a part only; the rest stays waiting
    got.insert(got.end(), part.begin(), part.end());
    sock.GetData(part);
    got.insert(got.end(), part.begin(), part.end());
    EXPECT_EQ(sock.BytesReceived(), 0);
  };
  sock.onClose = [&] { events.push_back("close"); };

  sock.Connect("localhost", server.port());  // a name: looked up off the UI thread
  // State is Connecting as soon as Connect returns, before the lookup or connection finishes.
  EXPECT_EQ(sock.State(), net::kSckConnecting);
  // The kernel completes the connection before the server accepts it.
  runUntil([&] { return sock.State() == net::kSckConnected; });
  ASSERT_EQ(sock.State(), net::kSckConnected);
  ASSERT_GE(server.accept(), 0);
  sock.SendData("hello\r\n");
  // read(7) waits until all seven bytes arrive or the stream ends.
  EXPECT_EQ(server.read(7), "hello\r\n");

  server.write("abcdef");
  server.closePeer();
  // After the data and end of stream the socket sits in Closing, not Closed, until Close is
  // called.
  runUntil([&] { return sock.State() == net::kSckClosing; });
  EXPECT_EQ(sock.State(), net::kSckClosing);
  EXPECT_EQ(std::string(got.begin(), got.end()), "abcdef");
  // At least connect, one data event and close; the six bytes may arrive split over several data
  // events.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), "connect");
  EXPECT_EQ(events.back(), "close");

  sock.Close();
  EXPECT_EQ(sock.State(), net::kSckClosed);
  // Sending on a closed socket raises rt::Error.
  EXPECT_THROW(sock.SendData("x"), rt::Error);
}

TEST_F(WinsockTest, RefusedPortEndsInTheErrorState) {
  int port = 0;
  {
    Listener gone;  // a port that was free a moment ago and now has no listener
    port = gone.port();
  }
  net::Winsock sock;
  int error = 0;
  sock.onError = [&](std::int32_t number, const std::string&) { error = number; };
  // A numeric address, so no name lookup; the refusal arrives through onError.
  sock.Connect("127.0.0.1", port);
  runUntil([&] { return error != 0; });
  EXPECT_EQ(error, net::kSckErrRefused);
  EXPECT_EQ(sock.State(), net::kSckError);
  EXPECT_THROW(sock.Connect("127.0.0.1", port), rt::Error);  // only from State 0
}

TEST_F(WinsockTest, EventsNeverRunInsideTheCallThatCausedThem) {
  net::Winsock sock;
  int errors = 0;
  sock.onError = [&](std::int32_t, const std::string&) { ++errors; };
  // Port 0 leads to an error, yet onError must not fire inside Connect, only later from the loop.
  sock.Connect("127.0.0.1", 0);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(sock.State(), net::kSckConnecting);
  runUntil([&] { return errors != 0; });
  EXPECT_EQ(sock.State(), net::kSckError);
}

TEST_F(WinsockTest, GoingAwayWithALookupInFlightIsSafe) {
  bool called = false;
  {
    net::Winsock sock;
    sock.onConnect = [&] { called = true; };
    sock.onError = [&](std::int32_t, const std::string&) { called = true; };
    // The control is destroyed when this block ends, while the lookup for "localhost" may still be
    // running.
    sock.Connect("localhost", 9);
  }
  // The lookup's answer comes back to a loop whose control is gone, and is dropped.
  ui_.loop().runFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(called);
}

TEST_F(WinsockTest, CloseDropsALateAnswer) {
  net::Winsock sock;
  bool called = false;
  sock.onConnect = [&] { called = true; };
  sock.onError = [&](std::int32_t, const std::string&) { called = true; };
  sock.Connect("localhost", 9);
  // Closed right after Connect, before the lookup's answer can come back.
  sock.Close();
  ui_.loop().runFor(std::chrono::milliseconds(300));
  // Neither connect nor error fires, and State stays Closed.
  EXPECT_FALSE(called);
  EXPECT_EQ(sock.State(), net::kSckClosed);
}

}  // namespace
