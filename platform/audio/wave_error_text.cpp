// Texts of the waveform API's result codes.
#include <cstring>
#include <string_view>

#include "platform/audio/wave_api.h"

namespace mm {
namespace {

// Maps each result code declared in wave_api.h to a fixed text; any other value gets nullptr,
// which the caller treats as an unknown code.
const char* textOf(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR:
      return "The operation completed successfully.";
    case MMSYSERR_ERROR:
      return "An unspecified error occurred in the audio device.";
    case MMSYSERR_BADDEVICEID:
      return "The audio device identifier is out of range.";
    case MMSYSERR_NOTENABLED:
      return "The audio driver is not enabled.";
    case MMSYSERR_ALLOCATED:
      return "The audio device is already in use by another program.";
    case MMSYSERR_INVALHANDLE:
      return "The audio device handle is not valid.";
    case MMSYSERR_NODRIVER:
      return "No audio driver is installed.";
    case MMSYSERR_NOMEM:
      return "There is not enough memory for the audio operation.";
    case MMSYSERR_NOTSUPPORTED:
      return "The audio device does not support this function.";
    case MMSYSERR_BADERRNUM:
      return "The error number is not known.";
    case MMSYSERR_INVALFLAG:
      return "An invalid flag was passed to the audio device.";
    case MMSYSERR_INVALPARAM:
      return "An invalid parameter was passed to the audio device.";
    case WAVERR_BADFORMAT:
      return "The audio device does not support the requested sound format.";
    case WAVERR_STILLPLAYING:
      return "The audio device is still playing or recording the buffer.";
    case WAVERR_UNPREPARED:
      return "The audio buffer has not been prepared.";
    case WAVERR_SYNC:
      return "The audio device is synchronous and cannot be opened without waiting.";
    default:
      return nullptr;
  }
}

}  // namespace

MMRESULT waveInGetErrorTextA(MMRESULT code, char* text, std::uint32_t length) {
  // A zero length leaves no room even for the end zero, and length - 1 below would wrap around to
  // the largest uint32 value.
  if (text == nullptr || length == 0) return MMSYSERR_INVALPARAM;
  const char* known = textOf(code);
  // An unknown code still gets a readable text, the one for MMSYSERR_BADERRNUM.
  const std::string_view message = known != nullptr ? known : textOf(MMSYSERR_BADERRNUM);
  // At most length - 1 bytes are copied so the end zero always fits: with length 10, nine
  // characters of "The operation completed successfully." are copied and text[9] becomes the zero.
  const std::size_t n = message.size() < length - 1 ? message.size() : length - 1;
  std::memcpy(text, message.data(), n);
  text[n] = '\0';
  // The text is written either way; only the answer tells a known code from an unknown one.
  return known != nullptr ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}

}  // namespace mm
