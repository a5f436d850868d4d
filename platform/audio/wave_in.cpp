// Waveform input: handles, header rules, capture control and position over the thread's device
// back end. Without a callback the caller polls the done flag of its headers.
#include <cstring>
#include <memory>

#include "platform/audio/device.h"
#include "platform/audio/header_state.h"
#include "platform/audio/held_headers.h"
#include "platform/audio/open_table.h"
#include "platform/audio/wave_api.h"
#include "platform/host/ui_thread.h"

namespace mm {
namespace {

struct OpenInput : detail::HeldHeaders<HWAVEIN, WAVEINPROC> {
  WAVEFORMATEX format{};
  std::unique_ptr<audio::InputStream> stream;

  // A buffer came back: full, partly filled by a stop, or returned by a reset.
  void bufferDone(WAVEHDR* hdr) { headerDone(hdr, WIM_DATA); }
};

using InputTable = detail::OpenTable<HWAVEIN, OpenInput>;

// The calling thread's table, kept in its context.
InputTable& ownTable() {
  return host::UiThread::current().state<InputTable>(host::UiThread::Stage::waveDevices);
}

// The table whose done callback runs on this thread right now: calls made from a done callback
// find their handles there, whichever thread the device runs callbacks on.
thread_local InputTable* tlsCallbackTable = nullptr;

class CallbackScope {
 public:
  explicit CallbackScope(InputTable& t) : previous_(tlsCallbackTable) { tlsCallbackTable = &t; }
  ~CallbackScope() { tlsCallbackTable = previous_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  host::PlatformThreadScope platform_;
  InputTable* previous_;
};

InputTable& table() {
  return tlsCallbackTable != nullptr ? *tlsCallbackTable : ownTable();
}

// The calls only the owner makes, never a done callback (it would wait for itself).
void ownerOnly([[maybe_unused]] const char* call) {
  if constexpr (host::kOwnerChecks) {
    if (tlsCallbackTable != nullptr) host::ownerThreadViolation(call);
  }
}

}  // namespace

std::uint32_t waveInGetNumDevs() {
  return audio::currentBackend().inputDeviceCount();
}

MMRESULT waveInGetDevCapsA(std::uint32_t deviceId, WAVEINCAPS* caps, std::uint32_t size) {
  if (caps == nullptr || size == 0) return MMSYSERR_INVALPARAM;
  audio::Backend& backend = audio::currentBackend();
  if (deviceId >= backend.inputDeviceCount()) return MMSYSERR_BADDEVICEID;
  const WAVEINCAPS full = backend.inputCaps(deviceId);
  // A shorter record gets the leading part, as much as it has room for.
  std::memcpy(caps, &full, size < sizeof full ? size : sizeof full);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* handle, std::uint32_t deviceId, const WAVEFORMATEX* format,
                    WAVEINPROC callback, std::uintptr_t instance, std::uint32_t flags) {
  if (const MMRESULT rc = detail::checkOpenArgs(handle, format, callback, flags);
      rc != MMSYSERR_NOERROR)
    return rc;

  audio::Backend& backend = audio::currentBackend();
  if (deviceId >= backend.inputDeviceCount()) return MMSYSERR_BADDEVICEID;

  InputTable& t = table();
  auto in = std::make_shared<OpenInput>();
  in->handle = t.freeHandle(false);
  in->callback = flags == CALLBACK_FUNCTION ? callback : nullptr;
  in->instance = instance;
  in->format = *format;

  OpenInput* raw = in.get();
  const MMRESULT rc = backend.openInput(
      deviceId, *format,
      [raw, &t](WAVEHDR* hdr) {
        CallbackScope scope(t);
        raw->bufferDone(hdr);
      },
      in->stream);
  if (rc != MMSYSERR_NOERROR) return rc;

  const HWAVEIN h = in->handle;
  *handle = h;
  t.add(h, std::move(in));
  raw->notify(WIM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* hdr, std::uint32_t size) {
  if (!table().find(handle)) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  return detail::prepareHeader(*hdr);
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* hdr, std::uint32_t size) {
  const std::shared_ptr<OpenInput> in = table().find(handle);
  if (!in) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  if (in->holds(hdr)) return WAVERR_STILLPLAYING;
  return detail::unprepareHeader(*hdr);
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* hdr, std::uint32_t size) {
  const std::shared_ptr<OpenInput> in = table().find(handle);
  if (!in) return MMSYSERR_INVALHANDLE;
  if (!detail::validHeaderArg(hdr, size)) return MMSYSERR_INVALPARAM;
  if (in->holds(hdr)) return WAVERR_STILLPLAYING;
  if (const MMRESULT rc = detail::checkQueueable(*hdr); rc != MMSYSERR_NOERROR) return rc;
  if (hdr->lpData == nullptr || hdr->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  if (const MMRESULT rc = in->hold(hdr); rc != MMSYSERR_NOERROR) return rc;
  hdr->dwBytesRecorded = 0;
  detail::setHeaderFlags(*hdr, WHDR_INQUEUE, WHDR_DONE);
  in->stream->addBuffer(hdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle) {
  ownerOnly("waveInStart");
  const std::shared_ptr<OpenInput> in = table().find(handle);
  if (!in) return MMSYSERR_INVALHANDLE;
  in->stream->start();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN handle) {
  ownerOnly("waveInStop");
  const std::shared_ptr<OpenInput> in = table().find(handle);
  if (!in) return MMSYSERR_INVALHANDLE;
  if (WAVEHDR* partial = in->stream->stop()) in->bufferDone(partial);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN handle) {
  ownerOnly("waveInReset");
  const std::shared_ptr<OpenInput> in = table().find(handle);
  if (!in) return MMSYSERR_INVALHANDLE;
  for (WAVEHDR* hdr : in->stream->reset()) in->bufferDone(hdr);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN handle) {
  ownerOnly("waveInClose");
  InputTable& t = table();
  const std::shared_ptr<OpenInput> in = t.find(handle);
  if (!in) return MMSYSERR_INVALHANDLE;
  if (const MMRESULT rc = in->beginClose(false); rc != MMSYSERR_NOERROR) return rc;
  t.remove(handle);
  in->stream.reset();  // waits until the device can no longer call back
  in->notify(WIM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInGetPosition(HWAVEIN handle, MMTIME* time, std::uint32_t size) {
  ownerOnly("waveInGetPosition");
  const std::shared_ptr<OpenInput> in = table().find(handle);
  if (!in) return MMSYSERR_INVALHANDLE;
  if (time == nullptr || size != sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  const std::uint64_t bytes = in->stream->positionBytes();
  const WAVEFORMATEX& f = in->format;
  switch (time->wType) {
    case TIME_SAMPLES:
      time->u.sample = static_cast<std::uint32_t>(f.BlockAlign ? bytes / f.BlockAlign : 0);
      break;
    case TIME_MS:
      time->u.ms =
          static_cast<std::uint32_t>(f.AvgBytesPerSec ? bytes * 1000 / f.AvgBytesPerSec : 0);
      break;
    default:  // an unsupported unit is answered in bytes
      time->wType = TIME_BYTES;
      time->u.cb = static_cast<std::uint32_t>(bytes);
      break;
  }
  return MMSYSERR_NOERROR;
}

}  // namespace mm
