// The child controls a control's face is built from: buttons, labels, lines, a horizontal
// scroll bar and host timers, plus the focus model that moves focus between them.
//
// They are plain data with events: properties without side effects are public fields,
// properties whose setting does something (a scroll bar's Value, a timer's Interval) are
// set through methods. Positions and sizes are in twips. Events are std::function members;
// an empty one is simply not raised. Everything runs on the owning UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host/message_loop.h"

namespace host {

// Error raised when a property is given a value outside its range.
inline constexpr int kErrInvalidPropertyValue = 380;

// Where a child sits in its parent, in twips.
struct Placement {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
};

class FocusScope;

// A child that can hold the focus. Its FocusScope raises the events.
class Focusable {
 public:
  Focusable() = default;
  Focusable(const Focusable&) = delete;
  Focusable& operator=(const Focusable&) = delete;
  virtual ~Focusable();

  std::function<void()> onGotFocus;
  std::function<void()> onLostFocus;

  bool hasFocus() const;

 private:
  friend class FocusScope;
  FocusScope* scope_ = nullptr;  // set while this child holds the focus of a scope
};

// The focus of one control's children. At most one child holds it; nullptr means the focus
// is outside the control (on the page).
class FocusScope {
 public:
  FocusScope() = default;
  FocusScope(const FocusScope&) = delete;
  FocusScope& operator=(const FocusScope&) = delete;
  ~FocusScope();

  // Moves the focus: the old holder gets onLostFocus, then the new one onGotFocus. When the
  // focus comes in from the page onEnterFocus is raised first; when it leaves for the page
  // onExitFocus is raised last. Moving the focus to its holder does nothing. A handler may
  // move the focus again; the events of the interrupted move that are still due are dropped.
  void setFocus(Focusable* target);
  Focusable* focused() const { return focused_; }

  // The focus enters the control from the page / leaves it for the page.
  std::function<void()> onEnterFocus;
  std::function<void()> onExitFocus;

 private:
  friend class Focusable;
  Focusable* focused_ = nullptr;
};

class Button : public Placement, public Focusable {
 public:
  std::string Caption;
  bool Enabled = true;
  bool Visible = true;
  std::function<void()> onClick;

  // A click by the user: raises onClick when the button is enabled and visible.
  void click();
};

class Label : public Placement {
 public:
  std::string Caption;
  bool Visible = true;
};

// A straight line on a drawing surface, in the surface's units; its coordinates are Singles.
class Line {
 public:
  float X1 = 0;
  float Y1 = 0;
  float X2 = 0;
  float Y2 = 0;
  std::uint32_t BorderColor = 0;  // 0x00BBGGRR
  bool Visible = true;
};

// A horizontal scroll bar. Value, Min and Max are 32-bit in the API; in the default 16-bit
// mode (`wide` false) they keep the host's Integer range and a value outside -32768..32767
// raises Overflow (6), as converting it to Integer would. Min may exceed Max (a reversed bar).
class HScrollBar : public Placement, public Focusable {
 public:
  std::int32_t Value() const { return value_; }
  std::int32_t Min() const { return min_; }
  std::int32_t Max() const { return max_; }

  // Raises Invalid property value (380) when v lies outside Min..Max; raises onChange when
  // the value changes.
  void setValue(std::int32_t v);
  // Changing a bound moves a Value that falls outside onto the bound (raising onChange).
  void setMin(std::int32_t v);
  void setMax(std::int32_t v);

  // A user action (arrow or page click, thumb drag): moves Value by delta, stopping at the
  // bounds. Does nothing while disabled.
  void scrollBy(std::int32_t delta);

  // Lets Value, Min and Max use the whole 32-bit range.
  void setWide(bool wide) { wide_ = wide; }
  bool wide() const { return wide_; }

  std::int32_t SmallChange = 1;
  std::int32_t LargeChange = 1;
  bool Enabled = true;
  bool Visible = true;
  std::function<void()> onChange;

 private:
  void checkRange(std::int32_t v) const;
  void clampValue();
  std::int32_t value_ = 0;
  std::int32_t min_ = 0;
  std::int32_t max_ = 32767;
  bool wide_ = false;
};

// A host timer: onTick runs on the loop every Interval milliseconds while Enabled and
// Interval > 0. Setting Enabled or Interval restarts the count from the moment of setting.
class Timer {
 public:
  explicit Timer(MessageLoop& loop);
  Timer();  // on the calling thread's loop
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  std::int32_t Interval() const { return interval_; }
  void setEnabled(bool enabled);
  // 0..65535; anything else raises Invalid property value (380).
  void setInterval(std::int32_t ms);

  std::function<void()> onTick;

 private:
  void restart();
  MessageLoop& loop_;
  bool enabled_ = true;
  std::int32_t interval_ = 0;
  MessageLoop::TimerId timer_ = 0;  // 0: not running
};

}  // namespace host
