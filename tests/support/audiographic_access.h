// Reaches the player's private procedures and state from tests, by the names the control
// uses, without widening the control's interface.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "player/audiographic.h"

namespace norrel {

struct AudiographicTestAccess {
  // Drawing and loudness.
  static void DrawWaveform(audiographic& p) { p.DrawWaveform(); }
  static void ComputeLoudness(audiographic& p) { p.ComputeLoudness(); }
  static rt::Variant ShowPercent(audiographic& p, host::PictureBox& surface,
                                 const rt::Variant& percent) {
    return p.ShowPercent(surface, percent);
  }
  static std::array<std::int16_t, 10001>& barHeights(audiographic& p) { return p.barHeights; }
  static std::array<double, 101>& laudValues(audiographic& p) { return p.laudValues; }

  // Puts the download's own fields back as a new control has them (getfile and the request
  // set the rest), so one control can serve download after download as if each were its first.
  static void forgetDownload(audiographic& p) {
    p.recvBuffer.clear();
    p.downloadHost.clear();
    p.downloadPercent = 0;
    p.writePos = 0;
    p.expectedSize = 0;
    p.lastHeader.clear();
    p.resumeFrom.clear();
    p.resuming = false;
    p.headerPending = false;
    p.headerBytes.clear();
  }

  // Loads `bytes` as fileload loads a file, through the memory form of the RIFF services.
  static void fileloadFromMemory(audiographic& p, std::span<const std::uint8_t> bytes) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<const char*>(bytes.data());
    info.cchBuffer = static_cast<std::int32_t>(bytes.size());
    p.loadWave([&] { p.readOpenedWave(mmioOpenA(nullptr, &info, MMIO_READ), info); });
  }
};

}  // namespace norrel
