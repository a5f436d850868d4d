// Who may talk to the course host: only a page the host itself served, or a local client that
// was given the address the host printed. Every request must carry the launch's secret token,
// name the host by its loopback address in Host (which defeats DNS rebinding) and, when it
// comes from a page, come from the host's own origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace coursehost {

// A fresh secret for one launch: 32 hex digits from the system's random source.
std::string makeToken();

class AccessGuard {
 public:
  AccessGuard(std::string token, int port);

  // The reason for refusing a request, or nothing when it may pass. `path` is the request's
  // target path, which starts with "/<token>/"; `origin` is empty when the request had none.
  std::optional<std::string> refusal(std::string_view path, std::string_view host,
                                     std::string_view origin, std::string_view fetchSite) const;

  const std::string& token() const { return token_; }
  // "/<token>"
  std::string prefix() const { return "/" + token_; }

 private:
  std::string token_;
  int port_;
};

}  // namespace coursehost
