/*
 * Converts short texts to four-character codes and back, first character in the lowest byte.
 */
#include "platform/riff/fourcc.h"

FOURCC mmioStringToFOURCCA(const char* text, std::uint32_t flags) {
  char chars[4] = {' ', ' ', ' ', ' '};
  // Stopping at the terminator keeps blanks: "ab" gives 'a', 'b', ' ', ' '.
  for (int i = 0; text != nullptr && i < 4 && text[i] != '\0'; ++i) {
    char c = text[i];
    if ((flags & MMIO_TOUPPER) != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    chars[i] = c;
  }
  return mmioFOURCC(chars[0], chars[1], chars[2], chars[3]);
}

std::string fourccText(FOURCC code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
  return text;
}
