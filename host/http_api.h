// The HTTP side of the course host: the guard every request passes, the page's files, the
// JSON operations (run on the UI thread in the order a page sent them) and the event stream.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/access_guard.h"
#include "host/course_bridge.h"
#include "platform/host/message_loop.h"

namespace coursehost {

struct HttpSetup {
  std::filesystem::path webDir;    // the bridge's own page and script
  std::filesystem::path pagesDir;  // a course's pages, served under <token>/course/ (optional)
};

class HttpApi {
 public:
  HttpApi(httplib::Server& server, const AccessGuard& guard, CourseBridge& bridge,
          host::MessageLoop::Poster ui, const HttpSetup& setup);

 private:
  using Operation = std::function<nlohmann::json(CourseBridge&, const nlohmann::json&)>;
  struct Outcome {
    int status = 200;
    nlohmann::json body;
  };
  struct Order {
    long long next = 1;
    std::map<long long, std::function<void()>> held;
  };

  void route(const std::string& name, Operation op);
  // Runs `fn` on the UI thread and waits for it. A request carrying "seq" runs only after
  // every lower "seq" of its session has been started, so a page's calls keep their order.
  Outcome runOnUi(const nlohmann::json& request, std::function<nlohmann::json()> fn);
  bool submit(const nlohmann::json& request, std::function<void()> task);
  void events(const httplib::Request& req, httplib::Response& res);
  void face(const httplib::Request& req, httplib::Response& res);

  httplib::Server& server_;
  const AccessGuard& guard_;
  CourseBridge& bridge_;
  host::MessageLoop::Poster ui_;
  std::string api_;  // "/<token>/api"
  std::mutex orderMutex_;
  std::map<std::string, Order> order_;
};

}  // namespace coursehost
