/*
 * Turns a host into socket addresses ready for connect. numericAddress answers IPv4 and IPv6
 * literals at once; resolveAsync runs getaddrinfo on a detached thread and posts the list through
 * the caller's poster, so done runs on that loop.
 */
#include "platform/net/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace net {

std::vector<ResolvedAddress> numericAddress(const std::string& host, std::uint16_t port) {
  std::vector<ResolvedAddress> out;
  ResolvedAddress a;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    auto* sin = reinterpret_cast<sockaddr_in*>(&a.addr);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(port);
    sin->sin_addr = v4;
    a.length = sizeof(sockaddr_in);
    a.family = AF_INET;
    out.push_back(a);
    return out;
  }
  std::string bare = host;
  // "[::1]" becomes "::1"; brackets are stripped only for the IPv6 attempt, after IPv4 has already
  // failed.
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&a.addr);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(port);
    sin6->sin6_addr = v6;
    a.length = sizeof(sockaddr_in6);
    a.family = AF_INET6;
    out.push_back(a);
  }
  return out;
}

namespace {

std::vector<ResolvedAddress> lookUp(const std::string& host, std::uint16_t port) {
  std::vector<ResolvedAddress> out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_ADDRCONFIG leaves out families this machine has no address for; AI_NUMERICSERV, with the
  // port as decimal text, skips any service lookup.
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  // Any failure, an unknown name or otherwise, gives an empty list, which callers read as host not
  // found.
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return out;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    // An entry too large for sockaddr_storage is skipped rather than cut short.
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ResolvedAddress a;
    std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
    a.length = ai->ai_addrlen;
    a.family = ai->ai_family;
    out.push_back(a);
  }
  ::freeaddrinfo(list);
  return out;
}

}  // namespace

void resolveAsync(host::MessageLoop::Poster poster, std::string host, std::uint16_t port,
                  std::function<void(std::vector<ResolvedAddress>)> done) {
  // A lookup cannot be cancelled; the thread is detached and owns only copies, so whoever
  // asked may be gone by the time it answers.
  std::thread([poster = std::move(poster), host = std::move(host), port,
               done = std::move(done)]() mutable {
    auto addresses = lookUp(host, port);
    // The list is moved into the posted task, so done runs on the loop's thread, not on this one.
    poster.post([done = std::move(done), addresses = std::move(addresses)]() mutable {
      done(std::move(addresses));
    });
  }).detach();
}

}  // namespace net
