// Reading a WAV file into the thread's sample block.
#include <algorithm>
#include <functional>
#include <limits>

#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "player/audiographic.h"

namespace norrel {
namespace {

// The format record is the first 18 bytes of the "fmt " chunk, whatever its declared size.
constexpr std::int32_t kFormatBytes = 18;
// mmioRead moves at most a 32-bit count at a time; a larger data chunk is read in pieces.
constexpr std::uint32_t kReadPiece = 1u << 30;

}  // namespace

void audiographic::fileload(std::string& fn) {
  loadWave([&] { readWaveFile(fn); });
}

// Errors: handler. A run-time error ends the load with a message titled with its number.
void audiographic::loadWave(const std::function<void()>& read) {
  rt::withHandler(
      [&] {
        Module1& m = Module1::get();
        if (m.isPlaying.load() == -1) stopit();
        read();
        m.playEnd = m.numSamples;
      },
      [&](const rt::Error& e) {
        host::msgBox(e.description() + ".Please try load again.", host::kMbOk,
                     std::to_string(e.number()));
        closeOutput();
      });
}

// Errors: skip and go on, step by step. The outcome is left in waveLoaded.
void audiographic::readWaveFile(std::string fn) {
  Module1& m = Module1::get();
  m.waveLoaded = 0;

  if (fn.empty()) {
    m.releaseBlock();
    // Nothing describes a block any more: a later play finds nothing to hand the device.
    m.numSamples = 0;
    return;
  }

  MMIOINFO info{};
  HMMIO file = mmioOpenA(fn.c_str(), &info, MMIO_READ);
  readOpenedWave(file, info);
}

// The reader from the open on; `file` is what mmioOpenA gave for `info`.
// Errors: skip and go on, step by step.
void audiographic::readOpenedWave(HMMIO file, const MMIOINFO& info) {
  Module1& m = Module1::get();
  rt::ResumeNext step;
  m.waveLoaded = 0;
  if (!file) {
    host::msgBox("Error opening input file, rc = " + std::to_string(info.wErrorRet));
    closeOutput();
    return;
  }
  auto fail = [&](const std::string& text) {
    m.rc = static_cast<std::int32_t>(mmioClose(file, 0));
    host::msgBox(text);
    closeOutput();
  };

  m.riffChunk.fccType = mmioStringToFOURCCA("WAVE", 0);
  m.rc = static_cast<std::int32_t>(mmioDescend(file, &m.riffChunk, nullptr, MMIO_FINDRIFF));
  if (m.rc != 0) {
    fail(
        "Not a wave file.This problem is from your browser.\r\n"
        "Please close this browser window and log in again.");
    return;
  }
  // The size fields are signed 32-bit values, as the record holds them.
  m.riffSize = static_cast<std::int32_t>(m.riffChunk.cksize);

  m.subChunk.ckid = mmioStringToFOURCCA("fmt", 0);
  m.rc = static_cast<std::int32_t>(mmioDescend(file, &m.subChunk, &m.riffChunk, MMIO_FINDCHUNK));
  if (m.rc != 0) {
    fail("Couldn't get format, please reload it.");
    return;
  }
  m.rc = mmioRead(file, &m.waveFormat, kFormatBytes);
  if (m.rc == -1) {
    fail("Error reading format, please reload it.");
    return;
  }
  m.rc = static_cast<std::int32_t>(mmioAscend(file, &m.subChunk, 0));

  m.subChunk.ckid = mmioStringToFOURCCA("data", 0);
  m.rc = static_cast<std::int32_t>(mmioDescend(file, &m.subChunk, &m.riffChunk, MMIO_FINDCHUNK));
  if (m.rc != 0) {
    fail("Couldn't get data, please reload it.");
    return;
  }

  // From here the old block is gone. Whatever fails leaves no half-described block behind:
  // the load then counts as not done and nothing can be played from it.
  const std::uint32_t dataSize = m.subChunk.cksize;
  m.releaseBlock();
  bool blockReady = step([&] {
    if (!m.waveBlock.allocate(dataSize)) rt::raise(rt::kErrOutOfMemory);
  });

  if (blockReady) {
    // A short read leaves the rest of the block silent.
    std::uint32_t done = 0;
    while (done < dataSize) {
      const auto want = static_cast<std::int32_t>(std::min(kReadPiece, dataSize - done));
      const std::int32_t got = mmioRead(file, m.lpWaveData + done, want);
      if (got <= 0) break;
      done += static_cast<std::uint32_t>(got);
    }
    m.rc = static_cast<std::int32_t>(
        std::min<std::uint32_t>(done, std::numeric_limits<std::int32_t>::max()));
  }

  const bool counted = step(
      [&] { m.numSamples = rt::toLong(static_cast<double>(dataSize) / m.waveFormat.BlockAlign); });

  m.rc = static_cast<std::int32_t>(mmioClose(file, 0));
  m.origAvgBytesPerSec = static_cast<std::int32_t>(m.waveFormat.AvgBytesPerSec);
  m.origSamplesPerSec = static_cast<std::int32_t>(m.waveFormat.SamplesPerSec);

  if (!blockReady || !counted) {
    m.releaseBlock();
    m.numSamples = 0;
    return;
  }
  m.waveLoaded = -1;
}

}  // namespace norrel
