/*
 * Binds the showmeter's four properties and thirteen methods to their dispatch ids, and creates
 * new controls wrapped for scripting. Every wrapped control shares the one table.
 */
#include "recorder/showmeter_dispatch.h"

#include <memory>

#include "platform/component/dispatch_object.h"
#include "recorder/showmeter_site.h"

namespace skelda {

const com::DispatchTable<showmeter>& showmeterTable() {
  // The lambda runs once, on the first call; C++ makes this function-local static initialisation
  // thread-safe.
  static const com::DispatchTable<showmeter> table = [] {
    using S = showmeter;
    com::DispatchTable<S> t;
    // Property ids use the 0x4003 prefix and method ids the 0x6003 prefix, so 0x4003000F and
    // 0x6003000F do not clash.
    t.property(0x40030000, "status", &S::status)
        .property(0x40030001, "DevHandle", &S::DevHandle)
        .property(0x40030002, "sFile", &S::sFile)
        .property(0x4003000F, "FolderStudent", &S::FolderStudent);
    // Method ids are not consecutive: 0x60030001 to 0x60030003, 0x60030007, 0x6003000B and
    // 0x6003000C are unbound.
    t.method(0x60030000, "InitDevices", &S::InitDevices)
        .method(0x60030004, "beginit", &S::beginit)
        .method(0x60030005, "dostart", &S::dostart)
        .method(0x60030006, "restart", &S::restart)
        .method(0x60030008, "dopause", &S::dopause)
        .method(0x60030009, "dostop", &S::dostop)
        .method(0x6003000A, "Visualize", &S::Visualize)
        .method(0x6003000D, "getstatus", &S::getstatus)
        .method(0x6003000E, "PreFile", &S::PreFile)
        .method(0x6003000F, "addData", &S::addData)
        .method(0x60030010, "StopInput", &S::StopInput)
        .method(0x60030011, "delete_temp", &S::delete_temp)
        .method(0x60030012, "saveas", &S::saveas);
    return t;
  }();
  return table;
}

com::Dispatch* newShowmeterObject(com::LiveObjects& live) {
  // The new object takes ownership of the control, and makeShowmeterSite is handed over as the
  // factory for its host site.
  return new com::DispatchObject<showmeter>(std::make_unique<showmeter>(), showmeterTable(),
                                            kShowmeterIid, live, makeShowmeterSite);
}

}  // namespace skelda
