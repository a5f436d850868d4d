// The UI-thread half of the course host: one page session at a time, the controls it created,
// the message boxes shown to it and the faces pushed to it. Every member runs on the UI
// thread; the HTTP side posts requests here in the order the page sent them.
//
// The bridge knows controls only through createObject, dispatch and ControlSite.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "host/push_channel.h"
#include "platform/component/control_site.h"
#include "platform/component/server.h"
#include "platform/host/message_box.h"
#include "platform/host/message_loop.h"

namespace coursehost {

// A request the bridge refuses, with the HTTP status that says why.
struct BridgeError : std::runtime_error {
  BridgeError(int s, const std::string& what) : std::runtime_error(what), status(s) {}
  int status;
};

class CourseBridge {
 public:
  explicit CourseBridge(host::MessageLoop& loop);
  ~CourseBridge();
  CourseBridge(const CourseBridge&) = delete;
  CourseBridge& operator=(const CourseBridge&) = delete;

  // {"dialogs": "wait" | "auto"} -> {"session": id}. 409 while another session is open.
  nlohmann::json openSession(const nlohmann::json& request);
  // Ends the session: waiting message boxes are let go, its controls released once no call
  // of theirs is running any more.
  void closeSession(const std::string& session);
  // Closes whatever session is open (the host is stopping).
  void closeAnySession();
  std::shared_ptr<PushChannel> subscribe(const std::string& session);
  // The page's event stream has ended (the page went away): its session ends with it, unless
  // the page has opened a newer stream since.
  void streamEnded(const std::string& session, const std::shared_ptr<PushChannel>& channel);

  // The operations of the bridge; see docs/headless.md for the requests and answers.
  nlohmann::json create(const nlohmann::json& request);
  nlohmann::json release(const nlohmann::json& request);
  nlohmann::json get(const nlohmann::json& request);
  nlohmann::json put(const nlohmann::json& request);
  nlohmann::json call(const nlohmann::json& request);
  nlohmann::json event(const nlohmann::json& request);
  nlohmann::json dialogs(const nlohmann::json& request);
  nlohmann::json answer(const nlohmann::json& request);
  host::Raster face(const std::string& session, int objectId);

  // The message-box presenter of the UI thread.
  int presentBox(const host::MessageBoxCall& call);

  // Pushes every face that changed to the page (runs after handlers; see the constructor).
  void checkFaces();

 private:
  struct Entry {
    com::ComponentObject object;
    com::ComPtr<com::ControlSite> site;
    std::uint64_t faceVersion = 0;
  };
  struct Dialog {
    host::MessageBoxCall call;
    bool answered = false;
    int button = 0;
  };
  struct Session {
    std::string id;
    bool autoAnswer = false;
    bool closed = false;
    int nextObject = 1;
    std::map<int, Entry> objects;
    int nextDialog = 1;
    std::map<int, Dialog> dialogs;
    std::shared_ptr<PushChannel> push;
  };

  std::shared_ptr<Session> sessionFor(const nlohmann::json& request) const;
  std::shared_ptr<Session> sessionNamed(const std::string& id) const;
  Entry entryFor(Session& s, const nlohmann::json& request) const;
  nlohmann::json invoke(const nlohmann::json& request, int kind);
  // After a request that may have changed a face.
  void scheduleFaceCheck();
  static nlohmann::json dialogJson(int id, const Dialog& d);

  host::MessageLoop& loop_;
  std::shared_ptr<Session> session_;
  int sessionsOpened_ = 0;
  bool faceCheckPosted_ = false;
  // When the check was armed: right before the handler whose changes it will find.
  std::int64_t armedAtUs_ = 0;
  host::MessageLoop::HookId hook_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Hands message boxes to a bridge.
class PageDialogPresenter : public host::MessageBoxPresenter {
 public:
  explicit PageDialogPresenter(CourseBridge& bridge) : bridge_(bridge) {}
  int present(const host::MessageBoxCall& call) override { return bridge_.presentBox(call); }

 private:
  CourseBridge& bridge_;
};

}  // namespace coursehost
