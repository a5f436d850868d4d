// Waveform output on the virtual device, paced by a manual clock.
#include <algorithm>
#include <string>

#include "tests/platform/audio_fixture.h"
#include "tests/support/case_names.h"

namespace {

using namespace audio_test;
using namespace mm;

class AudioOutputTest : public VirtualAudioTest {
 protected:
  // Each test device reports to `events` through recordEvent, so the first recorded message is
  // WOM_OPEN.
  void open(const WAVEFORMATEX& format) {
    ASSERT_EQ(waveOutOpen(&h, 0, &format, recordEvent, reinterpret_cast<std::uintptr_t>(&events),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_NE(h, 0u);
  }
  // Fills, prepares and writes a header over `data`.
  void play(WAVEHDR& hdr, std::vector<char>& data) {
    // Zeroing the header first drops flags left by an earlier use of the same WAVEHDR.
    hdr = {};
    hdr.lpData = data.data();
    hdr.dwBufferLength = static_cast<std::uint32_t>(data.size());
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // Reset comes before close, since close is refused with WAVERR_STILLPLAYING while a block is
    // queued.
    if (h != 0) {
      waveOutReset(h);
      waveOutClose(h);
    }
    VirtualAudioTest::TearDown();
  }

  // The bytes i * 7 % 251 repeat every 251 bytes, so a block played from a wrong offset would not
  // match the expected bytes.
  static std::vector<char> pattern(std::size_t n) {
    std::vector<char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<char>(i * 7 % 251);
    return v;
  }

  HWAVEOUT h = 0;
  Events events;
};

// doneAfterMs is the time from the write, made at origin, to WOM_DONE. In the cases it is the
// block's bytes divided by the format's bytes per second, rounded up to whole milliseconds.
struct Pacing {
  std::uint32_t rate;
  std::uint16_t channels;
  std::uint16_t bits;
  std::size_t bytes;
  long doneAfterMs;
};

class AudioOutputPacing : public AudioOutputTest, public ::testing::WithParamInterface<Pacing> {};

TEST_P(AudioOutputPacing, BlockPlaysOnceAndIsDoneWhenItsLastByteHasPlayed) {
  const Pacing p = GetParam();
  const WAVEFORMATEX format = pcm(p.rate, p.channels, p.bits);
  open(format);
  std::vector<char> data = pattern(p.bytes);
  WAVEHDR hdr;
  play(hdr, data);

  // One millisecond before its time, a non-empty block must still be pending, with only WOM_OPEN
  // delivered.
  if (p.doneAfterMs > 0) {
    advance(Ms(p.doneAfterMs - 1));
    EXPECT_FALSE(isHeaderDone(hdr));
    EXPECT_EQ(events.messages(), (std::vector<std::uint32_t>{WOM_OPEN}));
  }
  // An empty block is done at its write's own time, so it is checked after advancing by zero.
  advance(Ms(p.doneAfterMs > 0 ? 1 : 0));
  ASSERT_TRUE(isHeaderDone(hdr));
  EXPECT_FALSE(hdr.dwFlags & WHDR_INQUEUE);
  // Ten more seconds must bring no second WOM_DONE and no second played record.
  advance(Ms(10000));  // nothing more: the block is played once

  const auto seen = events.snapshot();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, WOM_DONE);
  EXPECT_EQ(seen[1].param, reinterpret_cast<std::uintptr_t>(&hdr));
  // Worked cases: 11025 bytes at 11025 per second take 1000 ms. 4410 bytes of 44.1 kHz stereo
  // 16-bit, at 176400 per second, take 25 ms. 1000 bytes at 11025 per second take 90.7 ms,
  // reported at 91.
  EXPECT_EQ(seen[1].at - origin, Ms(p.doneAfterMs));

  // The device keeps one played record for the whole block, holding its format and every byte.
  const auto played = audio::virtualAudio().played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].format.SamplesPerSec, p.rate);
  EXPECT_EQ(played[0].format.AvgBytesPerSec, format.AvgBytesPerSec);
  EXPECT_EQ(played[0].bytes, std::vector<std::uint8_t>(data.begin(), data.end()));
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const Pacing& c) {
  // Produces names such as 1000_bytes_at_11025Hz_1ch_8bit, built only from letters, digits and
  // underscores, as gtest requires of test names.
  return std::to_string(c.bytes) + "_bytes_at_" + std::to_string(c.rate) + "Hz_" +
         std::to_string(c.channels) + "ch_" + std::to_string(c.bits) + "bit";
}
void PrintTo(const Pacing& c, std::ostream* os) {
  *os << caseNameOf(c);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioOutputPacing,
    ::testing::Values(Pacing{11025, 1, 8, 11025, 1000}, Pacing{44100, 2, 16, 4410, 25},
                      // 90.7 ms: not done before the last byte
                      Pacing{11025, 1, 8, 1000, 91}, Pacing{16538, 1, 8, 16538, 1000},
                      Pacing{22050, 1, 16, 0, 0}),
    [](const testing::TestParamInfo<Pacing>& p) { return caseNameOf(p.param); });

TEST_F(AudioOutputTest, BlocksQueuedTogetherPlayBackToBack) {
  open(pcm(8000, 1, 8));
  // At 8000 bytes per second, block a takes 500 ms. Block b starts only when a ends and takes 250
  // ms more, so b is done at 750 ms.
  std::vector<char> a = pattern(4000), b = pattern(2000);
  WAVEHDR ha, hb;
  play(ha, a);
  play(hb, b);
  advance(Ms(5000));
  const auto seen = events.snapshot();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].param, reinterpret_cast<std::uintptr_t>(&ha));
  EXPECT_EQ(seen[1].at - origin, Ms(500));
  EXPECT_EQ(seen[2].param, reinterpret_cast<std::uintptr_t>(&hb));
  EXPECT_EQ(seen[2].at - origin, Ms(750));
}

TEST_F(AudioOutputTest, ResetReturnsTheBlockAtOnceAndCloseEndsAllCallbacks) {
  open(pcm(11025, 1, 8));
  std::vector<char> data = pattern(11025);
  WAVEHDR hdr;
  play(hdr, data);
  // 300 ms at 11025 bytes per second is 3307.5 bytes, so 3307 have played when the reset comes.
  advance(Ms(300));

  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  // The done callback ran inside the reset, at the reset's time.
  auto seen = events.snapshot();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, WOM_DONE);
  EXPECT_EQ(seen[1].at - origin, Ms(300));
  EXPECT_TRUE(isHeaderDone(hdr));
  EXPECT_FALSE(hdr.dwFlags & WHDR_INQUEUE);

  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  h = 0;
  // After close, moving the clock brings no further callback, so the list ends with WOM_CLOSE.
  advance(Ms(5000));
  EXPECT_EQ(events.messages(), (std::vector<std::uint32_t>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));

  // What was heard: the first 300 ms of the block.
  const auto played = audio::virtualAudio().played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].bytes, std::vector<std::uint8_t>(data.begin(), data.begin() + 3307));
}

TEST_F(AudioOutputTest, ResetWithNothingQueuedAndCloseWhilePlaying) {
  open(pcm(11025, 1, 8));
  // Reset with an empty queue succeeds. The 1000-byte block then keeps close and unprepare refused
  // until it is done at 90.7 ms, which advance(91) passes.
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  std::vector<char> data = pattern(1000);
  WAVEHDR hdr;
  play(hdr, data);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), WAVERR_STILLPLAYING);
  advance(Ms(91));
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  h = 0;
}

TEST_F(AudioOutputTest, RefusedRateIsBadFormatAndTheFilesOwnRateStillOpens) {
  // Only 11025 Hz mono 8-bit is accepted, so 16538 Hz and stereo are both refused. A refused open
  // writes 0 over the handle's earlier 123.
  audio::virtualAudio().setAcceptedFormats({{1, 8, 11025, 11025}});
  WAVEFORMATEX format = pcm(16538, 1, 8);
  HWAVEOUT other = 123;
  EXPECT_EQ(waveOutOpen(&other, 0, &format, nullptr, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(other, 0u);
  format = pcm(11025, 2, 8);
  EXPECT_EQ(waveOutOpen(&other, 0, &format, nullptr, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  format.AvgBytesPerSec = 0;  // would make the block endless
  EXPECT_EQ(waveOutOpen(&other, 0, &format, nullptr, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  // The accepted format still opens after the refusals.
  open(pcm(11025, 1, 8));
}

TEST_F(AudioOutputTest, OpenArgumentsAndDeviceNumbers) {
  const WAVEFORMATEX format = pcm(11025, 1, 8);
  HWAVEOUT other = 0;
  // Refused in turn: no handle pointer, no format, CALLBACK_FUNCTION with no function, an
  // unrecognised flag value, and device 1 when only device 0 exists. Once the count is zero, even
  // device 0 is refused and the handle is left 0.
  EXPECT_EQ(waveOutOpen(nullptr, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(&other, 0, nullptr, nullptr, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(&other, 0, &format, nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(&other, 0, &format, nullptr, 0, 0x50000), MMSYSERR_INVALFLAG);
  EXPECT_EQ(waveOutOpen(&other, 1, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  audio::virtualAudio().setDeviceCounts(0, 0);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(waveOutOpen(&other, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(other, 0u);
}

TEST_F(AudioOutputTest, HeaderRules) {
  open(pcm(11025, 1, 8));
  std::vector<char> data = pattern(100);
  WAVEHDR hdr{};
  hdr.lpData = data.data();
  hdr.dwBufferLength = 100;
  // Write requires a prepared header. Prepare refuses a short size, a null header, and a length
  // with no data pointer.
  EXPECT_EQ(waveOutWrite(h, &hdr, sizeof hdr), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutPrepareHeader(h, &hdr, 32), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutPrepareHeader(h, nullptr, sizeof hdr), MMSYSERR_INVALPARAM);
  WAVEHDR missing{};
  missing.dwBufferLength = 10;
  EXPECT_EQ(waveOutPrepareHeader(h, &missing, sizeof missing), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_TRUE(hdr.dwFlags & WHDR_PREPARED);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(h, &hdr, sizeof hdr), WAVERR_STILLPLAYING);
  // 100 bytes at 11025 per second take 9.07 ms, so 10 ms is enough each time the block plays.
  advance(Ms(10));
  ASSERT_TRUE(isHeaderDone(hdr));
  // A returned block may be written again while still prepared, and plays again.
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_FALSE(isHeaderDone(hdr));
  advance(Ms(10));
  EXPECT_TRUE(isHeaderDone(hdr));
  // Once the header is unprepared, WHDR_PREPARED is cleared and writing it is refused again.
  ASSERT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_FALSE(hdr.dwFlags & WHDR_PREPARED);
  EXPECT_EQ(waveOutWrite(h, &hdr, sizeof hdr), WAVERR_UNPREPARED);
}

// Every call on a handle that is not an open output handle answers the same, without harm.
TEST_F(AudioOutputTest, BadHandlesAreRefused) {
  const WAVEFORMATEX format = pcm(11025, 1, 8);
  HWAVEIN input = 0;
  ASSERT_EQ(waveInOpen(&input, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  HWAVEOUT closed = 0;
  ASSERT_EQ(waveOutOpen(&closed, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(closed), MMSYSERR_NOERROR);

  std::vector<char> data = pattern(10);
  WAVEHDR hdr{};
  hdr.lpData = data.data();
  hdr.dwBufferLength = 10;
  // Each of the five calls must refuse every bad handle: zero, a value no open returned, an input
  // handle, and a handle already closed.
  for (HWAVEOUT bad : {HWAVEOUT{0}, HWAVEOUT{0xDEADBEEF}, HWAVEOUT{input}, closed}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(waveOutPrepareHeader(bad, &hdr, sizeof hdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(bad, &hdr, sizeof hdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(bad, &hdr, sizeof hdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(bad), MMSYSERR_INVALHANDLE);
  }
  EXPECT_EQ(waveInClose(input), MMSYSERR_NOERROR);
}

TEST(AudioErrorText, EveryCodeHasItsOwnTextCutToTheBuffer) {
  std::vector<std::string> texts;
  // Each of the sixteen codes must give non-empty text. After sorting, std::unique finding no
  // equal neighbours shows that all the texts differ.
  for (MMRESULT code :
       {MMSYSERR_NOERROR, MMSYSERR_ERROR, MMSYSERR_BADDEVICEID, MMSYSERR_NOTENABLED,
        MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER, MMSYSERR_NOMEM,
        MMSYSERR_NOTSUPPORTED, MMSYSERR_BADERRNUM, MMSYSERR_INVALFLAG, MMSYSERR_INVALPARAM,
        WAVERR_BADFORMAT, WAVERR_STILLPLAYING, WAVERR_UNPREPARED, WAVERR_SYNC}) {
    char text[256];
    ASSERT_EQ(waveInGetErrorTextA(code, text, sizeof text), MMSYSERR_NOERROR) << code;
    texts.emplace_back(text);
    EXPECT_FALSE(texts.back().empty());
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());

  // The 8-byte buffer is prefilled with 'x', so a length of 7 shows the text was cut to 7
  // characters and terminated inside the buffer.
  char small[8];
  std::fill(std::begin(small), std::end(small), 'x');
  ASSERT_EQ(waveInGetErrorTextA(WAVERR_BADFORMAT, small, sizeof small), MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(small).size(), 7u);

  char text[256];
  // A code outside the list answers MMSYSERR_BADERRNUM but still writes a text. A null buffer or a
  // zero size is refused.
  EXPECT_EQ(waveInGetErrorTextA(12345, text, sizeof text), MMSYSERR_BADERRNUM);
  EXPECT_FALSE(std::string(text).empty());
  EXPECT_EQ(waveInGetErrorTextA(WAVERR_BADFORMAT, nullptr, 10), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInGetErrorTextA(WAVERR_BADFORMAT, text, 0), MMSYSERR_INVALPARAM);
}

}  // namespace
