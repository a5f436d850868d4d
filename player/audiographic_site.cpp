// The player as a host shows it: its face and the children a user works.
#include "player/audiographic_site.h"

#include "platform/component/face_site.h"

namespace norrel {

std::unique_ptr<com::SiteSource> makeAudiographicSite(audiographic& c) {
  // The same children and stacking as renderFace: buttons under the strip, the scroll bar over
  // its bottom edge.
  std::vector<com::NamedChild> children = {
      {"Command1", {&c.Command1, {}, 0}},
      {"Command2", {&c.Command2, {}, 0}},
      {"Command3", {&c.Command3, {}, 0}},
      {"Command4", {&c.Command4, {}, 0}},
      {"Command5", {&c.Command5, {}, 0}},
      {"Command6", {&c.Command6, {}, 0}},
      {"Picture1", {&c.Picture1, {&c.Line1, &c.Line2}, 1}},
      {"HScroll1", {&c.HScroll1, {}, 2}},
  };
  return std::make_unique<com::FaceSite>(kControlWidth, kControlHeight, host::kWhite,
                                         std::move(children), &c.focus);
}

}  // namespace norrel
