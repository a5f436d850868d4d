// Feeds arbitrary responses to the player's download, chunk by chunk through the socket's
// test seam, with early closes, resumes and monitor ticks in between, and checks that the
// download never writes anything but its own file in the download folder and shows only its
// own messages.
//
// Input: records of one operation byte, then for a chunk a 16-bit little-endian length and
// that many bytes. Operations (the byte modulo 4): 0 a chunk arrives, 1 the server closes,
// 2 a monitor tick (100 ms), 3 the connection (re)opens and the request goes out. Operations
// after the first kMaxOperations are ignored: a download goes through all its phases in far
// fewer, and each close costs a resume with its file checks, so a long tail of them would only
// slow the run.
//
// One control serves the whole run on a UI-thread context with a manual clock, so time moves
// only by the ticks the input asks for. Each input starts from what a new control would
// have: getfile sets up the download, the rest of the download's own fields are put back
// before it, and the monitor and the socket are stopped after it. The drawing surface is a
// few pixels wide: the progress is drawn all the same, without clearing a full-size raster
// at every tick. The temporary root is in memory where it can be (memory_temp.h), and every
// folder of it is watched, so a file that a download writes anywhere else, even for a moment,
// is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "fuzz/memory_temp.h"
#include "fuzz/tree_watch.h"
#include "player/audiographic.h"
#include "tests/support/audiographic_access.h"
#include "tests/support/ui_context.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool knownMessage(const std::string& text) {
  static const std::set<std::string> kTexts = {
      "Download file is wrong. Please download again.",
      "No such wave file at specified position. Please check the link!",
      "Wrong sound file,please report to the teacher.",
      "Server did not accept resuming.",
  };
  // The WAV reader's own messages come from opening a finished download.
  return kTexts.count(text) != 0 || text.find("wave") != std::string::npos ||
         text.find("format") != std::string::npos || text.find("file") != std::string::npos;
}

// 8 by 8 pixels.
constexpr double kSurfaceTwips = 8 * 15;
constexpr int kMaxOperations = 16;

struct Harness {
  testsupport::UiContext ui;
  fs::path cache;
  norrel::audiographic player;
  std::unique_ptr<fuzzsupport::TreeWatch> watch;

  Harness() : cache(ui.root() / "drives" / "c" / "cache") {
    fs::create_directories(cache);
    player.Folderout = "C:\\cache\\";
    // Port 0 cannot be connected, so no real connection is ever tried.
    player.remotefile = "http://h:0/zel/x.wav";
    watch = std::make_unique<fuzzsupport::TreeWatch>(ui.root());
  }

  static Harness& get() {
    static Harness* h = new Harness();
    return *h;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzzsupport::preferMemoryTemp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = Harness::get();
  norrel::audiographic& player = h.player;
  player.Picture1.setWidth(kSurfaceTwips);
  player.Picture1.setHeight(kSurfaceTwips);
  norrel::AudiographicTestAccess::forgetDownload(player);

  player.getfile();
  player.Winsock.connectedForTest();
  std::size_t i = 0;
  for (int done = 0; i < size && done < kMaxOperations; ++done) {
    const int op = data[i++] % 4;
    if (op == 0) {
      if (i + 2 > size) break;
      std::size_t n = data[i] | (static_cast<std::size_t>(data[i + 1]) << 8);
      i += 2;
      if (n > size - i) n = size - i;
      player.Winsock.arriveForTest(std::span(data + i, n));
      i += n;
    } else if (op == 1) {
      player.Winsock.peerClosedForTest();
    } else if (op == 2) {
      h.ui.loop().runFor(std::chrono::milliseconds(100));
    } else {
      player.Winsock.connectedForTest();
    }
  }
  h.ui.loop().runFor(std::chrono::milliseconds(100));
  player.Timer1.setEnabled(false);
  player.Winsock.Close();

  for (const auto& box : h.ui.boxes().calls) check(knownMessage(box.text), "unknown message");
  h.ui.boxes().calls.clear();
  for (const fs::path& changed : h.watch->changes()) {
    check(changed.parent_path() == h.cache, "a file was written outside the download folder");
    const std::string name = changed.filename().string();
    check(name == "x.wav" || name == "x.wav.part", "a file of another name was written");
  }
  std::error_code ec;
  fs::remove(h.cache / "x.wav", ec);
  fs::remove(h.cache / "x.wav.part", ec);
  h.watch->changes();  // the removals just made
  return 0;
}
