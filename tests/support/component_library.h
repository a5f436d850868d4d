// A component library as a host loads it: opened with dlopen(), its four entry points looked up,
// and its objects created by class id through its class factory. Also the small readers the
// component tests share: a failed call's error number and a registry key's default text.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/component/class_factory.h"
#include "platform/component/dispatch.h"
#include "platform/component/server.h"
#include "platform/registry/registry_api.h"
#include "platform/runtime/errors.h"

namespace testsupport {

class ComponentLibrary {
 public:
  explicit ComponentLibrary(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      error_ = why ? why : "dlopen failed";
      return;
    }
    registerServer = symbol<com::DllRegisterServerFn>("DllRegisterServer");
    unregisterServer = symbol<com::DllUnregisterServerFn>("DllUnregisterServer");
    getClassObject = symbol<com::DllGetClassObjectFn>("DllGetClassObject");
    canUnloadNow = symbol<com::DllCanUnloadNowFn>("DllCanUnloadNow");
  }
  ~ComponentLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  ComponentLibrary(const ComponentLibrary&) = delete;
  ComponentLibrary& operator=(const ComponentLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* handle() const { return handle_; }

  template <class Fn>
  Fn symbol(const char* name) const {
    return reinterpret_cast<Fn>(::dlsym(handle_, name));
  }

  // A new object of the class, asked for by the given interface; empty (with a test failure)
  // when the factory or the object is refused.
  com::ComPtr<com::Dispatch> create(const com::Guid& clsid, const com::Guid& iid) const {
    com::ComPtr<com::ClassFactory> factory;
    EXPECT_NE(getClassObject, nullptr);
    if (getClassObject == nullptr) return {};
    EXPECT_EQ(getClassObject(&clsid, &com::kIidClassFactory, factory.put()), com::kOk);
    com::ComPtr<com::Dispatch> object;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, iid, object.put()), com::kOk);
    }
    return object;
  }

  com::DllRegisterServerFn registerServer = nullptr;
  com::DllUnregisterServerFn unregisterServer = nullptr;
  com::DllGetClassObjectFn getClassObject = nullptr;
  com::DllCanUnloadNowFn canUnloadNow = nullptr;

 private:
  void* handle_;
  std::string error_;
};

// The error number of a failed call through dispatch, 0 when it succeeded.
inline int errorOf(com::Dispatch& object, com::DispId id, com::InvokeKind kind,
                   std::vector<com::Arg> args = {}) {
  try {
    com::invokeOrRaise(object, id, kind, args);
    return 0;
  } catch (const rt::Error& e) {
    return e.number();
  }
}

// The string value `name` (the default value when empty) of a key under HKEY_CLASSES_ROOT, or
// "(missing)".
inline std::string classesRootString(const std::string& subKey, const char* name = "") {
  reg::HKEY key{};
  if (reg::RegOpenKeyExA(reg::HKEY_CLASSES_ROOT, subKey.c_str(), 0, 0x3F, &key) != 0) {
    return "(missing)";
  }
  char buf[4096] = {};
  reg::DWORD size = sizeof buf;
  reg::DWORD type = 0;
  const reg::LONG rc =
      reg::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(buf), &size);
  reg::RegCloseKey(key);
  return rc == 0 && type == reg::REG_SZ ? std::string(buf) : "(missing)";
}

}  // namespace testsupport
