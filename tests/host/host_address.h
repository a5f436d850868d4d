// Where a running course host answers: its port and the launch's token prefix, read from the
// "Course page: http://127.0.0.1:PORT/TOKEN/" line it prints; and its JSON interface.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace hosttest {

struct HostAddress {
  int port = 0;
  std::string prefix;  // "/<token>"

  // The address in a "http://127.0.0.1:PORT/TOKEN/" text, or nothing when it is not one.
  static std::optional<HostAddress> parse(const std::string& url) {
    const std::string scheme = "http://127.0.0.1:";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    const auto slash = url.find('/', scheme.size());
    if (slash == std::string::npos || url.back() != '/' || slash + 1 >= url.size()) {
      return std::nullopt;
    }
    HostAddress a;
    try {
      a.port = std::stoi(url.substr(scheme.size(), slash - scheme.size()));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    a.prefix = url.substr(slash, url.size() - slash - 1);
    return a;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c;
  }

  // POST <prefix>/api/<op>; the HTTP status (0 when no answer came) and the parsed answer.
  std::pair<int, nlohmann::json> post(const std::string& op, const nlohmann::json& body) const {
    auto c = client();
    const auto res = c.Post(prefix + "/api/" + op, body.dump(), "application/json");
    if (!res) return {0, {}};
    return {res->status, nlohmann::json::parse(res->body, nullptr, false)};
  }
};

}  // namespace hosttest
