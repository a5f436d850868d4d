/*
 * Checks the component registry: registering a server writes a store file, and its program id or
 * its braced class id then lead to the class and its library path. Unregistering removes the
 * entry, and creating an object fails with error 429 when the server cannot be used. The fixture
 * points ZEL_REGISTRY at a fresh per-process folder before each test and afterwards puts back or
 * unsets the earlier value, so each test starts from an empty store.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/component/server.h"
#include "platform/registry/registry_store.h"
#include "platform/runtime/errors.h"

namespace com {
namespace {

namespace fs = std::filesystem;

const Guid kClsid = guidOf("{0A0B0C0D-1111-2222-3333-444444444444}");

class ComponentRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs out of each other's folder, and removing the
    // folder first drops anything left by an earlier run.
    dir_ = fs::temp_directory_path() / ("component_server_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // saved_ stays empty when the variable was unset, which tells TearDown to unset it rather than
    // restore it.
    const char* old = std::getenv("ZEL_REGISTRY");
    if (old) saved_ = old;
    ::setenv("ZEL_REGISTRY", dir_.c_str(), 1);  // a folder: the store is registry.txt in it
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("ZEL_REGISTRY", saved_->c_str(), 1);
    } else {
      ::unsetenv("ZEL_REGISTRY");
    }
    fs::remove_all(dir_);
  }
  // Every registration uses the same class id and program id and differs only in the library path.
  static ServerRegistration server(std::string path) {
    return {kClsid, "zel.sample", "sample", std::move(path)};
  }
  // Returns 0 when creation succeeds and otherwise the runtime error's number, so tests can
  // compare codes.
  static int createError(const std::string& name) {
    try {
      createObject(name);
      return 0;
    } catch (const rt::Error& e) {
      return e.number();
    }
  }

  fs::path dir_;
  std::optional<std::string> saved_;
};

TEST_F(ComponentRegistrationTest, RegistrationResolvesBothNamesToTheServer) {
  ASSERT_EQ(registerServer(server("/opt/zel/libsample.so")), kOk);
  EXPECT_TRUE(fs::exists(dir_ / "registry.txt"));
  // Program ids match regardless of letter case, and a braced class id written in lower case
  // resolves too; unknown names and malformed braces give nullopt.
  EXPECT_EQ(resolveClassId("ZEL.SAMPLE"), kClsid);
  EXPECT_EQ(resolveClassId("{0a0b0c0d-1111-2222-3333-444444444444}"), kClsid);
  EXPECT_EQ(serverPathOf(kClsid), "/opt/zel/libsample.so");
  EXPECT_EQ(resolveClassId("zel.other"), std::nullopt);
  EXPECT_EQ(resolveClassId("{not a guid}"), std::nullopt);

  ASSERT_EQ(unregisterServer(server("/opt/zel/libsample.so")), kOk);
  EXPECT_EQ(resolveClassId("zel.sample"), std::nullopt);
  EXPECT_EQ(serverPathOf(kClsid), "");
}

// Unregistering with a path other than the stored one leaves the registration in place.
TEST_F(ComponentRegistrationTest, UnregisteringAnotherCopyLeavesTheClassAlone) {
  ASSERT_EQ(registerServer(server("/opt/new/libsample.so")), kOk);
  ASSERT_EQ(unregisterServer(server("/opt/old/libsample.so")), kOk);
  EXPECT_EQ(serverPathOf(kClsid), "/opt/new/libsample.so");
}

// Empty, backslashed, blank or newline-containing program ids are refused with kSelfRegEClass, and
// no store file gets written for any of them.
TEST_F(ComponentRegistrationTest, RejectsProgramIdsThatAreNotOneKeyName) {
  for (const char* progId : {"", "zel\\sample", "..\\CLSID", "zel sample", "zel\nsample"}) {
    ServerRegistration s = server("/opt/zel/libsample.so");
    s.progId = progId;
    EXPECT_EQ(registerServer(s), kSelfRegEClass) << progId;
  }
  EXPECT_EQ(resolveClassId("zel\\sample"), std::nullopt);
  EXPECT_FALSE(fs::exists(dir_ / "registry.txt"));
}

// No registration, a missing file, a relative path, and an absolute path to an existing library
// that is not this class's server all fail with kErrCantCreateObject.
TEST_F(ComponentRegistrationTest, CreationFailsWithError429WhenTheServerIsUnusable) {
  EXPECT_EQ(createError("zel.sample"), kErrCantCreateObject);  // not registered
  ASSERT_EQ(registerServer(server((dir_ / "missing.so").string())), kOk);
  EXPECT_EQ(createError("zel.sample"), kErrCantCreateObject);  // no such library
  ASSERT_EQ(registerServer(server("relative/libsample.so")), kOk);
  EXPECT_EQ(createError("zel.sample"), kErrCantCreateObject);  // not an absolute path
  // The address of getpid yields the path of the library that holds it, which is a file known to
  // exist.
  const std::string libc = libraryPathOf(reinterpret_cast<const void*>(&::getpid));
  ASSERT_FALSE(libc.empty());
  ASSERT_EQ(registerServer(server(libc)), kOk);
  EXPECT_EQ(createError("{0A0B0C0D-1111-2222-3333-444444444444}"), kErrCantCreateObject);
}

}  // namespace
}  // namespace com
