// A recorder on a manual clock with the virtual input device fed a known byte pattern, a
// student folder under a private drive root, and helpers to act at given moments of a
// recording and to read back the WAV file it made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/sample_source.h"
#include "platform/audio/virtual_device.h"
#include "platform/host/paths.h"
#include "tests/support/ui_context.h"

namespace recordertest {

// A sound whose 8-bit samples are given byte by byte.
class ByteSource : public audio::SampleSource {
 public:
  explicit ByteSource(std::function<std::uint8_t(std::uint64_t)> byteAt)
      : byteAt_(std::move(byteAt)) {}
  double sample(std::uint64_t frame, std::uint32_t) const override {
    return (static_cast<int>(byteAt_(frame)) - 128) / 128.0;
  }

 private:
  std::function<std::uint8_t(std::uint64_t)> byteAt_;
};

// A pattern that never repeats within a recording's span at the same phase, so a block out of
// place, twice or missing shows.
inline std::uint8_t patternByte(std::uint64_t i) {
  return static_cast<std::uint8_t>((i * 37 + i / 251) % 256);
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The sample bytes of a WAV file the recorder wrote, after checking every header byte;
// the check failures are reported to the running test.
inline std::vector<std::uint8_t> checkedSamples(const std::vector<std::uint8_t>& file) {
  static const std::uint8_t kFormat[18] = {1,    0, 1, 0, 0x11, 0x2B, 0, 0, 0x11,
                                           0x2B, 0, 0, 1, 0,    8,    0, 0, 0};
  EXPECT_GE(file.size(), 46u);
  if (file.size() < 46) return {};
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(le32(file, 4), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(file, 16), 18u);
  EXPECT_EQ(std::memcmp(file.data() + 20, kFormat, 18), 0);
  EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 42), "data");
  const std::uint32_t size = le32(file, 42);
  // The data, and a pad byte after an odd count as RIFF chunks have.
  EXPECT_EQ(file.size(), 46 + size + size % 2);
  if (file.size() < 46 + std::size_t{size}) return {};
  return {file.begin() + 46, file.begin() + 46 + size};
}

// The first `count` bytes the virtual input captures from the pattern.
inline std::vector<std::uint8_t> patternStream(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = patternByte(i);
  return out;
}

class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() {
    student_ = ctx_.root() / "drives" / "c" / "zel" / "student";
    std::filesystem::create_directories(student_);
    audio::virtualAudio().setInputSource(std::make_shared<ByteSource>(patternByte));
  }

  // Runs `fn` on the UI thread's loop once the clock is `ms` past now.
  void at(int ms, std::function<void()> fn) {
    host::MessageLoop& loop = ctx_.loop();
    ctx_.clock().at(ctx_.clock().now() + std::chrono::milliseconds(ms),
                    [&loop, fn = std::move(fn)] { loop.post(fn); });
  }

  std::filesystem::path native(const std::string& windowsPath) {
    return host::mapPath(windowsPath);
  }

  testsupport::UiContext ctx_;
  std::filesystem::path student_;
};

}  // namespace recordertest
