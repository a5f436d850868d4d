// The player's module state: one set per UI thread, shared by every player created on that
// thread (two players on one page share the loaded sound, the output device and the
// counters). Created zeroed when the library is first used on the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/audio/wave_api.h"
#include "platform/memory/global_memory.h"
#include "platform/riff/mmio.h"
#include "platform/runtime/variant.h"
#include "player/sample_block.h"

namespace norrel {

struct Module1 {
  // Written by the 10-ms timer callback (one atomic addition) and the cursor tick.
  std::atomic<std::int32_t> elapsedMs{0};
  // Cleared by the output device's block-done callback.
  std::atomic<std::int16_t> isPlaying{0};

  mm::WAVEFORMATEX waveFormat{};
  std::int32_t numSamples = 0;
  std::int32_t playStart = 0;
  std::int32_t playEnd = 0;
  std::int16_t waveLoaded = 0;
  std::int32_t riffSize = 0;
  std::int32_t rc = 0;
  std::string waveErrText = std::string(256, ' ');
  MMCKINFO riffChunk{};
  MMCKINFO subChunk{};
  mm::HWAVEOUT hWaveOut = 0;
  // The loaded sound's samples. The handle and the pointer are read through their views; the
  // block changes only through waveBlock (allocate) and releaseBlock.
  SampleBlock waveBlock;
  const HGLOBAL& hWaveData = waveBlock.handleView();
  char* const& lpWaveData = waveBlock.dataView();
  mm::WAVEHDR waveHeader{};
  rt::Variant origAvgBytesPerSec;
  std::int32_t origSamplesPerSec = 0;

  // Players alive on this thread; the last one to go silences the device and frees the block.
  int liveInstances = 0;

  Module1() = default;
  Module1(const Module1&) = delete;
  Module1& operator=(const Module1&) = delete;

  // The one way a block is let go of: freed, and no longer counted as loaded, so nothing can
  // play or free it again until the next file is loaded.
  void releaseBlock() {
    waveBlock.release();
    waveLoaded = 0;
  }

  // The calling thread's module state.
  static Module1& get();
};

}  // namespace norrel
