// The background image of the recorder's drawing surface: a horizontal band that shades from
// orange at the top and bottom edges through yellow to light green along the middle.
#pragma once

#include "platform/host/raster.h"

namespace skelda {

inline constexpr host::Color kBandOrange = 0x00A5FF;
inline constexpr host::Color kBandYellow = 0x00FFFF;
inline constexpr host::Color kBandGreen = 0x90EE90;

host::Raster makeScopeBand(int widthPixels, int heightPixels);

}  // namespace skelda
