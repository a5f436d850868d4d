// The loudness envelope's sample access and bar rule: one frame's amplitude read from the
// thread's sample block, and the height of the bar that shows it.
#pragma once

#include <cstdint>

namespace norrel {

// The first sample of `frame` (its first channel only), read from the thread's sample block
// at frame x BlockAlign bytes, as a fraction of full scale.
//  - ReadSample16: a signed 16-bit little-endian value over 32768 (-1.0 to 32767/32768);
//  - ReadSample8: an unsigned byte less 128, over 128 (-1.0 to 127/128).
// The byte offset is a checked 32-bit product (Overflow, 6); a sample that does not lie wholly
// inside the block raises Subscript out of range (9) and nothing is read.
void ReadSample16(std::int32_t frame, double& value);
void ReadSample8(std::int32_t frame, double& value);

// The sample of `frame` through the reader the loaded format selects: 16 bits per sample
// read as 16-bit, every other size through the frame's first byte as 8-bit.
void readSample(std::int32_t frame, double& value);

// Asks the processor to fetch the sample of `frame` ahead of its reading; a frame outside the
// block is ignored. The drawing reads one frame per column, far apart in a long file.
void prefetchSample(std::int32_t frame);

// The height of the bar that shows `sample` on a strip of amplitude scale `amp`:
// round(|sample| x amp), halves to even.
std::int32_t barHeight(double sample, std::int32_t amp);

}  // namespace norrel
