// Feeds arbitrary bytes to the player's WAV reader as a file on disk and checks what a load
// leaves behind (wav_load_checks.h). Slower than wav_reader_fuzz, which reads the same bytes
// from memory: this one also covers the open and the buffered reads of a real file.
//
// One player lives for the whole run on a UI-thread context with a manual clock, recorded
// message boxes, the virtual audio device and a private temporary root (in memory where it
// can be, memory_temp.h). HOME, the working
// folder and the cache and registry locations all point into that root, and after every load
// the root must hold nothing but what was there before plus the input file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fuzz/memory_temp.h"
#include "fuzz/wav_load_checks.h"
#include "player/audiographic.h"
#include "tests/support/ui_context.h"

namespace {

namespace fs = std::filesystem;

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
    if (::chdir(ctx.root().c_str()) != 0) wavfuzz::fail("cannot enter the temporary root");
    std::ofstream(input, std::ios::binary).flush();
    before = listTree(ctx.root());
  }

  static Harness& get() {
    static Harness h;
    return h;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzzsupport::preferMemoryTemp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = Harness::get();
  {
    std::ofstream out(h.input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  h.ctx.boxes().calls.clear();
  const wavfuzz::Before before = wavfuzz::Before::take();

  std::string path = h.input.string();
  h.player.fileload(path);

  wavfuzz::checkLoad(before, h.ctx.boxes().calls);
  wavfuzz::check(listTree(h.ctx.root()) == h.before, "the load wrote into the temporary root");
  return 0;
}
