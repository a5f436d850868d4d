// The output side of playback: one block covering the play range, handed to a device at a
// speed-scaled rate, and the millisecond count the cursor reads.
#include "player/playback_engine.h"

#include <algorithm>
#include <cstring>

#include "platform/host/ui_thread.h"
#include "platform/memory/global_memory.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "player/audiographic.h"

namespace norrel {
namespace {

constexpr auto kHeaderSize = static_cast<std::uint32_t>(sizeof(mm::WAVEHDR));

// The device's text for `code`, kept in waveErrText as the platform leaves it (text, then a
// zero); what a message box shows is the text before the zero.
std::string errorText(Module1& m, mm::MMRESULT code) {
  m.waveErrText.assign(m.waveErrText.size(), ' ');
  mm::waveInGetErrorTextA(code, m.waveErrText.data(),
                          static_cast<std::uint32_t>(m.waveErrText.size()));
  return m.waveErrText.substr(0, std::strlen(m.waveErrText.c_str()));
}

// The play range as bytes of the block: never before its start, never past playEnd, never
// past the block's end (a frame count rounded up from a ragged data chunk can claim a frame
// the block does not hold), and whole frames only.
void fillHeader(Module1& m) {
  const std::int64_t align = m.waveFormat.BlockAlign;
  const auto blockBytes = static_cast<std::int64_t>(GlobalSize(m.hWaveData));
  const std::int64_t end = std::max<std::int64_t>(m.playEnd, 0);
  const std::int64_t start = std::clamp<std::int64_t>(m.playStart, 0, end);
  std::int64_t offset = std::min(start * align, blockBytes);
  std::int64_t length = (end - start) * align;
  if (align > 0) length = std::min(length, (blockBytes - offset) / align * align);
  if (align <= 0 || length < 0) length = 0;

  m.waveHeader = mm::WAVEHDR{};
  m.waveHeader.lpData = m.lpWaveData + offset;
  m.waveHeader.dwBufferLength = static_cast<std::uint32_t>(length);
  m.waveHeader.dwFlags = 0;
  m.waveHeader.dwLoops = 0;
}

mm::MMRESULT openDevice(Module1& m, std::int16_t device) {
  mm::HWAVEOUT handle = 0;
  const mm::MMRESULT rc =
      mm::waveOutOpen(&handle, static_cast<std::uint32_t>(device), &m.waveFormat, outputDone,
                      moduleData(m), mm::CALLBACK_FUNCTION);
  m.rc = static_cast<std::int32_t>(rc);
  m.hWaveOut = handle;
  return rc;
}

}  // namespace

void outputDone(mm::HWAVEOUT, std::uint32_t message, std::uintptr_t instance, std::uintptr_t,
                std::uintptr_t) {
  if (message == mm::WOM_DONE && instance != 0)
    reinterpret_cast<Module1*>(instance)->isPlaying.store(0, std::memory_order_release);
}

void tickElapsed(std::uint32_t, std::uint32_t, std::uintptr_t user, std::uintptr_t,
                 std::uintptr_t) {
  if (user != 0)
    reinterpret_cast<Module1*>(user)->elapsedMs.fetch_add(10, std::memory_order_relaxed);
}

// Errors: skip and go on, step by step.
void audiographic::startOutput(std::int16_t device, double& playSpeed) {
  Module1& m = Module1::get();
  rt::ResumeNext step;
  step([] { host::doEvents(); });

  // Only a block that one successful load describes ever reaches a device (checked after the
  // yield above, which may have run a load or a release).
  if (m.waveLoaded == 0 || m.hWaveData == nullptr) return;
  // A device left open in the finished state is closed before a new one is opened.
  if (m.hWaveOut != 0) closeOutput();

  // The file's own rates first, so a rate that cannot be scaled stays the file's own.
  const auto ownAvg = static_cast<std::uint32_t>(m.origAvgBytesPerSec.toLong());
  const auto ownRate = static_cast<std::uint32_t>(m.origSamplesPerSec);
  m.waveFormat.AvgBytesPerSec = ownAvg;
  m.waveFormat.SamplesPerSec = ownRate;
  step([&] {
    m.waveFormat.AvgBytesPerSec =
        static_cast<std::uint32_t>(rt::toLong(m.origAvgBytesPerSec.toDouble() * playSpeed));
  });
  step([&] {
    m.waveFormat.SamplesPerSec = static_cast<std::uint32_t>(rt::toLong(ownRate * playSpeed));
  });

  if (openDevice(m, device) != mm::MMSYSERR_NOERROR) {
    // The device refuses the scaled rate: play at the file's own, without a word.
    m.waveFormat.AvgBytesPerSec = ownAvg;
    m.waveFormat.SamplesPerSec = ownRate;
    openDevice(m, device);
  }
  if (m.rc != 0) {
    // A block the device refused is released for good.
    m.releaseBlock();
    const std::string text = errorText(m, static_cast<mm::MMRESULT>(m.rc));
    closeOutput();
    host::msgBox(text);
    return;
  }

  fillHeader(m);
  m.rc =
      static_cast<std::int32_t>(mm::waveOutPrepareHeader(m.hWaveOut, &m.waveHeader, kHeaderSize));
  if (m.rc != 0) {
    const std::string text = errorText(m, static_cast<mm::MMRESULT>(m.rc));
    closeOutput();
    host::msgBox(text);
    return;
  }

  // Marked before the write: a block that the device finishes at once must still clear it.
  m.isPlaying.store(-1, std::memory_order_release);
  m.rc = static_cast<std::int32_t>(mm::waveOutWrite(m.hWaveOut, &m.waveHeader, kHeaderSize));
  if (m.rc != 0) {
    m.isPlaying.store(0, std::memory_order_release);
    m.releaseBlock();
    // Nothing may keep a header over the released block.
    closeOutput();
  }
}

void audiographic::closeOutput() {
  Module1& m = Module1::get();
  m.rc = static_cast<std::int32_t>(mm::waveOutReset(m.hWaveOut));
  m.rc =
      static_cast<std::int32_t>(mm::waveOutUnprepareHeader(m.hWaveOut, &m.waveHeader, kHeaderSize));
  m.rc = static_cast<std::int32_t>(mm::waveOutClose(m.hWaveOut));
  if (m.rc == static_cast<std::int32_t>(mm::MMSYSERR_NOERROR) ||
      m.rc == static_cast<std::int32_t>(mm::MMSYSERR_INVALHANDLE))
    m.hWaveOut = 0;
}

void audiographic::stopOutput() {
  closeOutput();
}

}  // namespace norrel
