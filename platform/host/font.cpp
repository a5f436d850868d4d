/*
 * Measures and draws UTF-8 text with FreeType, turning each code point into a one-bit bitmap that
 * is rendered on first use and then cached in Impl. The constructor loads the face, sets its pixel
 * size and derives the ascent and line height; any failure leaves the face null, so the fixed
 * fallback metrics stay in force. lineWidth and drawLine both walk the text with nextCodePoint and
 * take each advance from the cached glyph, or the fixed advance when there is no face. defaultFont
 * builds one font per thread.
 */
#include "platform/host/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace host {

namespace {

// The stand-in metric when no face could be loaded: a fixed cell per character.
constexpr int kFallbackLineHeight = 13;
constexpr int kFallbackAscent = 10;
constexpr int kFallbackAdvance = 6;

// Next code point of UTF-8 text; malformed input yields U+FFFD and moves on one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  // Bytes are read as unsigned so the comparisons against 0x80 and the masks below also hold where
  // char is signed.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte sets how many continuation bytes follow and which payload bits it keeps; for
  // 0xC3 0xA9, extra is 1 and cp starts at 3, then (3 << 6) | 0x29 gives U+00E9.
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07u;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text consumes only its lead byte, so the bytes after it
  // are decoded on their own.
  if (i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  i += static_cast<std::size_t>(extra) + 1;
  // The whole sequence has already been consumed, so surrogates and values above U+10FFFF become
  // U+FFFD without being decoded again.
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  return cp > 0x10FFFF || surrogate ? 0xFFFD : cp;
}

// A glyph whose FT_Load_Char failed stays all zero: it has no ink and no advance.
struct Glyph {
  int advance = 0;
  int left = 0;  // from the pen position to the bitmap's first column
  int top = 0;   // from the baseline up to the bitmap's first row
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> bits;  // one byte per pixel, 1 = ink
};

}  // namespace

// lineHeight and ascent keep the fallback values unless the constructor gets through every
// FreeType step.
struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int lineHeight = kFallbackLineHeight;
  int ascent = kFallbackAscent;
  std::unordered_map<char32_t, Glyph> glyphs;

  // The face belongs to the library, so it is released first.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Callers ask only when a face is loaded. Failed loads are cached as well, so they are not
  // retried, and the returned reference stays valid when the map rehashes.
  const Glyph& glyph(char32_t cp) {
    auto it = glyphs.find(cp);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      // The advance is in 26.6 fixed point, and +32 rounds it to the nearest pixel: 416 (6.5 px)
      // becomes 448 >> 6 = 7.
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      const FT_Bitmap& bm = slot->bitmap;
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      g.bits.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
      for (int y = 0; y < g.rows; ++y) {
        // pitch is used rather than width because bitmap rows may be padded.
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
          // Mono bitmaps pack eight pixels per byte, most significant bit first; any gray bitmap
          // is cut at 128.
          const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO
                               ? ((row[x >> 3] >> (7 - (x & 7))) & 1)
                               : row[x] >= 128;
          g.bits[static_cast<std::size_t>(y) * g.width + x] = ink ? 1 : 0;
        }
      }
    }
    return glyphs.emplace(cp, std::move(g)).first->second;
  }
};

Font::Font(const std::filesystem::path& file, int pixelSize) : impl_(std::make_unique<Impl>()) {
  pixelSize = std::clamp(pixelSize, 1, 512);
  if (FT_Init_FreeType(&impl_->library) != 0) {
    // Reset to null so ~Impl does not release a library that never started.
    impl_->library = nullptr;
    return;
  }
  if (FT_New_Face(impl_->library, file.c_str(), 0, &impl_->face) != 0) {
    impl_->face = nullptr;
    return;
  }
  if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    // The face is freed right away so hasFace reports false and the fallback metrics stay.
    FT_Done_Face(impl_->face);
    impl_->face = nullptr;
    return;
  }
  const FT_Size_Metrics& m = impl_->face->size->metrics;
  // Both metrics are rounded up from 26.6 values, and the descender is negative, hence the
  // negation: an ascender of 640 gives 10, a descender of -192 gives 3, and the line height is 13.
  impl_->ascent = static_cast<int>((m.ascender + 63) >> 6);
  const int descent = static_cast<int>((-m.descender + 63) >> 6);
  impl_->lineHeight = std::max(1, impl_->ascent + descent);
}

Font::~Font() = default;

const Font& Font::defaultFont() {
  // thread_local gives every thread its own FreeType library, face and glyph cache.
  thread_local const Font font(kDefaultFontFile, kDefaultFontPixels);
  return font;
}

bool Font::hasFace() const {
  return impl_->face != nullptr;
}

int Font::lineHeight() const {
  return impl_->lineHeight;
}

int Font::ascent() const {
  return impl_->ascent;
}

int Font::lineWidth(std::string_view utf8) const {
  // The sum is kept in a long long and clamped to the int range on return.
  long long width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, i);
    width += impl_->face ? impl_->glyph(cp).advance : kFallbackAdvance;
  }
  return static_cast<int>(std::min<long long>(width, 0x7FFFFFFF));
}

void Font::drawLine(Raster& target, int x, int y, std::string_view utf8, Color pen, int op) const {
  long long penX = x;
  const long long baseline = static_cast<long long>(y) + impl_->ascent;
  // The loop stops once the pen passes the right edge; text that starts left of the target is
  // still decoded so its advances count.
  for (std::size_t i = 0; i < utf8.size() && penX < target.width();) {
    const char32_t cp = nextCodePoint(utf8, i);
    if (!impl_->face) {
      // With penX 10 the box spans columns 11..14 and rows baseline-7..baseline-1; it is skipped
      // when it lies wholly outside, and spaces only advance.
      const bool rowVisible = baseline > 0 && baseline - 8 < target.height();
      if (cp != U' ' && rowVisible && penX > -kFallbackAdvance) {
        const int x0 = static_cast<int>(penX) + 1, x1 = x0 + kFallbackAdvance - 3;
        const int y0 = static_cast<int>(baseline) - 7, y1 = static_cast<int>(baseline) - 1;
        target.line(x0, y0, x1, y0, pen, op);
        target.line(x0, y1, x1, y1, pen, op);
        target.line(x0, y0 + 1, x0, y1 - 1, pen, op);
        target.line(x1, y0 + 1, x1, y1 - 1, pen, op);
      }
      penX += kFallbackAdvance;
      continue;
    }
    const Glyph& g = impl_->glyph(cp);
    // gx and gy are the bitmap's top-left corner, and each ink pixel is clipped to the target on
    // its own.
    const long long gx = penX + g.left, gy = baseline - g.top;
    for (int row = 0; row < g.rows; ++row) {
      const long long py = gy + row;
      if (py < 0 || py >= target.height()) continue;
      for (int col = 0; col < g.width; ++col) {
        if (!g.bits[static_cast<std::size_t>(row) * g.width + col]) continue;
        const long long px = gx + col;
        if (px < 0 || px >= target.width()) continue;
        target.plot(static_cast<int>(px), static_cast<int>(py), pen, op);
      }
    }
    penX += g.advance;
  }
}

}  // namespace host
