// Kernel thread services with the operations, values and results the controls expect: threads
// named by 32-bit handles, created suspended or running, resumed and suspended by count,
// given one of five priority levels, and ended on request.
//
// Suspension and termination are cooperative: see suspension_points.h for where a thread
// acts on them and why that keeps every lock it held usable by others.
#pragma once

#include <cstdint>

#include "platform/threads/thread_routines.h"

namespace threads {

using HANDLE = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;

inline constexpr DWORD CREATE_SUSPENDED = 4;
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD kSuspendFailed = 0xFFFFFFFF;  // result of a failed suspend or resume
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// Starts a thread that runs the routine registered under `startAddress` with `param`.
// `security` must be null; `stackSize` 0 takes the default. With CREATE_SUSPENDED the routine
// waits until the thread is resumed. Returns the handle, or 0 when the address names no
// registered routine, a flag is unknown or the system has no thread to give. The thread's id
// goes to `threadId` when it is not null.
HANDLE CreateThread(const void* security, DWORD stackSize, std::uint32_t startAddress, void* param,
                    DWORD creationFlags, DWORD* threadId);

// Lowers the suspend count by one; the thread runs again when it reaches 0. Returns the
// previous count, kSuspendFailed for an unknown handle or an ended thread.
DWORD ResumeThread(HANDLE thread);

// Raises the suspend count by one; a running thread parks at its next suspension point.
// Returns the previous count, kSuspendFailed for an unknown handle or an ended thread.
DWORD SuspendThread(HANDLE thread);

// The thread's priority level, THREAD_PRIORITY_ERROR_RETURN for an unknown handle.
int GetThreadPriority(HANDLE thread);

// Sets the level, -2 (lowest) to 2 (highest); other values fail. The level is the thread's
// from then on; the system's scheduling weight (its nice value) follows it as far as the
// process is allowed to change it.
BOOL SetThreadPriority(HANDLE thread, int level);

// Asks the thread to end with `exitCode`, waking it if it is suspended; returns at once. The
// thread unwinds at its next suspension point. Fails for an unknown handle or an ended thread.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Waits up to `ms` (INFINITE: no limit) for the thread to end.
DWORD WaitForSingleObject(HANDLE thread, DWORD ms);

// Waits up to `ms` for the thread to be parked at a suspension point; true when it is.
bool waitUntilParked(HANDLE thread, DWORD ms);

// Forgets the handle. The thread itself goes on until it ends.
BOOL CloseHandle(HANDLE thread);

// How many threads started by CreateThread have not ended yet, handles closed or not.
int runningThreads();

}  // namespace threads
