/*
 * Builds the dispatch table binding clsThreads' Priority and Enabled properties and Initialize
 * method to their dispatch ids, and wraps each new clsThreads in a dispatch object using that
 * table and the _clsThreads interface id.
 */
#include "recorder/cls_threads_dispatch.h"

#include <memory>

#include "platform/component/dispatch_object.h"

namespace skelda {

const com::DispatchTable<clsThreads>& clsThreadsTable() {
  // The lambda runs on the first call only; every later call returns the same table.
  static const com::DispatchTable<clsThreads> table = [] {
    using C = clsThreads;
    com::DispatchTable<C> t;
    t.property(0x68030000, "Priority", &C::getPriority, &C::setPriority)
        .property(0x68030001, "Enabled", &C::getEnabled, &C::setEnabled)
        .method(0x60030002, "Initialize", &C::Initialize);
    return t;
  }();
  return table;
}

com::Dispatch* newClsThreadsObject(com::LiveObjects& live) {
  return new com::DispatchObject<clsThreads>(std::make_unique<clsThreads>(), clsThreadsTable(),
                                             kClsThreadsIid, live);
}

}  // namespace skelda
