// The virtual audio device: output and input streams paced by the calling thread's clock.
//
// Output: a block of N bytes queued at time t (or after the blocks before it) finishes at
// t + ceil(N * 1000 / AvgBytesPerSec) ms of clock time; the device keeps what it played.
// Input: bytes arrive at AvgBytesPerSec from a sample source (a tone, silence or a WAV file)
// while started; a buffer is marked done when the clock reaches the moment it is full.
// On a manual clock the done callbacks run inside the clock's advance; on a real clock on the
// clock's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/device.h"
#include "platform/audio/sample_source.h"

namespace audio {

// A range of PCM formats the virtual device accepts.
struct FormatRange {
  std::uint16_t channels = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint32_t minRate = 0;
  std::uint32_t maxRate = 0;
};

// What one opened output stream played: its format and the bytes, in order (a block cut short
// by a reset contributes the part played before the reset).
struct PlayedStream {
  std::uint32_t device = 0;
  mm::WAVEFORMATEX format{};
  std::vector<std::uint8_t> bytes;
};

// The calling thread's virtual devices: their number, accepted formats, input sound and the
// record of what was played. Safe to read while a stream plays on a clock thread.
class VirtualAudio {
 public:
  VirtualAudio();

  // Numbers of output and input devices (zero allowed). Default 1 and 1.
  void setDeviceCounts(std::uint32_t outputs, std::uint32_t inputs);
  std::uint32_t outputCount() const;
  std::uint32_t inputCount() const;

  // Formats accepted for output and input. Default: PCM, 1 or 2 channels, 8 or 16 bits,
  // 1000 to 192000 frames per second.
  void setAcceptedFormats(std::vector<FormatRange> formats);
  bool accepts(const mm::WAVEFORMATEX& format) const;

  // The input devices' capabilities: their name and the standard format bits the accepted
  // formats cover.
  void setInputName(std::string name);
  mm::WAVEINCAPS inputCaps() const;

  // What input devices capture. Default: a 440 Hz tone at half amplitude.
  void setInputSource(std::shared_ptr<const SampleSource> source);
  std::shared_ptr<const SampleSource> inputSource() const;

  std::vector<PlayedStream> played() const;

  // Used by the output streams.
  std::size_t beginPlayed(std::uint32_t device, const mm::WAVEFORMATEX& format);
  void appendPlayed(std::size_t index, const std::uint8_t* data, std::size_t count);

 private:
  mutable std::mutex mutex_;
  std::uint32_t outputs_ = 1;
  std::uint32_t inputs_ = 1;
  std::vector<FormatRange> formats_;
  std::string inputName_ = "Virtual audio input";
  std::shared_ptr<const SampleSource> source_;
  std::vector<PlayedStream> played_;
};

// The calling thread's virtual device set-up.
VirtualAudio& virtualAudio();

// Puts the calling thread's virtual devices back to their defaults (streams already open keep
// the set-up they were opened with).
void resetVirtualAudio();

// The virtual back end of the calling thread (uses virtualAudio() and the thread's host clock).
std::unique_ptr<Backend> makeVirtualBackend();

}  // namespace audio
