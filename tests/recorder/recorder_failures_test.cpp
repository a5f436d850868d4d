// What the recorder tells the student when it cannot record, the files it names and makes,
// and the page's copy and delete: every message with its icon and title, and what is left
// behind.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/audio/virtual_device.h"
#include "platform/host/message_box.h"
#include "recorder/showmeter.h"
#include "tests/recorder/recorder_fixture.h"

namespace {

using recordertest::checkedSamples;
using recordertest::patternStream;
using recordertest::readBytes;
using skelda::showmeter;

class RecorderFailures : public recordertest::RecorderTest {
 protected:
  std::vector<host::MessageBoxCall>& boxes() { return ctx_.boxes().calls; }
  // Records `ms` of sound with the Start and Stop buttons.
  void record(showmeter& s, int ms) {
    at(ms, [&s] { s.StopButton.click(); });
    s.StartButton.click();
  }
};

struct DeviceSetUp {
  const char* what;
  std::uint32_t inputs;
  std::vector<audio::FormatRange> formats;  // empty: the default formats
  const char* message;                      // at creation and at each Start, or null
  int flags;
  std::int16_t statusAfterStart;
};

TEST_F(RecorderFailures, DevicesThatCannotRecordAreToldAtCreationAndAtStart) {
  const DeviceSetUp cases[] = {
      {"no input device", 0, {}, "You have no audio input devices!", 16, 0},
      {"only the mono flag", 1, {{1, 8, 11025, 11025}}, "You have no audio input devices!", 16, 0},
      {"counted but refuses the format",
       1,
       {{2, 8, 11025, 11025}},
       "Wave input device didn't open!",
       48,
       -1},
  };
  for (const DeviceSetUp& c : cases) {
    SCOPED_TRACE(c.what);
    audio::resetVirtualAudio();
    audio::virtualAudio().setDeviceCounts(1, c.inputs);
    if (!c.formats.empty()) audio::virtualAudio().setAcceptedFormats(c.formats);
    boxes().clear();
    showmeter s;
    const bool atCreation = c.flags == 16;
    ASSERT_EQ(boxes().size(), atCreation ? 1u : 0u);
    for (int press = 0; press < 2; ++press) {
      s.StartButton.click();
      ASSERT_EQ(boxes().size(), (atCreation ? 2u : 1u) + press);
      const host::MessageBoxCall& box = boxes().back();
      EXPECT_EQ(box.text, c.message);
      EXPECT_EQ(box.flags, c.flags);
      EXPECT_EQ(box.title, "Ack!");
      EXPECT_EQ(s.DevHandle, 0);
      EXPECT_EQ(s.status, c.statusAfterStart);
      EXPECT_EQ(s.label2.Caption, "waiting...");
    }
    EXPECT_TRUE(std::filesystem::is_empty(student_));
    s.getstatus();
    EXPECT_EQ(s.status, 0);
  }
}

TEST_F(RecorderFailures, AMissingFolderEndsTheStartWithNoFileAndTheDeviceClosed) {
  showmeter s;
  s.FolderStudent = "C:\\nowhere\\";
  s.StartButton.click();  // returns at once instead of polling a closed device
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, "Failed to create WAV file");
  EXPECT_EQ(boxes()[0].flags, 0);
  EXPECT_EQ(boxes()[0].title, "");
  EXPECT_EQ(s.DevHandle, 0);
  EXPECT_FALSE(std::filesystem::exists(ctx_.root() / "drives" / "c" / "nowhere"));
  EXPECT_TRUE(s.sFile.starts_with("C:\\nowhere\\"));

  // With the folder there, the next Start records.
  s.FolderStudent = "C:\\zel\\student\\";
  record(s, 300);
  EXPECT_EQ(checkedSamples(readBytes(native(s.sFile))).size(), 3307u);
}

TEST_F(RecorderFailures, TheFileIsNamedByTheStartTimeInTheStudentFolder) {
  struct Case {
    const char* folder;
    const char* prefix;
  };
  const Case cases[] = {
      {"C:\\zel\\student\\", "C:\\zel\\student\\"},
      // Without a separator the time is appended to the folder's last name.
      {"C:\\zel\\student", "C:\\zel\\student"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    showmeter s;
    s.FolderStudent = c.folder;
    const std::time_t before = std::time(nullptr);
    record(s, 100);
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(s.sFile.starts_with(c.prefix)) << s.sFile;
    const std::string stamp = s.sFile.substr(std::string(c.prefix).size());
    // MM DD YYYY HH, the literal 24, the minute without a leading zero, the letter I, SS.
    ASSERT_TRUE(stamp.size() == 20 || stamp.size() == 21) << stamp;
    const std::size_t minuteDigits = stamp.size() - 19;
    const std::string digits =
        stamp.substr(0, 10) + stamp.substr(12, minuteDigits) + stamp.substr(13 + minuteDigits, 2);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << stamp;
    ASSERT_EQ(stamp.substr(10, 2), "24") << stamp;
    ASSERT_EQ(stamp[12 + minuteDigits], 'I') << stamp;
    ASSERT_EQ(stamp.substr(15 + minuteDigits), ".WAV") << stamp;
    ASSERT_TRUE(minuteDigits == 1 || stamp[12] != '0') << stamp;
    const auto field = [&](std::size_t at, std::size_t n) {
      return std::stoi(stamp.substr(at, n));
    };
    bool matchesAMoment = false;
    for (std::time_t t = before; t <= after; ++t) {
      std::tm local{};
      localtime_r(&t, &local);
      matchesAMoment |= field(0, 2) == local.tm_mon + 1 && field(2, 2) == local.tm_mday &&
                        field(4, 4) == local.tm_year + 1900 && field(8, 2) == local.tm_hour &&
                        field(12, minuteDigits) == local.tm_min &&
                        field(13 + minuteDigits, 2) == local.tm_sec;
    }
    EXPECT_TRUE(matchesAMoment) << stamp;
    EXPECT_TRUE(std::filesystem::exists(native(s.sFile)));
  }
  EXPECT_TRUE(std::filesystem::exists(ctx_.root() / "drives" / "c" / "zel"));
}

TEST_F(RecorderFailures, EveryRecordingOfAControlHoldsOnlyItsOwnSound) {
  showmeter s;
  record(s, 500);
  const std::vector<std::uint8_t> first = checkedSamples(readBytes(native(s.sFile)));
  // A second recording a second later: its own file, and no block of the first in it.
  const std::filesystem::path firstFile = native(s.sFile);
  ctx_.clock().advance(std::chrono::milliseconds(1000));
  std::filesystem::rename(firstFile, student_ / "first.wav");
  record(s, 700);
  const std::vector<std::uint8_t> second = checkedSamples(readBytes(native(s.sFile)));
  EXPECT_EQ(first.size(), 5512u);
  EXPECT_EQ(second.size(), 7717u);
  EXPECT_TRUE(first == patternStream(first.size()));
  EXPECT_TRUE(second == patternStream(second.size()));  // each opening captures from the start
}

TEST_F(RecorderFailures, AFileWithNoSamplesIsAWellFormedEmptyWav) {
  showmeter s;
  s.beginit();
  s.PreFile();
  s.StopInput();
  const std::vector<std::uint8_t> file = readBytes(native(s.sFile));
  EXPECT_EQ(file.size(), 46u);
  EXPECT_TRUE(checkedSamples(file).empty());
}

TEST_F(RecorderFailures, PauseAndStopWithNothingRecordingChangeNothing) {
  showmeter s;
  s.Command1.click();
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.label2.Caption, "waiting...");
  s.StopButton.click();
  EXPECT_EQ(s.label2.Caption, "waiting...");
  s.beginit();
  s.dopause();  // a device is open but nothing records
  EXPECT_EQ(s.status, 0);
  s.dostop();
  EXPECT_EQ(s.DevHandle, 0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(RecorderFailures, SaveasCopiesWithoutOverwritingAndDeleteTempDeletesOneFile) {
  showmeter s;
  record(s, 200);
  const std::filesystem::path recording = native(s.sFile);
  std::filesystem::create_directories(student_ / "sub");
  { std::ofstream(student_ / "taken.wav") << "someone else's"; }
  // An existing destination: nothing copied, the recording stays, nothing said.
  std::string taken = "C:\\zel\\student\\taken.wav";
  s.saveas(taken);
  EXPECT_EQ(recordertest::readBytes(student_ / "taken.wav").size(), 14u);
  EXPECT_TRUE(std::filesystem::exists(recording));
  // A destination folder that is missing: the same.
  std::string nowhere = "C:\\nowhere\\x.wav";
  s.saveas(nowhere);
  EXPECT_TRUE(std::filesystem::exists(recording));
  // A free name: copied, then the recording removed.
  const auto bytes = readBytes(recording);
  std::string free = "C:\\zel\\student\\sub\\mine.wav";
  s.saveas(free);
  EXPECT_FALSE(std::filesystem::exists(recording));
  EXPECT_TRUE(readBytes(student_ / "sub" / "mine.wav") == bytes);
  // Its source gone, a second saveas does nothing.
  std::string again = "C:\\zel\\student\\again.wav";
  s.saveas(again);
  EXPECT_FALSE(std::filesystem::exists(student_ / "again.wav"));

  // delete_temp: a missing file returns normally; a pattern deletes nothing; a name deletes it.
  for (std::string path : {"C:\\zel\\student\\missing.wav", "C:\\zel\\student\\*.wav",
                           "C:\\zel\\student\\sub\\*", "C:\\zel\\student\\sub"}) {
    s.delete_temp(path);
  }
  EXPECT_TRUE(std::filesystem::exists(student_ / "taken.wav"));
  EXPECT_TRUE(std::filesystem::exists(student_ / "sub" / "mine.wav"));
  std::string mine = "C:\\zel\\student\\sub\\mine.wav";
  s.delete_temp(mine);
  EXPECT_FALSE(std::filesystem::exists(student_ / "sub" / "mine.wav"));
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
