// Feeds arbitrary responses to the player's download, chunk by chunk through the socket's
// test seam, with early closes, resumes and monitor ticks in between, and checks that the
// download never writes anything but its own file in the download folder and shows only its
// own messages.
//
// Input: records of one operation byte, then for a chunk a 16-bit little-endian length and
// that many bytes. Operations (the byte modulo 4): 0 a chunk arrives, 1 the server closes,
// 2 a monitor tick (100 ms), 3 the connection (re)opens and the request goes out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "player/audiographic.h"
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

testsupport::UiContext& context() {
  static testsupport::UiContext* ui = [] {
    auto* c = new testsupport::UiContext();
    fs::create_directories(c->root() / "drives" / "c" / "cache");
    return c;
  }();
  return *ui;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testsupport::UiContext& ui = context();
  const fs::path cache = ui.root() / "drives" / "c" / "cache";
  {
    norrel::audiographic player;
    player.Folderout = "C:\\cache\\";
    // Port 0 cannot be connected, so no real connection is ever tried.
    player.remotefile = "http://h:0/zel/x.wav";
    player.getfile();
    player.Winsock.connectedForTest();

    std::size_t i = 0;
    while (i < size) {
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
        ui.loop().runFor(std::chrono::milliseconds(100));
      } else {
        player.Winsock.connectedForTest();
      }
    }
    ui.loop().runFor(std::chrono::milliseconds(100));
  }

  for (const auto& box : ui.boxes().calls) check(knownMessage(box.text), "unknown message");
  ui.boxes().calls.clear();
  for (const auto& e : fs::recursive_directory_iterator(ui.root() / "drives")) {
    if (!e.is_regular_file()) continue;
    check(e.path().parent_path() == cache, "a file was written outside the download folder");
    const std::string name = e.path().filename().string();
    check(name == "x.wav" || name == "x.wav.part", "a file of another name was written");
  }
  std::error_code ec;
  fs::remove(cache / "x.wav", ec);
  fs::remove(cache / "x.wav.part", ec);
  return 0;
}
