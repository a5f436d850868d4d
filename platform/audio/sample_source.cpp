// Generated and replayed sounds for the virtual input device.
#include "platform/audio/sample_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <vector>

namespace audio {
namespace {

class Silence : public SampleSource {
 public:
  // Every frame is 0.0, which renderSamples writes as byte 128 in 8-bit streams and as zero bytes
  // in 16-bit ones.
  double sample(std::uint64_t, std::uint32_t) const override { return 0.0; }
};

class Tone : public SampleSource {
 public:
  // Only the amplitude is limited here. Callers other than sourceFromSetting can pass any hz.
  Tone(double hz, double amplitude) : hz_(hz), amplitude_(std::clamp(amplitude, 0.0, 1.0)) {}
  // A rate of 0 gives silence instead of dividing by zero.
  double sample(std::uint64_t frame, std::uint32_t rate) const override {
    if (rate == 0) return 0.0;
    // t is the frame's time in seconds. For example, frame 22050 at 44100 is t = 0.5, and at 440
    // Hz that is 220 whole cycles, so the value is near 0.
    const double t = static_cast<double>(frame) / rate;
    return amplitude_ * std::sin(2.0 * std::numbers::pi * hz_ * t);
  }

 private:
  double hz_;
  double amplitude_;
};

class Recording : public SampleSource {
 public:
  Recording(std::vector<double> frames, std::uint32_t rate)
      : frames_(std::move(frames)), rate_(rate) {}
  double sample(std::uint64_t frame, std::uint32_t rate) const override {
    if (rate == 0) return 0.0;
    // The source frame at the same moment, rounded down.
    const long double at = static_cast<long double>(frame) * rate_ / rate;
    // The long double product avoids 64-bit overflow on large frame numbers. For example, a 22050
    // Hz recording read at 44100 maps frame 3 to 1.5 and then to index 1, so each source frame is
    // used twice. Frames past the end read as 0.0.
    const auto index = static_cast<std::uint64_t>(at);
    return index < frames_.size() ? frames_[index] : 0.0;
  }

 private:
  std::vector<double> frames_;
  std::uint32_t rate_;
};

// Reads four little-endian bytes. The caller must make sure the bytes exist.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Returns false, so callers can write `return fail(...)`. The message is dropped when error is
// null.
bool fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The largest file replayed; bigger ones are refused rather than read into memory.
constexpr std::uintmax_t kMaxWavBytes = 512u * 1024 * 1024;

// Walks RIFF chunks from byte 12. It returns at the first "data" chunk and mixes every frame to
// one value in [-1, 1). A "fmt " chunk must come before it.
bool parseWav(const std::vector<std::uint8_t>& file, std::vector<double>& frames,
              std::uint32_t& rate, std::string* error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    return fail(error, "not a RIFF WAVE file");
  std::uint16_t channels = 0, bits = 0, align = 0;
  bool haveFormat = false;
  std::size_t pos = 12;
  // Checks 125 and 127 keep pos at or below file.size(), so this subtraction does not wrap.
  while (file.size() - pos >= 8) {
    const std::uint8_t* head = file.data() + pos;
    const std::size_t declared = le32(head + 4);
    pos += 8;
    // The chunk body is clipped to the bytes present, so a truncated data chunk still gives the
    // frames that fit.
    const std::size_t size = std::min(declared, file.size() - pos);
    const std::uint8_t* body = file.data() + pos;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16) return fail(error, "format chunk too short");
      if (le16(body) != mm::WAVE_FORMAT_PCM) return fail(error, "not PCM");
      channels = le16(body + 2);
      rate = le32(body + 4);
      align = le16(body + 12);
      bits = le16(body + 14);
      // A stereo 16-bit layout needs align 4. This check also makes align nonzero before the
      // division in the data branch.
      if (channels == 0 || rate == 0 || (bits != 8 && bits != 16) || align != channels * (bits / 8))
        return fail(error, "unsupported PCM layout");
      haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!haveFormat) return fail(error, "data chunk before format chunk");
      // A trailing partial frame is dropped. For example, 10 bytes at align 4 give 2 frames.
      const std::size_t count = size / align;
      frames.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* f = body + i * align;
        double sum = 0;
        for (std::uint16_t c = 0; c < channels; ++c) {
          // 8-bit samples are unsigned around 128, so byte 0 gives -1.0 and byte 255 gives about
          // 0.992.
          sum += bits == 8 ? (f[c] - 128) / 128.0
                           : static_cast<std::int16_t>(le16(f + 2 * c)) / 32768.0;
        }
        // Channels are averaged, so a left value of 0.5 and a right value of -0.5 give 0.
        frames[i] = sum / channels;
      }
      return true;
    }
    if (declared > file.size() - pos) break;
    // Chunks are padded to an even length, so a declared size of 7 skips 8 bytes.
    pos += declared + (declared & 1);
    if (pos > file.size()) break;
  }
  return fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

}  // namespace

std::shared_ptr<const SampleSource> makeSilence() {
  return std::make_shared<Silence>();
}

std::shared_ptr<const SampleSource> makeTone(double hz, double amplitude) {
  return std::make_shared<Tone>(hz, amplitude);
}

std::shared_ptr<const SampleSource> sourceFromSetting(std::string_view setting,
                                                      std::string* error) {
  if (setting == "silence") return makeSilence();
  if (setting.starts_with("tone:")) {
    const std::string spec(setting.substr(5));
    double hz = 0;
    double amplitude = 0.5;
    char extra = 0;
    // %c catches trailing text. "440" reads 1 value and keeps amplitude 0.5, "440:0.3" reads 2,
    // and "440:0.3x" reads 3, which is refused.
    const int read = std::sscanf(spec.c_str(), "%lf:%lf%c", &hz, &amplitude, &extra);
    if ((read == 1 || read == 2) && std::isfinite(hz) && hz > 0 && std::isfinite(amplitude) &&
        amplitude >= 0 && amplitude <= 1) {
      return makeTone(hz, amplitude);
    }
    fail(error, "not a tone: " + std::string(setting) + " (tone:<hz>[:<amplitude 0..1>])");
    return nullptr;
  }
  if (setting.empty()) {
    fail(error, "no sound named");
    return nullptr;
  }
  // Any other text, such as "tone" with no colon, is taken as a file path.
  return loadWavSource(std::filesystem::path(std::string(setting)), error);
}

std::shared_ptr<const SampleSource> loadWavSource(const std::filesystem::path& path,
                                                  std::string* error) {
  std::error_code ec;
  // The error_code overload reports failure without throwing. The size is checked before anything
  // is allocated.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    fail(error, "cannot read " + path.string() + ": " + ec.message());
    return nullptr;
  }
  if (size > kMaxWavBytes) {
    fail(error, "file too large: " + path.string());
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A short read fails here, so a partly read file is never parsed.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    fail(error, "cannot read " + path.string());
    return nullptr;
  }
  std::vector<double> frames;
  std::uint32_t rate = 0;
  if (!parseWav(bytes, frames, rate, error)) return nullptr;
  return std::make_shared<Recording>(std::move(frames), rate);
}

void renderSamples(const SampleSource& source, const mm::WAVEFORMATEX& format, std::uint64_t offset,
                   std::uint8_t* out, std::size_t count) {
  const std::uint16_t align = format.BlockAlign;
  const std::uint16_t bits = format.BitsPerSample;
  if (align == 0 || (bits != 8 && bits != 16) || format.Channels == 0 ||
      align < format.Channels * (bits / 8)) {
    std::memset(out, 0, count);
    return;
  }
  // Bytes of the frame beyond channels times sample size stay zero.
  std::vector<std::uint8_t> frame(align, 0);
  // The sentinel forces the first byte to compute its frame. After that, sample is called once per
  // frame and the result is cached.
  std::uint64_t current = UINT64_MAX;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = offset + i;
    // The offset may start mid-frame. For example, with align 4 and at 6, this is frame 1, byte 2,
    // the low byte of the right channel.
    const std::uint64_t index = at / align;
    if (index != current) {
      current = index;
      const double v = source.sample(index, format.SamplesPerSec);
      std::fill(frame.begin(), frame.end(), std::uint8_t{0});
      for (std::uint16_t c = 0; c < format.Channels; ++c) {
        if (bits == 8) {
          // A value of 1.0 gives 256, which is clamped to 255, and -1.0 gives 0.
          frame[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v * 128.0) + 128, 0L, 255L));
        } else {
          const auto s =
              static_cast<std::uint16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
          frame[2 * c] = static_cast<std::uint8_t>(s & 0xFF);
          frame[2 * c + 1] = static_cast<std::uint8_t>(s >> 8);
        }
      }
    }
    out[i] = frame[at % align];
  }
}

}  // namespace audio
