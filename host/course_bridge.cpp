/*
 * Keeps the single page session on the UI thread and carries the page's JSON requests to its
 * controls. openSession must come first; every other operation finds the session by its id, and a
 * control by the integer id create handed out. A call into a control may yield to the message
 * loop, so each such call rechecks the session's closed flag afterwards, and the Entry copied for
 * the call keeps the control alive even if it is released or the session closes meanwhile. Message
 * boxes a control raises wait in a nested loop until the page answers or the session closes. After
 * handled work, one posted check pushes changed faces to the event stream.
 */
#include "host/course_bridge.h"

#include <cctype>
#include <chrono>
#include <iostream>
#include <span>
#include <vector>

#include "host/access_guard.h"
#include "host/variant_json.h"
#include "platform/component/dispatch.h"
#include "platform/runtime/errors.h"

namespace coursehost {
namespace {

using nlohmann::json;

// The error shape the page receives inside a normal 200 answer, as opposed to a BridgeError, which
// sets the HTTP status.
json errorJson(int number, const std::string& description) {
  return {{"error", {{"number", number}, {"description", description}}}};
}

json errorJson(const com::ErrorInfo& e) {
  return errorJson(e.number, e.description);
}

// A missing field and one of another JSON type both end the request with 400.
std::string stringField(const json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_string())
    throw BridgeError(400, std::string("the request needs the text field \"") + name + "\"");
  return it->get<std::string>();
}

int intField(const json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_number_integer())
    throw BridgeError(400, std::string("the request needs the number field \"") + name + "\"");
  return it->get<int>();
}

// "clsid:D959...", "{D959...}", "D959..." or a program id, as createObject takes it.
std::string classKey(std::string text) {
  static constexpr std::string_view kPrefix = "clsid:";
  if (text.size() > kPrefix.size()) {
    bool prefixed = true;
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
      prefixed = prefixed && std::tolower(static_cast<unsigned char>(text[i])) == kPrefix[i];
    if (prefixed) text = text.substr(kPrefix.size());
  }
  if (text.size() == 36 && text[8] == '-' && text[13] == '-') text = "{" + text + "}";
  return text;
}

// Only the bits in 0x70 choose the icon: flags 0x31 masks to 48 and gives "exclamation"; a value
// with none of those bits gives "".
const char* iconName(int flags) {
  switch (flags & 0x70) {
    case 16:
      return "critical";
    case 32:
      return "question";
    case 48:
      return "exclamation";
    case 64:
      return "information";
    default:
      return "";
  }
}

}  // namespace

CourseBridge::CourseBridge(host::MessageLoop& loop) : loop_(loop) {
  // Right before each handler the loop runs, make sure a face check follows it: the check is
  // posted, so it runs once the handler (and whatever is already queued) is done, also inside
  // a control's own yields. The check's own turn finds one posted and adds none.
  hook_ = loop_.addDispatchHook([this] {
    if (session_ && session_->push) scheduleFaceCheck();
  });
}

// The hook goes before closing, so the loop never calls into a bridge being torn down.
CourseBridge::~CourseBridge() {
  *alive_ = false;
  loop_.removeDispatchHook(hook_);
  closeAnySession();
}

void CourseBridge::closeAnySession() {
  if (session_) closeSession(session_->id);
}

void CourseBridge::scheduleFaceCheck() {
  // One pending check covers every change made before it runs, so further requests add no second
  // one.
  if (faceCheckPosted_) return;
  faceCheckPosted_ = true;
  armedAtUs_ = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
  // The posted task holds only a weak reference: once the bridge and alive_ are destroyed, lock
  // yields nothing and checkFaces is skipped.
  std::weak_ptr<bool> alive = alive_;
  loop_.post([this, alive] {
    if (alive.lock()) checkFaces();
  });
}

void CourseBridge::checkFaces() {
  // Cleared first, so a change made during this check can post the next one.
  faceCheckPosted_ = false;
  if (!session_ || !session_->push) return;
  // A local copy keeps the session alive through the loop even if session_ is reset meanwhile.
  const std::shared_ptr<Session> s = session_;
  for (auto& [id, entry] : s->objects) {
    if (!entry.site) continue;
    com::FaceSnapshot snap;
    // Any result other than kOk skips the control and leaves its version as it was, so it is tried
    // again next time.
    if (entry.site->face(entry.faceVersion, snap) != com::kOk) continue;
    entry.faceVersion = snap.version;
    s->push->pushFace(id, snap.version, snap.focused, armedAtUs_, std::move(snap.image));
  }
}

json CourseBridge::openSession(const json& request) {
  if (session_) {
    throw BridgeError(409, "Another page is already using the course host; close it and try again");
  }
  // Defaults to "wait": message boxes stay open until the page answers them.
  const std::string mode = request.value("dialogs", std::string("wait"));
  if (mode != "wait" && mode != "auto")
    throw BridgeError(400, "\"dialogs\" must be \"wait\" or \"auto\"");
  auto s = std::make_shared<Session>();
  // E.g. the third session gets "3-" plus eight hex digits of a fresh token, so ids never repeat
  // within one run.
  s->id = std::to_string(++sessionsOpened_) + "-" + makeToken().substr(0, 8);
  s->autoAnswer = mode == "auto";
  session_ = s;
  return {{"session", s->id}};
}

void CourseBridge::closeSession(const std::string& id) {
  if (!session_ || session_->id != id) return;
  // session_ is empty from here on, so requests arriving during the releases below get 410.
  const std::shared_ptr<Session> s = std::move(session_);
  s->closed = true;  // waiting message boxes let go; calls still running answer "closed"
  if (s->push) s->push->close();
  // Controls go now unless a call of theirs is still on the stack, which holds them until it
  // returns. Each is told first, so that such a call ends (a recording is finished) instead
  // of running on for a page that is gone. The last one of a library releases it.
  std::map<int, Entry> objects = std::move(s->objects);
  for (auto& [objectId, entry] : objects) {
    if (entry.site) entry.site->pageClosing();
  }
  objects.clear();
}

std::shared_ptr<PushChannel> CourseBridge::subscribe(const std::string& id) {
  const std::shared_ptr<Session> s = sessionNamed(id);
  if (s->push) s->push->close();  // one stream per session: the newest wins
  s->push = std::make_shared<PushChannel>();
  for (auto& [objectId, entry] : s->objects) entry.faceVersion = 0;  // the new stream gets all
  for (const auto& [dialogId, d] : s->dialogs) {
    if (!d.answered) s->push->pushEvent("dialog", dialogJson(dialogId, d));
  }
  scheduleFaceCheck();
  return s->push;
}

void CourseBridge::streamEnded(const std::string& id, const std::shared_ptr<PushChannel>& channel) {
  // Only the session's current channel ends it; a stream replaced by a newer subscribe ends
  // without closing anything.
  if (session_ && session_->id == id && session_->push == channel) closeSession(id);
}

std::shared_ptr<CourseBridge::Session> CourseBridge::sessionNamed(const std::string& id) const {
  if (!session_ || session_->id != id) throw BridgeError(410, "no open session of that name");
  return session_;
}

std::shared_ptr<CourseBridge::Session> CourseBridge::sessionFor(const json& request) const {
  return sessionNamed(stringField(request, "session"));
}

CourseBridge::Entry CourseBridge::entryFor(Session& s, const json& request) const {
  const int id = intField(request, "id");
  const auto it = s.objects.find(id);
  if (it == s.objects.end()) throw BridgeError(404, "no control with that id");
  // Returned by value: the copy holds the control, so erasing the map entry during a yield does
  // not destroy it mid-call.
  return it->second;
}

json CourseBridge::create(const json& request) {
  const std::shared_ptr<Session> s = sessionFor(request);
  const std::string key = classKey(stringField(request, "classid"));
  Entry entry;
  try {
    entry.object = com::createObject(key);
  } catch (const rt::Error& e) {
    // A class that cannot be made is an answer to the page, not an HTTP failure.
    return errorJson(e.number(), e.description());
  }
  void* site = nullptr;
  if (entry.object->QueryInterface(com::kIidControlSite, &site) == com::kOk) {
    entry.site = com::ComPtr<com::ControlSite>::adopt(static_cast<com::ControlSite*>(site));
  }
  // The constructor may have yielded (a message box) while the page went away.
  if (s->closed) throw BridgeError(410, "the page was closed while the control was created");
  const int id = s->nextObject++;
  s->objects.emplace(id, std::move(entry));
  scheduleFaceCheck();
  // "face" tells the page whether the control has a ControlSite it can draw and send events to.
  return {{"id", id}, {"face", static_cast<bool>(site)}};
}

json CourseBridge::release(const json& request) {
  const std::shared_ptr<Session> s = sessionFor(request);
  const int id = intField(request, "id");
  // erase returns 0 for an unknown id; a call still running keeps its own copy of the control.
  if (s->objects.erase(id) == 0) throw BridgeError(404, "no control with that id");
  return json::object();
}

json CourseBridge::invoke(const json& request, int kind) {
  const std::shared_ptr<Session> s = sessionFor(request);
  const Entry entry = entryFor(*s, request);  // holds the control while the call runs
  const std::string name = stringField(request, "name");

  std::vector<com::Arg> args;
  json argsOut = json::array();
  try {
    if (kind == static_cast<int>(com::InvokeKind::PropertyPut)) {
      if (!request.contains("value")) throw BridgeError(400, "a put needs a \"value\"");
      args.push_back({variantFromJson(request["value"]), false});
    } else if (request.contains("args")) {
      if (!request["args"].is_array()) throw BridgeError(400, "\"args\" must be a list");
      for (const json& a : request["args"]) {
        // A by-reference argument is written {"value": ..., "byRef": true}; a missing value
        // becomes JSON null, and any byRef other than true passes by value.
        if (a.is_object() && a.contains("byRef")) {
          args.push_back({variantFromJson(a.value("value", json())), a["byRef"] == true});
        } else {
          args.push_back({variantFromJson(a), false});
        }
      }
    }
  } catch (const rt::Error& e) {
    return errorJson(e.number(), e.description());
  }

  com::DispId id = 0;
  // An unknown member name is reported as the runtime's not-supported error.
  if (com::failed(entry.object->getIdOfName(name, id))) {
    return errorJson(rt::kErrNotSupported, rt::describe(rt::kErrNotSupported));
  }
  rt::Variant result;
  com::ErrorInfo error;
  const com::HRESULT hr =
      entry.object->invoke(id, static_cast<com::InvokeKind>(kind), args, result, error);
  if (s->closed) throw BridgeError(410, "the page was closed while the call waited");
  scheduleFaceCheck();
  // Argument values are read after the call, so by-reference results reach the page in "args", on
  // success and on failure alike.
  for (const com::Arg& a : args) argsOut.push_back(variantToJson(a.value));
  json out = com::failed(hr) ? errorJson(error) : json{{"value", variantToJson(result)}};
  out["args"] = argsOut;
  return out;
}

json CourseBridge::get(const json& request) {
  return invoke(request, static_cast<int>(com::InvokeKind::PropertyGet));
}

json CourseBridge::put(const json& request) {
  return invoke(request, static_cast<int>(com::InvokeKind::PropertyPut));
}

json CourseBridge::call(const json& request) {
  return invoke(request, static_cast<int>(com::InvokeKind::Method));
}

json CourseBridge::event(const json& request) {
  const std::shared_ptr<Session> s = sessionFor(request);
  const Entry entry = entryFor(*s, request);
  if (!entry.site) throw BridgeError(400, "this control has no face to work");
  const auto it = request.find("event");
  if (it == request.end() || !it->is_object())
    throw BridgeError(400, "the request needs \"event\"");
  const json& e = *it;
  com::UserEvent ev;
  try {
    // A missing "type" throws here and becomes 400; the other fields fall back to the defaults
    // shown.
    ev.type = e.at("type").get<std::string>();
    ev.child = e.value("child", std::string());
    ev.x = e.value("x", 0.0);
    ev.y = e.value("y", 0.0);
    ev.button = e.value("button", std::int16_t{1});
    ev.shift = e.value("shift", std::int16_t{0});
    ev.part = e.value("part", std::string());
    ev.value = e.value("value", std::int32_t{0});
  } catch (const json::exception&) {
    throw BridgeError(400, "the event's fields have the wrong types");
  }
  com::ErrorInfo error;
  const com::HRESULT hr = entry.site->userEvent(ev, error);
  if (s->closed) throw BridgeError(410, "the page was closed while the event was handled");
  scheduleFaceCheck();
  return com::failed(hr) ? errorJson(error) : json::object();
}

json CourseBridge::dialogJson(int id, const Dialog& d) {
  return {{"dialog", id},
          {"text", d.call.text},
          {"title", d.call.title},
          {"flags", d.call.flags},
          {"icon", iconName(d.call.flags)},
          {"answered", d.answered},
          {"button", d.button}};
}

json CourseBridge::dialogs(const json& request) {
  const std::shared_ptr<Session> s = sessionFor(request);
  json list = json::array();
  // Answered boxes are listed too, so a page can see how each ended.
  for (const auto& [id, d] : s->dialogs) list.push_back(dialogJson(id, d));
  return {{"dialogs", list}};
}

json CourseBridge::answer(const json& request) {
  const std::shared_ptr<Session> s = sessionFor(request);
  const int id = intField(request, "dialog");
  // Checks run in order: unknown id gives 404, an answered box 409, and any button but OK 400.
  const int button = request.value("button", host::kIdOk);
  const auto it = s->dialogs.find(id);
  if (it == s->dialogs.end()) throw BridgeError(404, "no message box with that id");
  if (it->second.answered) throw BridgeError(409, "that message box is answered already");
  if (button != host::kIdOk) throw BridgeError(400, "the box has only the OK button (1)");
  // This flag is what the runUntil in presentBox waits for; the box returns at the loop's next
  // turn.
  it->second.answered = true;
  it->second.button = button;
  if (s->push) s->push->pushEvent("dialog-answered", dialogJson(id, it->second));
  return json::object();
}

host::Raster CourseBridge::face(const std::string& session, int objectId) {
  const std::shared_ptr<Session> s = sessionNamed(session);
  // Reuses entryFor by wrapping the id in the JSON it expects.
  const Entry entry = entryFor(*s, json{{"id", objectId}});
  if (!entry.site) throw BridgeError(404, "this control has no face");
  com::FaceSnapshot snap;
  // Version 0 asks for a full picture whatever was pushed before, as subscribe's reset does.
  if (entry.site->face(0, snap) != com::kOk) throw BridgeError(500, "the face could not be drawn");
  return std::move(snap.image);
}

int CourseBridge::presentBox(const host::MessageBoxCall& call) {
  if (!session_) {
    // No page to ask: the box is logged and taken as answered.
    std::cerr << "message box without a page: " << call.text << '\n';
    return host::kIdOk;
  }
  const std::shared_ptr<Session> s = session_;
  const int id = s->nextDialog++;
  // A fresh id each time, so the entry is new and starts unanswered.
  Dialog& d = s->dialogs[id];  // map nodes stay put while later boxes are added
  d.call = call;
  if (s->autoAnswer) {
    d.answered = true;
    d.button = host::kIdOk;
  }
  if (s->push) s->push->pushEvent("dialog", dialogJson(id, d));
  // Modal: the control waits here, inside its call, while the loop goes on.
  loop_.runUntil([&] { return d.answered || s->closed; });
  // An unanswered box, left when the session closed, counts as OK.
  return d.answered ? d.button : host::kIdOk;
}

}  // namespace coursehost
