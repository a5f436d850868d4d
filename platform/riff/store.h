// What the RIFF services read and write through: a file on disk or bytes in memory. A store
// has a logical position that may lie past its end; reading there gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace riff {

class Store {
 public:
  virtual ~Store() = default;

  virtual bool canWrite() const = 0;

  // Reads up to n bytes at the position and moves past them. Returns the count read (short
  // only at the end), or -1 on an error.
  virtual std::int64_t read(void* destination, std::size_t n) = 0;

  // Writes n bytes at the position and moves past them. False on an error.
  virtual bool write(const void* source, std::size_t n) = 0;

  virtual bool seek(std::uint64_t position) = 0;
  virtual std::uint64_t position() const = 0;
  virtual std::uint64_t size() const = 0;

  // Ends the use of the store; false if what it held could not be kept. Further calls fail.
  virtual bool close() = 0;

  // The furthest position any store accepts.
  static constexpr std::uint64_t kMaxPosition = std::uint64_t{1} << 62;
};

}  // namespace riff
