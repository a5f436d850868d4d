// The setting that chooses what the virtual input device captures: silence, a tone, or a WAV
// file; anything else is refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/sample_source.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace {

// Each case reads one sample from the source that a setting names, at 11025 frames per second. The
// refused settings must each return no source and also fill in a reason.
TEST(VirtualInputSetting, NamesSilenceAToneOrAWavFile) {
  const std::filesystem::path dir = testsupport::makeTempDir("input-setting");
  const std::filesystem::path wav = dir / "voice.wav";
  testsupport::writeFile(
      wav, testsupport::WavBuilder().fmt(1, 11025, 8).data({128, 255, 0, 192}).bytes());

  struct Case {
    std::string setting;
    std::uint64_t frame;
    double expected;
  };
  // 11025 / 4000 is integer division, so the third case reads frame 2, and a tone with no
  // amplitude is expected to peak at 0.5. At 2756.25 Hz one period is 11025 / 2756.25 = 4 frames,
  // so frame 1 gives sin(pi/2) = 1. The WAV's 8-bit bytes read as (b - 128) / 128, so 255 gives
  // 127/128 and 0 gives -1.
  const Case cases[] = {
      {"silence", 100, 0.0},
      {"tone:1000", 0, 0.0},
      {"tone:1000", 11025 / 4000,
       0.5 * std::sin(2 * std::numbers::pi * 1000 * (11025 / 4000) / 11025.0)},
      {"tone:2756.25:1", 1, 1.0},  // a quarter period at 11025 frames per second
      {wav.string(), 1, 127.0 / 128},
      {wav.string(), 2, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting + " frame " + std::to_string(c.frame));
    std::string error;
    const auto source = audio::sourceFromSetting(c.setting, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_NEAR(source->sample(c.frame, 11025), c.expected, 1e-9);
  }

  // These are refused: an empty setting, a tone with a missing, non-numeric or zero frequency, a
  // tone with amplitude 2, an amplitude with trailing text, and a file that does not exist.
  for (const std::string& bad :
       std::vector<std::string>{"", "tone:", "tone:abc", "tone:0", "tone:440:2", "tone:440:0.5x",
                                (dir / "missing.wav").string()}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(audio::sourceFromSetting(bad, &error));
    EXPECT_FALSE(error.empty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
