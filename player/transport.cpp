// Transport commands: stop, pause, the start of the play range and the speed.
#include "platform/mmtimer/periodic_timer.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "player/audiographic.h"

namespace norrel {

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

void audiographic::stopit() {
  stopOutput();
  Status = 0;
  mm::timeKillEvent(timerId);
  timerId = 0;
  Timer2.setEnabled(false);
}

void audiographic::SetPlayRange() {
  Module1& m = Module1::get();
  const double width = Picture1.Width();
  if (width == 0) rt::raise(rt::kErrDivisionByZero);
  m.playStart = rt::toLong(Line1.X1 / width * m.numSamples);
  startX = rt::toLong(Line1.X1);
}

void audiographic::setspeed(double& newSpeed) {
  speed = newSpeed;
}

}  // namespace norrel
