// The ready-made control site: a face composed from named children, its change counter, and
// pointer and named input delivered as the children's own events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/component/face_site.h"
#include "platform/host/picture_box.h"
#include "tests/support/raised_error.h"

namespace com {
namespace {

// Builds an event of the given type; an empty child leaves the site to route it by the pointer
// position x, y, given in face pixels.
UserEvent ev(std::string type, std::string child = "", double x = 0, double y = 0) {
  UserEvent e;
  e.type = std::move(type);
  e.child = std::move(child);
  e.x = x;
  e.y = y;
  return e;
}

// Builds a scroll event that names a bar child, the part of the bar acted on, and, for the thumb,
// the value it is dragged to.
UserEvent scroll(std::string child, std::string part, std::int32_t value = 0) {
  UserEvent e = ev("scroll", std::move(child));
  e.part = std::move(part);
  e.value = value;
  return e;
}

// A 300 x 150 pixel control: a strip (0,0)-(200,100) with a 2-pixel frame, over a button that
// it half hides; a second button beside it; a scroll bar (0,110)-(200,130) under it.
class FaceSiteTest : public ::testing::Test {
 protected:
  // Positions use 15 units per pixel, as 4500 x 2250 yields the 300 x 150 face: the hidden button
  // at 1500, 750 starts at pixel (100, 50), so the strip's lower 50 rows cover its top half, and
  // the side button at 3300 spans pixels 220 to 280.
  void SetUp() override {
    strip.setWidth(3000);
    strip.setHeight(1500);
    strip.setBorderStyle(1);
    // Only the width is rescaled, so a mouse y stays in 15-per-pixel units, and inner row 48
    // reports 720.
    strip.setScaleWidth(1000);
    strip.focusScope = &focus;
    // The handler truncates the coordinates, so the log shows whole units.
    strip.onMouseUp = [this](std::int16_t button, std::int16_t, float x, float y) {
      log.push_back("mouseup " + std::to_string(button) + " " + std::to_string(int(x)) + " " +
                    std::to_string(int(y)));
    };
    hidden.Left = 1500;
    hidden.Top = 750;
    hidden.Width = 1500;
    hidden.Height = 1500;
    side.Left = 3300;
    side.Top = 0;
    side.Width = 900;
    side.Height = 450;
    hidden.onClick = [this] { log.push_back("click hidden"); };
    side.onClick = [this] { log.push_back("click side"); };
    bar.Left = 0;
    bar.Top = 1650;
    bar.Width = 3000;
    bar.Height = 300;
    // With Max 100 and Value 50 the thumb sits mid-bar; an arrow moves by SmallChange 1 and a
    // track press by LargeChange 10.
    bar.setMax(100);
    bar.setValue(50);
    bar.SmallChange = 1;
    bar.LargeChange = 10;
    // The line is listed with the strip as something drawn with it, and the version test moves it
    // to change the picture.
    line.Y2 = 10000;
    line.BorderColor = host::kRed;
  }

  // Each child gets its control, the items drawn with it, and a stacking number; the strip's 1
  // above the hidden button's 0 is what lets it take the first case's press.
  FaceSite site() {
    return FaceSite(4500, 2250, host::kWhite,
                    {{"Hidden", {&hidden, {}, 0}},
                     {"Strip", {&strip, {&line}, 1}},
                     {"Side", {&side, {}, 0}},
                     {"Bar", {&bar, {}, 2}}},
                    &focus);
  }
  // A negative release coordinate means the release happens where the press was.
  void press(FaceSite& s, double x, double y, double upX = -1, double upY = -1) {
    s.userEvent(ev("pointerdown", "", x, y));
    s.userEvent(ev("pointerup", "", upX < 0 ? x : upX, upY < 0 ? y : upY));
  }

  host::FocusScope focus;
  host::PictureBox strip;
  host::Button hidden, side;
  host::HScrollBar bar;
  host::Line line;
  std::vector<std::string> log;
};

TEST_F(FaceSiteTest, PointerInputGoesToTheTopmostChildUnderIt) {
  struct Case {
    const char* what;
    double x, y, upX, upY;
    std::vector<std::string> log;
    const host::Focusable* focused;
    std::int32_t value;
  };
  // In the released-elsewhere case the press focuses the side button, but the release over the
  // strip clicks nothing and reaches no strip handler; at (280, 140) there is no child, so the
  // focus stays empty.
  const Case cases[] = {
      // Inner pixel (98, 48) of a 196-pixel-wide inner area scaled to 1000 units.
      {"strip over the button it hides", 100, 50, -1, -1, {"mouseup 1 500 720"}, &strip, 50},
      {"visible button", 250, 10, -1, -1, {"click side"}, &side, 50},
      {"button released elsewhere", 250, 10, 100, 50, {}, &side, 50},
      {"scroll bar left arrow", 5, 120, -1, -1, {}, &bar, 49},
      {"scroll bar right arrow", 195, 120, -1, -1, {}, &bar, 51},
      {"scroll bar track left of the thumb", 40, 120, -1, -1, {}, &bar, 40},
      {"scroll bar track right of the thumb", 160, 120, -1, -1, {}, &bar, 60},
      {"scroll bar thumb", 100, 120, -1, -1, {}, &bar, 50},
      {"nothing there", 280, 140, -1, -1, {}, nullptr, 50},
  };
  for (const Case& c : cases) {
    // Every case changes the bar, the log or the focus, so the fixture is rebuilt; SetUp touches
    // neither the log nor the focus, hence the two lines that follow.
    SetUp();
    log.clear();
    focus.setFocus(nullptr);
    FaceSite s = site();
    press(s, c.x, c.y, c.upX, c.upY);
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(focus.focused(), c.focused) << c.what;
    EXPECT_EQ(bar.Value(), c.value) << c.what;
  }
}

// Named events skip hit testing, so the mouseup's coordinates reach the strip's handler as given
// and the thumb value is clamped to Max. Each bad event names an unknown child, an event its child
// does not take, an unknown bar part, or an unknown type.
TEST_F(FaceSiteTest, NamedEventsReachTheirChildrenOrFailWithInvalidCall) {
  FaceSite s = site();
  s.userEvent(ev("click", "Hidden"));
  EXPECT_EQ(focus.focused(), &hidden);
  s.userEvent(ev("mouseup", "Strip", 250.5, 10));
  s.userEvent(scroll("Bar", "thumb", 80));
  EXPECT_EQ(bar.Value(), 80);
  s.userEvent(scroll("Bar", "thumb", 1000));
  EXPECT_EQ(bar.Value(), 100) << "a thumb stops at the bar's end";
  EXPECT_EQ(focus.focused(), &bar);
  // A focus event without a child clears the focus.
  s.userEvent(ev("focus", ""));
  EXPECT_EQ(focus.focused(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"click hidden", "mouseup 1 250 10"}));

  const UserEvent bad[] = {
      ev("click", "Nobody"),         ev("click", "Strip"),    ev("mouseup", "Side"),
      scroll("Strip", "left-arrow"), scroll("Bar", "middle"), ev("wiggle", "Strip"),
      ev("focus", "Nobody"),
  };

  for (const UserEvent& e : bad) {
    EXPECT_EQ(testsupport::errorOf([&] { s.userEvent(e); }), rt::kErrInvalidCall)
        << e.type << " " << e.child;
  }
}

// Asking with the version one already holds returns false until the drawn picture changes; the
// focus is reported in a snapshot but does not count as a change by itself.
TEST_F(FaceSiteTest, TheVersionGrowsOnlyWhenThePictureChanges) {
  FaceSite s = site();
  FaceSnapshot first;
  ASSERT_TRUE(s.face(0, first));
  EXPECT_EQ(first.image.width(), 300);
  EXPECT_EQ(first.image.height(), 150);
  EXPECT_FALSE(first.focused);

  FaceSnapshot again;
  EXPECT_FALSE(s.face(first.version, again)) << "nothing changed";
  focus.setFocus(&strip);
  EXPECT_FALSE(s.face(first.version, again)) << "the focus alone draws nothing";

  // Moving the line's x to 500 redraws the strip, so a newer version appears.
  line.X1 = line.X2 = 500;
  FaceSnapshot moved;
  ASSERT_TRUE(s.face(first.version, moved));
  EXPECT_GT(moved.version, first.version);
  EXPECT_TRUE(moved.focused);
  EXPECT_NE(moved.image, first.image);
  FaceSnapshot old;
  // Asking again from the first version still returns true and hands over the latest version, not
  // each step in between.
  EXPECT_TRUE(s.face(first.version, old)) << "a caller behind gets the newest face";
  EXPECT_EQ(old.version, moved.version);
}

}  // namespace
}  // namespace com
