// A player on a real-clock UI thread with recorded message boxes, downloading into
// "C:\cache\" under a private drive root, and the helpers the download tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/audiographic.h"
#include "player/module1.h"
#include "tests/support/ui_context.h"
#include "tests/support/wav_builder.h"

namespace testsupport {

// A valid 8-bit mono WAV file of exactly `size` bytes (at least 44); an odd size ends in one
// byte after the RIFF chunk, since chunks are padded to even lengths.
inline std::vector<std::uint8_t> wavOfSize(std::size_t size) {
  auto bytes = WavBuilder().fmt(1, 11025, 8).data(ramp((size - 44) & ~std::size_t{1})).bytes();
  bytes.resize(size, 0);
  return bytes;
}

class DownloadHarness {
 public:
  DownloadHarness() : ui_(false) {
    std::filesystem::create_directories(cacheDir());
    player_ = std::make_unique<norrel::audiographic>();
    player_->Folderout = "C:\\cache\\";
  }

  norrel::audiographic& player() { return *player_; }
  UiContext& ui() { return ui_; }
  std::filesystem::path cacheDir() const { return ui_.root() / "drives" / "c" / "cache"; }

  bool loaded() const { return norrel::Module1::get().waveLoaded == -1; }

  // Runs the loop until `done` or a generous bound (a hang guard, not a timing check).
  void runUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ui_.loop().runUntil([&] { return done() || std::chrono::steady_clock::now() > limit; });
  }
  // Runs the loop for a while, for checks that something does not happen.
  void settle(int ms) { ui_.loop().runFor(std::chrono::milliseconds(ms)); }

  std::vector<std::uint8_t> cached(const std::string& name) const {
    std::ifstream f(cacheDir() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(cacheDir() / name); }
  const std::vector<host::MessageBoxCall>& boxes() { return ui_.boxes().calls; }

 private:
  UiContext ui_;
  std::unique_ptr<norrel::audiographic> player_;
};

// The request a fresh download sends for `url` to a host written as `host`.
inline std::string firstRequest(const std::string& url, const std::string& host) {
  return "GET " + url +
         " HTTP/1.0\r\nAccept: *.*, */*\r\n"
         "User-Agent: Quorin Software Downloader\r\nReferer: " +
         host + "\r\n\r\n";
}

// The request after an early close, asking for the rest from `offset`.
inline std::string resumedRequest(const std::string& url, const std::string& host,
                                  std::int64_t offset) {
  return "GET " + url + " HTTP/1.0\r\nAccept: *.*, */*\r\nRange: bytes=" + std::to_string(offset) +
         "-\r\nUser-Agent: Quorin Software Downloader\r\nReferer: " + host + "\r\n\r\n";
}

}  // namespace testsupport
