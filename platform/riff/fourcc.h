// Four-character codes: the identifiers of RIFF chunks and form types.
#pragma once

#include <cstdint>
#include <string>

using FOURCC = std::uint32_t;

// The code of four characters, the first in the lowest byte (as it lies in a file).
constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3) {
  return static_cast<FOURCC>(static_cast<unsigned char>(c0)) |
         static_cast<FOURCC>(static_cast<unsigned char>(c1)) << 8 |
         static_cast<FOURCC>(static_cast<unsigned char>(c2)) << 16 |
         static_cast<FOURCC>(static_cast<unsigned char>(c3)) << 24;
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

// Flag of mmioStringToFOURCCA: upper-case the letters.
inline constexpr std::uint32_t MMIO_TOUPPER = 0x0010;

// The code of a text of up to four characters, padded with blanks ("fmt" gives "fmt ").
// Characters after the fourth are ignored; a null text gives four blanks.
FOURCC mmioStringToFOURCCA(const char* text, std::uint32_t flags);

// The four characters of a code, for messages and tests.
std::string fourccText(FOURCC code);
