// Waveform output: handles, header rules and callbacks over the thread's device back end.
#include <memory>

#include "platform/audio/device.h"
#include "platform/audio/header_state.h"
#include "platform/audio/held_headers.h"
#include "platform/audio/open_table.h"
#include "platform/audio/wave_api.h"
#include "platform/host/ui_thread.h"

namespace mm {
namespace {

struct OpenOutput : detail::HeldHeaders<HWAVEOUT, WAVEOUTPROC> {
  std::unique_ptr<audio::OutputStream> stream;

  // A block came back: played to its end, or returned by a reset.
  void blockDone(WAVEHDR* hdr) { headerDone(hdr, WOM_DONE); }
};

using OutputTable = detail::OpenTable<HWAVEOUT, OpenOutput>;

// The calling thread's table, kept in its context.
OutputTable& ownTable() {
  return host::UiThread::current().state<OutputTable>(host::UiThread::Stage::waveDevices);
}

// The table whose done callback runs on this thread right now: calls made from a done callback
// find their handles there, whichever thread the device runs callbacks on.
thread_local OutputTable* tlsCallbackTable = nullptr;

class CallbackScope {
 public:
  explicit CallbackScope(OutputTable& t) : previous_(tlsCallbackTable) { tlsCallbackTable = &t; }
  ~CallbackScope() { tlsCallbackTable = previous_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  host::PlatformThreadScope platform_;
  OutputTable* previous_;
};

OutputTable& table() {
  return tlsCallbackTable != nullptr ? *tlsCallbackTable : ownTable();
}

// The calls only the owner makes, never a done callback (it would wait for itself).
void ownerOnly([[maybe_unused]] const char* call) {
  if constexpr (host::kOwnerChecks) {
    if (tlsCallbackTable != nullptr) host::ownerThreadViolation(call);
  }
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
  auto out = std::make_shared<OpenOutput>();
  out->handle = t.freeHandle(true);
  out->callback = flags == CALLBACK_FUNCTION ? callback : nullptr;
  out->instance = instance;

  OpenOutput* raw = out.get();
  const MMRESULT rc = backend.openOutput(
      deviceId, *format,
      [raw, &t](WAVEHDR* hdr) {
        CallbackScope scope(t);
        raw->blockDone(hdr);
      },
      out->stream);
  if (rc != MMSYSERR_NOERROR) return rc;

  const HWAVEOUT h = out->handle;
  *handle = h;
  t.add(h, std::move(out));
  raw->notify(WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size) {
  if (!table().find(handle)) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  return detail::prepareHeader(*hdr);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size) {
  const std::shared_ptr<OpenOutput> out = table().find(handle);
  if (!out) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  if (out->holds(hdr)) return WAVERR_STILLPLAYING;
  return detail::unprepareHeader(*hdr);
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size) {
  const std::shared_ptr<OpenOutput> out = table().find(handle);
  if (!out) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  if (out->holds(hdr)) return WAVERR_STILLPLAYING;
  if (const MMRESULT rc = detail::checkQueueable(*hdr); rc != MMSYSERR_NOERROR) return rc;
  if (const MMRESULT rc = out->hold(hdr); rc != MMSYSERR_NOERROR) return rc;
  detail::setHeaderFlags(*hdr, WHDR_INQUEUE, WHDR_DONE);
  out->stream->write(hdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle) {
  ownerOnly("waveOutReset");
  const std::shared_ptr<OpenOutput> out = table().find(handle);
  if (!out) return MMSYSERR_INVALHANDLE;
  for (WAVEHDR* hdr : out->stream->reset()) out->blockDone(hdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle) {
  ownerOnly("waveOutClose");
  OutputTable& t = table();
  const std::shared_ptr<OpenOutput> out = t.find(handle);
  if (!out) return MMSYSERR_INVALHANDLE;
  if (const MMRESULT rc = out->beginClose(false); rc != MMSYSERR_NOERROR) return rc;
  t.remove(handle);
  out->stream.reset();  // waits until the device can no longer call back
  out->notify(WOM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

}  // namespace mm
