// The recorder's scripting interface `_showmeter`: its identity and the table that binds every
// property and method to its dispatch id.
#pragma once

#include "platform/component/dispatch.h"
#include "platform/component/dispatch_table.h"
#include "platform/component/guid.h"
#include "platform/component/live_objects.h"
#include "recorder/showmeter.h"

namespace skelda {

// Class `showmeter` {22E052D0-2634-47FC-9F9E-A50F13E7CA26}.
inline constexpr com::Guid kShowmeterClsid{
    0x22E052D0, 0x2634, 0x47FC, {0x9F, 0x9E, 0xA5, 0x0F, 0x13, 0xE7, 0xCA, 0x26}};
// Dispatch interface `_showmeter` {92856AAD-4140-4A56-B474-31F7470C0F3A}.
inline constexpr com::Guid kShowmeterIid{
    0x92856AAD, 0x4140, 0x4A56, {0xB4, 0x74, 0x31, 0xF7, 0x47, 0x0C, 0x0F, 0x3A}};
// Event interface `__showmeter` {6E2C2209-7F70-4C22-B067-619893E0A93B}: no events.
inline constexpr com::Guid kShowmeterEventsIid{
    0x6E2C2209, 0x7F70, 0x4C22, {0xB0, 0x67, 0x61, 0x98, 0x93, 0xE0, 0xA9, 0x3B}};
// Type library {8B24CB34-E1E1-436D-B584-E4869F5232F1}.
inline constexpr com::Guid kSkeldaTypeLibrary{
    0x8B24CB34, 0xE1E1, 0x436D, {0xB5, 0x84, 0xE4, 0x86, 0x9F, 0x52, 0x32, 0xF1}};
inline constexpr const char* kShowmeterProgId = "Skelda.showmeter";
inline constexpr const char* kShowmeterClassName = "showmeter";

const com::DispatchTable<showmeter>& showmeterTable();

// A new control seen through `_showmeter`, with one reference owned by the caller and counted
// among `live` until its last release.
com::Dispatch* newShowmeterObject(com::LiveObjects& live);

}  // namespace skelda
