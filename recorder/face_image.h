// The recorder's face as the user sees it, as an image: the level trace on its colour band,
// the scroll bar under it, the three buttons and the time label, on light grey.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host/raster.h"
#include "recorder/showmeter.h"

namespace skelda {

// The control's face, kControlWidth x kControlHeight twips at 15 twips per pixel.
host::Raster renderFace(const showmeter& control);

// Writes the face as a PNG file, replacing it. On failure returns false and, when `error` is
// given, says why.
bool writeFacePng(const showmeter& control, const std::filesystem::path& file,
                  std::string* error = nullptr);

}  // namespace skelda
