// The control's face, creation sequence, teardown, focus rule and built-in buttons.
#include "player/audiographic.h"

#include "platform/mmtimer/periodic_timer.h"
#include "player/deployment.h"

namespace norrel {
namespace {

void place(host::Placement& p, double left, double top, double width, double height) {
  p.Left = left;
  p.Top = top;
  p.Width = width;
  p.Height = height;
}

}  // namespace

audiographic::audiographic() {
  ++Module1::get().liveInstances;
  layoutChildren();
  wireEvents();
  UserControl_Initialize();
}

audiographic::~audiographic() {
  teardown();
}

void audiographic::layoutChildren() {
  Picture1.Left = 0;
  Picture1.Top = 0;
  Picture1.setWidth(6255);
  Picture1.setHeight(1815);
  Picture1.setBackColor(host::kWhite);
  Picture1.ForeColor = host::kGreen;
  Picture1.focusScope = &focus;

  place(HScroll1, 0, 1800, 6255, 255);

  for (host::Line* line : {&Line1, &Line2}) {
    line->X1 = line->X2 = 0;
    line->Y1 = 0;
  }
  Line1.Y2 = 2640;
  Line2.Y2 = 3000;
  Line1.BorderColor = host::kBlue;
  Line2.BorderColor = host::kRed;

  place(Command1, 4440, 1200, 855, 375);
  place(Command2, 0, 1560, 975, 375);
  place(Command3, 1200, 1560, 975, 375);
  place(Command4, 2640, 1200, 975, 375);
  place(Command5, 1320, 720, 1095, 375);
  place(Command6, 3960, 600, 1215, 495);
  Command1.Caption = "from web";
  Command2.Caption = "Play";
  Command3.Caption = "Stop";
  Command4.Caption = "Pause";
  Command5.Caption = "from record";
  Command6.Caption = "Command6";

  Timer1.setEnabled(false);
  Timer1.setInterval(100);
  Timer2.setEnabled(false);
  Timer2.setInterval(60);
}

void audiographic::wireEvents() {
  focus.onEnterFocus = [this] { gotFocus(); };
  Timer1.onTick = [this] { Timer1_Timer(); };
  Winsock.onConnect = [this] { winsockConnect(); };
  Winsock.onDataArrival = [this](std::int32_t bytesTotal) { winsockDataArrival(bytesTotal); };
  // The monitor also looks the moment the server closes, so a finished download opens (and a
  // cut one resumes) without waiting for the next tick.
  Winsock.onClose = [this] {
    if (Timer1.Enabled()) Timer1_Timer();
  };
  HScroll1.onGotFocus = [this] { scrollFocus = -1; };
  Picture1.onLostFocus = [this] {
    // The focus already sits with its new holder when the strip hears of the loss, before the
    // holder's own got-focus: a move to the scroll bar is the scroll bar taking the focus.
    if (focus.focused() == &HScroll1) scrollFocus = -1;
    if (scrollFocus == 0) stopit();
  };
  HScroll1.onChange = [this] { scrollChanged(); };
  Timer2.onTick = [this] { cursorTick(); };
  Picture1.onMouseUp = [this](std::int16_t button, std::int16_t shift, float x, float y) {
    stripMouseUp(button, shift, x, y);
  };

  Command2.onClick = [this] { playit(); };
  Command1.onClick = [this] {
    remotefile = kWebTestUrl;
    getfile();
  };
  Command3.onClick = [this] { stopit(); };
  Command4.onClick = [this] { uploadTest(); };
  Command5.onClick = [this] {
    remotefile = kRecordTestUrl;
    getfile();
  };
  Command6.onClick = [this] {
    std::string resource = "c:\\1.wav";
    std::string target = "test/test.wav";
    Upload(resource, target);
  };
}

void audiographic::gotFocus() {
  scrollFocus = 0;
}

// Errors: none; an error goes back to the creation, which then fails.
void audiographic::UserControl_Initialize() {
  Folderout = getCacheFolder() + "\\";
  Folderin = "C:\\zel\\student\\";
  ftp_url = kCourseFtpUrl;
  ftp_remotehost = kCourseFtpHost;
  ftp_username = kCourseFtpUserName;
  ftp_password = kCourseFtpPassword;
  Module1::get().waveLoaded = 0;
  startX = 0;
  cursorOrigin = 0;
  if (Winsock.State() > 0) Winsock.Close();
  scrollFocus = 0;
  TimeInterval = 50;
}

void audiographic::teardown() {
  if (Winsock.State() > 0) Winsock.Close();
  mm::timeKillEvent(timerId);
  timerId = 0;

  // The device and the sample block are shared by the thread's players; the last one to go
  // silences the device and frees the block, so no callback can run after the library is gone.
  Module1& m = Module1::get();
  if (--m.liveInstances == 0) {
    closeOutput();
    m.releaseBlock();
  }
}

}  // namespace norrel
