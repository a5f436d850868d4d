// What a control offers a host beside its dispatch interface so that the host can show it and
// let a user work it without knowing anything of it: its face as an image with a change
// counter, and user input delivered as the events of its own child controls.
//
// A host asks an object for kIidControlSite through QueryInterface; a control without a face
// answers kENoInterface.
#pragma once

#include <cstdint>
#include <string>

#include "platform/component/dispatch.h"
#include "platform/component/unknown.h"
#include "platform/host/raster.h"

namespace com {

inline constexpr Guid kIidControlSite{
    0x6F0C2A41, 0x3B7E, 0x4D52, {0x9A, 0x18, 0x5C, 0x27, 0xE4, 0x90, 0x11, 0xB3}};

// The face as the user sees it right now.
struct FaceSnapshot {
  std::uint64_t version = 0;  // grows whenever the picture changes
  bool focused = false;       // one of the control's children holds the focus
  host::Raster image;         // the face at 15 twips per pixel
};

// One piece of user input. Names of children are the control's own (`Picture1`, `HScroll1`,
// `Command2`); an empty child on a pointer event means "whatever lies under the point".
//
//   type "pointerdown" / "pointerup": x, y in face pixels; the child under the point takes the
//     focus on the press; the release goes to it as a mouse release (a drawing surface, in its
//     user units), a click (a button released where it was pressed) or a scroll-bar action.
//   type "mouseup":  a mouse release on the drawing surface `child` at x, y in its user units.
//   type "click":    the button `child` is clicked (it takes the focus first).
//   type "scroll":   the scroll bar `child` is worked: part "left-arrow", "right-arrow",
//     "left-track", "right-track" or "thumb" (dragged to `value`). It takes the focus first.
//   type "focus":    the focus moves to `child`, or to the page outside the control when empty.
struct UserEvent {
  std::string type;
  std::string child;
  double x = 0;
  double y = 0;
  std::int16_t button = 1;
  std::int16_t shift = 0;
  std::string part;
  std::int32_t value = 0;
};

class ControlSite : public Unknown {
 public:
  // Fills `face` and answers kOk when the face differs from version `knownVersion`; answers
  // kFalse (leaving `face` as it was) when it has not changed since.
  virtual HRESULT face(std::uint64_t knownVersion, FaceSnapshot& face) noexcept = 0;
  // Delivers the event on the calling (UI) thread. An event the control cannot take, or an
  // error raised by its handler, fails with the run-time error in `error`.
  virtual HRESULT userEvent(const UserEvent& event, ErrorInfo& error) noexcept = 0;
  // The page is going away: the control does now what it does when it is destroyed (a
  // recording is finished), so that work it has in progress inside a call still on the stack
  // ends rather than waiting for a page that will not come back. Called on the UI thread once,
  // before the host lets the control go; nothing the control does here reaches the page.
  virtual void pageClosing() noexcept = 0;

 protected:
  ~ControlSite() = default;
};

// The control-side half, implemented beside the control class (no reference counting): the
// dispatch object that owns the control exposes it as its ControlSite. May throw.
class SiteSource {
 public:
  virtual ~SiteSource() = default;
  virtual bool face(std::uint64_t knownVersion, FaceSnapshot& face) = 0;
  virtual void userEvent(const UserEvent& event) = 0;
  // See ControlSite::pageClosing. Nothing to do by default.
  virtual void pageClosing() {}
};

}  // namespace com
