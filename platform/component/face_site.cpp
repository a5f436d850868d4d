/*
 * Composes a control's children into one face raster, with a version that grows when the picture
 * changes, and turns each UserEvent into a child's own action. Children are found by name, or by
 * hit-testing pixel boxes derived from their twip positions. A press records the child under the
 * pointer in pressed_, and the next release acts only on that same child, so presses and releases
 * must come in order. An unknown event type, a name no child has, a child of the wrong kind or a
 * non-finite point raises the invalid-call run-time error.
 */
#include "platform/component/face_site.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/host/picture_box.h"
#include "platform/runtime/errors.h"

namespace com {
namespace {

// The box is half-open, so a point on the right or bottom edge lies outside it and two touching
// children never both claim it.
struct Box {
  double x0, y0, x1, y1;
  bool contains(double x, double y) const { return x >= x0 && y >= y0 && x < x1 && y < y1; }
};

// Negative sizes clamp to zero, giving an empty box that contains no point.
Box pixelBox(double left, double top, double width, double height) {
  const double x = host::twipsToPixels(left), y = host::twipsToPixels(top);
  return {x, y, x + std::max(0, host::twipsToPixels(width)),
          y + std::max(0, host::twipsToPixels(height))};
}

template <class... F>
struct Visit : F... {
  using F::operator()...;
};
template <class... F>
Visit(F...) -> Visit<F...>;

// Picture boxes report their size through member functions, while the other kinds expose Width and
// Height fields.
Box boxOf(const host::FaceItem::Child& child) {
  return std::visit(
      Visit{[](const host::PictureBox* p) {
              return pixelBox(p->Left, p->Top, p->Width(), p->Height());
            },
            [](const auto* c) { return pixelBox(c->Left, c->Top, c->Width, c->Height); }},
      child);
}

// A null child pointer counts as hidden, so hit-testing skips it.
bool shown(const host::FaceItem::Child& child) {
  return std::visit([](const auto* c) { return c != nullptr && c->Visible; }, child);
}

[[noreturn]] void badEvent() {
  rt::raise(rt::kErrInvalidCall);
}

}  // namespace

FaceSite::FaceSite(double widthTwips, double heightTwips, host::Color background,
                   std::vector<NamedChild> children, host::FocusScope* focus)
    : widthTwips_(widthTwips),
      heightTwips_(heightTwips),
      background_(background),
      children_(std::move(children)),
      focus_(focus) {}

// The face is composed on every call, and only a picture that differs from the last one bumps the
// version.
bool FaceSite::face(std::uint64_t knownVersion, FaceSnapshot& face) {
  std::vector<host::FaceItem> items;
  items.reserve(children_.size());
  for (const NamedChild& c : children_) items.push_back(c.item);
  host::Raster now = host::composeFace(widthTwips_, heightTwips_, background_, items);
  // The version_ == 0 test makes the first call record its picture as version 1, even against an
  // empty last_.
  if (version_ == 0 || !(now == last_)) {
    last_ = std::move(now);
    ++version_;
  }
  // A caller that passes the version it already holds gets false; passing 0 after the first call
  // always returns the current face.
  if (version_ == knownVersion) return false;
  face.version = version_;
  face.focused = focus_ != nullptr && focus_->focused() != nullptr;
  face.image = last_;
  return true;
}

// Comparison is exact, and a miss raises rather than returning null, so callers dereference the
// result directly.
const NamedChild* FaceSite::childNamed(const std::string& name) const {
  for (const NamedChild& c : children_) {
    if (c.name == name) return &c;
  }
  badEvent();
}

// The topmost shown child under the point: the highest stacking order, the later one of equals.
const NamedChild* FaceSite::childAt(double x, double y) const {
  const NamedChild* hit = nullptr;
  for (const NamedChild& c : children_) {
    if (!shown(c.item.child) || !boxOf(c.item.child).contains(x, y)) continue;
    if (hit == nullptr || c.item.z >= hit->item.z) hit = &c;
  }
  return hit;
}

// Only enabled pictures, scroll bars and buttons take focus, and labels never do. Without a focus
// scope this does nothing. The const_casts are needed because face items hold const pointers.
void FaceSite::takeFocus(const NamedChild& child) {
  if (focus_ == nullptr) return;
  std::visit(Visit{[&](const host::PictureBox* p) {
                     if (p->Enabled) focus_->setFocus(const_cast<host::PictureBox*>(p));
                   },
                   [&](const host::HScrollBar* s) {
                     if (s->Enabled) focus_->setFocus(const_cast<host::HScrollBar*>(s));
                   },
                   [&](const host::Button* b) {
                     if (b->Enabled) focus_->setFocus(const_cast<host::Button*>(b));
                   },
                   [](const host::Label*) {}},
             child.item.child);
}

void FaceSite::userEvent(const UserEvent& event) {
  if (event.type == "focus") {
    if (event.child.empty()) {
      // An empty child moves the focus out of the control altogether.
      if (focus_) focus_->setFocus(nullptr);
      return;
    }
    takeFocus(*childNamed(event.child));
    return;
  }
  if (event.type == "pointerdown" || event.type == "pointerup") {
    // Non-finite points are rejected before hit-testing.
    if (!std::isfinite(event.x) || !std::isfinite(event.y)) badEvent();
    const NamedChild* child = childAt(event.x, event.y);
    if (event.type == "pointerdown") {
      // The press is recorded even over empty space, so a release there acts on nothing.
      pressed_ = child;
      if (child) pointerDown(*child, event.x, event.y);
      return;
    }
    // Clearing pressed_ pairs one press with one release; a second release without a new press
    // does nothing.
    const NamedChild* pressed = std::exchange(pressed_, nullptr);
    // A button clicks only when released where it was pressed.
    if (child && pressed == child) pointerUp(*child, event);
    return;
  }
  // Every remaining event type needs a named child.
  const NamedChild& child = *childNamed(event.child);
  if (event.type == "mouseup") {
    // Only a drawing surface takes mouseup; x and y are passed on as its user units. A surface
    // with no handler ignores it.
    const auto* const* p = std::get_if<const host::PictureBox*>(&child.item.child);
    if (!p || !std::isfinite(event.x) || !std::isfinite(event.y)) badEvent();
    if (const auto handler = (*p)->onMouseUp) {
      handler(event.button, event.shift, static_cast<float>(event.x), static_cast<float>(event.y));
    }
  } else if (event.type == "click") {
    const auto* const* b = std::get_if<const host::Button*>(&child.item.child);
    if (!b) badEvent();
    takeFocus(child);
    const_cast<host::Button*>(*b)->click();
  } else if (event.type == "scroll") {
    if (!std::holds_alternative<const host::HScrollBar*>(child.item.child)) badEvent();
    takeFocus(child);
    scroll(child, event.part, event.value);
  } else {
    badEvent();
  }
}

// Scroll bars act on the press; pictures and buttons only take the focus here and act on the
// release.
void FaceSite::pointerDown(const NamedChild& child, double x, double) {
  takeFocus(child);
  const auto* const* s = std::get_if<const host::HScrollBar*>(&child.item.child);
  if (!s) return;
  // The parts as the face draws them: square arrows at both ends, a square thumb between.
  const host::HScrollBar& bar = **s;
  const Box b = boxOf(child.item.child);
  const double w = b.x1 - b.x0, h = b.y1 - b.y0;
  // E.g. a bar 100 px wide and 17 px high: arrow = min(17, 50) = 17, track = 66, thumb = 17.
  const double arrow = std::min(h, std::floor(w / 2));
  const double at = x - b.x0;
  if (at < arrow) return scroll(child, "left-arrow", 0);
  if (at >= w - arrow) return scroll(child, "right-arrow", 0);
  const double track = w - 2 * arrow;
  const double thumb = std::min(h, track);
  const double span = static_cast<double>(bar.Max()) - bar.Min();
  const double frac = span == 0 ? 0.0 : (static_cast<double>(bar.Value()) - bar.Min()) / span;
  // With Min 0, Max 100 and Value 50: frac = 0.5 and thumbAt = 17 + floor(49 × 0.5 + 0.5) = 42. So
  // x 30 is left-track, 60 is right-track, and 42–58 hits the thumb.
  const double thumbAt = arrow + std::floor((track - thumb) * std::clamp(frac, 0.0, 1.0) + 0.5);
  // A press on the thumb itself does nothing; dragging arrives as a "scroll" event with part
  // "thumb".
  if (at < thumbAt) return scroll(child, "left-track", 0);
  if (at >= thumbAt + thumb) return scroll(child, "right-track", 0);
}

// Face pixels become pixels of the inner area: with box x0 10, a 2 px border and event x 15, the
// picture gets 3. Scroll bars and labels do nothing on release.
void FaceSite::pointerUp(const NamedChild& child, const UserEvent& event) {
  if (const auto* p = std::get_if<const host::PictureBox*>(&child.item.child)) {
    const Box b = boxOf(child.item.child);
    const double border = host::twipsToPixels((*p)->borderTwips());
    const_cast<host::PictureBox*>(*p)->mouseUp(event.button, event.shift, event.x - b.x0 - border,
                                               event.y - b.y0 - border);
  } else if (const auto* btn = std::get_if<const host::Button*>(&child.item.child)) {
    const_cast<host::Button*>(*btn)->click();
  }
}

void FaceSite::scroll(const NamedChild& child, const std::string& part, std::int32_t value) {
  auto* bar = const_cast<host::HScrollBar*>(std::get<const host::HScrollBar*>(child.item.child));
  // scrollBy moves towards Max for a positive step; Min lies at the left end.
  if (part == "left-arrow") {
    bar->scrollBy(-bar->SmallChange);
  } else if (part == "right-arrow") {
    bar->scrollBy(bar->SmallChange);
  } else if (part == "left-track") {
    bar->scrollBy(-bar->LargeChange);
  } else if (part == "right-track") {
    bar->scrollBy(bar->LargeChange);
  } else if (part == "thumb") {
    // dir makes the step land on `value` for a reversed range too. E.g. Min 0, Max 100, Value 30,
    // value 70 gives a step of 40. The 64-bit difference cannot overflow before the clamp.
    const std::int64_t dir = bar->Max() >= bar->Min() ? 1 : -1;
    const std::int64_t step = dir * (static_cast<std::int64_t>(value) - bar->Value());
    bar->scrollBy(static_cast<std::int32_t>(std::clamp<std::int64_t>(step, INT32_MIN, INT32_MAX)));
  } else {
    // An unknown part raises the invalid-call error.
    badEvent();
  }
}

}  // namespace com
