// An hour's recording on the manual clock: the file streams to disk as it grows, the process
// holds only a bounded amount beside it (the trace's image included), and afterwards the whole
// trace, its far end included, can be scrolled back to its start.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/audio/virtual_device.h"
#include "recorder/showmeter.h"
#include "tests/recorder/recorder_fixture.h"

namespace {

using skelda::showmeter;

// The process's resident memory in bytes.
long long residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long long kb = 0;
    if (key == "VmRSS:" && status >> kb) return kb * 1024;
  }
  return 0;
}

class LongRecording : public recordertest::RecorderTest {};

TEST_F(LongRecording, AnHourStreamsToDiskAndItsWholeTraceScrollsBack) {
  // A level that shows: every column of the trace stands above the bottom edge.
  audio::virtualAudio().setInputSource(std::make_shared<recordertest::ByteSource>(
      [](std::uint64_t i) { return static_cast<std::uint8_t>(i % 1000 < 500 ? 200 : 240); }));
  showmeter s;
  const long long before = residentBytes();
  long long most = 0;
  bool streamed = true;
  for (int minute = 1; minute <= 60; ++minute) {
    at(minute * 60000, [&, minute] {
      most = std::max(most, residentBytes() - before);
      // What was captured up to a few buffers ago is in the file on disk already.
      const auto onDisk = static_cast<long long>(std::filesystem::file_size(native(s.sFile)));
      streamed &= onDisk >= minute * 60LL * 11025 - 128 * 1024;
      if (minute == 60) s.StopButton.click();
    });
  }
  s.StartButton.click();
  most = std::max(most, residentBytes() - before);

  RecordProperty("bytesHeldBesideTheFile", std::to_string(most));
  EXPECT_TRUE(streamed);
#if !defined(__SANITIZE_ADDRESS__)
  // (AddressSanitizer keeps freed memory aside, so the bound holds for the plain build only.)
  EXPECT_LT(most, 32LL << 20) << "bytes held beside the file";
#endif
  EXPECT_EQ(std::filesystem::file_size(native(s.sFile)), 46u + 3600u * 11025);
  EXPECT_EQ(s.label2.Caption, "3600.00seconds");

  // Scroll to moments of the hour, the newest end, past 26 minutes, and the start: the trace
  // is drawn across the view each time.
  const std::int32_t maximum = s.HScroll1.Max();
  ASSERT_GT(maximum, 900000);
  for (const double minute : {60.0, 59.0, 45.0, 27.0, 26.5, 13.0, 1.0, 0.0}) {
    SCOPED_TRACE(minute);
    const auto value = static_cast<std::int32_t>(maximum * minute / 60.0);
    s.HScroll1.setValue(value);
    EXPECT_EQ(s.Scope.Left, -value);
    const int viewFirst = static_cast<int>(value / 15.0);
    const host::Raster& image = s.Scope.image();
    const int bottom = image.height() - 1;
    int traced = 0;
    for (int x = viewFirst; x < viewFirst + 400; x += 20) {
      traced += image.pixel(x - s.Scope.rasterLeft(), bottom) == s.Scope.ForeColor;
    }
    EXPECT_EQ(traced, 20);
  }
  EXPECT_EQ(s.label2.Caption, "0.00seconds");
}

}  // namespace
