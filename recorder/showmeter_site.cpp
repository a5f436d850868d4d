// The recorder as a host shows it: its face and the children a user works.
#include "recorder/showmeter_site.h"

#include "platform/component/face_site.h"

namespace skelda {
namespace {

class ShowmeterSite final : public com::FaceSite {
 public:
  ShowmeterSite(showmeter& control, std::vector<com::NamedChild> children)
      : FaceSite(kControlWidth, kControlHeight, kFaceColor, std::move(children), &control.focus),
        control_(control) {}

  // As on destruction: a running recording is finished, which also ends a dostart still
  // waiting in its capture loop.
  void pageClosing() override {
    if (control_.DevHandle != 0) control_.dostop();
  }

 private:
  showmeter& control_;
};

}  // namespace

std::unique_ptr<com::SiteSource> makeShowmeterSite(showmeter& c) {
  // The same children and stacking as renderFace: the scroll bar over the trace's bottom edge.
  std::vector<com::NamedChild> children = {
      {"Scope", {&c.Scope, {}, 0}},
      {"HScroll1", {&c.HScroll1, {}, 1}},
      {"StartButton", {&c.StartButton, {}, 0}},
      {"StopButton", {&c.StopButton, {}, 0}},
      {"Command1", {&c.Command1, {}, 0}},
      {"label2", {&c.label2, {}, 0}},
  };
  return std::make_unique<ShowmeterSite>(c, std::move(children));
}

}  // namespace skelda
