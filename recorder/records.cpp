/*
 * Maps script-visible buffer addresses back to buffer indices, and copies WaveHdr records byte for
 * byte to and from script strings.
 */
#include "recorder/records.h"

#include <cstring>

namespace skelda {

std::optional<int> captureBufferIndex(std::uint32_t address) {
  for (int i = 0; i < 8; ++i) {
    // A linear search over the eight addresses: 0x00010800 is 0x10000 + 2 x 0x400, so it yields 2.
    if (captureBufferAddress(i) == address) return i;
  }
  return std::nullopt;
}

std::string recordText(const WaveHdr& hdr) {
  std::string text(sizeof hdr, '\0');
  std::memcpy(text.data(), &hdr, sizeof hdr);
  return text;
}

std::optional<WaveHdr> waveHdrFromText(const std::string& text) {
  if (text.size() != sizeof(WaveHdr)) return std::nullopt;
  WaveHdr hdr{};
  std::memcpy(&hdr, text.data(), sizeof hdr);
  return hdr;
}

}  // namespace skelda
