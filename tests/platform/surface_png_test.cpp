/*
 * Writes rasters to PNG files and checks each result by reading it back through libpng's
 * simplified reader. All files go in a per-process temporary folder that SetUp creates and
 * TearDown removes. readBack decodes to packed RGB bytes and rebuilds a Raster, so comparing
 * rasters checks every pixel, including which byte holds which channel. The tests cover a round
 * trip, overwriting an existing file, and failures that must report an error and leave nothing
 * behind.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/png_writer.h"
#include "platform/host/raster.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at the same time from sharing
    // or deleting each other's files.
    dir_ = fs::temp_directory_path() / ("surface_png_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads an RGB PNG back into a raster through libpng's own reader.
  static Raster readBack(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    // Setting PNG_FORMAT_RGB after the header is read makes libpng convert whatever is stored into
    // three bytes per pixel, which the index arithmetic below assumes.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> data(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the packed row width; on failure the helper returns a
    // default raster instead of throwing.
    if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr)) return {};
    Raster r(static_cast<int>(image.width), static_cast<int>(image.height));
    for (int y = 0; y < r.height(); ++y) {
      for (int x = 0; x < r.width(); ++x) {
        const png_byte* p = &data[(static_cast<std::size_t>(y) * r.width() + x) * 3];
        // Byte 0 (red) goes to the low byte of Color, green to bits 8..15 and blue to bits 16..23;
        // for example, bytes FF,00,00 give 0x0000FF, the red pixel set in the round-trip test.
        r.setPixel(x, y, p[0] | (Color{p[1]} << 8) | (Color{p[2]} << 16));
      }
    }
    return r;
  }

  fs::path dir_;
};

TEST_F(PngWriterTest, RoundTripKeepsEveryPixelAndChannelOrder) {
  Raster r(7, 3, 0xFFFFFF);
  // Colours are laid out as 0xBBGGRR, so these three pixels show whether each channel lands in its
  // own place or gets swapped.
  r.setPixel(0, 0, 0x0000FF);  // red
  r.setPixel(1, 0, 0x00FF00);  // green
  r.setPixel(2, 0, 0xFF0000);  // blue
  r.fillRect(3, 1, 7, 3, 0x123456);
  const fs::path file = dir_ / "face.png";
  std::string error;
  ASSERT_TRUE(writePng(r, file, &error)) << error;
  const Raster back = readBack(file);
  EXPECT_EQ(back, r);

  png_image probe{};
  probe.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&probe, file.c_str()));
  // The stored format must carry the colour flag; png_image_free releases what begin_read set up,
  // because no finish_read follows.
  EXPECT_EQ(probe.format & PNG_FORMAT_FLAG_COLOR, PNG_FORMAT_FLAG_COLOR);
  png_image_free(&probe);
}

TEST_F(PngWriterTest, ReplacesAnExistingFile) {
  const fs::path file = dir_ / "again.png";
  ASSERT_TRUE(writePng(Raster(2, 2, 0), file));
  ASSERT_TRUE(writePng(Raster(3, 1, 0x00FF00), file));
  EXPECT_EQ(readBack(file), Raster(3, 1, 0x00FF00));
}

TEST_F(PngWriterTest, FailuresAreReportedAndLeaveNoFile) {
  std::string error;
  // A raster with no pixels can't be written: the call must fail with a message and must not leave
  // a partial file.
  EXPECT_FALSE(writePng(Raster(), dir_ / "empty.png", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir_ / "empty.png"));

  error.clear();
  // The parent folder doesn't exist, and writePng must not create it.
  EXPECT_FALSE(writePng(Raster(2, 2), dir_ / "missing" / "x.png", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);

  // error is not cleared before this call, so only the return value is checked.
  EXPECT_FALSE(writePng(Raster(2, 2), dir_, &error));  // a folder is not a file
}

}  // namespace
}  // namespace host
