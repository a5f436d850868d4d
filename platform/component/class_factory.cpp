/*
 * Implements the class factory of a one-class server and the body of its DllGetClassObject.
 * getClassObject and CreateInstance both make an object, ask it for the requested interface, then
 * Release their own reference. The caller's reference from QueryInterface is then what keeps the
 * object alive. Each factory holds a live-object token for its lifetime. LockServer adds or
 * removes one live count per call, so locks and unlocks must be paired.
 */
#include "platform/component/class_factory.h"

#include <new>

namespace com {

SimpleClassFactory::SimpleClassFactory(ObjectMaker make, LiveObjects& live)
    : token_(live), make_(std::move(make)), live_(live) {}

HRESULT SimpleClassFactory::QueryInterface(const Guid& iid, void** out) noexcept {
  if (!out) return kEPointer;
  if (iid == kIidUnknown || iid == kIidClassFactory) {
    AddRef();
    *out = static_cast<ClassFactory*>(this);
    return kOk;
  }
  *out = nullptr;
  return kENoInterface;
}

std::uint32_t SimpleClassFactory::AddRef() noexcept {
  return refs_.add();
}

std::uint32_t SimpleClassFactory::Release() noexcept {
  const std::uint32_t left = refs_.release();
  if (left == 0) delete this;
  return left;
}

HRESULT SimpleClassFactory::CreateInstance(Unknown* outer, const Guid& iid, void** out) noexcept {
  if (!out) return kEPointer;
  *out = nullptr;
  // Aggregation is refused before anything is made, so a non-null outer never creates an object.
  if (outer) return kClassENoAggregation;
  Unknown* object = nullptr;
  // CreateInstance is noexcept, so a throwing maker becomes a code: bad_alloc gives kEOutOfMemory
  // and anything else gives kEFail.
  try {
    object = make_();
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  } catch (...) {
    return kEFail;
  }
  if (!object) return kEFail;
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();  // the maker's reference; *out holds its own on success
  return hr;
}

HRESULT SimpleClassFactory::LockServer(bool lock) noexcept {
  if (lock) {
    live_.add();
  } else {
    live_.remove();
  }
  return kOk;
}

HRESULT getClassObject(const Guid* clsid, const Guid* iid, void** out, const Guid& serverClsid,
                       ObjectMaker make, LiveObjects& live) noexcept {
  if (!out) return kEPointer;
  *out = nullptr;
  // `out` is already null here, so a caller sees null on every failure that follows.
  if (!clsid || !iid) return kEPointer;
  if (*clsid != serverClsid) return kClassEClassNotAvailable;
  SimpleClassFactory* factory = nullptr;
  // Any exception from allocating or constructing the factory is reported as out of memory.
  try {
    factory = new SimpleClassFactory(std::move(make), live);
  } catch (...) {
    return kEOutOfMemory;
  }
  // If the query fails, the Release below drops the only reference and the factory goes away.
  const HRESULT hr = factory->QueryInterface(*iid, out);
  factory->Release();
  return hr;
}

}  // namespace com
