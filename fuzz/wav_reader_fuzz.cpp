// Feeds arbitrary bytes to the player's WAV reader straight from memory, through the memory
// form of the RIFF services, and checks what a load leaves behind (wav_load_checks.h).
//
// One player lives for the whole run on a UI-thread context with a manual clock, recorded
// message boxes, the virtual audio device and a private temporary root. HOME, the working
// folder and the cache and registry locations all point into that root, and a load must not
// change anything under it: every folder of the root is watched, and any creation, write,
// removal or move there during a load breaks the run.
//
// The same bytes loaded from a file on disk are the business of wav_reader_disk_fuzz.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "fuzz/tree_watch.h"
#include "fuzz/wav_load_checks.h"
#include "player/audiographic.h"
#include "tests/support/audiographic_access.h"
#include "tests/support/ui_context.h"

namespace {

// The context and the player, built on the first input and kept for the run.
struct Harness {
  testsupport::UiContext ctx;
  norrel::audiographic player;
  std::unique_ptr<fuzzsupport::TreeWatch> watch;

  Harness() {
    ::setenv("HOME", ctx.root().c_str(), 1);
    ::setenv("TMPDIR", ctx.root().c_str(), 1);
    if (::chdir(ctx.root().c_str()) != 0) wavfuzz::fail("cannot enter the temporary root");
    watch = std::make_unique<fuzzsupport::TreeWatch>(ctx.root());
  }

  static Harness& get() {
    static Harness h;
    return h;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = Harness::get();
  h.ctx.boxes().calls.clear();
  const wavfuzz::Before before = wavfuzz::Before::take();

  norrel::AudiographicTestAccess::fileloadFromMemory(h.player, std::span(data, size));

  wavfuzz::checkLoad(before, h.ctx.boxes().calls);
  wavfuzz::check(h.watch->changes().empty(), "the load wrote into the temporary root");
  return 0;
}
