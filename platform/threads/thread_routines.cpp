/*
 * Keeps two maps in step under one mutex, so each registered routine has one address and each
 * address one routine. Addresses count up from kFirstAddress in steps of 0x10, and next only
 * grows, so an address freed by unregisterRoutine is not reused.
 */
#include "platform/threads/thread_routines.h"

#include <mutex>
#include <unordered_map>

namespace threads {

namespace {

// Addresses look like code addresses of a loaded module: aligned, far from 0 and from small
// numbers a page is likely to pass by mistake.
constexpr std::uint32_t kFirstAddress = 0x00401000;
constexpr std::uint32_t kAddressStep = 0x10;

struct RoutineTable {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, ThreadRoutine> byAddress;
  std::unordered_map<ThreadRoutine, std::uint32_t> byRoutine;
  std::uint32_t next = kFirstAddress;
};

RoutineTable& table() {
  static RoutineTable t;
  return t;
}

}  // namespace

std::uint32_t registerRoutine(ThreadRoutine routine) {
  if (!routine) return 0;
  RoutineTable& t = table();
  std::lock_guard lock(t.mutex);
  if (const auto it = t.byRoutine.find(routine); it != t.byRoutine.end()) return it->second;
  // A routine registered again after being unregistered gets a fresh address, not its old one.
  const std::uint32_t address = t.next;
  t.next += kAddressStep;
  t.byAddress.emplace(address, routine);
  t.byRoutine.emplace(routine, address);
  return address;
}

void unregisterRoutine(std::uint32_t address) {
  RoutineTable& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.byAddress.find(address);
  if (it == t.byAddress.end()) return;
  // Erases through it->second before erasing it, because the iterator is invalid afterwards.
  t.byRoutine.erase(it->second);
  t.byAddress.erase(it);
}

ThreadRoutine routineAt(std::uint32_t address) {
  RoutineTable& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.byAddress.find(address);
  return it == t.byAddress.end() ? nullptr : it->second;
}

}  // namespace threads
