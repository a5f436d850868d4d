// Global memory blocks: allocate, lock to a pointer, unlock, free; and a plain copy.
//
// Every block is fixed (it never moves), so a lock always gives the same pointer. Large
// blocks come straight from zero pages of the system, so a zeroed block of any size costs
// almost nothing until it is written.
#pragma once

#include <cstddef>
#include <cstdint>

struct GlobalBlock;
// A memory block; 0 (null) when none.
using HGLOBAL = GlobalBlock*;

inline constexpr std::uint32_t GMEM_FIXED = 0x0000;
inline constexpr std::uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr std::uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr std::uint32_t GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of `bytes` bytes (0 gives a valid empty block). The contents are zeroed whatever
// the flags. Returns 0 when the memory cannot be had, whatever the size; never throws.
HGLOBAL GlobalAlloc(std::uint32_t flags, std::size_t bytes);

// The block's memory (0 for a null handle). Locks nest; fixed blocks never move.
void* GlobalLock(HGLOBAL block);

// Undoes one lock. Returns nonzero while the block is still locked.
int GlobalUnlock(HGLOBAL block);

// The block's size in bytes (0 for a null handle).
std::size_t GlobalSize(HGLOBAL block);

// Releases the block, locked or not. Returns 0; freeing 0 is harmless and also returns 0.
HGLOBAL GlobalFree(HGLOBAL block);

// Copies n bytes; the ranges may overlap. Nothing happens when n is 0.
void RtlMoveMemory(void* destination, const void* source, std::size_t n);
