// The course host's "Audio device:" line says what the virtual microphone records
// (ZEL_VIRTUAL_INPUT); a setting that names no usable sound is reported as the tone the device
// falls back to. The host is stopped as soon as it has said so, and must end.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/course_host_process.h"
#include "tests/support/wav_builder.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The hosts of the tests are given the virtual device (ZEL_AUDIO=virtual).
constexpr const char* kVirtual =
    "virtual device (ZEL_AUDIO=virtual; sound is timed but not heard); the microphone ";

// A folder for the hosts a test starts.
class HostFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("coursehost-device-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ::unsetenv("ZEL_VIRTUAL_INPUT");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

struct DeviceLineCase {
  const char* name;
  const char* setting;  // nullptr: unset; "<wav>": a WAV file written for the case
  std::string said;     // after kVirtual; "<wav>" stands for that file's path
};

void PrintTo(const DeviceLineCase& c, std::ostream* os) {
  *os << c.name;
}

class AudioDeviceLine : public HostFolder, public ::testing::WithParamInterface<DeviceLineCase> {};

TEST_P(AudioDeviceLine, NamesWhatTheMicrophoneRecords) {
  const DeviceLineCase& c = GetParam();
  const fs::path wav = dir_ / "voice.wav";
  testsupport::writeFile(wav, testsupport::WavBuilder()
                                  .fmt(1, 11025, 8)
                                  .data(std::vector<std::uint8_t>(11025, 128))
                                  .bytes());
  std::string said = c.said;
  if (said == "replays <wav>") said = "replays " + wav.string();
  if (c.setting == nullptr) {
    ::unsetenv("ZEL_VIRTUAL_INPUT");
  } else {
    const std::string setting = c.setting == std::string("<wav>") ? wav.string() : c.setting;
    ::setenv("ZEL_VIRTUAL_INPUT", setting.c_str(), 1);
  }

  CourseHostProcess host(dir_ / "host");
  ASSERT_TRUE(host.running());
  EXPECT_EQ(host.audioDevice(), kVirtual + said);
  EXPECT_EQ(host.stopWithin(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AudioDeviceLine,
    ::testing::Values(DeviceLineCase{"Unset", nullptr, "plays a 440 Hz tone"},
                      DeviceLineCase{"Silence", "silence", "records silence"},
                      DeviceLineCase{"Tone", "tone:300:0.2", "plays tone:300:0.2"},
                      DeviceLineCase{"WavFile", "<wav>", "replays <wav>"},
                      DeviceLineCase{"MissingFile", "/nonexistent/voice.wav",
                                     "plays a 440 Hz tone"},
                      DeviceLineCase{"BadTone", "tone:-5", "plays a 440 Hz tone"}),
    [](const ::testing::TestParamInfo<DeviceLineCase>& p) { return p.param.name; });

}  // namespace
}  // namespace hosttest
