// Builds RIFF/WAVE files byte by byte for tests, benchmarks and fuzz seeds, so each case shows
// exactly the layout it is about (chunk order, odd sizes, truncation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

class WavBuilder {
 public:
  // Appends a chunk with an id, a declared size and a body (declared may differ from the body's
  // length); odd bodies get a pad byte.
  WavBuilder& chunk(const std::string& id, const std::vector<std::uint8_t>& body,
                    std::int64_t declared = -1) {
    append(id);
    put32(declared < 0 ? static_cast<std::uint32_t>(body.size())
                       : static_cast<std::uint32_t>(declared));
    body_.insert(body_.end(), body.begin(), body.end());
    if (body.size() % 2) body_.push_back(0);
    return *this;
  }

  // A "fmt " chunk of 16 (plain PCM) or 18 bytes.
  WavBuilder& fmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  bool withCbSize = false, std::uint16_t formatTag = 1,
                  std::int32_t blockAlign = -1) {
    const auto align = blockAlign < 0 ? static_cast<std::uint16_t>(channels * bits / 8)
                                      : static_cast<std::uint16_t>(blockAlign);
    std::vector<std::uint8_t> b;
    le16(b, formatTag);
    le16(b, channels);
    le32(b, rate);
    le32(b, rate * align);
    le16(b, align);
    le16(b, bits);
    if (withCbSize) le16(b, 0);
    return chunk("fmt ", b);
  }

  WavBuilder& data(const std::vector<std::uint8_t>& samples, std::int64_t declared = -1) {
    return chunk("data", samples, declared);
  }

  // The whole file: "RIFF", size (declared or the true one), form type, then the chunks.
  std::vector<std::uint8_t> bytes(const std::string& form = "WAVE",
                                  std::int64_t declared = -1) const {
    std::vector<std::uint8_t> out;
    for (char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
    le32(out, declared < 0 ? static_cast<std::uint32_t>(body_.size() + 4)
                           : static_cast<std::uint32_t>(declared));
    for (char c : form) out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

  static void le16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
  }
  static void le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  }

 private:
  void append(const std::string& id) {
    for (char c : id) body_.push_back(static_cast<std::uint8_t>(c));
  }
  void put32(std::uint32_t x) { le32(body_, x); }
  std::vector<std::uint8_t> body_;
};

inline void writeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Samples of a ramp, so every byte of the block is recognisable.
inline std::vector<std::uint8_t> ramp(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return v;
}

}  // namespace testsupport
