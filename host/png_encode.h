// A raster as PNG bytes in memory, for sending over HTTP.
#pragma once

#include <string>

#include "platform/host/raster.h"

namespace coursehost {

// 8-bit RGB PNG, fast compression. Empty on failure.
std::string encodePng(const host::Raster& image);

std::string base64(const std::string& bytes);

}  // namespace coursehost
