// The capture engine: the input device, the ring of eight buffers and the polling loop that
// hands each filled buffer to the file and the level meter.
//
// The loop runs on the UI thread inside `dostart` and yields to the host between polls;
// buttons, page calls and the control's destruction run inside those yields. A resume does
// not nest a second loop: it starts a new run of the ring, and the loop already on the stack
// takes it up when its yield returns, so any number of pauses keeps one loop frame. The wait
// for a buffer blocks in the message loop (a completion is noticed within kPollWait) instead
// of spinning.
//
// Every byte the device captured reaches the file once and in order: a buffer is written only
// when it holds bytes captured in the current run and not written yet, a partly filled buffer
// counts with the bytes it holds, and what is still in the ring when a run ends (a stop, a
// resume) is written before the device lets go of it.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/format.h"
#include "recorder/min_max_proc.h"
#include "recorder/showmeter.h"

namespace skelda {
namespace {

constexpr host::MessageLoop::duration kPollWait{10};
constexpr std::uint32_t kHeaderSize = sizeof(mm::WAVEHDR);

host::MessageLoop& hostLoop() {
  return host::UiThread::current().loop();
}

mm::HWAVEIN handleOf(std::int32_t devHandle) {
  return static_cast<mm::HWAVEIN>(devHandle);
}

}  // namespace

void showmeter::beginit() {
  if (devCount <= 0) {
    host::msgBox("You have no audio input devices!", host::kMbCritical, "Ack!");
    return;
  }
  // One device per control: a second open would lose the first handle.
  if (DevHandle != 0) return;
  recFormat.FormatTag = mm::WAVE_FORMAT_PCM;
  recFormat.Channels = 1;
  recFormat.SamplesPerSec = 11025;
  recFormat.BitsPerSample = 8;
  recFormat.BlockAlign =
      static_cast<std::uint16_t>(recFormat.Channels * recFormat.BitsPerSample / 8);
  recFormat.AvgBytesPerSec = recFormat.BlockAlign * recFormat.SamplesPerSec;
  recFormat.ExtraDataSize = 0;

  mm::WAVEFORMATEX format{};
  std::memcpy(&format, &recFormat, sizeof format);
  mm::HWAVEIN handle = 0;
  mm::waveInOpen(&handle, 0, &format, nullptr, 0, mm::CALLBACK_NULL);
  DevHandle = static_cast<std::int32_t>(handle);
  if (DevHandle != 0) {
    clearTrace();
    return;
  }
  host::msgBox("Wave input device didn't open!", host::kMbExclamation, "Ack!");
  status = -1;
}

void showmeter::dostart() {
  if (status == 2) {
    restart();
    return;
  }
  // Start while a recording runs changes nothing, and without an open device there is
  // nothing to record from (the Start button opens it first).
  if (loopState_->runId != 0 || DevHandle == 0) return;
  if (elapsedTenths.toDouble() != 0) return;
  // The thread has one file: while another recorder's recording holds it, this one waits.
  const MinMaxProc& m = MinMaxProc::get();
  if (m.waveFileHandle != nullptr && m.fileOwner != this) return;
  label2.Caption = elapsedText();
  HScroll1.Enabled = false;
  resetTraceSurface();
  capturedBytes_ = 0;
  PreFile();
  // A file that could not be made has closed the device: nothing to record into.
  if (MinMaxProc::get().waveFileHandle == nullptr) return;
  Visualize();
}

void showmeter::restart() {
  status = 1;
  label2.Caption = elapsedText();
  HScroll1.Enabled = false;
  mm::waveInReset(handleOf(DevHandle));
  Visualize();
}

void showmeter::dopause() {
  // Only a recording can be paused.
  if (loopState_->runId == 0 || DevHandle == 0) return;
  status = 2;
  mm::waveInStop(handleOf(DevHandle));
  label2.Caption = "paused";
}

void showmeter::dostop() {
  if (DevHandle == 0) return;
  // What the ring still holds belongs to the recording and to its length.
  mm::waveInReset(handleOf(DevHandle));
  writeCapturedRest();
  recordedTenths = elapsedTenths.toLong();
  label2.Caption = "stopped";
  StopInput();
  DevHandle = 0;
  traceX = 0;
  lastLevel = 0;
  showTraceEnd();
  status = 0;
  elapsedTenths = std::int32_t{0};
}

void showmeter::Visualize() {
  if (DevHandle == 0) return;
  startRun();
  // The loop already on the stack takes the new run up when its yield returns.
  if (loopState_->loops > 0) return;
  runLoop();
}

void showmeter::startRun() {
  LoopState& state = *loopState_;
  const mm::HWAVEIN dev = handleOf(DevHandle);
  if (state.runId != 0) {
    // The run this one replaces gives up what it captured first.
    mm::waveInReset(dev);
    writeCapturedRest();
  }
  for (int i = 0; i < kBufferCount; ++i) {
    mm::WAVEHDR& h = inHeaders[i];
    h.lpData = reinterpret_cast<char*>(inBuffers[i].ByteBuff.data());
    h.dwBufferLength = kBufferBytes;
    h.dwFlags = 0;
    h.dwLoops = 0;
    written_[i] = false;
  }
  try {
    baseline_ = static_cast<float>(Scope.ScaleHeight() + 770);
  } catch (...) {
  }
  bufferCount = std::int32_t{0};
  status = 1;
  for (int i = 0; i < kBufferCount; ++i) mm::waveInPrepareHeader(dev, &inHeaders[i], kHeaderSize);
  // Buffers are queued before capture starts, so the first samples have somewhere to go.
  for (int i = 0; i < kBufferCount - 1; ++i) mm::waveInAddBuffer(dev, &inHeaders[i], kHeaderSize);
  mm::waveInStart(dev);
  cur_ = 0;
  prev_ = kBufferCount - 1;
  state.runId = ++state.lastRunId;
}

showmeter::AfterYield showmeter::afterYield(const LoopState& state, std::uint64_t run) const {
  if (!state.controlAlive) return AfterYield::controlGone;
  if (DevHandle == 0 || state.runId == 0) return AfterYield::leave;
  if (state.runId != run) return AfterYield::newRun;
  return AfterYield::goOn;
}

showmeter::AfterYield showmeter::waitForBuffer(const std::shared_ptr<LoopState>& state,
                                               std::uint64_t run) {
  host::MessageLoop& loop = hostLoop();
  loop.doEvents();
  for (;;) {
    const AfterYield next = afterYield(*state, run);
    if (next != AfterYield::goOn) return next;
    if (mm::isHeaderDone(inHeaders[cur_])) return next;
    loop.waitAndDoEvents(kPollWait);
  }
}

void showmeter::runLoop() {
  // Shared with the control, and kept by this frame in case the control goes away in a yield.
  const std::shared_ptr<LoopState> state = loopState_;
  ++state->loops;
  struct Leaving {
    LoopState& state;
    ~Leaving() { --state.loops; }
  } leaving{*state};

  std::uint64_t run = state->runId;
  AfterYield next = AfterYield::goOn;
  const auto yieldOnce = [&] {
    hostLoop().doEvents();
    next = afterYield(*state, run);
    return next == AfterYield::goOn;
  };

  for (;;) {
    if (next == AfterYield::newRun) run = state->runId;
    next = waitForBuffer(state, run);
    if (next == AfterYield::controlGone) return;
    if (next == AfterYield::newRun) continue;
    if (next == AfterYield::leave) break;

    // Hand the buffer before the awaited one to the file.
    if (!yieldOnce()) {
      if (next == AfterYield::controlGone) return;
      if (next == AfterYield::newRun) continue;
      break;
    }
    handOff(prev_);

    if (!yieldOnce()) {
      if (next == AfterYield::controlGone) return;
      if (next == AfterYield::newRun) continue;
      break;
    }
    if (mm::isHeaderDone(inHeaders[cur_])) drawColumns(cur_);
    prev_ = cur_;
    cur_ = (cur_ + 1) % kBufferCount;

    const std::int32_t count = bufferCount.toLong() + 1;
    bufferCount = count;
    if (count % 100 == 0 && !yieldOnce()) {
      if (next == AfterYield::controlGone) return;
      if (next == AfterYield::newRun) continue;
      break;
    }
    widenTrace();
  }
  if (DevHandle != 0) dostop();
}

void showmeter::addData(std::string& iHdr) {
  const std::optional<WaveHdr> record = waveHdrFromText(iHdr);
  if (!record) rt::raise(rt::kErrTypeMismatch);
  // Only the control's own buffers are read or queued.
  const std::optional<int> index = captureBufferIndex(record->lpData);
  const std::shared_ptr<LoopState> state = loopState_;
  hostLoop().doEvents();
  if (!state->controlAlive || !index) return;
  // Blocks reach the file in the order they were captured: a buffer whose turn has not come
  // is left as it is, its bytes kept for their turn.
  if (holdsUnwrittenData(*index) && *index != nextToWrite()) return;
  handOff(*index);
  const mm::WAVEHDR& h = inHeaders[*index];
  WaveHdr back = *record;
  back.dwBufferLength = h.dwBufferLength;
  back.dwBytesRecorded = h.dwBytesRecorded;
  back.dwFlags = h.dwFlags;
  back.dwLoops = h.dwLoops;
  iHdr = recordText(back);
}

bool showmeter::holdsUnwrittenData(int index) const {
  mm::WAVEHDR& h = const_cast<mm::WAVEHDR&>(inHeaders[index]);
  // The done flag first: the device may still be filling a buffer it has not returned.
  return !written_[index] && mm::isHeaderDone(h) && h.dwBytesRecorded > 0;
}

void showmeter::handOff(int index) {
  try {
    mm::WAVEHDR& h = inHeaders[index];
    WaveFile block{};
    std::uint32_t count = 0;
    if (holdsUnwrittenData(index)) {
      count = std::min(h.dwBytesRecorded, kBufferBytes);
      std::memcpy(block.ByteBuff.data(), inBuffers[index].ByteBuff.data(), count);
      written_[index] = true;
    }
    // Queued again, it will hold new bytes.
    if (mm::waveInAddBuffer(handleOf(DevHandle), &h, kHeaderSize) == mm::MMSYSERR_NOERROR) {
      written_[index] = false;
    }
    if (count > 0) keepCaptured(block.ByteBuff.data(), count);
  } catch (...) {
    abandonFile();
  }
}

int showmeter::nextToWrite() const {
  for (int k = 0; k < kBufferCount; ++k) {
    const int i = (prev_ + k) % kBufferCount;
    if (holdsUnwrittenData(i)) return i;
  }
  return -1;
}

void showmeter::writeCapturedRest() {
  // Buffers fill in ring order from the one held back.
  for (int k = 0; k < kBufferCount; ++k) {
    const int i = (prev_ + k) % kBufferCount;
    if (!holdsUnwrittenData(i)) continue;
    const std::uint32_t count = std::min(inHeaders[i].dwBytesRecorded, kBufferBytes);
    written_[i] = true;
    keepCaptured(inBuffers[i].ByteBuff.data(), count);
  }
}

void showmeter::StopInput() {
  status = 0;
  const mm::HWAVEIN dev = handleOf(DevHandle);
  mm::waveInReset(dev);
  writeCapturedRest();
  mm::waveInStop(dev);
  for (int i = 0; i < kBufferCount; ++i) {
    mm::waveInUnprepareHeader(dev, &inHeaders[i], kHeaderSize);
  }
  mm::waveInClose(dev);
  loopState_->runId = 0;
  finishFile();
}

void showmeter::keepCaptured(const std::uint8_t* data, std::uint32_t count) {
  appendBlock(data, count);
  // The elapsed time is the length of what has been captured, in tenths of a second.
  capturedBytes_ += count;
  elapsedTenths = static_cast<std::int32_t>(capturedBytes_ * 10 / 11025);
  if (status == 1) label2.Caption = elapsedText();
  if (captureObserver_) captureObserver_(capturedBytes_);
}

std::string showmeter::elapsedText() const {
  return rt::strNumber(elapsedTenths.toDouble() / 10) + "seconds";
}

}  // namespace skelda
