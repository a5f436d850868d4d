/*
 * Renders the recorder's face into a raster from its six child controls and writes that raster to
 * a PNG file. writeFacePng renders afresh on each call, so the file shows the controls as they
 * stand at that moment.
 */
#include "recorder/face_image.h"

#include <vector>

#include "platform/host/face.h"
#include "platform/host/png_writer.h"

namespace skelda {

host::Raster renderFace(const showmeter& control) {
  // The scroll bar lies over the surface's bottom edge.
  const std::vector<host::FaceItem> items = {
      {&control.Scope, {}, 0},      {&control.HScroll1, {}, 1}, {&control.StartButton, {}, 0},
      {&control.StopButton, {}, 0}, {&control.Command1, {}, 0}, {&control.label2, {}, 0},
  };
  // The surface takes the control's design-time size and face colour.
  return host::composeFace(kControlWidth, kControlHeight, kFaceColor, items);
}

bool writeFacePng(const showmeter& control, const std::filesystem::path& file, std::string* error) {
  return host::writePng(renderFace(control), file, error);
}

}  // namespace skelda
