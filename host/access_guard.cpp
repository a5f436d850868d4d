/*
 * Makes the per-launch token and checks each request against it: refusal tests Host, then Origin,
 * then Sec-Fetch-Site, then the token in the path, and returns the reason of the first test that
 * fails.
 */
#include "host/access_guard.h"

#include <array>
#include <cstdint>
#include <random>

namespace coursehost {
namespace {

// Compares without stopping at the first difference, so timing tells nothing of the token.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string makeToken() {
  std::random_device source;  // the kernel's random source
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = source();
    // Each 32-bit word gives eight hex digits, lowest nibble first, so four words make the
    // 32-digit token.
    for (int shift = 0; shift < 32; shift += 4) token += kHex[(word >> shift) & 0xF];
  }
  return token;
}

AccessGuard::AccessGuard(std::string token, int port) : token_(std::move(token)), port_(port) {}

std::optional<std::string> AccessGuard::refusal(std::string_view path, std::string_view host,
                                                std::string_view origin,
                                                std::string_view fetchSite) const {
  const std::string port = std::to_string(port_);
  const std::array<std::string, 2> hosts = {"127.0.0.1:" + port, "localhost:" + port};
  bool hostOk = false;
  for (const std::string& h : hosts) hostOk = hostOk || host == h;
  if (!hostOk) return "unexpected Host header";

  if (!origin.empty()) {
    bool originOk = false;
    for (const std::string& h : hosts) originOk = originOk || origin == "http://" + h;
    if (!originOk) return "request from a foreign origin";
  }
  // A missing header reads as empty and passes, as do "same-origin" and "none".
  if (fetchSite == "cross-site" || fetchSite == "same-site") return "request from a foreign site";

  // "/<token>" or "/<token>/..."
  if (path.size() < 1 + token_.size() || path[0] != '/') return "missing token";
  const std::string_view given = path.substr(1, token_.size());
  // Rejects "/<token>x": the token must be followed by nothing or a slash. The length test above
  // guarantees the index exists whenever the second half is read.
  const bool ends = path.size() == 1 + token_.size() || path[1 + token_.size()] == '/';
  if (!sameSecret(given, token_) || !ends) return "missing token";
  return std::nullopt;
}

}  // namespace coursehost
