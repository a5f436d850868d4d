// Device back ends behind the waveform API. A back end opens output and input streams; the API
// layer keeps handles, header state and callbacks, and the back end only moves samples and
// says when a buffer is finished.
//
// Each thread chooses its back end: ZEL_AUDIO=virtual|pulse forces one, setBackend() overrides
// that for the calling thread, and otherwise the real device is used when a PulseAudio server
// answers (PULSE_SERVER or the default socket), else the virtual device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/wave_api.h"

namespace audio {

// Called once for each buffer the device has finished (played, or filled for input), one call at
// a time and in the order the buffers finished. It runs on a device thread (or, on a manual
// clock, inside the clock's advance) with no lock of the stream held, so it may queue another
// buffer on the same stream; it must be quick and must not reset or close the stream.
using BufferDone = std::function<void(mm::WAVEHDR*)>;

class OutputStream {
 public:
  virtual ~OutputStream() = default;  // closes; afterwards BufferDone no longer runs
  // Queues a block (lpData, dwBufferLength) after the ones already queued.
  virtual void write(mm::WAVEHDR* hdr) = 0;
  // Stops output and drops the queue. Returns the blocks not yet finished, in queue order; when
  // it returns no BufferDone is running on another thread or will run for them.
  virtual std::vector<mm::WAVEHDR*> reset() = 0;
};

class InputStream {
 public:
  virtual ~InputStream() = default;  // closes; afterwards BufferDone no longer runs
  // Queues an empty buffer (dwBytesRecorded is 0) after the ones already queued.
  virtual void addBuffer(mm::WAVEHDR* hdr) = 0;
  virtual void start() = 0;
  // Stops capture. Returns the partly filled buffer (taken off the queue), or null when the
  // buffer being filled holds nothing yet.
  virtual mm::WAVEHDR* stop() = 0;
  // Stops capture, drops the queue and sets the position back to 0. Returns the queued buffers
  // in order.
  virtual std::vector<mm::WAVEHDR*> reset() = 0;
  // Bytes captured since the last reset.
  virtual std::uint64_t positionBytes() const = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  virtual std::uint32_t outputDeviceCount() = 0;
  virtual std::uint32_t inputDeviceCount() = 0;
  // Caps of input device `index` (< inputDeviceCount()).
  virtual mm::WAVEINCAPS inputCaps(std::uint32_t index) = 0;
  // Open a stream; answer MMSYSERR_NOERROR and the stream, or an error code.
  virtual mm::MMRESULT openOutput(std::uint32_t device, const mm::WAVEFORMATEX& format,
                                  BufferDone done, std::unique_ptr<OutputStream>& stream) = 0;
  virtual mm::MMRESULT openInput(std::uint32_t device, const mm::WAVEFORMATEX& format,
                                 BufferDone done, std::unique_ptr<InputStream>& stream) = 0;
};

enum class BackendKind { automatic, virtualDevice, pulse };

// Chooses the calling thread's back end (automatic: the environment variable, then the probe).
// Streams already open keep the back end they were opened on.
void setBackend(BackendKind kind);

// The calling thread's back end, chosen on first use.
Backend& currentBackend();

// The kind the calling thread resolved to (virtualDevice or pulse).
BackendKind currentBackendKind();

}  // namespace audio
