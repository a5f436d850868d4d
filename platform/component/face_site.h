// A ready-made SiteSource for a control built from the host's child controls: it composes
// the face from a named list of children, counts its changes, finds the child under a pointer
// and delivers input as that child's own events. A control lists its children once; nothing
// here knows what the control does with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/component/control_site.h"
#include "platform/host/face.h"

namespace com {

struct NamedChild {
  std::string name;  // the child's name on the control
  host::FaceItem item;
};

class FaceSite : public SiteSource {
 public:
  // `children` point into the control, which outlives the site. `focus` is the control's
  // focus among its children (nullptr: none of them takes the focus).
  FaceSite(double widthTwips, double heightTwips, host::Color background,
           std::vector<NamedChild> children, host::FocusScope* focus);

  bool face(std::uint64_t knownVersion, FaceSnapshot& face) override;
  // Raises Invalid procedure call or argument (5) for an unknown type, child or part.
  void userEvent(const UserEvent& event) override;

 private:
  const NamedChild* childNamed(const std::string& name) const;
  const NamedChild* childAt(double x, double y) const;
  void takeFocus(const NamedChild& child);
  void pointerDown(const NamedChild& child, double x, double y);
  void pointerUp(const NamedChild& child, const UserEvent& event);
  void scroll(const NamedChild& child, const std::string& part, std::int32_t value);

  double widthTwips_;
  double heightTwips_;
  host::Color background_;
  std::vector<NamedChild> children_;
  host::FocusScope* focus_;
  host::Raster last_;
  std::uint64_t version_ = 0;
  const NamedChild* pressed_ = nullptr;  // the child a pointer went down on
};

}  // namespace com
