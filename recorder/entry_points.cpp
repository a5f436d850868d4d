// The component-server entry points of the Skelda library: the only names it exports. The
// library serves the classes listed in `classes()`.
#include <span>

#include "platform/component/class_factory.h"
#include "platform/component/live_objects.h"
#include "platform/component/server.h"
#include "recorder/cls_threads_dispatch.h"
#include "recorder/showmeter_dispatch.h"

#define SKELDA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's own count of live objects, factories and locks: it decides whether the host
// may unload the library, whichever thread the objects live on.
com::LiveObjects& liveObjects() {
  static com::LiveObjects live;
  return live;
}

struct ServedClass {
  const com::Guid& clsid;
  const char* progId;
  const char* className;
  com::Dispatch* (*make)(com::LiveObjects&);
};

// One row per class of the library.
const std::span<const ServedClass> classes() {
  static const ServedClass rows[] = {
      {skelda::kShowmeterClsid, skelda::kShowmeterProgId, skelda::kShowmeterClassName,
       skelda::newShowmeterObject},
      {skelda::kClsThreadsClsid, skelda::kClsThreadsProgId, skelda::kClsThreadsClassName,
       skelda::newClsThreadsObject},
  };
  return rows;
}

// Any object of this library; its address tells dladdr which file the library was loaded from.
const char anchor = 0;

com::ServerRegistration registration(const ServedClass& served) {
  return {served.clsid, served.progId, served.className, com::libraryPathOf(&anchor)};
}

}  // namespace

SKELDA_EXPORT com::HRESULT DllRegisterServer() {
  try {
    for (const ServedClass& served : classes()) {
      if (const com::HRESULT rc = com::registerServer(registration(served)); rc != com::kOk) {
        return rc;
      }
    }
    return com::kOk;
  } catch (...) {
    return com::kSelfRegEClass;
  }
}

SKELDA_EXPORT com::HRESULT DllUnregisterServer() {
  try {
    com::HRESULT result = com::kOk;
    for (const ServedClass& served : classes()) {
      if (const com::HRESULT rc = com::unregisterServer(registration(served)); rc != com::kOk) {
        result = rc;
      }
    }
    return result;
  } catch (...) {
    return com::kSelfRegEClass;
  }
}

SKELDA_EXPORT com::HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid,
                                             void** out) {
  if (clsid != nullptr) {
    for (const ServedClass& served : classes()) {
      if (*clsid == served.clsid) {
        return com::getClassObject(
            clsid, iid, out, served.clsid, [&served] { return served.make(liveObjects()); },
            liveObjects());
      }
    }
  }
  // Not a class of this library (or no class at all): the generic answer for it.
  return com::getClassObject(
      clsid, iid, out, classes()[0].clsid, [] { return classes()[0].make(liveObjects()); },
      liveObjects());
}

SKELDA_EXPORT com::HRESULT DllCanUnloadNow() {
  return liveObjects().none() ? com::kOk : com::kFalse;
}
