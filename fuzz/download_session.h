// One download driven by a fuzz input, shared by the download targets: arbitrary responses
// reach the player's download chunk by chunk through the socket's test seam, with early
// closes, resumes and monitor ticks in between, and the messages it shows must be its own.
// Where its files went is checked by each target on its own store.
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
// at every tick.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "player/audiographic.h"
#include "tests/support/audiographic_access.h"
#include "tests/support/ui_context.h"

namespace fuzzsupport {

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

inline bool knownDownloadMessage(const std::string& text) {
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

// The only names a download of kRemoteFile may write, and only in the download folder.
inline bool downloadFileName(const std::string& name) {
  return name == "x.wav" || name == "x.wav.part";
}

class DownloadSession {
 public:
  // Port 0 cannot be connected, so no real connection is ever tried.
  static constexpr const char* kRemoteFile = "http://h:0/zel/x.wav";

  DownloadSession() : cache_(ui_.root() / "drives" / "c" / "cache") {}

  // Call once the store the files go to is ready and holds the download folder.
  void start() {
    player_.Folderout = "C:\\cache\\";
    player_.remotefile = kRemoteFile;
  }

  testsupport::UiContext& ui() { return ui_; }
  const std::filesystem::path& cache() const { return cache_; }

  // Runs one input and checks the messages it led to.
  void run(const std::uint8_t* data, std::size_t size) {
    norrel::audiographic& player = player_;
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
        ui_.loop().runFor(std::chrono::milliseconds(100));
      } else {
        player.Winsock.connectedForTest();
      }
    }
    ui_.loop().runFor(std::chrono::milliseconds(100));
    player.Timer1.setEnabled(false);
    player.Winsock.Close();

    for (const auto& box : ui_.boxes().calls) {
      check(knownDownloadMessage(box.text), "unknown message");
    }
    ui_.boxes().calls.clear();
  }

 private:
  // 8 by 8 pixels.
  static constexpr double kSurfaceTwips = 8 * 15;
  static constexpr int kMaxOperations = 16;

  testsupport::UiContext ui_;
  std::filesystem::path cache_;
  norrel::audiographic player_;
};

}  // namespace fuzzsupport
