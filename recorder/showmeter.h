// The recorder control `showmeter`: records 8-bit mono 11025 Hz audio from input device 0 into
// a WAV file in the student's folder, with a level trace while recording that the student can
// scroll back afterwards.
//
// Public fields are the control's properties and public member functions its methods, with
// the names the page uses. The work behind the methods lives in one file per concern:
// showmeter.cpp (face, creation, buttons, status), capture_engine.cpp (device and capture loop),
// wav_writer.cpp (the file), level_meter.cpp (the trace and its scroll bar).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wave_api.h"
#include "platform/host/controls.h"
#include "platform/host/picture_box.h"
#include "platform/runtime/variant.h"
#include "recorder/records.h"

namespace skelda {

// Design-time size of the control, in twips, and its background.
inline constexpr double kControlWidth = 6270;
inline constexpr double kControlHeight = 2685;
inline constexpr host::Color kFaceColor = 0xE0E0E0;

inline constexpr int kBufferCount = 8;
inline constexpr std::uint32_t kBufferBytes = 1000;

class showmeter {
 public:
  showmeter();   // builds the face and runs the creation sequence
  ~showmeter();  // finishes a running recording
  showmeter(const showmeter&) = delete;
  showmeter& operator=(const showmeter&) = delete;

  // Properties, in interface order.
  std::int16_t status = 0;
  std::int32_t DevHandle = 0;
  std::string sFile;
  std::string FolderStudent;

  // Methods.
  void InitDevices();
  void beginit();
  void dostart();
  void restart();
  void dopause();
  void dostop();
  void Visualize();
  void getstatus();
  void PreFile();
  // `iHdr` is a `WaveHdr` as a script holds it (see records.h); written back when done.
  void addData(std::string& iHdr);
  void StopInput();
  void delete_temp(std::string& deletefile);
  void saveas(std::string& savefile);

  // Child controls, by their names on the control.
  host::FocusScope focus;
  host::PictureBox Scope;
  host::HScrollBar HScroll1;
  host::Button StartButton, StopButton, Command1;
  host::Label label2;

 private:
  friend struct ShowmeterTestAccess;

  // What one run of the capture loop shares with the calls made inside its yields.
  struct LoopState {
    bool controlAlive = true;  // false once the control is destroyed
    std::uint64_t runId = 0;   // the current run of the ring; 0 when none
    std::uint64_t lastRunId = 0;
    int loops = 0;  // capture loops of this control on the stack (at most one)
  };
  // What a capture loop does after a yield.
  enum class AfterYield { goOn, newRun, leave, controlGone };

  // Face (showmeter.cpp).
  void layoutChildren();
  void wireEvents();
  void startButtonClick();

  // Capture engine (capture_engine.cpp).
  void startRun();
  void runLoop();
  AfterYield afterYield(const LoopState& state, std::uint64_t run) const;
  AfterYield waitForBuffer(const std::shared_ptr<LoopState>& state, std::uint64_t run);
  void handOff(int index);
  void keepCaptured(const std::uint8_t* data, std::uint32_t count);
  void writeCapturedRest();
  bool holdsUnwrittenData(int index) const;
  int nextToWrite() const;
  std::string elapsedText() const;

  // WAV writer (wav_writer.cpp).
  void appendBlock(const std::uint8_t* data, std::uint32_t count);
  void finishFile();
  void abandonFile();
  void closeInputDevice();

  // Level meter (level_meter.cpp).
  void clearTrace();
  void paintBand();
  void resetTraceSurface();
  void drawColumns(int index);
  void keepInWindow(int firstPixel, int lastPixel, int slack);
  void drawTraceWindow();
  void widenTrace();
  void showTraceEnd();
  void scrollChanged();

  std::int32_t devCount = 0;
  WaveFormatEx recFormat{};
  std::array<WaveFile, kBufferCount> inBuffers{};
  // The platform's headers of the buffers (their `WaveHdr` images are what scripts see).
  std::array<mm::WAVEHDR, kBufferCount> inHeaders{};
  std::int32_t traceX = 0;
  std::int32_t lastLevel = 0;
  rt::Variant elapsedTenths;
  std::int32_t recordedTenths = 0;
  rt::Variant bufferCount;

  // Capture loop state.
  std::shared_ptr<LoopState> loopState_ = std::make_shared<LoopState>();
  int cur_ = 0;
  int prev_ = 7;
  // Set once a buffer's captured bytes are in the file; cleared when it is queued again.
  std::array<bool, kBufferCount> written_{};
  std::uint64_t capturedBytes_ = 0;  // sample bytes of the current recording in the file
  float baseline_ = 0;
  // The trace as drawn: the sample value of each column (column j stands at 5 x j). The
  // surface's image keeps only a window of a long trace and is drawn again from here.
  std::vector<std::uint8_t> traceColumns_;
  // Told the recording's length in bytes after each block reaches the file (benchmarks).
  std::function<void(std::uint64_t)> captureObserver_;
};

}  // namespace skelda
