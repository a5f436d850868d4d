// The routines a thread may start with. A script names a thread routine by a 32-bit address;
// only addresses handed out here ever lead to code, so a number a page made up cannot make a
// thread jump anywhere.
#pragma once

#include <cstdint>

namespace threads {

// A thread's start routine: its argument is the value passed at creation, its result the
// thread's exit code.
using ThreadRoutine = std::uint32_t (*)(void* param);

// The address under which `routine` can be started. Registering the same routine again gives
// the same address. Never 0.
std::uint32_t registerRoutine(ThreadRoutine routine);

// Forgets the routine registered under `address` (threads already started keep running it).
void unregisterRoutine(std::uint32_t address);

// The routine registered under `address`, or null.
ThreadRoutine routineAt(std::uint32_t address);

}  // namespace threads
