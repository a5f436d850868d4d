// What every load of arbitrary bytes through the player's WAV reader must leave behind, for
// the fuzz targets that feed the reader (from memory and from a file on disk).
//
//  - a successful load (waveLoaded -1) shows no message, owns a block of exactly the data
//    chunk's size, and its frame count is that size over BlockAlign rounded to the nearest
//    whole frame, so numSamples * BlockAlign lies within BlockAlign / 2 of the block's size
//    (a rounded-up frame count can reach up to BlockAlign / 2 bytes past the block: whoever
//    plays the block must clamp to GlobalSize);
//  - a failed load (waveLoaded 0) shows at most one message, one of the reader's own texts,
//    and leaves no block that claims frames it does not have (either no frames, or the
//    previous load's block untouched);
//  - playEnd is numSamples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/host/message_box.h"
#include "player/module1.h"

namespace wavfuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

inline bool isReaderMessage(const std::string& text) {
  static const std::set<std::string> kTexts = {
      "Not a wave file.This problem is from your browser.\r\n"
      "Please close this browser window and log in again.",
      "Couldn't get format, please reload it.",
      "Error reading format, please reload it.",
      "Couldn't get data, please reload it.",
  };
  return kTexts.count(text) != 0 || text.rfind("Error opening input file, rc = ", 0) == 0;
}

// The block a load may replace, taken just before the load.
struct Before {
  HGLOBAL block = nullptr;
  std::int32_t frames = 0;

  static Before take() {
    const norrel::Module1& m = norrel::Module1::get();
    return {m.hWaveData, m.numSamples};
  }
};

inline void checkLoad(const Before& before, const std::vector<host::MessageBoxCall>& calls) {
  const norrel::Module1& m = norrel::Module1::get();
  check(m.playEnd == m.numSamples, "playEnd differs from numSamples");
  if (m.waveLoaded == -1) {
    check(calls.empty(), "a successful load showed a message");
    check(m.hWaveData != nullptr && m.lpWaveData != nullptr, "loaded without a block");
    check(GlobalSize(m.hWaveData) == m.subChunk.cksize, "block size differs from the chunk");
    const std::int64_t align = m.waveFormat.BlockAlign;
    check(align > 0, "loaded with BlockAlign 0");
    const std::int64_t covered = std::int64_t{m.numSamples} * align;
    const auto blockBytes = static_cast<std::int64_t>(GlobalSize(m.hWaveData));
    check(m.numSamples >= 0, "negative frame count");
    check(covered <= blockBytes + align / 2 && covered >= blockBytes - align / 2,
          "frame count is not the block size over BlockAlign");
  } else {
    check(m.waveLoaded == 0, "waveLoaded is neither 0 nor -1");
    check(calls.size() <= 1, "more than one message for one load");
    for (const auto& c : calls) check(isReaderMessage(c.text), "unexpected message text");
    const bool untouched = m.hWaveData == before.block && m.numSamples == before.frames;
    const bool empty = m.numSamples == 0;
    check(untouched || empty, "a failed load left frames of a block it replaced");
    if (m.hWaveData == nullptr) check(m.numSamples == 0, "frames without a block");
  }
}

}  // namespace wavfuzz
