// Writes a raster as an 8-bit RGB PNG file.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host/raster.h"

namespace host {

// Writes `image` to `file`, replacing it. On failure returns false and, when `error` is
// given, says why; a partly written file is removed.
bool writePng(const Raster& image, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace host
