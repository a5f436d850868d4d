// A page's session on a course host, driven the way a script without a browser drives it:
// every request names the session, and a request that should work is checked as it answers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "tests/host/face_png.h"
#include "tests/host/host_address.h"

namespace hosttest {

// Polls `pred` until it holds or `within` has passed; answers its last value.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds within = std::chrono::seconds(3)) {
  for (auto until = std::chrono::steady_clock::now() + within;
       std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    if (pred()) return true;
  }
  return pred();
}

class HeadlessSession {
 public:
  HeadlessSession() = default;
  explicit HeadlessSession(HostAddress host) : host_(std::move(host)) {}

  // Opens the page's session ("wait" or "auto" for message boxes); false when refused.
  bool open(const std::string& dialogs) {
    const auto [status, answer] = host_.post("session", {{"dialogs", dialogs}});
    if (status != 200 || !answer.contains("session")) return false;
    id_ = answer["session"].get<std::string>();
    return true;
  }
  const std::string& sessionId() const { return id_; }
  const HostAddress& host() const { return host_; }

  std::pair<int, nlohmann::json> post(const std::string& op, nlohmann::json body) const {
    if (!body.contains("session")) body["session"] = id_;
    return host_.post(op, body);
  }
  // A request that must work: 200 and no error in the answer.
  nlohmann::json ok(const std::string& op, nlohmann::json body) const {
    const auto [status, answer] = post(op, std::move(body));
    EXPECT_EQ(status, 200) << op << " " << answer.dump();
    EXPECT_FALSE(answer.contains("error")) << op << " " << answer.dump();
    return answer;
  }
  int create(const std::string& classId) const {
    return ok("create", {{"classid", classId}})["id"].get<int>();
  }
  nlohmann::json value(int control, const std::string& name) const {
    return ok("get", {{"id", control}, {"name", name}})["value"]["value"];
  }
  nlohmann::json event(int control, nlohmann::json e) const {
    return ok("event", {{"id", control}, {"event", std::move(e)}});
  }
  Picture face(int control) const {
    auto c = host_.client();
    const auto res =
        c.Get(host_.prefix + "/api/face?session=" + id_ + "&id=" + std::to_string(control));
    EXPECT_TRUE(res && res->status == 200);
    return res ? decodePng(res->body) : Picture{};
  }

 private:
  HostAddress host_;
  std::string id_;
};

}  // namespace hosttest
