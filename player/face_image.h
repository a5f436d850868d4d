// The player's face as the user sees it, as an image: the strip with its two lines and its
// scroll bar, over the buttons that lie under the strip.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host/raster.h"
#include "player/audiographic.h"

namespace norrel {

// The control's face, kControlWidth x kControlHeight twips at 15 twips per pixel.
host::Raster renderFace(const audiographic& control);

// Writes the face as a PNG file, replacing it. On failure returns false and, when `error` is
// given, says why.
bool writeFacePng(const audiographic& control, const std::filesystem::path& file,
                  std::string* error = nullptr);

}  // namespace norrel
