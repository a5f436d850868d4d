// The component-server entry points of the norrel library: the only names it exports.
#include "platform/component/class_factory.h"
#include "platform/component/live_objects.h"
#include "platform/component/server.h"
#include "player/audiographic_dispatch.h"

#define NORREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's own count of live objects, factories and locks: it decides whether the host
// may unload the library, whichever thread the objects live on.
com::LiveObjects& liveObjects() {
  static com::LiveObjects live;
  return live;
}

// Any object of this library; its address tells dladdr which file the library was loaded from.
const char anchor = 0;

com::ServerRegistration registration() {
  return {norrel::kAudiographicClsid, norrel::kAudiographicProgId, norrel::kAudiographicClassName,
          com::libraryPathOf(&anchor)};
}

}  // namespace

NORREL_EXPORT com::HRESULT DllRegisterServer() {
  try {
    return com::registerServer(registration());
  } catch (...) {
    return com::kSelfRegEClass;
  }
}

NORREL_EXPORT com::HRESULT DllUnregisterServer() {
  try {
    return com::unregisterServer(registration());
  } catch (...) {
    return com::kSelfRegEClass;
  }
}

NORREL_EXPORT com::HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid,
                                             void** out) {
  return com::getClassObject(
      clsid, iid, out, norrel::kAudiographicClsid,
      [] { return norrel::newAudiographicObject(liveObjects()); }, liveObjects());
}

NORREL_EXPORT com::HRESULT DllCanUnloadNow() {
  return liveObjects().none() ? com::kOk : com::kFalse;
}
