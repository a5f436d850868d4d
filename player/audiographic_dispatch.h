// The player's scripting interface `_audiographic`: its identity and the table that binds
// every property and method to its dispatch id.
#pragma once

#include "platform/component/dispatch.h"
#include "platform/component/dispatch_table.h"
#include "platform/component/guid.h"
#include "platform/component/live_objects.h"
#include "player/audiographic.h"

namespace norrel {

// Class `audiographic` {D959859E-485F-4C50-9B95-930FB66CB452}.
inline constexpr com::Guid kAudiographicClsid{
    0xD959859E, 0x485F, 0x4C50, {0x9B, 0x95, 0x93, 0x0F, 0xB6, 0x6C, 0xB4, 0x52}};
// Dispatch interface `_audiographic` {B91C457F-5625-46B6-ABD2-DD852974C38B}.
inline constexpr com::Guid kAudiographicIid{
    0xB91C457F, 0x5625, 0x46B6, {0xAB, 0xD2, 0xDD, 0x85, 0x29, 0x74, 0xC3, 0x8B}};
inline constexpr const char* kAudiographicProgId = "norrel.audiographic";
inline constexpr const char* kAudiographicClassName = "audiographic";

const com::DispatchTable<audiographic>& audiographicTable();

// A new control seen through `_audiographic`, with one reference owned by the caller and
// counted among `live` until its last release.
com::Dispatch* newAudiographicObject(com::LiveObjects& live);

}  // namespace norrel
