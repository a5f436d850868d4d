// Class factories: the object a server hands out for one class id, which makes instances of
// that class.
#pragma once

#include <functional>

#include "platform/component/live_objects.h"
#include "platform/component/unknown.h"

namespace com {

class ClassFactory : public Unknown {
 public:
  // Makes a new instance and answers it through `iid`. Aggregation is not supported: `outer`
  // must be null.
  virtual HRESULT CreateInstance(Unknown* outer, const Guid& iid, void** out) noexcept = 0;
  // Keeps the server loaded while locked, whether or not objects are alive.
  virtual HRESULT LockServer(bool lock) noexcept = 0;

 protected:
  ~ClassFactory() = default;
};

// Makes one new object with one reference owned by the caller; may throw.
using ObjectMaker = std::function<Unknown*()>;

// The factory of one class. It counts as a live object of its server while it exists.
class SimpleClassFactory final : public ClassFactory {
 public:
  SimpleClassFactory(ObjectMaker make, LiveObjects& live);

  HRESULT QueryInterface(const Guid& iid, void** out) noexcept override;
  std::uint32_t AddRef() noexcept override;
  std::uint32_t Release() noexcept override;
  HRESULT CreateInstance(Unknown* outer, const Guid& iid, void** out) noexcept override;
  HRESULT LockServer(bool lock) noexcept override;

 private:
  ~SimpleClassFactory() = default;

  LiveObjectToken token_;
  RefCount refs_;
  ObjectMaker make_;
  LiveObjects& live_;
};

// The body of a server's DllGetClassObject for a server of one class: a factory for
// `clsid`, answered through `iid`, or kClassEClassNotAvailable for any other class.
HRESULT getClassObject(const Guid* clsid, const Guid* iid, void** out, const Guid& serverClsid,
                       ObjectMaker make, LiveObjects& live) noexcept;

}  // namespace com
