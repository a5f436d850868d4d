// Building RIFF files byte by byte in a private temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rifftest {

using Bytes = std::string;

inline Bytes le32(std::uint32_t v) {
  Bytes b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

inline std::uint32_t le32At(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
  return v;
}

// A chunk with its true size and a pad byte after odd data.
inline Bytes chunk(const std::string& id, const Bytes& data) {
  return id + le32(static_cast<std::uint32_t>(data.size())) + data +
         (data.size() % 2 ? Bytes(1, '\0') : Bytes());
}

// A chunk header claiming `claimed` bytes, followed by `data` only.
inline Bytes lyingChunk(const std::string& id, std::uint32_t claimed, const Bytes& data) {
  return id + le32(claimed) + data;
}

inline Bytes riff(const std::string& form, const Bytes& body) {
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + body.size())) + form + body;
}

class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "riffXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string put(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

  Bytes contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

}  // namespace rifftest
