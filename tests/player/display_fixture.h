// A player with a file loaded and its strip laid out as opening a file does, for the tests of
// the loudness envelope and the waveform drawing.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/errors.h"
#include "player/audiographic.h"
#include "tests/support/audiographic_access.h"
#include "tests/support/raised_error.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace displaytest {

using Access = norrel::AudiographicTestAccess;
using host::kBlack;
using host::kGreen;
using host::kWhite;
using testsupport::errorOf;

// 16-bit little-endian samples, one after the other.
inline std::vector<std::uint8_t> pcm16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  for (std::int16_t s : samples) {
    testsupport::WavBuilder::le16(out, static_cast<std::uint16_t>(s));
  }
  return out;
}

// Names parameterised cases by their `name` field.
struct ByName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

class DisplayTest : public testing::Test {
 protected:
  testsupport::UiContext ctx;
  norrel::audiographic player;
  norrel::Module1& m = norrel::Module1::get();

  // Writes a PCM file whose data chunk holds `data`; returns its path.
  std::string write(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const std::vector<std::uint8_t>& data, std::int32_t blockAlign = -1) {
    const auto path = ctx.root() / ("f" + std::to_string(++files_) + ".wav");
    testsupport::writeFile(path, testsupport::WavBuilder()
                                     .fmt(channels, rate, bits, false, 1, blockAlign)
                                     .data(data)
                                     .bytes());
    return path.string();
  }

  // Loads such a file.
  void load(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
            const std::vector<std::uint8_t>& data, std::int32_t blockAlign = -1) {
    std::string fn = write(channels, rate, bits, data, blockAlign);
    player.fileload(fn);
    ASSERT_EQ(m.waveLoaded, -1);
  }

  // The strip as opening a file lays it out: 20 seconds of sound per 6255 twips; a longer
  // file gets a wider strip whose scale is its inner width.
  void layOut() {
    const double duration =
        static_cast<double>(m.numSamples) * m.waveFormat.BlockAlign / m.waveFormat.AvgBytesPerSec;
    if (duration <= 20) {
      player.Picture1.setWidth(6255);
      return;
    }
    const double width = duration / 20 * 6255;
    player.Picture1.setWidth(width);
    player.Picture1.setScaleWidth(6195 + width - 6255);
  }

  void draw() { Access::DrawWaveform(player); }

  // An 8-bit mono file of `frames` frames all holding `sample`, opened and drawn.
  void openConstant(std::int32_t frames, std::uint32_t rate, std::uint8_t sample) {
    load(1, rate, 8, std::vector<std::uint8_t>(static_cast<std::size_t>(frames), sample));
    layOut();
    draw();
  }

  std::array<std::int16_t, 10001>& bars() { return Access::barHeights(player); }
  std::array<double, 101>& values() { return Access::laudValues(player); }
  // The whole strip as one plain raster.
  host::Raster image() const { return player.Picture1.image().toRaster(); }

 private:
  int files_ = 0;
};

}  // namespace displaytest
