// The scripting interface `_clsThreads`: its identity and the table that binds every member
// to its dispatch id.
#pragma once

#include "platform/component/dispatch.h"
#include "platform/component/dispatch_table.h"
#include "platform/component/guid.h"
#include "platform/component/live_objects.h"
#include "recorder/cls_threads.h"

namespace skelda {

// Class `clsThreads` {71EE45B4-6614-427C-A29A-1E2EA115FF8D}.
inline constexpr com::Guid kClsThreadsClsid{
    0x71EE45B4, 0x6614, 0x427C, {0xA2, 0x9A, 0x1E, 0x2E, 0xA1, 0x15, 0xFF, 0x8D}};
// Dispatch interface `_clsThreads` {370A1107-71B0-4D39-AEC7-E321EBADD821}.
inline constexpr com::Guid kClsThreadsIid{
    0x370A1107, 0x71B0, 0x4D39, {0xAE, 0xC7, 0xE3, 0x21, 0xEB, 0xAD, 0xD8, 0x21}};
inline constexpr const char* kClsThreadsProgId = "Skelda.clsThreads";
inline constexpr const char* kClsThreadsClassName = "clsThreads";

const com::DispatchTable<clsThreads>& clsThreadsTable();

// A new object seen through `_clsThreads`, with one reference owned by the caller and counted
// among `live` until its last release.
com::Dispatch* newClsThreadsObject(com::LiveObjects& live);

}  // namespace skelda
