/*
 * Builds the control's face as one raster: each visible part is listed with its stacking level and
 * handed to the host compositor, which paints them over a white background; writeFacePng renders
 * that raster and writes it out.
 */
#include "player/face_image.h"

#include <vector>

#include "platform/host/face.h"
#include "platform/host/png_writer.h"

namespace norrel {
namespace {

constexpr host::Color kControlBackground = host::kWhite;

// Stacking order: the buttons lie under the strip, the scroll bar over its bottom edge.
constexpr int kButtonsZ = 0;
constexpr int kStripZ = 1;
constexpr int kScrollBarZ = 2;

}  // namespace

host::Raster renderFace(const audiographic& control) {
  std::vector<host::FaceItem> items;
  // All six buttons share the lowest level, under the strip.
  for (const host::Button* button : {&control.Command1, &control.Command2, &control.Command3,
                                     &control.Command4, &control.Command5, &control.Command6}) {
    items.push_back({button, {}, kButtonsZ});
  }
  // The strip is listed with its two lines, so they are drawn as part of it.
  items.push_back({&control.Picture1, {&control.Line1, &control.Line2}, kStripZ});
  items.push_back({&control.HScroll1, {}, kScrollBarZ});
  return host::composeFace(kControlWidth, kControlHeight, kControlBackground, items);
}

bool writeFacePng(const audiographic& control, const std::filesystem::path& file,
                  std::string* error) {
  return host::writePng(renderFace(control), file, error);
}

}  // namespace norrel
