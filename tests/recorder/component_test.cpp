// The Skelda library as a component server: loaded with dlopen() the way a host loads it,
// registered into a private registry store, its classes created by class id, and the recorder
// driven only through its dispatch interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/component/class_factory.h"
#include "platform/component/dispatch.h"
#include "platform/component/server.h"
#include "platform/registry/registry_api.h"
#include "platform/runtime/errors.h"
#include "recorder/records.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/component_library.h"

namespace {

using com::Arg;
using com::ComPtr;
using com::Dispatch;
using com::DispId;
using com::InvokeKind;
using rt::Variant;

// Class id and interface id of the recorder class showmeter.
const com::Guid kShowmeterClsid = com::guidOf("{22E052D0-2634-47FC-9F9E-A50F13E7CA26}");
const com::Guid kShowmeterIid = com::guidOf("{92856AAD-4140-4A56-B474-31F7470C0F3A}");

using testsupport::classesRootString;
using testsupport::errorOf;

// RecorderTest supplies ctx_, at(), native() and student_, which the tests below use.
class SkeldaServer : public recordertest::RecorderTest {
 protected:
  void SetUp() override {
    lib_.emplace(SKELDA_PATH);
    ASSERT_TRUE(lib_->loaded()) << lib_->error();
  }
  // Unloads the library after each test's objects have gone out of scope.
  void TearDown() override { lib_.reset(); }

  ComPtr<Dispatch> create(const com::Guid& clsid, const com::Guid& iid) {
    return lib_->create(clsid, iid);
  }

  std::optional<testsupport::ComponentLibrary> lib_;
};

TEST_F(SkeldaServer, ExportsTheFourEntryPointsAndNothingOfItsOwn) {
  EXPECT_NE(lib_->registerServer, nullptr);
  EXPECT_NE(lib_->unregisterServer, nullptr);
  EXPECT_NE(lib_->getClassObject, nullptr);
  EXPECT_NE(lib_->canUnloadNow, nullptr);
  // Neither of these symbols may be visible through dlsym; only the four entry points are
  // exported.
  EXPECT_EQ(::dlsym(lib_->handle(), "_ZN6skelda9showmeterC1Ev"), nullptr);
  EXPECT_EQ(::dlsym(lib_->handle(), "_ZN6skelda10MinMaxProc3getEv"), nullptr);
}

TEST_F(SkeldaServer, RegistersItsClassesAndCreatesThemByClassAndProgramId) {
  void* out = nullptr;
  // Before registration, an id that is not the recorder's class id is refused with
  // class-not-available, and creating by program id raises.
  EXPECT_EQ(lib_->getClassObject(&kShowmeterIid, &com::kIidClassFactory, &out),
            com::kClassEClassNotAvailable);
  EXPECT_THROW(com::createObject("Skelda.showmeter"), rt::Error);

  // Registration writes the server path and the program id under the class id, plus the reverse
  // entry from program id to class id.
  ASSERT_EQ(lib_->registerServer(), com::kOk);
  const std::string key = "CLSID\\{22E052D0-2634-47FC-9F9E-A50F13E7CA26}";
  EXPECT_EQ(classesRootString(key + "\\InprocServer32"), SKELDA_PATH);
  EXPECT_EQ(classesRootString(key + "\\ProgID"), "Skelda.showmeter");
  EXPECT_EQ(classesRootString("Skelda.showmeter\\CLSID"), "{22E052D0-2634-47FC-9F9E-A50F13E7CA26}");
  // Both the program id and the braced class id string create a working recorder.
  for (const char* name : {"Skelda.showmeter", "{22E052D0-2634-47FC-9F9E-A50F13E7CA26}"}) {
    com::ComponentObject recorder = com::createObject(name);
    ASSERT_TRUE(recorder) << name;
    EXPECT_EQ(com::getProperty(*recorder, "FolderStudent"), Variant("C:\\zel\\student\\"));
  }

  ASSERT_EQ(lib_->unregisterServer(), com::kOk);
  // After unregistering, the program id's entry reads "(missing)".
  EXPECT_EQ(classesRootString("Skelda.showmeter\\CLSID"), "(missing)");
  // Every recorder created above has been released, so unloading is allowed.
  EXPECT_EQ(lib_->canUnloadNow(), com::kOk);
}

TEST_F(SkeldaServer, CreatedRecorderStartsIdleWithTheStudentFolder) {
  ComPtr<Dispatch> recorder = create(kShowmeterClsid, kShowmeterIid);
  ASSERT_TRUE(recorder);
  EXPECT_EQ(com::getProperty(*recorder, "status"), Variant(std::int16_t{0}));
  EXPECT_EQ(com::getProperty(*recorder, "DevHandle"), Variant(std::int32_t{0}));
  EXPECT_EQ(com::getProperty(*recorder, "sFile"), Variant(""));
  EXPECT_EQ(com::getProperty(*recorder, "FolderStudent"), Variant("C:\\zel\\student\\"));
  EXPECT_TRUE(ctx_.boxes().calls.empty());
  // A live recorder blocks unloading until it is reset.
  EXPECT_EQ(lib_->canUnloadNow(), com::kFalse);
  recorder.reset();
  EXPECT_EQ(lib_->canUnloadNow(), com::kOk);
}

// Every member of `_showmeter` with its dispatch id and the arguments a call takes.
struct MemberCase {
  const char* name;
  DispId id;
  bool property;
  std::vector<Arg> args;
};

TEST_F(SkeldaServer, EveryMemberAnswersByNameAndById) {
  // The header's data pointer is one of the recorder's own capture buffers, so addData gets a
  // record it can accept.
  skelda::WaveHdr hdr{};
  hdr.lpData = skelda::captureBufferAddress(3);
  // Order matters: beginit comes last, so the device is open when each pass ends, and dostop below
  // closes it before the next pass.
  const std::vector<MemberCase> members = {
      {"status", 0x40030000, true, {}},
      {"DevHandle", 0x40030001, true, {}},
      {"sFile", 0x40030002, true, {}},
      {"FolderStudent", 0x4003000F, true, {}},
      {"InitDevices", 0x60030000, false, {}},
      {"getstatus", 0x6003000D, false, {}},
      {"dopause", 0x60030008, false, {}},
      {"dostop", 0x60030009, false, {}},
      {"restart", 0x60030006, false, {}},
      {"Visualize", 0x6003000A, false, {}},
      {"dostart", 0x60030005, false, {}},
      {"PreFile", 0x6003000E, false, {}},
      {"addData", 0x6003000F, false, {{Variant(skelda::recordText(hdr)), true}}},
      {"StopInput", 0x60030010, false, {}},
      {"delete_temp", 0x60030011, false, {{Variant("C:\\zel\\student\\none.wav"), true}}},
      {"saveas", 0x60030012, false, {{Variant("C:\\zel\\student\\copy.wav"), true}}},
      {"beginit", 0x60030004, false, {}},
  };
  ComPtr<Dispatch> recorder = create(kShowmeterClsid, kShowmeterIid);
  ASSERT_TRUE(recorder);
  // The members are called twice. In the first pass the id comes from com::idOfName, in the second
  // from getIdOfName. Both ids are checked against the table.
  for (const bool byId : {false, true}) {
    for (MemberCase m : members) {
      SCOPED_TRACE(std::string(m.name) + (byId ? " by id" : " by name"));
      DispId id = 0;
      ASSERT_EQ(recorder->getIdOfName(m.name, id), com::kOk);
      EXPECT_EQ(id, m.id);
      if (!byId) id = com::idOfName(*recorder, m.name);
      // Properties take a round trip: the value read is put back, and a second read must give the
      // same value.
      if (m.property) {
        std::vector<Arg> none;
        const Variant value = com::invokeOrRaise(*recorder, id, InvokeKind::PropertyGet);
        std::vector<Arg> put{{value, false}};
        EXPECT_EQ(errorOf(*recorder, id, InvokeKind::PropertyPut, put), 0);
        EXPECT_EQ(com::invokeOrRaise(*recorder, id, InvokeKind::PropertyGet), value);
      } else {
        // Methods are called through the id with their listed arguments and must raise no error.
        EXPECT_EQ(errorOf(*recorder, id, InvokeKind::Method, m.args), 0);
      }
    }
    // beginit opened the device; nothing is recording, and dostop lets it go.
    EXPECT_NE(com::getProperty(*recorder, "DevHandle").toLong(), 0);
    com::callMethod(*recorder, "dostop");
    EXPECT_EQ(com::getProperty(*recorder, "DevHandle").toLong(), 0);
  }
}

TEST_F(SkeldaServer, AddDataTakesAWaveHdrAsItsThirtyTwoBytes) {
  ComPtr<Dispatch> recorder = create(kShowmeterClsid, kShowmeterIid);
  ASSERT_TRUE(recorder);
  const DispId addData = 0x6003000F;
  struct Case {
    const char* what;
    std::string record;
    int error;
  };
  skelda::WaveHdr own{};
  own.lpData = skelda::captureBufferAddress(5);
  own.dwUser = 77;
  skelda::WaveHdr foreign = own;
  foreign.lpData = 0x00401000;  // not one of the recorder's buffers: never followed
  // A record of exactly 32 bytes is accepted whatever its data address. 31 bytes or plain text
  // raise a type mismatch.
  const Case cases[] = {
      {"a buffer of the recorder", skelda::recordText(own), 0},
      {"an address of elsewhere", skelda::recordText(foreign), 0},
      {"too short for a record", std::string(31, '\0'), rt::kErrTypeMismatch},
      {"not a record at all", "hello", rt::kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Arg> args{{Variant(c.record), true}};
    EXPECT_EQ(errorOf(*recorder, addData, InvokeKind::Method, args), c.error);
    // The argument is read back after the call. For accepted records it must still parse and keep
    // the data address and dwUser that were sent.
    const std::optional<skelda::WaveHdr> back = skelda::waveHdrFromText(args[0].value.toString());
    if (c.error != 0) continue;
    ASSERT_TRUE(back.has_value());
    const skelda::WaveHdr sent = *skelda::waveHdrFromText(c.record);
    EXPECT_EQ(back->lpData, sent.lpData);
    EXPECT_EQ(back->dwUser, 77u);
  }
  std::vector<Arg> none;
  // Calling with no argument fails with wrong-argument-count rather than a type error.
  EXPECT_EQ(errorOf(*recorder, addData, InvokeKind::Method, none), com::kErrWrongArgCount);
}

TEST_F(SkeldaServer, RecordsThroughTheLoadedLibraryOnThePagesCalls) {
  ComPtr<Dispatch> recorder = create(kShowmeterClsid, kShowmeterIid);
  ASSERT_TRUE(recorder);
  Dispatch& r = *recorder;
  // The scheduled pause, restart and stop run while the dostart call below is still running.
  // Status reads idle as soon as that call returns.
  at(400, [&] { com::callMethod(r, "dopause"); });
  at(600, [&] { com::callMethod(r, "dostart"); });
  at(1000, [&] { com::callMethod(r, "dostop"); });
  com::callMethod(r, "beginit");
  com::callMethod(r, "dostart");
  EXPECT_EQ(com::getProperty(r, "status"), Variant(std::int16_t{0}));
  const std::string sFile = com::getProperty(r, "sFile").toString();
  const auto samples = recordertest::checkedSamples(recordertest::readBytes(native(sFile)));
  // The recording's length must fall in a narrow window and match the test pattern sample for
  // sample.
  EXPECT_GE(samples.size(), 8820u);
  EXPECT_LE(samples.size(), 8822u);
  EXPECT_TRUE(samples == recordertest::patternStream(samples.size()));

  // The page copies the recording away, and deletes it there.
  std::string copy = "C:\\zel\\student\\kept.wav";
  std::vector<Arg> args{{Variant(copy), true}};
  // saveas moves the recording: the temporary file is gone and the copy exists. delete_temp, given
  // the same argument, removes that copy.
  com::callMethod(r, "saveas", args);
  EXPECT_FALSE(std::filesystem::exists(native(sFile)));
  EXPECT_TRUE(std::filesystem::exists(student_ / "kept.wav"));
  com::callMethod(r, "delete_temp", args);
  EXPECT_FALSE(std::filesystem::exists(student_ / "kept.wav"));
}

}  // namespace
