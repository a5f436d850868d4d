// The loudness envelope: sample access for the display, the bar rule, the loudness values
// computed after each drawing, and GetLaud, through which the page reads them.
#include "player/loudness.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/runtime/errors.h"
#include "platform/runtime/numeric.h"
#include "player/audiographic.h"

namespace norrel {
namespace {

// Heights from this value up are left out of a group's sum.
constexpr std::int16_t kLoudHeight = 605;
// Bars per loudness value.
constexpr std::int32_t kGroup = 100;

// The address of `bytes` bytes of the sample at `frame`, checked against the block.
const unsigned char* sampleAt(std::int32_t frame, std::size_t bytes) {
  const Module1& m = Module1::get();
  const std::int32_t offset =
      rt::checkedLong(static_cast<std::int64_t>(frame) * m.waveFormat.BlockAlign);
  const std::size_t size = GlobalSize(m.hWaveData);
  if (m.lpWaveData == nullptr || offset < 0 || static_cast<std::size_t>(offset) > size ||
      size - static_cast<std::size_t>(offset) < bytes) {
    rt::raise(rt::kErrSubscript);
  }
  return reinterpret_cast<const unsigned char*>(m.lpWaveData) + offset;
}

// A table entry by a script index: outside the table is Subscript out of range.
template <class T, std::size_t N>
T& entry(std::array<T, N>& table, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(N)) rt::raise(rt::kErrSubscript);
  return table[static_cast<std::size_t>(index)];
}

}  // namespace

void ReadSample16(std::int32_t frame, double& value) {
  const unsigned char* p = sampleAt(frame, 2);
  const auto raw = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  value = static_cast<std::int16_t>(raw) / 32768.0;
}

void ReadSample8(std::int32_t frame, double& value) {
  const unsigned char* p = sampleAt(frame, 1);
  value = (static_cast<int>(p[0]) - 128) / 128.0;
}

void readSample(std::int32_t frame, double& value) {
  if (Module1::get().waveFormat.BitsPerSample == 16) {
    ReadSample16(frame, value);
  } else {
    ReadSample8(frame, value);
  }
}

void prefetchSample(std::int32_t frame) {
  const Module1& m = Module1::get();
  const std::int64_t offset = static_cast<std::int64_t>(frame) * m.waveFormat.BlockAlign;
  if (m.lpWaveData == nullptr || offset < 0 ||
      static_cast<std::uint64_t>(offset) >= GlobalSize(m.hWaveData)) {
    return;
  }
  __builtin_prefetch(reinterpret_cast<const unsigned char*>(m.lpWaveData) + offset);
}

std::int32_t barHeight(double sample, std::int32_t amp) {
  return rt::toLong(std::fabs(sample) * amp);
}

// Errors: none can arise here; it runs right after a drawing has set laudbound (at most
// 10000), so every index stays inside both tables.
void audiographic::ComputeLoudness() {
  const std::int32_t bars = laudbound.toLong();
  std::int32_t sum = 0;
  std::int32_t i = 0;
  for (i = 0; i < bars; ++i) {
    const std::int16_t h = entry(barHeights, i);
    if (h < kLoudHeight) sum += h;
    const double groups = (i + 1) / static_cast<double>(kGroup);
    if (groups == std::floor(groups)) {
      entry(laudValues, static_cast<std::int64_t>(groups) - 1) = sum / 100.0;
      sum = 0;
    }
  }
  Con_laudbound = std::floor(i / static_cast<double>(kGroup));
}

// Errors: none handled; an index outside the table fails the call.
double audiographic::GetLaud(std::int16_t& i) {
  if (i > laudbound.toDouble()) return 0;
  return entry(laudValues, i);
}

}  // namespace norrel
