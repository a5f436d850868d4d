// A whole recording on the manual clock with the virtual input: start, pause, resume, stop or
// the control's destruction, through the buttons and through the control's dispatch
// interface. The file must hold exactly the captured signal, in order, nothing more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/component/live_objects.h"
#include "recorder/records.h"
#include "recorder/showmeter.h"
#include "recorder/showmeter_dispatch.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/showmeter_access.h"

namespace {

using recordertest::checkedSamples;
using recordertest::patternStream;
using recordertest::readBytes;
using skelda::showmeter;
using skelda::ShowmeterTestAccess;

// What the page would see at one moment: `status` after `getstatus`, and `label2`.
struct Seen {
  std::int16_t status;
  std::string label;
};

class RecordingLife : public recordertest::RecorderTest {
 protected:
  Seen look(showmeter& s) {
    s.getstatus();
    return {s.status, s.label2.Caption};
  }

  // The samples of the file named by `sFile`, checked against the pattern: all of it, in order.
  void expectWholePattern(const std::string& sFile, std::size_t minBytes) {
    const std::vector<std::uint8_t> samples = checkedSamples(readBytes(native(sFile)));
    EXPECT_GE(samples.size(), minBytes);
    EXPECT_LE(samples.size(), minBytes + 2);
    EXPECT_TRUE(samples == patternStream(samples.size()))
        << "the file must hold the captured bytes in order, each once";
  }
};

// A number of seconds as the elapsed-time caption shows it (" 1.5seconds"), or -1.
double captionSeconds(const std::string& caption) {
  const std::string suffix = "seconds";
  if (caption.size() < 2 + suffix.size() || caption[0] != ' ' || !caption.ends_with(suffix)) {
    return -1;
  }
  const std::string number = caption.substr(1, caption.size() - 1 - suffix.size());
  if (number.find_first_not_of("0123456789.") != std::string::npos) return -1;
  return std::stod(number);
}

TEST_F(RecordingLife, ButtonsRecordPauseResumeAndStopIntoOneFile) {
  showmeter s;
  EXPECT_EQ(s.label2.Caption, "waiting...");
  EXPECT_EQ(s.status, 0);
  std::vector<Seen> seen;
  at(1000, [&] {
    seen.push_back(look(s));
    s.Command1.click();
    seen.push_back(look(s));
  });
  at(1500, [&] {
    s.StartButton.click();  // resumes; the loop below goes on with the new run
    seen.push_back(look(s));
  });
  at(2600, [&] { s.StopButton.click(); });

  s.StartButton.click();  // returns when the recording has stopped

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].status, 1);
  EXPECT_GT(captionSeconds(seen[0].label), 0.8) << seen[0].label;  // the time runs
  EXPECT_LE(captionSeconds(seen[0].label), 1.0) << seen[0].label;
  EXPECT_EQ(seen[1].status, 2);
  EXPECT_EQ(seen[1].label, "paused");
  EXPECT_EQ(seen[2].status, 1);
  EXPECT_GE(captionSeconds(seen[2].label), 0.9) << seen[2].label;
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.DevHandle, 0);
  EXPECT_EQ(s.label2.Caption, "stopped");  // too short for the trace to scroll
  EXPECT_FALSE(s.HScroll1.Enabled);
  EXPECT_EQ(ShowmeterTestAccess::loops(s), 0);
  // One second before the pause and 1.1 s after the resume, including the partly filled
  // buffer at the pause and what the ring held at the stop.
  expectWholePattern(s.sFile, 11025 + 12127);
}

TEST_F(RecordingLife, PageDrivesTheSameLifeThroughDispatch) {
  com::LiveObjects live;
  com::Dispatch* control = skelda::newShowmeterObject(live);
  std::vector<Seen> seen;
  const auto lookThrough = [&] {
    com::callMethod(*control, "getstatus");
    return Seen{com::getProperty(*control, "status").toInteger(),
                ""};  // the label is not part of the interface
  };
  at(500, [&] {
    com::callMethod(*control, "dopause");
    seen.push_back(lookThrough());
  });
  at(700, [&] {
    com::callMethod(*control, "dostart");
    seen.push_back(lookThrough());
  });
  at(1200, [&] { com::callMethod(*control, "dostop"); });

  com::callMethod(*control, "beginit");
  EXPECT_NE(com::getProperty(*control, "DevHandle").toLong(), 0);
  com::callMethod(*control, "dostart");

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].status, 2);
  EXPECT_EQ(seen[1].status, 1);
  EXPECT_EQ(com::getProperty(*control, "status").toInteger(), 0);
  EXPECT_EQ(com::getProperty(*control, "DevHandle").toLong(), 0);
  expectWholePattern(com::getProperty(*control, "sFile").toString(), 5512 + 5512);
  control->Release();
  EXPECT_TRUE(live.none());
}

TEST_F(RecordingLife, AddDataFromThePageKeepsTheCapturedOrder) {
  com::LiveObjects live;
  com::Dispatch* control = skelda::newShowmeterObject(live);
  at(500, [&] { com::callMethod(*control, "dopause"); });
  at(600, [&] {
    // Every buffer, last first: only the one whose turn it is goes to the file.
    for (int i = 7; i >= 0; --i) {
      skelda::WaveHdr hdr{};
      hdr.lpData = skelda::captureBufferAddress(i);
      std::vector<com::Arg> args{{rt::Variant(skelda::recordText(hdr)), true}};
      com::callMethod(*control, "addData", args);
      const auto back = skelda::waveHdrFromText(args[0].value.toString());
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->lpData, hdr.lpData);
      EXPECT_EQ(back->dwBufferLength, 1000u);
    }
  });
  at(700, [&] { com::callMethod(*control, "dostart"); });
  at(1200, [&] { com::callMethod(*control, "dostop"); });
  com::callMethod(*control, "beginit");
  com::callMethod(*control, "dostart");
  expectWholePattern(com::getProperty(*control, "sFile").toString(), 5512 + 5512);
  control->Release();
}

TEST_F(RecordingLife, ASecondRecorderOnTheThreadWaitsForTheFirstsFile) {
  showmeter first;
  showmeter second;
  at(300, [&] {
    second.StartButton.click();  // returns at once: the thread's file is taken
    second.PreFile();
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.label2.Caption, "waiting...");
  });
  at(1000, [&] { first.StopButton.click(); });
  first.StartButton.click();
  expectWholePattern(first.sFile, 11025);
  second.dostop();
  // With the file free, the second records.
  at(500, [&] { second.StopButton.click(); });
  second.StartButton.click();
  EXPECT_EQ(checkedSamples(readBytes(native(second.sFile))).size(), 5512u);
}

TEST_F(RecordingLife, DestroyingTheControlWhileRecordingFinishesTheFile) {
  for (const bool throughDispatch : {false, true}) {
    SCOPED_TRACE(throughDispatch ? "released by the page" : "destroyed by the host");
    com::LiveObjects live;
    std::string sFile;
    if (throughDispatch) {
      com::Dispatch* control = skelda::newShowmeterObject(live);
      at(800, [&] {
        sFile = com::getProperty(*control, "sFile").toString();
        control->Release();  // the last reference: the control goes away inside the loop
      });
      com::callMethod(*control, "beginit");
      com::callMethod(*control, "dostart");
    } else {
      auto s = std::make_unique<showmeter>();
      at(800, [&] {
        sFile = s->sFile;
        s.reset();
      });
      // The button's handler ends with its control; the button lives in the control.
      showmeter& control = *s;
      control.StartButton.click();
    }
    EXPECT_TRUE(live.none());
    // Destruction finishes the file exactly as Stop does.
    expectWholePattern(sFile, 8820);
  }
}

TEST_F(RecordingLife, AThousandPausesKeepOneLoopAndEveryByte) {
  showmeter s;
  int cycles = 0;
  int deepest = 0;
  // Record 130 ms, pause 40 ms, a thousand times, then stop.
  std::function<void()> pause;
  std::function<void()> resume = [&] {
    deepest = std::max(deepest, ctx_.loop().depth());
    EXPECT_EQ(ShowmeterTestAccess::loops(s), 1);
    s.StartButton.click();
    at(130, pause);
  };
  pause = [&] {
    s.Command1.click();
    if (++cycles == 1000) {
      at(40, [&] { s.StopButton.click(); });
    } else {
      at(40, resume);
    }
  };
  at(130, pause);
  s.StartButton.click();

  EXPECT_EQ(cycles, 1000);
  // The loop never nests: each resume runs one handler deep in the one loop.
  EXPECT_LE(deepest, 3);
  const std::vector<std::uint8_t> samples = checkedSamples(readBytes(native(s.sFile)));
  EXPECT_GE(samples.size(), 1000u * 1433);
  EXPECT_LE(samples.size(), 1000u * 1434);
  EXPECT_TRUE(samples == patternStream(samples.size()));
}

}  // namespace
