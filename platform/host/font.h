// Text with real font metrics: a TrueType face rendered through FreeType as crisp one-bit
// glyphs, so every text pixel is either drawn with the pen (through a raster operation) or
// left alone. When the font file cannot be loaded a built-in fixed metric stands in and
// glyphs are drawn as hollow boxes; nothing fails.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/host/raster.h"

namespace host {

// The default face: a plain sans serif at the size of a classic 8-point dialog font.
inline constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr int kDefaultFontPixels = 11;

class Font {
 public:
  // Loads `file` at `pixelSize` pixels per em; falls back to the built-in metric on failure.
  Font(const std::filesystem::path& file, int pixelSize);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The calling thread's default font (kDefaultFontFile, kDefaultFontPixels).
  static const Font& defaultFont();

  // True when the face came from the font file, false for the built-in fallback.
  bool hasFace() const;

  // Height of one line of text, in pixels.
  int lineHeight() const;
  // Pixels from the top of a line down to its baseline.
  int ascent() const;

  // Advance width of one line of UTF-8 text in pixels (line breaks are not looked at).
  int lineWidth(std::string_view utf8) const;

  // Draws one line of UTF-8 text with the top of its line box at (x, y): each set glyph pixel
  // is combined with `pen` through `op`; other pixels are left as they are.
  void drawLine(Raster& target, int x, int y, std::string_view utf8, Color pen, int op) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
