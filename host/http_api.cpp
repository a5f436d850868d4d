/*
 * Puts the course bridge behind HTTP: a pre-routing hook refuses every request the guard rejects,
 * static files are mounted under the token prefix, and each JSON operation is a POST under
 * "/<token>/api". An operation parses the body and hands it to runOnUi, which posts it to the UI
 * thread (in seq order when the request carries seq and session) and blocks the httplib worker
 * thread until a status and body come back. Bridge errors, JSON type errors and other exceptions
 * become 4xx or 500 answers there. The event stream and the face picture take the same path, with
 * streaming and PNG encoding done on the worker thread.
 */
#include "host/http_api.h"

#include <future>
#include <memory>

#include "host/png_encode.h"

namespace coursehost {
namespace {

using nlohmann::json;

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Every JSON answer reflects live state, so none may be reused from a cache.
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json");
}

json message(const std::string& text) {
  return {{"message", text}};
}

}  // namespace

HttpApi::HttpApi(httplib::Server& server, const AccessGuard& guard, CourseBridge& bridge,
                 host::MessageLoop::Poster ui, const HttpSetup& setup)
    : server_(server),
      guard_(guard),
      bridge_(bridge),
      ui_(std::move(ui)),
      api_(guard.prefix() + "/api") {
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const auto refusal =
        guard_.refusal(req.path, req.get_header_value("Host"), req.get_header_value("Origin"),
                       req.get_header_value("Sec-Fetch-Site"));
    // Unhandled lets httplib go on to routing; a refused request never reaches a mount point or
    // handler.
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden: " + *refusal + "\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  server_.set_mount_point(guard_.prefix(), setup.webDir.string());
  if (!setup.pagesDir.empty())
    server_.set_mount_point(guard_.prefix() + "/course", setup.pagesDir.string());
  server_.Get(guard_.prefix(), [this](const httplib::Request&, httplib::Response& res) {
    // The bare prefix is sent to prefix + "/", so relative links in the page resolve under the
    // token.
    res.set_redirect(guard_.prefix() + "/");
  });

  route("session", [](CourseBridge& b, const json& r) { return b.openSession(r); });
  route("close", [](CourseBridge& b, const json& r) {
    b.closeSession(r.value("session", std::string()));
    return json::object();
  });
  route("create", [](CourseBridge& b, const json& r) { return b.create(r); });
  route("release", [](CourseBridge& b, const json& r) { return b.release(r); });
  route("get", [](CourseBridge& b, const json& r) { return b.get(r); });
  route("put", [](CourseBridge& b, const json& r) { return b.put(r); });
  route("call", [](CourseBridge& b, const json& r) { return b.call(r); });
  route("event", [](CourseBridge& b, const json& r) { return b.event(r); });
  route("dialogs", [](CourseBridge& b, const json& r) { return b.dialogs(r); });
  route("answer", [](CourseBridge& b, const json& r) { return b.answer(r); });
  server_.Get(api_ + "/events",
              [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
  server_.Get(api_ + "/face",
              [this](const httplib::Request& req, httplib::Response& res) { face(req, res); });
}

void HttpApi::route(const std::string& name, Operation op) {
  const bool closes = name == "close";
  server_.Post(
      api_ + "/" + name, [this, op, closes](const httplib::Request& req, httplib::Response& res) {
        // No exceptions: bad JSON becomes a discarded value, which fails the object test and gets
        // 400.
        const json request = json::parse(req.body, nullptr, false);
        if (!request.is_object()) return reply(res, 400, message("the body must be a JSON object"));
        const Outcome out = runOnUi(request, [this, op, request] { return op(bridge_, request); });
        // Only a successful close drops the session's sequence state; a later session with another
        // id starts at 1.
        if (closes && out.status == 200 && request.contains("session") &&
            request["session"].is_string()) {
          std::lock_guard lock(orderMutex_);
          order_.erase(request["session"].get<std::string>());  // its order is done with
        }
        reply(res, out.status, out.body);
      });
}

bool HttpApi::submit(const json& request, std::function<void()> task) {
  const auto seq = request.find("seq");
  const auto session = request.find("session");
  // A request without both fields is posted at once, in no particular order with other requests.
  if (seq == request.end() || session == request.end() || !seq->is_number_integer() ||
      !session->is_string()) {
    return ui_.post(std::move(task));
  }
  std::lock_guard lock(orderMutex_);
  Order& order = order_[session->get<std::string>()];
  const long long n = seq->get<long long>();
  // A seq already started or already waiting is refused; e.g. with next at 3, seq 2 gets false.
  if (n < order.next || order.held.count(n)) return false;
  order.held.emplace(n, std::move(task));
  // Posts every consecutive waiting seq: with next 1 and seq 2 held, the arrival of seq 1 posts 1,
  // then 2, and leaves next at 3.
  for (auto it = order.held.find(order.next); it != order.held.end();
       it = order.held.find(order.next)) {
    ui_.post(std::move(it->second));
    order.held.erase(it);
    ++order.next;
  }
  return true;
}

HttpApi::Outcome HttpApi::runOnUi(const json& request, std::function<json()> fn) {
  // Shared, because the task is copied into a std::function and must set the same promise the
  // worker waits on.
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> result = promise->get_future();
  auto task = [promise, fn = std::move(fn)] {
    try {
      promise->set_value({200, fn()});
    } catch (const BridgeError& e) {
      promise->set_value({e.status, message(e.what())});
    } catch (const nlohmann::json::exception& e) {
      promise->set_value({400, message(std::string("a field has the wrong type: ") + e.what())});
    } catch (const std::exception& e) {
      promise->set_value({500, message(e.what())});
    }
  };
  if (!submit(request, std::move(task))) {
    return {400, message("the request is out of order or the host is shutting down")};
  }
  // Blocks this HTTP worker until the UI thread has run the task.
  return result.get();
}

void HttpApi::events(const httplib::Request& req, httplib::Response& res) {
  const std::string session = req.get_param_value("session");
  auto channel = std::make_shared<std::shared_ptr<PushChannel>>();
  // An empty request carries no seq, so the subscribe runs as soon as the UI thread gets to it.
  const Outcome out = runOnUi(json::object(), [this, session, channel] {
    *channel = bridge_.subscribe(session);
    return json::object();
  });
  if (out.status != 200) return reply(res, out.status, out.body);
  // The channel is used from this worker thread from here on; only streamEnded goes back to the UI
  // thread.
  std::shared_ptr<PushChannel> push = *channel;
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [push](std::size_t, httplib::DataSink& sink) {
        // A keep-alive every second also finds out soon that the page has gone.
        const auto m = push->next(std::chrono::milliseconds(1000));
        // No message means the stream is finished: done ends the response.
        if (!m) {
          sink.done();
          return true;
        }
        // A failed write tells httplib to stop, which leads to the release callback below.
        return sink.write(m->data(), m->size());
      },
      [this, push, session](bool) {
        push->close();
        // Ending the session must happen on the UI thread, like every bridge call.
        ui_.post([this, push, session] { bridge_.streamEnded(session, push); });
      });
}

void HttpApi::face(const httplib::Request& req, httplib::Response& res) {
  const std::string session = req.get_param_value("session");
  int id = 0;
  try {
    id = std::stoi(req.get_param_value("id"));
  } catch (const std::exception&) {
    return reply(res, 400, message("the request needs the number \"id\""));
  }
  // The picture travels out through a shared object, since the task returns only JSON.
  auto image = std::make_shared<host::Raster>();
  const Outcome out = runOnUi(json::object(), [this, session, id, image] {
    *image = bridge_.face(session, id);
    return json::object();
  });
  if (out.status != 200) return reply(res, out.status, out.body);
  res.set_header("Cache-Control", "no-store");
  // Encoding happens here on the worker thread, keeping it off the UI thread.
  res.set_content(encodePng(*image), "image/png");
}

}  // namespace coursehost
