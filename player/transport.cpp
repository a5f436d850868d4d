// Transport commands: open a file for display, play, pause, stop, the start of the play range
// and the speed.
#include "platform/host/ui_thread.h"
#include "platform/mmtimer/periodic_timer.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "player/audiographic.h"
#include "player/playback_engine.h"

namespace norrel {
namespace {

// Twips of the visible window: 20 seconds of sound per window.
constexpr double kWindowWidth = 6255;
constexpr double kSecondsPerWindow = 20;
// The inner width of the standard strip (its border is 30 twips on each side).
constexpr double kInnerWidth = 6195;

constexpr std::uint32_t kTickMs = 10;

}  // namespace

// Errors: skip and go on, step by step.
void audiographic::openit() {
  Module1& m = Module1::get();
  rt::ResumeNext step;
  if (filename.isNull() || filename.toString().empty()) {
    host::msgBox("Please choose file first!");
    return;
  }
  step([&] {
    std::string fn = filename.toString();
    fileload(fn);
  });
  // The reader has shown why; laying out the display from what a failed load leaves behind
  // would describe no file at all.
  if (m.waveLoaded == 0) return;

  step([&] { speed = 1.0; });
  step([&] { Status = 0; });
  step([&] { m.playStart = 0; });
  // The length of the sound itself: the frames in the block, not the whole RIFF chunk, whose
  // header and extra chunks ("LIST", "JUNK", ...) would leave the cursor behind the bars and
  // running on after the sound has ended. A block without frames keeps the chunk's length, so
  // the cursor still crosses the strip at once and the transport stops by itself.
  step([&] {
    const double avg = m.waveFormat.AvgBytesPerSec;
    if (avg == 0) rt::raise(rt::kErrDivisionByZero);
    const double soundBytes = static_cast<double>(m.numSamples) * m.waveFormat.BlockAlign;
    duration = (soundBytes > 0 ? soundBytes : m.riffSize) / avg;
  });

  if (duration <= kSecondsPerWindow) {
    step([&] { Picture1.setWidth(kWindowWidth); });
    step([&] { HScroll1.Enabled = false; });
    // A short file always shows from its start at one unit per twip, whatever the previous
    // file or the percentage display left behind.
    step([&] { Picture1.setScaleWidth(kInnerWidth); });
    step([&] { HScroll1.setValue(0); });
    step([&] { Picture1.Left = 0; });
  } else {
    const double width = duration / kSecondsPerWindow * kWindowWidth;
    step([&] { Picture1.setWidth(width); });
    // The scale and the scroll range follow the width as the strip holds it, a Single.
    step([&] { Picture1.setScaleWidth(kInnerWidth + Picture1.Width() - kWindowWidth); });
    step([&] { HScroll1.Enabled = true; });
    // A 16-bit range ends at about two minutes of sound; the wide range lets a long file
    // scroll and follow to its end.
    step([&] { HScroll1.setWide(true); });
    step([&] { HScroll1.setMax(rt::toLong(Picture1.Width() - kWindowWidth)); });
    step([&] { HScroll1.setMin(0); });
    step([&] { HScroll1.setValue(0); });
    step([&] { HScroll1.SmallChange = 1; });
    step([&] { HScroll1.LargeChange = 100; });
  }
  step([&] { DrawWaveform(); });
  step([&] {
    Line1.X1 = 0;
    Line1.X2 = 0;
  });
}

// Errors: skip and go on, step by step.
void audiographic::playit() {
  Module1& m = Module1::get();
  rt::ResumeNext step;
  // Nothing loaded, nothing to play: a released block or another file's length never reaches
  // the device, and the transport stays as it is.
  if (m.waveLoaded == 0) return;
  // One periodic timer at a time: the one of a playback whose block has already finished
  // (isPlaying 0, so no stopit below) would otherwise keep counting, out of reach.
  if (timerId != 0) {
    mm::timeKillEvent(timerId);
    timerId = 0;
  }

  step([&] {
    cursorMs = std::int32_t{0};
    m.elapsedMs.store(0);
  });
  step([&] {
    startX = rt::toLong(Line1.X1);
    cursorOrigin = Line1.X1;
  });
  step([&] {
    Line2.X1 = Line1.X1;
    Line2.X2 = Line1.X2;
  });
  bool stopped = false;
  step([&] {
    if (m.isPlaying.load() != 0) {
      stopped = true;
      stopit();
    }
  });
  step([&] {
    if (Line1.X1 + Picture1.Left < 0) {
      Picture1.Left = -Line1.X1;
      HScroll1.setValue(rt::toLong(-Picture1.Left));
    }
  });
  if (stopped) step([] { host::doEvents(); });
  step([&] { startOutput(0, speed); });
  step([&] { Timer2.setEnabled(true); });
  step([&] {
    // The yield in startOutput may have run another play: still one timer at a time.
    if (timerId != 0) mm::timeKillEvent(timerId);
    timerId = mm::timeSetEvent(kTickMs, 0, tickElapsed, moduleData(m), mm::TIME_PERIODIC);
  });
  step([&] { Status = 1; });
  step([&] {
    if (Picture1.Height() > 0 && Picture1.Width() > 0) Picture1.SetFocus();
  });
}

// Errors: none; an error ends the procedure and goes back to the caller.
void audiographic::pause() {
  stopOutput();
  Status = 2;
  mm::timeKillEvent(timerId);
  timerId = 0;
  Timer2.setEnabled(false);
  Line1.X1 = Line2.X1;
  Line1.X2 = Line2.X2;
  SetPlayRange();
}

// Errors: none; an error ends the procedure and goes back to the caller.
void audiographic::stopit() {
  stopOutput();
  Status = 0;
  mm::timeKillEvent(timerId);
  timerId = 0;
  Timer2.setEnabled(false);
}

// Errors: none; an error ends the procedure and goes back to the caller.
// A strip of no width raises division by zero.
void audiographic::SetPlayRange() {
  Module1& m = Module1::get();
  const double width = Picture1.Width();
  if (width == 0) rt::raise(rt::kErrDivisionByZero);
  m.playStart = rt::toLong(Line1.X1 / width * m.numSamples);
  startX = rt::toLong(Line1.X1);
  cursorOrigin = Line1.X1;
}

// Errors: none; an error ends the procedure and goes back to the caller.
void audiographic::setspeed(double& newSpeed) {
  speed = newSpeed;
}

}  // namespace norrel
