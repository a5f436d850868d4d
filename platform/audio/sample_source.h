// Sounds the virtual input device captures: a generated tone, silence, or the samples of a WAV
// file replayed from its start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/wave_api.h"

namespace audio {

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // The value (-1.0 to 1.0) of frame `frame` when the sound is taken at `rate` frames per second.
  virtual double sample(std::uint64_t frame, std::uint32_t rate) const = 0;
};

std::shared_ptr<const SampleSource> makeSilence();

// A sine wave of `hz` with peak `amplitude` (0 to 1).
std::shared_ptr<const SampleSource> makeTone(double hz, double amplitude);

// The samples of a PCM WAV file (8 or 16 bits, any channel count: channels are averaged),
// resampled by nearest frame; silence after its end. Returns null and fills `error` when the
// file cannot be read or is not such a WAV.
std::shared_ptr<const SampleSource> loadWavSource(const std::filesystem::path& path,
                                                  std::string* error = nullptr);

// The sound a setting names (what ZEL_VIRTUAL_INPUT holds): "silence", "tone:<hz>" or
// "tone:<hz>:<amplitude>" (amplitude 0 to 1, default 0.5), or the path of a WAV file, replayed
// from its start. Returns null and fills `error` when the setting names no usable sound.
std::shared_ptr<const SampleSource> sourceFromSetting(std::string_view setting,
                                                      std::string* error = nullptr);

// Writes `count` bytes of `source` as the stream of `format` would hold them, starting at byte
// `offset` of the stream. 8-bit samples are unsigned (128 is silence), 16-bit signed
// little-endian; each channel gets the same value. Other sample sizes give zero bytes.
void renderSamples(const SampleSource& source, const mm::WAVEFORMATEX& format, std::uint64_t offset,
                   std::uint8_t* out, std::size_t count);

}  // namespace audio
