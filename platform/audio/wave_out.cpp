// Waveform output: handles, header rules and callbacks over the thread's device back end.
#include <memory>

#include "platform/audio/device.h"
#include "platform/audio/header_state.h"
#include "platform/audio/held_headers.h"
#include "platform/audio/open_table.h"
#include "platform/audio/wave_api.h"

namespace mm {
namespace {

struct OpenOutput : detail::HeldHeaders<HWAVEOUT, WAVEOUTPROC> {
  std::unique_ptr<audio::OutputStream> stream;

  // A block came back: played to its end, or returned by a reset.
  void blockDone(WAVEHDR* hdr) { headerDone(hdr, WOM_DONE); }
};

using OutputTable = detail::OpenTable<HWAVEOUT, OpenOutput>;

OutputTable& table() {
  thread_local OutputTable t;
  return t;
}

}  // namespace

std::uint32_t waveOutGetNumDevs() {
  return audio::currentBackend().outputDeviceCount();
}

MMRESULT waveOutOpen(HWAVEOUT* handle, std::uint32_t deviceId, const WAVEFORMATEX* format,
                     WAVEOUTPROC callback, std::uintptr_t instance, std::uint32_t flags) {
  if (const MMRESULT rc = detail::checkOpenArgs(handle, format, callback, flags);
      rc != MMSYSERR_NOERROR)
    return rc;

  audio::Backend& backend = audio::currentBackend();
  if (deviceId >= backend.outputDeviceCount()) return MMSYSERR_BADDEVICEID;

  OutputTable& t = table();
  auto out = std::make_unique<OpenOutput>();
  out->handle = t.freeHandle(true);
  out->callback = flags == CALLBACK_FUNCTION ? callback : nullptr;
  out->instance = instance;

  OpenOutput* raw = out.get();
  const MMRESULT rc = backend.openOutput(
      deviceId, *format, [raw](WAVEHDR* hdr) { raw->blockDone(hdr); }, out->stream);
  if (rc != MMSYSERR_NOERROR) return rc;

  *handle = out->handle;
  t.open.emplace(out->handle, std::move(out));
  raw->notify(WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size) {
  if (table().find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  return detail::prepareHeader(*hdr);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size) {
  OpenOutput* out = table().find(handle);
  if (out == nullptr) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  if (out->holds(hdr)) return WAVERR_STILLPLAYING;
  return detail::unprepareHeader(*hdr);
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size) {
  OpenOutput* out = table().find(handle);
  if (out == nullptr) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  if (out->holds(hdr)) return WAVERR_STILLPLAYING;
  if (const MMRESULT rc = detail::checkQueueable(*hdr); rc != MMSYSERR_NOERROR) return rc;
  detail::setHeaderFlags(*hdr, WHDR_INQUEUE, WHDR_DONE);
  out->hold(hdr);
  out->stream->write(hdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle) {
  OpenOutput* out = table().find(handle);
  if (out == nullptr) return MMSYSERR_INVALHANDLE;
  for (WAVEHDR* hdr : out->stream->reset()) out->blockDone(hdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle) {
  OutputTable& t = table();
  auto it = t.open.find(handle);
  if (it == t.open.end()) return MMSYSERR_INVALHANDLE;
  if (it->second->holdsAny()) return WAVERR_STILLPLAYING;
  std::unique_ptr<OpenOutput> out = std::move(it->second);
  t.open.erase(it);
  out->stream.reset();  // waits until the device can no longer call back
  out->notify(WOM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

}  // namespace mm
