/*
 * Each handle points to a GlobalBlock allocated with new, which records where the bytes live,
 * their size, whether they were mapped and how many locks are held. Blocks of 256 KiB or more are
 * anonymous private mappings and smaller ones come zeroed from calloc. GlobalFree relies on the
 * mapped flag to choose munmap or free. A lock only counts: the data pointer is set once, at
 * allocation.
 */
#include "platform/memory/global_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

struct GlobalBlock {
  void* data;
  std::size_t size;
  bool mapped;
  int locks;
};

namespace {

// From this size on a block is mapped from zero pages; below it the heap serves it.
constexpr std::size_t kMapThreshold = 256 * 1024;

}  // namespace

HGLOBAL GlobalAlloc(std::uint32_t /*flags*/, std::size_t bytes) {
  // No address space holds more than half of the pointer range; refuse before asking.
  if (bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    return nullptr;
  }
  // The record is made before the memory, so a failed mapping or calloc is undone by deleting it.
  auto* block = new (std::nothrow) GlobalBlock{nullptr, bytes, false, 0};
  if (block == nullptr) return nullptr;
  if (bytes >= kMapThreshold) {
    void* pages =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping leaves data null, and the check below then returns null; the heap is not
    // tried instead.
    if (pages != MAP_FAILED) {
      block->data = pages;
      block->mapped = true;
    }
  } else {
    // A zero-byte request still asks for one byte, so calloc gives a pointer and a null data
    // pointer can only mean failure.
    block->data = std::calloc(bytes == 0 ? 1 : bytes, 1);
  }
  if (block->data == nullptr) {
    delete block;
    return nullptr;
  }
  return block;
}

void* GlobalLock(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  ++block->locks;
  return block->data;
}

int GlobalUnlock(HGLOBAL block) {
  if (block == nullptr || block->locks == 0) return 0;
  --block->locks;
  // Example: two locks and then one unlock leave one lock and return 1. A second unlock returns 0,
  // and any further unlock stays at 0.
  return block->locks > 0 ? 1 : 0;
}

std::size_t GlobalSize(HGLOBAL block) {
  return block == nullptr ? 0 : block->size;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  if (block->mapped) {
    ::munmap(block->data, block->size);
  } else {
    std::free(block->data);
  }
  delete block;
  return nullptr;
}

void RtlMoveMemory(void* destination, const void* source, std::size_t n) {
  if (n == 0 || destination == nullptr || source == nullptr) return;
  std::memmove(destination, source, n);
}
