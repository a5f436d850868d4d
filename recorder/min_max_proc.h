// The recorder library's module state: one set per UI thread, shared by every recorder created
// on that thread. It holds the one WAV file being written on the thread.
#pragma once

#include "platform/riff/mmio.h"

namespace skelda {

struct MinMaxProc {
  HMMIO waveFileHandle = nullptr;  // the open output file; null when none
  MMCKINFO riffChunk{};
  MMCKINFO subChunk{};  // the "fmt " chunk, then the "data" chunk
  MMIOINFO openInfo{};
  // The recorder whose recording the open file holds (compared, never followed).
  const void* fileOwner = nullptr;

  // The calling thread's module state.
  static MinMaxProc& get();
};

}  // namespace skelda
