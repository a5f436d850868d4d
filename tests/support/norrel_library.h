// The norrel library as a host loads it: opened with dlopen(), its four entry points looked
// up, and the control created by its class id and reached through dispatch alone. The UI-thread
// context (manual clock, recorded message boxes, virtual audio, private drive root and
// registry) is shared with the library through the platform library.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/component/class_factory.h"
#include "platform/component/dispatch.h"
#include "platform/component/server.h"
#include "platform/runtime/errors.h"
#include "tests/support/ui_context.h"

namespace testsupport {

inline const com::Guid kAudiographicClsid = com::guidOf("{D959859E-485F-4C50-9B95-930FB66CB452}");
inline const com::Guid kAudiographicIid = com::guidOf("{B91C457F-5625-46B6-ABD2-DD852974C38B}");

class NorrelLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library keeps its own platform state: point its drive root here as well.
    ::setenv("ZEL_DRIVE_ROOT", (ctx_.root() / "drives").c_str(), 1);
    library_ = ::dlopen(NORREL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    registerServer_ = symbol<com::DllRegisterServerFn>("DllRegisterServer");
    unregisterServer_ = symbol<com::DllUnregisterServerFn>("DllUnregisterServer");
    getClassObject_ = symbol<com::DllGetClassObjectFn>("DllGetClassObject");
    canUnloadNow_ = symbol<com::DllCanUnloadNowFn>("DllCanUnloadNow");
  }
  void TearDown() override {
    if (library_) ::dlclose(library_);
    ::unsetenv("ZEL_DRIVE_ROOT");
  }

  template <class Fn>
  Fn symbol(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(library_, name));
  }

  // A new control, created by its class id through the library's class factory.
  com::ComPtr<com::Dispatch> create() {
    com::ComPtr<com::ClassFactory> factory;
    EXPECT_EQ(getClassObject_(&kAudiographicClsid, &com::kIidClassFactory, factory.put()),
              com::kOk);
    com::ComPtr<com::Dispatch> object;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, kAudiographicIid, object.put()), com::kOk);
    }
    return object;
  }

  // The error number of a failed call, 0 when it succeeded.
  static int errorOf(com::Dispatch& object, com::DispId id, com::InvokeKind kind,
                     std::vector<com::Arg> args = {}) {
    try {
      com::invokeOrRaise(object, id, kind, args);
      return 0;
    } catch (const rt::Error& e) {
      return e.number();
    }
  }

  // The host path of a Windows-form path under the test's drive root ("C:\a" -> <root>/c/a).
  std::filesystem::path onDrive(const std::string& relativeToC) const {
    return ctx_.root() / "drives" / "c" / relativeToC;
  }

  testsupport::UiContext ctx_;
  void* library_ = nullptr;
  com::DllRegisterServerFn registerServer_ = nullptr;
  com::DllUnregisterServerFn unregisterServer_ = nullptr;
  com::DllGetClassObjectFn getClassObject_ = nullptr;
  com::DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

}  // namespace testsupport
