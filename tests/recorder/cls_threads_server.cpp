// A component server that offers clsThreads alone, exporting the four entry points the way the
// Skelda library does, so tests reach the class as a page does: loaded with dlopen, created
// by class id, called through dispatch.
#include "platform/component/class_factory.h"
#include "platform/component/live_objects.h"
#include "platform/component/server.h"
#include "recorder/cls_threads_dispatch.h"

#define SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

com::LiveObjects& liveObjects() {
  static com::LiveObjects live;
  return live;
}

const char anchor = 0;

com::ServerRegistration registration() {
  return {skelda::kClsThreadsClsid, skelda::kClsThreadsProgId, skelda::kClsThreadsClassName,
          com::libraryPathOf(&anchor)};
}

}  // namespace

SERVER_EXPORT com::HRESULT DllRegisterServer() {
  try {
    return com::registerServer(registration());
  } catch (...) {
    return com::kSelfRegEClass;
  }
}

SERVER_EXPORT com::HRESULT DllUnregisterServer() {
  try {
    return com::unregisterServer(registration());
  } catch (...) {
    return com::kSelfRegEClass;
  }
}

SERVER_EXPORT com::HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid,
                                             void** out) {
  return com::getClassObject(
      clsid, iid, out, skelda::kClsThreadsClsid,
      [] { return skelda::newClsThreadsObject(liveObjects()); }, liveObjects());
}

SERVER_EXPORT com::HRESULT DllCanUnloadNow() {
  return liveObjects().none() ? com::kOk : com::kFalse;
}
