// Feeds arbitrary bytes to the player's WAV reader as a file on disk and checks what a load
// leaves behind.
//
// One player lives for the whole run on a UI-thread context with a manual clock, recorded
// message boxes, the virtual audio device and a private temporary root. HOME, the working
// folder and the cache and registry locations all point into that root, and after every load
// the root must hold nothing but what was there before plus the input file.
//
// Invariants after each load:
//  - a successful load (waveLoaded -1) shows no message, owns a block of exactly the data
//    chunk's size, and its frame count is that size over BlockAlign rounded to the nearest
//    whole frame, so numSamples * BlockAlign lies within BlockAlign / 2 of the block's size
//    (a rounded-up frame count can reach up to BlockAlign / 2 bytes past the block: whoever
//    plays the block must clamp to GlobalSize);
//  - a failed load (waveLoaded 0) shows at most one message, one of the reader's own texts,
//    and leaves no block that claims frames it does not have (either no frames, or the
//    previous load's block untouched);
//  - playEnd is numSamples.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "player/audiographic.h"
#include "tests/support/ui_context.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

bool isReaderMessage(const std::string& text) {
  static const std::set<std::string> kTexts = {
      "Not a wave file.This problem is from your browser.\r\n"
      "Please close this browser window and log in again.",
      "Couldn't get format, please reload it.",
      "Error reading format, please reload it.",
      "Couldn't get data, please reload it.",
  };
  return kTexts.count(text) != 0 || text.rfind("Error opening input file, rc = ", 0) == 0;
}

std::set<fs::path> listTree(const fs::path& root) {
  std::set<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path());
  return out;
}

// The context and the player, built on the first input and kept for the run.
struct Harness {
  testsupport::UiContext ctx;
  norrel::audiographic player;
  fs::path input;
  std::set<fs::path> before;

  Harness() : input(ctx.root() / "input.wav") {
    ::setenv("HOME", ctx.root().c_str(), 1);
    ::setenv("TMPDIR", ctx.root().c_str(), 1);
    if (::chdir(ctx.root().c_str()) != 0) fail("cannot enter the temporary root");
    std::ofstream(input, std::ios::binary).flush();
    before = listTree(ctx.root());
  }

  static Harness& get() {
    static Harness h;
    return h;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = Harness::get();
  norrel::Module1& m = norrel::Module1::get();
  {
    std::ofstream out(h.input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  h.ctx.boxes().calls.clear();

  const HGLOBAL previousBlock = m.hWaveData;
  const std::int32_t previousFrames = m.numSamples;

  std::string path = h.input.string();
  h.player.fileload(path);

  const auto& calls = h.ctx.boxes().calls;
  check(m.playEnd == m.numSamples, "playEnd differs from numSamples");
  if (m.waveLoaded == -1) {
    check(calls.empty(), "a successful load showed a message");
    check(m.hWaveData != nullptr && m.lpWaveData != nullptr, "loaded without a block");
    check(GlobalSize(m.hWaveData) == m.subChunk.cksize, "block size differs from the chunk");
    const std::int64_t align = m.waveFormat.BlockAlign;
    check(align > 0, "loaded with BlockAlign 0");
    const std::int64_t covered = std::int64_t{m.numSamples} * align;
    const std::int64_t blockBytes = static_cast<std::int64_t>(GlobalSize(m.hWaveData));
    check(m.numSamples >= 0, "negative frame count");
    check(covered <= blockBytes + align / 2 && covered >= blockBytes - align / 2,
          "frame count is not the block size over BlockAlign");
  } else {
    check(m.waveLoaded == 0, "waveLoaded is neither 0 nor -1");
    check(calls.size() <= 1, "more than one message for one load");
    for (const auto& c : calls) check(isReaderMessage(c.text), "unexpected message text");
    const bool untouched = m.hWaveData == previousBlock && m.numSamples == previousFrames;
    const bool empty = m.numSamples == 0;
    check(untouched || empty, "a failed load left frames of a block it replaced");
    if (m.hWaveData == nullptr) check(m.numSamples == 0, "frames without a block");
  }

  check(listTree(h.ctx.root()) == h.before, "the load wrote into the temporary root");
  return 0;
}
