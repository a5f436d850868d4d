// Reads a face PNG sent by the course host, for pixel checks.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Pixels lie row by row from the top, three bytes each; a failed decode leaves width and height at
// 0 and rgb empty.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // x and y must lie inside the picture; pixel (2, 1) of a 416-wide face starts at byte (1 * 416 +
  // 2) * 3 = 1254.
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // Columns whose pixel at row y has colour c.
  std::vector<int> columnsAt(int y, Rgb c) const {
    std::vector<int> out;
    for (int x = 0; x < width; ++x)
      if (at(x, y) == c) out.push_back(x);
    return out;
  }
  int count(Rgb c) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += at(x, y) == c;
    return n;
  }
};

inline Picture decodePng(const std::string& bytes) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return p;
  // Set after the header is read and before sizing, so the buffer holds three bytes per pixel and
  // finish_read converts any PNG format to that; stride 0 packs the rows.
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

inline constexpr Rgb kBarGreen{0, 255, 0};
inline constexpr Rgb kStartBlue{0, 0, 255};
inline constexpr Rgb kCursorRed{255, 0, 0};

}  // namespace hosttest
