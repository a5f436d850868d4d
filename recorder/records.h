// The public records of the Skelda library, in the layouts a page's type information gives
// them: little-endian fields, each directly after the previous one.
//
// How a record crosses the dispatch interface: a script holds a record as a String whose
// characters are the record's bytes in this layout (one character per byte, 32 for a
// `WaveHdr`). `addData` takes such a String by reference and writes the header back into it
// when it returns. A record's `lpData` is a 32-bit address; the recorder gives each of its
// capture buffers one (see captureBufferAddress) and reads or queues only its own buffers, so
// no address from a script is ever followed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace skelda {

#pragma pack(push, 1)
struct WaveFormatEx {
  std::uint16_t FormatTag;
  std::uint16_t Channels;
  std::uint32_t SamplesPerSec;
  std::uint32_t AvgBytesPerSec;
  std::uint16_t BlockAlign;
  std::uint16_t BitsPerSample;
  std::uint16_t ExtraDataSize;
};

struct WaveHdr {
  std::uint32_t lpData;
  std::uint32_t dwBufferLength;
  std::uint32_t dwBytesRecorded;
  std::uint32_t dwUser;
  std::uint32_t dwFlags;
  std::uint32_t dwLoops;
  std::uint32_t lpNext;
  std::uint32_t Reserved;
};

struct WaveInCaps {
  std::uint16_t ManufacturerID;
  std::uint16_t ProductID;
  std::uint32_t DriverVersion;
  char ProductName[32];
  std::uint32_t Formats;
  std::uint16_t Channels;
  std::uint16_t Reserved;
};

struct WaveFile {
  std::array<std::uint8_t, 1000> ByteBuff;
};
#pragma pack(pop)

static_assert(sizeof(WaveFormatEx) == 18);
static_assert(sizeof(WaveHdr) == 32);
static_assert(sizeof(WaveInCaps) == 48);
static_assert(sizeof(WaveFile) == 1000);

// The 32-bit address by which scripts name capture buffer `index` (0 to 7) of a recorder.
inline constexpr std::uint32_t captureBufferAddress(int index) {
  return 0x00010000u + static_cast<std::uint32_t>(index) * 0x400u;
}
// The buffer a 32-bit address names, if it names one.
std::optional<int> captureBufferIndex(std::uint32_t address);

// A record as a script holds it, and back (nothing when the text is not 32 bytes long).
std::string recordText(const WaveHdr& hdr);
std::optional<WaveHdr> waveHdrFromText(const std::string& text);

}  // namespace skelda
