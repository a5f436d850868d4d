// In-process component servers: registration of a class in the registry store and, on the
// host's side, creation of an object by class id or program id through the server's entry
// points.
//
// A server library exports, with C linkage:
//   HRESULT DllRegisterServer();
//   HRESULT DllUnregisterServer();
//   HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid, void** out);
//   HRESULT DllCanUnloadNow();   // kOk when no object or lock is alive, else kFalse
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/component/dispatch.h"
#include "platform/component/guid.h"
#include "platform/component/unknown.h"

namespace com {

using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();

// Run-time error of a failed object creation.
inline constexpr int kErrCantCreateObject = 429;
inline constexpr const char* kErrCantCreateObjectText = "ActiveX component can't create object";

struct ServerRegistration {
  Guid clsid;
  std::string progId;       // "library.class"
  std::string description;  // the class's name
  std::string libraryPath;  // absolute path of the server library
};

// The file of the loaded library (or program) that holds `address`; empty when unknown.
std::string libraryPathOf(const void* address);

// Writes, under HKEY_CLASSES_ROOT:
//   CLSID\{clsid}                  (default) = description
//   CLSID\{clsid}\InprocServer32   (default) = libraryPath, ThreadingModel = "Apartment"
//   CLSID\{clsid}\ProgID           (default) = progId
//   {progId}                       (default) = description
//   {progId}\CLSID                 (default) = {clsid}
// kSelfRegEClass when the store cannot be written.
HRESULT registerServer(const ServerRegistration& server);

// Removes those keys, but only where they still point to this server (another library that
// registered the same names since keeps its registration).
HRESULT unregisterServer(const ServerRegistration& server);

// The class id for a braced class id or a registered program id.
std::optional<Guid> resolveClassId(std::string_view clsidOrProgId);

// The server library registered for a class, or empty.
std::string serverPathOf(const Guid& clsid);

// An object created through a server library. Keeps the library loaded while it holds the
// object; releases the object before letting go of the library.
class ComponentObject {
 public:
  ComponentObject() = default;
  ComponentObject(std::shared_ptr<void> library, ComPtr<Dispatch> object)
      : library_(std::move(library)), object_(std::move(object)) {}

  Dispatch* get() const { return object_.get(); }
  Dispatch* operator->() const { return object_.get(); }
  Dispatch& operator*() const { return *object_.get(); }
  explicit operator bool() const { return static_cast<bool>(object_); }
  void reset() {
    object_.reset();
    library_.reset();
  }

 private:
  std::shared_ptr<void> library_;  // declared first, released last
  ComPtr<Dispatch> object_;
};

// Looks the class up in the registry store, loads its server library, asks it for the class
// factory and creates an instance seen through its dispatch interface. Raises "ActiveX
// component can't create object" (429) with the reason when any step fails.
ComponentObject createObject(std::string_view clsidOrProgId);

}  // namespace com
