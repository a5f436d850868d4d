// clsThreads as a page reaches it: the Skelda library loaded with dlopen, the object created by
// id and program id, and every member called through dispatch by name and by id.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/component/class_factory.h"
#include "platform/component/dispatch.h"
#include "platform/component/server.h"
#include "platform/runtime/errors.h"
#include "tests/recorder/thread_routines_fixture.h"
#include "tests/support/component_library.h"
#include "tests/support/ui_context.h"

namespace {

using com::Arg;
using com::ComPtr;
using com::Dispatch;
using com::DispId;
using com::InvokeKind;
using rt::Variant;
using testsupport::worker;

// The class id and interface id that create() asks the library's class object for.
const com::Guid kClsid = com::guidOf("{71EE45B4-6614-427C-A29A-1E2EA115FF8D}");
const com::Guid kInterfaceId = com::guidOf("{370A1107-71B0-4D39-AEC7-E321EBADD821}");

class ClsThreadsComponent : public ::testing::Test {
 protected:
  // The drive root is set before the library is loaded. The asserts stop the test before any
  // member is called if the library or any of the three entry points this fixture uses is missing.
  void SetUp() override {
    ::setenv("ZEL_DRIVE_ROOT", (ctx_.root() / "drives").c_str(), 1);
    lib_.emplace(SKELDA_PATH);
    ASSERT_TRUE(lib_->loaded()) << lib_->error();
    ASSERT_NE(lib_->getClassObject, nullptr);
    ASSERT_NE(lib_->canUnloadNow, nullptr);
    ASSERT_NE(lib_->registerServer, nullptr);
  }
  // Thread ends are checked while the library is still loaded. The variable is removed only after
  // the library is released.
  void TearDown() override {
    EXPECT_TRUE(testsupport::allThreadsEnded());
    lib_.reset();
    ::unsetenv("ZEL_DRIVE_ROOT");
  }

  // Returns whatever ComponentLibrary::create gives for this class, which may be empty; each test
  // asserts on it before use.
  ComPtr<Dispatch> create() { return lib_->create(kClsid, kInterfaceId); }

  // Calls Initialize by name with one argument. The address Variant keeps the type the caller
  // chose, so the member's own conversion decides whether it is accepted.
  static void initialize(Dispatch& object, Variant address) {
    std::vector<Arg> args{Arg{std::move(address)}};
    com::callMethod(object, "Initialize", args);
  }

  testsupport::UiContext ctx_;
  std::optional<testsupport::ComponentLibrary> lib_;
};

// Each member's id is fetched by name and compared, then each member is used through its id alone.
TEST_F(ClsThreadsComponent, EveryMemberAnswersByNameAndById) {
  struct Member {
    const char* name;
    DispId id;
  };
  const Member members[] = {
      {"Priority", 0x68030000}, {"Enabled", 0x68030001}, {"Initialize", 0x60030002}};
  ComPtr<Dispatch> t = create();
  ASSERT_TRUE(t);
  for (const Member& m : members) {
    DispId id = 0;
    EXPECT_EQ(t->getIdOfName(m.name, id), com::kOk) << m.name;
    EXPECT_EQ(id, m.id) << m.name;
  }
  // Properties through their ids, both ways.
  EXPECT_EQ(com::invokeOrRaise(*t, 0x68030001, InvokeKind::PropertyGet), Variant(false));
  // Priority reads 0 on an object that has not been initialized.
  EXPECT_EQ(com::invokeOrRaise(*t, 0x68030000, InvokeKind::PropertyGet), Variant(std::int32_t{0}));
  std::vector<Arg> yes{Arg{Variant(true)}};
  com::invokeOrRaise(*t, 0x68030001, InvokeKind::PropertyPut, yes);
  // The put went through the id, the read goes through a lower-case name, so the name lookup here
  // does not depend on case.
  EXPECT_EQ(com::getProperty(*t, "enabled"), Variant(true));
  // The method through its id: an unregistered address shows the message and returns.
  std::vector<Arg> address{Arg{Variant(std::int32_t{12345})}};
  // 12345 is not a registered routine, so Initialize shows exactly one message and returns without
  // raising.
  com::invokeOrRaise(*t, 0x60030002, InvokeKind::Method, address);
  ASSERT_EQ(ctx_.boxes().calls.size(), 1u);
  EXPECT_EQ(ctx_.boxes().calls[0].text, "Create thread failed!");
}

TEST_F(ClsThreadsComponent, APageStartsPausesAndEndsARegisteredRoutine) {
  ComPtr<Dispatch> t = create();
  ASSERT_TRUE(t);
  // A page passes the address as a number of whatever type its script holds.
  initialize(*t, Variant(static_cast<double>(testsupport::workerAddress())));
  EXPECT_TRUE(ctx_.boxes().calls.empty());
  EXPECT_EQ(threads::runningThreads(), 1);
  EXPECT_TRUE(testsupport::workerStandsStillOutsideTheLock());

  com::putProperty(*t, "Enabled", Variant(true));
  // A second True, given here as the integer -1, keeps the worker running rather than failing.
  com::putProperty(*t, "Enabled", Variant(std::int16_t{-1}));
  EXPECT_TRUE(testsupport::workerMoves());
  com::putProperty(*t, "Priority", Variant(std::int32_t{1}));
  com::putProperty(*t, "Priority", Variant(std::int32_t{3}));
  com::putProperty(*t, "Priority", Variant(std::int16_t{-3}));
  // 1 is within range and kept. Both 3 and -3 are outside it and ignored, so the read still gives
  // 1.
  EXPECT_EQ(com::getProperty(*t, "Priority"), Variant(std::int32_t{1}));

  com::putProperty(*t, "Enabled", Variant(false));
  EXPECT_EQ(com::getProperty(*t, "Enabled"), Variant(false));
  EXPECT_TRUE(testsupport::workerStandsStillOutsideTheLock());

  // The worker ran before it was paused, so ending it adds exactly one to this count.
  const int unwoundBefore = worker().unwound.load();
  // The library reports it cannot unload while this object is alive, and can once it is released.
  EXPECT_EQ(lib_->canUnloadNow(), com::kFalse);
  t = nullptr;  // the last release ends the thread
  EXPECT_TRUE(testsupport::allThreadsEnded());
  EXPECT_EQ(worker().unwound.load(), unwoundBefore + 1);
  EXPECT_EQ(lib_->canUnloadNow(), com::kOk);
}

TEST_F(ClsThreadsComponent, AnyNumberFromAPageIsSafe) {
  // Numbers that are no registered routine take the failure road; values that are no number
  // at all fail in the call's own conversion, before the member runs.
  const Variant addresses[] = {Variant(std::int32_t{0}), Variant(std::int32_t{-1}),
                               Variant(std::int32_t{0x7FFFFFFF}), Variant(std::int16_t{4096}),
                               Variant("4198400x")};
  // Counts the Initialize calls that returned normally; each of them should have shown one
  // message.
  int shown = 0;
  for (const Variant& address : addresses) {
    ComPtr<Dispatch> t = create();
    ASSERT_TRUE(t);
    try {
      initialize(*t, address);
      ++shown;
    } catch (const rt::Error& e) {
      // The only failure expected is the type mismatch from the string that is not a number.
      EXPECT_EQ(e.number(), rt::kErrTypeMismatch);
    }
    // Whichever way Initialize ended, no thread exists, so Priority stays 0.
    EXPECT_EQ(com::getProperty(*t, "Priority"), Variant(std::int32_t{0}));
  }
  // Four numeric addresses show the message; the fifth value raises instead.
  EXPECT_EQ(shown, 4);
  EXPECT_EQ(static_cast<int>(ctx_.boxes().calls.size()), shown);
  for (const auto& call : ctx_.boxes().calls) EXPECT_EQ(call.text, "Create thread failed!");
  EXPECT_EQ(threads::runningThreads(), 0);
}

// Creating by program id works only after registerServer has written the registration.
TEST_F(ClsThreadsComponent, CreatedByProgramIdOnceRegistered) {
  ASSERT_EQ(lib_->registerServer(), com::kOk);
  com::ComponentObject t = com::createObject("Skelda.clsThreads");
  ASSERT_TRUE(t);
  EXPECT_EQ(com::getProperty(*t, "Enabled"), Variant(false));
}

}  // namespace
