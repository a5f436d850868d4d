// Waveform input on the virtual device: polled buffers filled as the manual clock moves.
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

#include <unistd.h>

#include "platform/audio/sample_source.h"
#include "tests/platform/audio_fixture.h"

namespace {

using namespace audio_test;
using namespace mm;

// A RIFF WAVE file of 8-bit mono samples.
std::string wavBytes(const std::vector<std::uint8_t>& samples, std::uint32_t rate) {
  // Both lambdas write the value low byte first, because each shifted value is truncated to a
  // char.
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto le16 = [](std::uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  // The fmt chunk holds PCM tag 1, one channel, the rate, a byte rate equal to the rate because
  // each frame is one byte, block align 1 and 8 bits. That is the 16 bytes the chunk size
  // announces.
  std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate) + le16(1) + le16(8);
  std::string data(samples.begin(), samples.end());
  // This layout fixes the byte offsets the refusal test edits: "fmt " at 12, bits per sample at
  // 34, "data" at 36, the data size at 40 and the samples from 44.
  std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" +
                     le32(static_cast<std::uint32_t>(data.size())) + data;
  // The RIFF size counts everything after its own 8-byte header, that is "WAVE" and both chunks.
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

class AudioInputTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing one folder.
    dir =
        std::filesystem::temp_directory_path() / ("audio_input_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The 5000 bytes repeat every 253. Since 1000 is not a multiple of 253, a buffer filled from
    // the wrong offset cannot equal its expected slice.
    for (std::size_t i = 0; i < 5000; ++i) recording.push_back(static_cast<std::uint8_t>(i % 253));
  }
  void TearDown() override {
    // Reset comes before close because close answers WAVERR_STILLPLAYING while buffers are still
    // queued, as the stop test checks.
    if (h != 0) {
      waveInReset(h);
      waveInClose(h);
    }
    std::filesystem::remove_all(dir);
    VirtualAudioTest::TearDown();
  }

  std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Replays `recording` and opens device 0 for 8-bit mono 11025 Hz, no notification.
  void openReplay() {
    std::string error;
    // The replayed file is 11025 Hz 8-bit mono, like the opened format, so each byte of the file
    // is one captured byte and the expected slices index `recording` directly.
    auto source = audio::loadWavSource(writeFile("in.wav", wavBytes(recording, 11025)), &error);
    ASSERT_TRUE(source) << error;
    audio::virtualAudio().setInputSource(source);
    const WAVEFORMATEX format = pcm(11025, 1, 8);
    ASSERT_EQ(waveInOpen(&h, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The three 1000-byte buffers are queued in order, so captured bytes fill headers[0], then
    // headers[1], then headers[2].
    for (std::size_t i = 0; i < headers.size(); ++i) {
      buffers[i].assign(1000, 0);
      // Zeroing the header clears its flags and recorded count before it is prepared.
      headers[i] = {};
      headers[i].lpData = buffers[i].data();
      headers[i].dwBufferLength = 1000;
      ASSERT_EQ(waveInPrepareHeader(h, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(h, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }

  // Only the first dwBytesRecorded bytes are returned, so a partly filled buffer is compared
  // against a shorter slice.
  std::vector<std::uint8_t> held(std::size_t i) const {
    return {buffers[i].begin(), buffers[i].begin() + headers[i].dwBytesRecorded};
  }
  // Returns bytes [from, to) of the replayed file, which is what a buffer should hold after
  // capture.
  std::vector<std::uint8_t> expected(std::size_t from, std::size_t to) const {
    return {recording.begin() + static_cast<long>(from), recording.begin() + static_cast<long>(to)};
  }

  std::filesystem::path dir;
  std::vector<std::uint8_t> recording;
  HWAVEIN h = 0;
  std::array<WAVEHDR, 3> headers{};
  std::array<std::vector<char>, 3> buffers;
};

// Captured bytes follow the time since waveInStart at 11025 bytes per second, rounded down. For
// example, 90 ms gives 992.25, so 992 bytes, and 91 ms gives 1003.275, so 1003 bytes.
TEST_F(AudioInputTest, PolledBuffersFillWithTheReplayedFileAsTimePasses) {
  openReplay();
  advance(Ms(500));  // nothing is captured before the start
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  advance(Ms(90));  // 992 bytes so far
  EXPECT_FALSE(isHeaderDone(headers[0]));
  advance(Ms(1));  // 1003 bytes: the first buffer is full
  ASSERT_TRUE(isHeaderDone(headers[0]));
  EXPECT_FALSE(headers[0].dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(held(0), expected(0, 1000));
  EXPECT_FALSE(isHeaderDone(headers[1]));
  advance(Ms(91));  // 182 ms from the start: 2006 bytes, with no drift across buffers
  ASSERT_TRUE(isHeaderDone(headers[1]));
  EXPECT_EQ(held(1), expected(1000, 2000));

  // Re-queued, a buffer gets the bytes that follow the last buffer's.
  ASSERT_EQ(waveInAddBuffer(h, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_FALSE(isHeaderDone(headers[0]));
  EXPECT_EQ(headers[0].dwBytesRecorded, 0u);
  // After 364 ms from the start, 4013 bytes have been captured. headers[2] takes bytes 2000..3000
  // and the re-queued headers[0] takes 3000..4000, so buffers fill in queue order, not header
  // order.
  advance(Ms(182));
  ASSERT_TRUE(isHeaderDone(headers[2]));
  ASSERT_TRUE(isHeaderDone(headers[0]));
  EXPECT_EQ(held(2), expected(2000, 3000));
  EXPECT_EQ(held(0), expected(3000, 4000));
}

TEST_F(AudioInputTest, StopReturnsThePartlyFilledBufferAndResetReturnsTheRest) {
  openReplay();
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  advance(Ms(136));  // 1499 bytes
  // Stop hands back the buffer being filled: headers[1] holds 499 bytes after headers[0]'s full
  // 1000. headers[2] is still empty and stays queued.
  ASSERT_EQ(waveInStop(h), MMSYSERR_NOERROR);
  ASSERT_TRUE(isHeaderDone(headers[1]));
  EXPECT_EQ(headers[1].dwBytesRecorded, 499u);
  EXPECT_EQ(held(1), expected(1000, 1499));
  advance(Ms(5000));  // stopped: nothing more arrives
  EXPECT_FALSE(isHeaderDone(headers[2]));
  EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);  // a second stop returns nothing
  EXPECT_FALSE(isHeaderDone(headers[2]));
  // While headers[2] is still queued, both close and unpreparing that header are refused.
  EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(h, &headers[2], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);

  // Reset returns the still-queued buffer as done with nothing recorded. After that every header
  // can be unprepared and the handle closed.
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(isHeaderDone(headers[2]));
  EXPECT_EQ(headers[2].dwBytesRecorded, 0u);
  for (WAVEHDR& hdr : headers)
    EXPECT_EQ(waveInUnprepareHeader(h, &hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  // Zeroing h keeps TearDown from resetting and closing a handle that is already closed.
  h = 0;
}

// 100 ms at 11025 bytes per second is 1102.5 bytes, counted as 1102. In milliseconds, 1102 * 1000
// / 11025 = 99.95, truncated to 99.
TEST_F(AudioInputTest, PositionCountsCapturedBytesAndResetTakesItBackToZero) {
  openReplay();
  MMTIME t{};
  t.wType = TIME_BYTES;
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  advance(Ms(100));
  ASSERT_EQ(waveInGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.cb, 1102u);
  t.wType = TIME_MS;
  ASSERT_EQ(waveInGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.ms, 99u);  // 1102 bytes are 99.95 ms
  // A size of 4 is smaller than an MMTIME, so the call is refused.
  EXPECT_EQ(waveInGetPosition(h, &t, 4), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  t.wType = 0x40;  // not offered: answered in bytes
  ASSERT_EQ(waveInGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.wType, TIME_BYTES);
  EXPECT_EQ(t.u.cb, 0u);
}

// At 8000 Hz 16-bit mono, 160 bytes hold 80 frames, which is 10 ms, so the buffer is full after
// advance(10).
TEST_F(AudioInputTest, ToneIsCapturedInTheOpenedFormat) {
  audio::virtualAudio().setInputSource(audio::makeTone(1000.0, 0.5));
  const WAVEFORMATEX format = pcm(8000, 1, 16);
  ASSERT_EQ(waveInOpen(&h, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<char> buffer(160);
  WAVEHDR hdr{};
  hdr.lpData = buffer.data();
  hdr.dwBufferLength = 160;
  ASSERT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  advance(Ms(10));
  ASSERT_TRUE(isHeaderDone(hdr));
  // Each frame is a little-endian signed 16-bit value: the tone's 0.5 amplitude is scaled by 32768
  // and rounded. For example, frame 2 is a quarter of the 8-frame period, so it holds 16384.
  for (int i = 0; i < 80; ++i) {
    const auto lo = static_cast<std::uint8_t>(buffer[2 * i]);
    const auto hi = static_cast<std::uint8_t>(buffer[2 * i + 1]);
    const auto value = static_cast<std::int16_t>(lo | hi << 8);
    EXPECT_EQ(value, std::lround(0.5 * 32768 * std::sin(2 * std::numbers::pi * 1000 * i / 8000.0)))
        << i;
  }
}

TEST_F(AudioInputTest, CapsShowTheStandardFormatsTheDeviceAccepts) {
  WAVEINCAPS caps{};
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.Formats, 0xFFFu);
  EXPECT_STREQ(caps.ProductName, "Virtual audio input");

  // Mono 8-bit only: the 11.025 kHz stereo bit (2) is missing.
  audio::virtualAudio().setAcceptedFormats({{1, 8, 8000, 48000}});
  // With only mono 8-bit accepted, the caps keep the three mono 8-bit bits and report one channel.
  // A stereo open is then refused with WAVERR_BADFORMAT, and h stays 0.
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.Formats, WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08 | WAVE_FORMAT_4M08);
  EXPECT_EQ(caps.Channels, 1u);
  const WAVEFORMATEX stereo = pcm(11025, 2, 8);
  EXPECT_EQ(waveInOpen(&h, 0, &stereo, nullptr, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(h, 0u);

  // With one input device, device 1 is out of range, and a null caps pointer is refused.
  EXPECT_EQ(waveInGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
  // Once setDeviceCounts(1, 0) leaves the input count at zero, device 0 is refused by both caps
  // and open.
  audio::virtualAudio().setDeviceCounts(1, 0);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  const WAVEFORMATEX mono = pcm(11025, 1, 8);
  EXPECT_EQ(waveInOpen(&h, 0, &mono, nullptr, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

TEST_F(AudioInputTest, BadHandlesAndUnpreparedBuffersAreRefused) {
  const WAVEFORMATEX format = pcm(11025, 1, 8);
  HWAVEOUT output = 0;
  ASSERT_EQ(waveOutOpen(&output, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<char> buffer(100);
  WAVEHDR hdr{};
  hdr.lpData = buffer.data();
  hdr.dwBufferLength = 100;
  MMTIME t{};
  // The bad handles are zero, a value no open returned, and an open output handle, which must not
  // be accepted as an input handle.
  for (HWAVEIN bad : {HWAVEIN{0}, HWAVEIN{0xDEADBEEF}, HWAVEIN{output}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(waveInPrepareHeader(bad, &hdr, sizeof hdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(bad, &hdr, sizeof hdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInUnprepareHeader(bad, &hdr, sizeof hdr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStop(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInGetPosition(bad, &t, sizeof t), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(bad), MMSYSERR_INVALHANDLE);
  }
  EXPECT_EQ(waveOutClose(output), MMSYSERR_NOERROR);

  ASSERT_EQ(waveInOpen(&h, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // An unprepared buffer is refused, and a size of 32 is refused as too small. A second add of an
  // already queued buffer answers WAVERR_STILLPLAYING.
  EXPECT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), WAVERR_UNPREPARED);
  ASSERT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(h, &hdr, 32), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);  // gives back the buffer before it goes away
  EXPECT_TRUE(isHeaderDone(hdr));
}

// The device keeps its own account of the buffers it holds: a caller that clears the flags of a
// queued header cannot make it queue the buffer twice, take it back or close over it.
TEST_F(AudioInputTest, AQueuedBufferStaysQueuedWhateverItsFlagsSay) {
  // openReplay has already queued headers[0]. Clearing its flags leaves the device's own record
  // unchanged, so preparing again succeeds but adding it twice is still refused.
  openReplay();
  WAVEHDR& hdr = headers[0];
  hdr.dwFlags = 0;
  ASSERT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), WAVERR_STILLPLAYING);
  hdr.dwFlags = 0;
  EXPECT_EQ(waveInUnprepareHeader(h, &hdr, sizeof hdr), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  // 1000 ms would be 11025 bytes, far more than the three buffers hold, so each buffer is filled
  // exactly once.
  advance(Ms(1000));
  EXPECT_EQ(held(0), expected(0, 1000));  // filled once, in its place
  EXPECT_EQ(held(1), expected(1000, 2000));
}

TEST_F(AudioInputTest, FunctionCallbackGetsEachFilledBuffer) {
  Events events;
  // Silence in unsigned 8-bit samples is the byte 128, which must overwrite the 'x' prefill in
  // every byte.
  audio::virtualAudio().setInputSource(audio::makeSilence());
  const WAVEFORMATEX format = pcm(8000, 1, 8);
  ASSERT_EQ(waveInOpen(&h, 0, &format, recordEvent, reinterpret_cast<std::uintptr_t>(&events),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<char> buffer(800, 'x');
  WAVEHDR hdr{};
  hdr.lpData = buffer.data();
  hdr.dwBufferLength = 800;
  ASSERT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  // 800 bytes at 8000 bytes per second take 100 ms. So WIM_DATA arrives exactly 100 ms after
  // origin, with the header's address as its parameter.
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  advance(Ms(100));
  const auto seen = events.snapshot();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, WIM_OPEN);
  EXPECT_EQ(seen[1].message, WIM_DATA);
  EXPECT_EQ(seen[1].param, reinterpret_cast<std::uintptr_t>(&hdr));
  EXPECT_EQ(seen[1].at - origin, Ms(100));
  EXPECT_EQ(buffer, std::vector<char>(800, static_cast<char>(128)));
  // Close delivers WIM_CLOSE as the last message, and zeroing h keeps TearDown off the closed
  // handle.
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  h = 0;
  EXPECT_EQ(events.messages().back(), WIM_CLOSE);
}

// Files the input replay refuses, each with a reason and no crash.
TEST_F(AudioInputTest, UnusableWavFilesAreRefused) {
  // Each bad file is built from a good 4-sample file. In one, "data" is written over "fmt " at
  // offset 12. In another, byte 34, bits per sample, becomes 24. Two are cut short: one to the
  // 12-byte RIFF header, one to 30 bytes, inside the fmt chunk, which runs to byte 36.
  const std::string good = wavBytes({1, 2, 3, 4}, 8000);
  std::string dataFirst = good;
  dataFirst.replace(12, 4, "data");
  std::string stereo24 = good;
  stereo24[34] = 24;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"not riff", std::string(64, 'z')},
      {"header only", good.substr(0, 12)},
      {"data before fmt", dataFirst},
      {"24-bit", stereo24},
      {"fmt cut short", good.substr(0, 30)},
  };
  // Every case rewrites the same file name, so each load reads only that case's bytes.
  for (const auto& [name, bytes] : cases) {
    std::string error;
    EXPECT_EQ(audio::loadWavSource(writeFile("bad.wav", bytes), &error), nullptr) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  std::string error;
  EXPECT_EQ(audio::loadWavSource(dir / "missing.wav", &error), nullptr);
  EXPECT_FALSE(error.empty());

  // A data chunk that claims more than the file holds replays what is there, then silence.
  std::string longClaim = good;
  // Byte 40 is the low byte of the data size, so the chunk now claims 100 bytes while only 4 are
  // present.
  longClaim[40] = 100;
  auto source = audio::loadWavSource(writeFile("long.wav", longClaim), &error);
  ASSERT_TRUE(source) << error;
  // Frame 3 is the last byte, 4, read as (4 - 128) / 128 and mapped back to 4 here. Frame 4 lies
  // past the bytes and reads as 0.
  EXPECT_EQ(std::lround(source->sample(3, 8000) * 128) + 128, 4);
  EXPECT_EQ(source->sample(4, 8000), 0.0);
}

}  // namespace
