// The output side of playback: one block handed to device 0 at a speed-scaled rate.
#include "platform/audio/wave_api.h"
#include "player/audiographic.h"

namespace norrel {

void audiographic::closeOutput() {
  Module1& m = Module1::get();
  m.rc = static_cast<std::int32_t>(mm::waveOutReset(m.hWaveOut));
  m.rc = static_cast<std::int32_t>(
      mm::waveOutUnprepareHeader(m.hWaveOut, &m.waveHeader, sizeof(mm::WAVEHDR)));
  m.rc = static_cast<std::int32_t>(mm::waveOutClose(m.hWaveOut));
  m.hWaveOut = 0;
}

void audiographic::stopOutput() {
  closeOutput();
}

}  // namespace norrel
