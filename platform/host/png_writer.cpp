/*
 * Encodes a Raster as an 8-bit RGB PNG through libpng. writePng unpacks the pixels into a byte
 * buffer with one row pointer per line, opens the file and hands both to encode, which makes the
 * libpng calls under a setjmp. libpng reports errors through onPngError, which saves the message
 * and jumps back so that encode returns false. PngWriteState frees the libpng structures once
 * encode is done, and on any failure the file is closed and removed.
 */
#include "platform/host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace host {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Holds libpng's write state; everything it needs across the longjmp lives outside.
struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteState() { png_destroy_write_struct(&png, &info); }
};

void onPngError(png_structp png, png_const_charp message) {
  // The error pointer is the std::string that encode registers, so the message is copied there
  // before png_longjmp returns control to the setjmp in encode.
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message;
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors end the encoding.
void onPngWarning(png_structp, png_const_charp) {}

// Runs the libpng calls; kept free of objects with destructors because of the longjmp.
bool encode(PngWriteState& st, std::FILE* out, const Raster& image,
            const std::vector<png_bytep>& rows, std::string& message) {
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, onPngError, onPngWarning);
  if (!st.png) return false;
  st.info = png_create_info_struct(st.png);
  if (!st.info) return false;
  // A nonzero return means onPngError jumped back here after a failed libpng call.
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_init_io(st.png, out);
  png_set_IHDR(st.png, st.info, static_cast<png_uint_32>(image.width()),
               static_cast<png_uint_32>(image.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(st.png, st.info);
  // libpng takes a non-const row array, although writing only reads the rows.
  png_write_image(st.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(st.png, nullptr);
  return true;
}

}  // namespace

bool writePng(const Raster& image, const std::filesystem::path& file, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (image.empty()) return fail("an empty image cannot be written as PNG");

  // Colours are 0x00BBGGRR: red is the low byte, so the bytes of each pixel go out low first.
  const std::size_t stride = static_cast<std::size_t>(image.width()) * 3;
  std::vector<png_byte> data(stride * static_cast<std::size_t>(image.height()));
  std::size_t k = 0;
  // Each pixel becomes three bytes, red, green and blue, so 0x00336699 is written as 0x99, 0x66,
  // 0x33.
  for (const Color c : image.pixels()) {
    data[k++] = static_cast<png_byte>(c & 0xFF);
    data[k++] = static_cast<png_byte>((c >> 8) & 0xFF);
    data[k++] = static_cast<png_byte>((c >> 16) & 0xFF);
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = data.data() + y * stride;

  // Mode "wb" truncates an existing file, which is how the file is replaced.
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) return fail("cannot create " + file.string() + ": " + std::strerror(errno));
  std::string message;
  bool ok;
  {
    // The scope frees the libpng state before the file is closed below.
    PngWriteState st;
    ok = encode(st, out.get(), image, rows, message);
  }
  // release hands the FILE over so that the unique_ptr does not close it a second time. A failing
  // fclose can mean that buffered bytes never reached the file.
  const bool closed = std::fclose(out.release()) == 0;
  if (!ok || !closed) {
    std::error_code ignored;
    // Removal errors are ignored so that the reported reason stays the encoding or write failure.
    std::filesystem::remove(file, ignored);
    return fail(!ok ? "PNG encoding failed: " + message : "cannot write " + file.string());
  }
  return true;
}

}  // namespace host
