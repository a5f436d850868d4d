// Host-name resolution off the UI thread: getaddrinfo runs on a worker thread of its own and
// the answer comes back as a message on the loop, so the UI thread never blocks on a lookup.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/message_loop.h"

namespace net {

// One address to try, ready for connect().
struct ResolvedAddress {
  sockaddr_storage addr{};
  socklen_t length = 0;
  int family = 0;
};

// A numeric IPv4 or IPv6 address (IPv6 with or without brackets) answers at once, with the
// port filled in; anything else gives an empty list.
std::vector<ResolvedAddress> numericAddress(const std::string& host, std::uint16_t port);

// Resolves `host` for TCP on a worker thread and posts done(addresses) through `poster`
// (empty when the name is unknown). The worker holds nothing of the caller's but its own
// copies: when the loop is gone the answer is dropped, and the caller decides in `done`
// whether it still wants it.
void resolveAsync(host::MessageLoop::Poster poster, std::string host, std::uint16_t port,
                  std::function<void(std::vector<ResolvedAddress>)> done);

}  // namespace net
