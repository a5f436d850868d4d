// The norrel library as a host loads it (see component_library.h), with the control created
// by its class id and reached through dispatch alone. The UI-thread context (manual clock, recorded
// message boxes, virtual audio, private drive root and registry) is shared with the library through
// the platform library.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/component_library.h"
#include "tests/support/ui_context.h"

namespace testsupport {

inline const com::Guid kAudiographicClsid = com::guidOf("{D959859E-485F-4C50-9B95-930FB66CB452}");
inline const com::Guid kAudiographicIid = com::guidOf("{B91C457F-5625-46B6-ABD2-DD852974C38B}");

class NorrelLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library keeps its own platform state: point its drive root here as well.
    ::setenv("ZEL_DRIVE_ROOT", (ctx_.root() / "drives").c_str(), 1);
    lib_.emplace(NORREL_PATH);
    ASSERT_TRUE(lib_->loaded()) << lib_->error();
  }
  void TearDown() override {
    lib_.reset();
    ::unsetenv("ZEL_DRIVE_ROOT");
  }

  // A new control, created by its class id through the library's class factory.
  com::ComPtr<com::Dispatch> create() { return lib_->create(kAudiographicClsid, kAudiographicIid); }

  // The host path of a Windows-form path under the test's drive root ("C:\a" -> <root>/c/a).
  std::filesystem::path onDrive(const std::string& relativeToC) const {
    return ctx_.root() / "drives" / "c" / relativeToC;
  }

  testsupport::UiContext ctx_;
  std::optional<ComponentLibrary> lib_;
};

}  // namespace testsupport
