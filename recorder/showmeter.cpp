// The control's face, creation sequence, destruction, device count, status and buttons.
#include "recorder/showmeter.h"

#include "platform/host/ui_thread.h"
#include "recorder/scope_band.h"

namespace skelda {
namespace {

void place(host::Placement& p, double left, double top, double width, double height) {
  p.Left = left;
  p.Top = top;
  p.Width = width;
  p.Height = height;
}

// The system colour of the desktop background, in which the trace is drawn.
constexpr host::Color kDesktopColor = 0xA56E3A;

}  // namespace

showmeter::showmeter() {
  layoutChildren();
  wireEvents();
  // Creation sequence; each step is tried once, in order, whatever the one before did.
  try {
    InitDevices();
  } catch (...) {
  }
  FolderStudent = "C:\\zel\\student\\";
  clearTrace();
}

showmeter::~showmeter() {
  // A capture loop of this control suspended in a yield below this call must not touch the
  // control again: it sees this flag before anything else when its yield returns.
  try {
    if (DevHandle != 0) dostop();
  } catch (...) {
  }
  loopState_->controlAlive = false;
}

void showmeter::layoutChildren() {
  Scope.Left = 0;
  Scope.Top = 0;
  Scope.setWidth(6255);
  Scope.setHeight(1815);
  Scope.ForeColor = kDesktopColor;
  Scope.setBackColor(kFaceColor);
  Scope.setPicture(makeScopeBand(Scope.innerPixelWidth(), Scope.innerPixelHeight()));
  Scope.focusScope = &focus;

  place(HScroll1, 0, 1800, 6255, 255);
  // The trace of a long recording is far wider than the Integer range of a scroll bar.
  HScroll1.setWide(true);
  // Nothing to scroll until a recording has made the trace grow.
  HScroll1.setMax(0);
  HScroll1.Enabled = false;

  place(StartButton, 120, 2160, 804, 336);
  place(StopButton, 1230, 2160, 804, 336);
  place(Command1, 2280, 2160, 804, 336);
  StartButton.Caption = "&Start";
  StopButton.Caption = "S&top";
  Command1.Caption = "&Pause";

  place(label2, 3600, 2040, 630, 195);
  label2.Caption = "waiting...";
}

void showmeter::wireEvents() {
  StartButton.onClick = [this] { startButtonClick(); };
  StopButton.onClick = [this] { dostop(); };
  Command1.onClick = [this] { dopause(); };
  HScroll1.onChange = [this] { scrollChanged(); };
}

void showmeter::startButtonClick() {
  if (DevHandle == 0) {
    beginit();
    if (DevHandle == 0) return;
  }
  dostart();
}

void showmeter::InitDevices() {
  devCount = 0;
  const std::uint32_t n = mm::waveInGetNumDevs();
  for (std::uint32_t i = 0; i < n; ++i) {
    mm::WAVEINCAPS caps{};
    mm::waveInGetDevCapsA(i, &caps, sizeof caps);
    if ((caps.Formats & mm::WAVE_FORMAT_1S08) != 0) ++devCount;
  }
  if (devCount == 0) {
    host::msgBox("You have no audio input devices!", host::kMbCritical, "Ack!");
  }
}

void showmeter::getstatus() {
  if (DevHandle == 0) {
    status = 0;
    return;
  }
  status = label2.Caption == "paused" ? 2 : 1;
}

}  // namespace skelda
