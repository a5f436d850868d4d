// Waveform audio output and input: the small API the controls use, with its records, message
// values, flags and result codes. Behind it sits the calling thread's device back end (see
// platform/audio/device.h): a virtual device paced by the thread's clock, or the real one.
//
// Handles are small integers, valid on the thread that opened them; 0 is no handle. Every call
// with a bad handle answers MMSYSERR_INVALHANDLE.
//
// Threads and callbacks. A device belongs to the UI thread that opened it: make every call on
// that thread, except the few a callback may make (below). Callbacks run:
// - WOM_OPEN / WIM_OPEN and WOM_CLOSE / WIM_CLOSE: on the calling thread, inside the open or close;
// - WOM_DONE / WIM_DATA: on a device thread (the real clock's thread for the virtual device, the
//   PulseAudio loop's thread for the real one), or on the UI thread inside a manual clock's
//   advance, or inside waveOutReset / waveInStop / waveInReset on the calling thread.
// Done callbacks of one device run one at a time, in the order the buffers finished, with no
// lock of the device held. A done callback may call waveOutWrite / waveInAddBuffer (to queue
// the next buffer) and the prepare and unprepare calls of its own device; the answer is the same
// on every clock and device. It must not reset, stop or close its device, call the message loop
// or block on the UI thread. Reset, stop and close wait for a done callback running on another
// thread; waveOutClose / waveInClose return only when no callback of the device can run again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mm {

using MMRESULT = std::uint32_t;
using HWAVEOUT = std::uint32_t;
using HWAVEIN = std::uint32_t;

// Result codes.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT WAVERR_SYNC = 35;

// Callback messages.
inline constexpr std::uint32_t WOM_OPEN = 0x3BB;
inline constexpr std::uint32_t WOM_CLOSE = 0x3BC;
inline constexpr std::uint32_t WOM_DONE = 0x3BD;
inline constexpr std::uint32_t WIM_OPEN = 0x3BE;
inline constexpr std::uint32_t WIM_CLOSE = 0x3BF;
inline constexpr std::uint32_t WIM_DATA = 0x3C0;

// Open flags.
inline constexpr std::uint32_t CALLBACK_NULL = 0;
inline constexpr std::uint32_t CALLBACK_FUNCTION = 0x30000;

// Buffer header flags. Done is set by the device when it returns a buffer.
inline constexpr std::uint32_t WHDR_DONE = 0x01;
inline constexpr std::uint32_t WHDR_PREPARED = 0x02;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// Capability bits of WAVEINCAPS::Formats: rate (1 = 11.025, 2 = 22.05, 4 = 44.1 kHz), mono or
// stereo, 8 or 16 bits.
inline constexpr std::uint32_t WAVE_FORMAT_1M08 = 0x001;
inline constexpr std::uint32_t WAVE_FORMAT_1S08 = 0x002;
inline constexpr std::uint32_t WAVE_FORMAT_1M16 = 0x004;
inline constexpr std::uint32_t WAVE_FORMAT_1S16 = 0x008;
inline constexpr std::uint32_t WAVE_FORMAT_2M08 = 0x010;
inline constexpr std::uint32_t WAVE_FORMAT_2S08 = 0x020;
inline constexpr std::uint32_t WAVE_FORMAT_2M16 = 0x040;
inline constexpr std::uint32_t WAVE_FORMAT_2S16 = 0x080;
inline constexpr std::uint32_t WAVE_FORMAT_4M08 = 0x100;
inline constexpr std::uint32_t WAVE_FORMAT_4S08 = 0x200;
inline constexpr std::uint32_t WAVE_FORMAT_4M16 = 0x400;
inline constexpr std::uint32_t WAVE_FORMAT_4S16 = 0x800;

// Units of MMTIME::wType.
inline constexpr std::uint32_t TIME_MS = 0x01;
inline constexpr std::uint32_t TIME_SAMPLES = 0x02;
inline constexpr std::uint32_t TIME_BYTES = 0x04;

#pragma pack(push, 1)
// The sample format, 18 bytes, little-endian, no gaps.
struct WAVEFORMATEX {
  std::uint16_t FormatTag;
  std::uint16_t Channels;
  std::uint32_t SamplesPerSec;
  std::uint32_t AvgBytesPerSec;
  std::uint16_t BlockAlign;
  std::uint16_t BitsPerSample;
  std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// A buffer handed to a device. Pass sizeof(WAVEHDR) as the size argument of the header calls
// (the data pointer and the link make it larger than 32 bytes on a 64-bit machine).
struct WAVEHDR {
  char* lpData;
  std::uint32_t dwBufferLength;
  std::uint32_t dwBytesRecorded;
  std::uintptr_t dwUser;
  std::uint32_t dwFlags;
  std::uint32_t dwLoops;
  WAVEHDR* lpNext;
  std::uintptr_t Reserved;
};

// Capabilities of an input device, 48 bytes.
struct WAVEINCAPS {
  std::uint16_t ManufacturerID;
  std::uint16_t ProductID;
  std::uint32_t DriverVersion;
  char ProductName[32];
  std::uint32_t Formats;
  std::uint16_t Channels;
  std::uint16_t Reserved;
};
static_assert(sizeof(WAVEINCAPS) == 48);

// A device position.
struct MMTIME {
  std::uint32_t wType;
  union {
    std::uint32_t ms;
    std::uint32_t sample;
    std::uint32_t cb;
  } u;
};

// True when the device has returned the buffer. Devices set the flag from their own thread;
// a polling reader should use this (an atomic acquire load) rather than a plain read.
inline bool isHeaderDone(WAVEHDR& hdr) {
  return (std::atomic_ref<std::uint32_t>(hdr.dwFlags).load(std::memory_order_acquire) &
          WHDR_DONE) != 0;
}

// Output callback: handle, message, instance data, parameter 1 (the header on WOM_DONE), 0.
using WAVEOUTPROC = void (*)(HWAVEOUT, std::uint32_t, std::uintptr_t, std::uintptr_t,
                             std::uintptr_t);
using WAVEINPROC = void (*)(HWAVEIN, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);

// --- Output ---
// Opens output device `deviceId` for `format`. With CALLBACK_FUNCTION the callback gets
// WOM_OPEN (during the open), WOM_DONE for each returned block (on a device thread, or during
// waveOutReset on the calling thread) and WOM_CLOSE (during the close).
// Thread: the UI thread, which owns the handle from now on.
MMRESULT waveOutOpen(HWAVEOUT* handle, std::uint32_t deviceId, const WAVEFORMATEX* format,
                     WAVEOUTPROC callback, std::uintptr_t instance, std::uint32_t flags);
// Thread: the owner, or a done callback of the device.
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size);
// Queues a prepared block; it plays once and comes back with WHDR_DONE set and a WOM_DONE.
// Thread: the owner, or a done callback of the device (which queues the next block this way).
// Answers MMSYSERR_INVALHANDLE once a close has begun.
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size);
// Thread: the owner, or a done callback of the device.
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* hdr, std::uint32_t size);
// Stops output and returns every queued block at once; the WOM_DONE callbacks have run when it
// returns. Blocks: waits for a done callback running on another thread (a block it queues is
// returned too). Thread: the owner, never a callback.
MMRESULT waveOutReset(HWAVEOUT handle);
// Closes the device (WAVERR_STILLPLAYING while blocks are queued). Blocks: when it returns the
// callback can no longer run. Thread: the owner, never a callback.
MMRESULT waveOutClose(HWAVEOUT handle);
// Thread: any UI thread (it asks that thread's back end).
std::uint32_t waveOutGetNumDevs();

// --- Input ---
// The text of any result code (input or output), cut to fit `length` bytes with its end zero.
// Thread: any, callbacks included (it touches no device).
MMRESULT waveInGetErrorTextA(MMRESULT code, char* text, std::uint32_t length);
// Thread: any UI thread (it asks that thread's back end).
std::uint32_t waveInGetNumDevs();
MMRESULT waveInGetDevCapsA(std::uint32_t deviceId, WAVEINCAPS* caps, std::uint32_t size);
// Opens input device `deviceId`. With CALLBACK_NULL nothing is notified: the caller polls the
// done flag of its headers (isHeaderDone). With CALLBACK_FUNCTION the callback gets WIM_OPEN,
// WIM_DATA for each buffer filled (on a device thread, or inside waveInStop / waveInReset /
// waveInAddBuffer on the calling thread) and WIM_CLOSE.
// Thread: the UI thread, which owns the handle from now on.
MMRESULT waveInOpen(HWAVEIN* handle, std::uint32_t deviceId, const WAVEFORMATEX* format,
                    WAVEINPROC callback, std::uintptr_t instance, std::uint32_t flags);
// Thread: the owner, or a done callback of the device.
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* hdr, std::uint32_t size);
// Queues an empty prepared buffer. Thread: the owner, or a done callback of the device (which
// hands the buffer back this way). Answers MMSYSERR_INVALHANDLE once a close has begun.
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* hdr, std::uint32_t size);
// Thread: the owner, or a done callback of the device.
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* hdr, std::uint32_t size);
// Thread: the owner.
MMRESULT waveInStart(HWAVEIN handle);
// Stops capture; the buffer being filled comes back as done with what it holds so far. Blocks:
// waits for a done callback running on another thread. Thread: the owner, never a callback.
MMRESULT waveInStop(HWAVEIN handle);
// Stops capture and returns every queued buffer as done; the position goes back to 0. Blocks
// and thread: as waveInStop.
MMRESULT waveInReset(HWAVEIN handle);
// Blocks: when it returns the callback can no longer run. Thread: the owner, never a callback.
MMRESULT waveInClose(HWAVEIN handle);
// Thread: the owner.
MMRESULT waveInGetPosition(HWAVEIN handle, MMTIME* time, std::uint32_t size);

}  // namespace mm
