// A player on a manual clock with the virtual output device, and WAV files of a given length,
// for the playback, transport and cursor tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/virtual_device.h"
#include "player/audiographic.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace playback_test {

using Ms = host::Clock::duration;

struct WavSpec {
  double seconds = 10;
  std::uint32_t rate = 11025;
  std::uint16_t channels = 1;
  std::uint16_t bits = 8;
  std::size_t listBytes = 0;  // a "LIST" chunk of this many bytes before the data
};

class PlayerTest : public testing::Test {
 protected:
  // Declared before the player so that the player goes first.
  testsupport::UiContext ctx;
  std::unique_ptr<norrel::audiographic> player = std::make_unique<norrel::audiographic>();
  norrel::audiographic& p = *player;
  norrel::Module1& m = norrel::Module1::get();

  std::string writeWav(const std::string& name, const WavSpec& spec) {
    const std::size_t align = spec.channels * spec.bits / 8u;
    const auto frames = static_cast<std::size_t>(std::llround(spec.seconds * spec.rate));
    testsupport::WavBuilder b;
    b.fmt(spec.channels, spec.rate, spec.bits);
    if (spec.listBytes) b.chunk("LIST", std::vector<std::uint8_t>(spec.listBytes, 0));
    b.data(testsupport::ramp(frames * align));
    const auto path = ctx.root() / name;
    testsupport::writeFile(path, b.bytes());
    return path.string();
  }
  // The bytes of the data chunk of a file written by writeWav.
  static std::vector<std::uint8_t> samples(const WavSpec& spec) {
    const std::size_t align = spec.channels * spec.bits / 8u;
    return testsupport::ramp(static_cast<std::size_t>(std::llround(spec.seconds * spec.rate)) *
                             align);
  }

  void openFile(const std::string& path) {
    p.filename = path;
    p.openit();
  }
  void open(const WavSpec& spec) { openFile(writeWav("sound.wav", spec)); }

  void run(Ms d) { ctx.loop().runFor(d); }
  // Runs until the transport stops by itself, at most `limit`; returns the clock time taken.
  Ms runUntilStopped(Ms limit) {
    const auto start = ctx.clock().now();
    while (p.Status == 1 && ctx.clock().now() - start < limit) run(Ms(10));
    return ctx.clock().now() - start;
  }

  static std::vector<audio::PlayedStream> played() { return audio::virtualAudio().played(); }
  std::int16_t isPlaying() const { return m.isPlaying.load(); }
  std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const auto& call : ctx.boxes().calls) out.push_back(call.text);
    return out;
  }
};

}  // namespace playback_test
