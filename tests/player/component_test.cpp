// The norrel library as a component server: loaded with dlopen() the way a host loads it,
// registered into a private registry store, and its control driven only through dispatch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/component/class_factory.h"
#include "platform/component/dispatch.h"
#include "platform/component/server.h"
#include "platform/registry/registry_api.h"
#include "platform/runtime/errors.h"
#include "tests/support/norrel_library.h"

namespace {

using com::Arg;
using com::ComPtr;
using com::Dispatch;
using com::DispId;
using com::InvokeKind;
using rt::Variant;

// The class id and interface id are different values; the class-object request in
// CreatesTheControlByClassIdWithItsDefaults passes the interface id in the class-id slot, and the
// library must refuse it.
const com::Guid kClsid = testsupport::kAudiographicClsid;
const com::Guid kInterfaceId = testsupport::kAudiographicIid;

using testsupport::classesRootString;
using testsupport::errorOf;

using ComponentServer = testsupport::NorrelLibraryTest;

// Each entry point must resolve in the loaded library; the test then checks that a control symbol
// is not exported and that a platform symbol is defined in some other file.
TEST_F(ComponentServer, ExportsTheFourEntryPointsAndNothingElse) {
  EXPECT_NE(lib_->registerServer, nullptr);
  EXPECT_NE(lib_->unregisterServer, nullptr);
  EXPECT_NE(lib_->getClassObject, nullptr);
  EXPECT_NE(lib_->canUnloadNow, nullptr);
  // The control's own code stays inside the library; the platform is a library of its own
  // that the host shares, so its names resolve there and never in libnorrel.
  EXPECT_EQ(::dlsym(lib_->handle(), "_ZN6norrel12audiographicC1Ev"), nullptr);
  // dlsym on a library handle also searches that library's dependencies, so this finds the
  // platform function, and dladdr then names the file that actually defines it.
  void* platformFn = ::dlsym(lib_->handle(), "_ZN3com14registerServerERKNS_18ServerRegistrationE");
  ASSERT_NE(platformFn, nullptr);
  Dl_info info{};
  ASSERT_NE(::dladdr(platformFn, &info), 0);
  // npos means the name of the defining file does not contain the library's name.
  EXPECT_EQ(std::string(info.dli_fname).find("libnorrel"), std::string::npos) << info.dli_fname;
}

TEST_F(ComponentServer, RegistrationWritesClassAndProgramIdsAndUnregistrationRemovesThem) {
  // Registration writes three values under the classes root: the server path under the class id's
  // InprocServer32 key, the program id under its ProgID key, and the class id under the program
  // id's CLSID key.
  ASSERT_EQ(lib_->registerServer(), com::kOk);
  const std::string clsidKey = "CLSID\\{D959859E-485F-4C50-9B95-930FB66CB452}";
  EXPECT_EQ(classesRootString(clsidKey + "\\InprocServer32"), NORREL_PATH);
  EXPECT_EQ(classesRootString(clsidKey + "\\ProgID"), "norrel.audiographic");
  EXPECT_EQ(classesRootString("norrel.audiographic\\CLSID"),
            "{D959859E-485F-4C50-9B95-930FB66CB452}");

  // After unregistering, opening either key reports not found, and creating the control by program
  // id throws.
  ASSERT_EQ(lib_->unregisterServer(), com::kOk);
  reg::HKEY key{};
  EXPECT_EQ(reg::RegOpenKeyExA(reg::HKEY_CLASSES_ROOT, clsidKey.c_str(), 0, 0x3F, &key),
            reg::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg::RegOpenKeyExA(reg::HKEY_CLASSES_ROOT, "norrel.audiographic", 0, 0x3F, &key),
            reg::ERROR_FILE_NOT_FOUND);
  EXPECT_THROW(com::createObject("norrel.audiographic"), rt::Error);
}

TEST_F(ComponentServer, UnregistrationLeavesAnotherServersRegistrationAlone) {
  ASSERT_EQ(lib_->registerServer(), com::kOk);
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyExA(reg::HKEY_CLASSES_ROOT, "norrel.audiographic\\CLSID", 0, 0x3F, &key),
            0);
  const std::string other = "{00000000-1111-2222-3333-444444444444}";
  // This points the program id at another class id; that value must survive unregistration, and
  // the test reads it back afterwards.
  reg::RegSetValueExA(key, "", 0, reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(other.c_str()),
                      static_cast<reg::DWORD>(other.size() + 1));
  reg::RegCloseKey(key);
  ASSERT_EQ(lib_->unregisterServer(), com::kOk);
  EXPECT_EQ(classesRootString("norrel.audiographic\\CLSID"), other);
}

TEST_F(ComponentServer, CreatesTheControlByClassIdWithItsDefaults) {
  void* out = nullptr;
  EXPECT_EQ(lib_->getClassObject(&kInterfaceId, &com::kIidClassFactory, &out),
            com::kClassEClassNotAvailable);

  // create() builds the control without any registration, and its properties must start at the
  // defaults below.
  ComPtr<Dispatch> player = create();
  ASSERT_TRUE(player);
  const Variant status = com::getProperty(*player, "Status");
  EXPECT_EQ(status, Variant(std::int16_t{0}));
  EXPECT_EQ(com::getProperty(*player, "TimeInterval"), Variant(std::int32_t{50}));
  EXPECT_EQ(com::getProperty(*player, "Folderin"), Variant("C:\\zel\\student\\"));
  EXPECT_TRUE(com::getProperty(*player, "filename").isEmpty());
  EXPECT_EQ(com::getProperty(*player, "remotefile"), Variant(""));
  EXPECT_EQ(com::getProperty(*player, "ftp_username"), Variant("WBS\\TUPPluglq"));
  EXPECT_EQ(com::getProperty(*player, "ftp_password"), Variant("Rb4TqW8mZx2LcP"));
  // Folderout is built from the test context's root folder and ends with a backslash.
  EXPECT_EQ(com::getProperty(*player, "Folderout"),
            Variant((ctx_.root() / "cache" / "zelcourse").string() + "\\"));
}

TEST_F(ComponentServer, CreatesTheControlByProgramIdThroughTheRegistry) {
  EXPECT_THROW(com::createObject("norrel.audiographic"), rt::Error);  // not registered yet
  ASSERT_EQ(lib_->registerServer(), com::kOk);
  // Once registered, both the program id and the braced class-id string must create a working
  // control.
  for (const char* name : {"norrel.audiographic", "{D959859E-485F-4C50-9B95-930FB66CB452}"}) {
    com::ComponentObject player = com::createObject(name);
    ASSERT_TRUE(player) << name;
    EXPECT_EQ(com::getProperty(*player, "TimeInterval"), Variant(std::int32_t{50})) << name;
  }
  try {
    com::createObject("norrel.nothing");
    FAIL() << "an unknown program id must fail";
  } catch (const rt::Error& e) {
    // An unknown program id must raise a runtime error with kErrCantCreateObject as its number.
    EXPECT_EQ(e.number(), com::kErrCantCreateObject);
  }
}

// Every property of the interface: its dispatch id, a value to write and what reads back.
struct PropertyCase {
  const char* name;
  DispId id;
  Variant written;
  // read is the value and type expected after writing written; they differ where the property
  // converts the value, for example Status turns 1.5 into the 16-bit integer 2, reallenth parses
  // "40000" into the 32-bit integer 40000, and Folderin turns true into "True".
  Variant read;
};

TEST_F(ComponentServer, EveryPropertyReadsAndWritesByNameAndById) {
  const PropertyCase cases[] = {
      {"ftp_url", 0x40030000, Variant("ftp://course"), Variant("ftp://course")},
      {"ftp_remotehost", 0x40030001, Variant(std::int32_t{7}), Variant(std::int32_t{7})},
      {"ftp_username", 0x40030002, Variant(2.5), Variant(2.5)},
      {"ftp_password", 0x40030003, Variant(std::int32_t{12}), Variant("12")},
      {"filename", 0x40030004, Variant("C:\\a.wav"), Variant("C:\\a.wav")},
      {"remotefile", 0x40030005, Variant("http://h/a.wav"), Variant("http://h/a.wav")},
      {"Status", 0x40030006, Variant(1.5), Variant(std::int16_t{2})},
      {"Con_laudbound", 0x40030009, Variant(std::int16_t{100}), Variant(std::int16_t{100})},
      {"laudbound", 0x4003000a, Variant(rt::Null{}), Variant(rt::Null{})},
      {"reallenth", 0x4003000b, Variant("40000"), Variant(std::int32_t{40000})},
      {"Folderout", 0x40030017, Variant("D:\\out\\"), Variant("D:\\out\\")},
      {"Folderin", 0x40030018, Variant(true), Variant("True")},
      {"TimeInterval", 0x4003001e, Variant(60.5), Variant(std::int32_t{60})},
  };
  ComPtr<Dispatch> player = create();
  ASSERT_TRUE(player);
  for (const PropertyCase& c : cases) {
    DispId id = 0;
    ASSERT_EQ(player->getIdOfName(c.name, id), com::kOk) << c.name;
    EXPECT_EQ(id, c.id) << c.name;

    // Written by name, read by id.
    com::putProperty(*player, c.name, c.written);
    Variant read = com::invokeOrRaise(*player, c.id, InvokeKind::PropertyGet);
    EXPECT_EQ(read, c.read) << c.name;
    // The variant type is checked in addition to the value.
    EXPECT_EQ(read.type(), c.read.type()) << c.name;

    // Written by id, read by name.
    std::vector<Arg> args{{Variant(std::int16_t{3}), false}};
    com::invokeOrRaise(*player, c.id, InvokeKind::PropertyPut, args);
    read = com::getProperty(*player, c.name);
    // Every property, whatever its type, must accept 3 and give it back as the text "3".
    EXPECT_EQ(read.toString(), "3") << c.name;
  }
}

TEST_F(ComponentServer, VariantPropertiesTakeAssignmentByReferenceOthersDoNot) {
  ComPtr<Dispatch> player = create();
  ASSERT_TRUE(player);
  std::vector<Arg> args{{Variant("C:\\zel\\b.wav"), true}};
  // filename accepts a put-by-reference; remotefile refuses one with not-supported and keeps its
  // empty default.
  com::invokeOrRaise(*player, 0x40030004, InvokeKind::PropertyPutRef, args);
  EXPECT_EQ(com::getProperty(*player, "filename"), Variant("C:\\zel\\b.wav"));
  EXPECT_EQ(errorOf(*player, 0x40030005, InvokeKind::PropertyPutRef, {{Variant("x"), true}}),
            rt::kErrNotSupported);
  EXPECT_EQ(com::getProperty(*player, "remotefile"), Variant(""));
}

TEST_F(ComponentServer, IntegerPropertyOutOfRangeFailsWithOverflow) {
  ComPtr<Dispatch> player = create();
  ASSERT_TRUE(player);
  // 40000 does not fit the 16-bit Status, so the put fails with overflow and the stored value
  // stays 0.
  EXPECT_EQ(errorOf(*player, 0x40030006, InvokeKind::PropertyPut, {{Variant(std::int32_t{40000})}}),
            rt::kErrOverflow);
  EXPECT_EQ(com::getProperty(*player, "Status"), Variant(std::int16_t{0}));
}

TEST_F(ComponentServer, EveryMethodIsDeclaredAndTheBoundOnesRun) {
  struct MethodCase {
    const char* name;
    DispId id;
  };
  const MethodCase methods[] = {
      {"getfile", 0x60030000},
      {"openit", 0x60030001},
      {"fileload", 0x60030002},
      {"pause", 0x60030006},
      {"stopit", 0x60030007},
      {"playit", 0x60030008},
      {"Upload", 0x6003000a},
      {"SetPlayRange", 0x6003000b},
      {"pclick", 0x6003000c},
      {"Timer1_Timer", 0x60030013},
      {"UserControl_Initialize", 0x60030016},
      {"checksize", 0x6003001c},
      {"checkfilesize", 0x6003001d},
      {"CreateDir", 0x6003001e},
      {"GetLaud", 0x6003001f},
      {"setspeed", 0x60030020},
  };
  ComPtr<Dispatch> player = create();
  ASSERT_TRUE(player);
  for (const MethodCase& m : methods) {
    std::string upper = m.name;
    // Names are looked up in upper case, so the name lookup must ignore case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DispId id = 0;
    ASSERT_EQ(player->getIdOfName(upper, id), com::kOk) << m.name;
    EXPECT_EQ(id, m.id) << m.name;
  }

  // A ByRef parameter comes back with the parameter's type.
  std::vector<Arg> fn{{Variant(), true}};
  // fileload's single by-reference argument, passed empty, comes back as a String; called with no
  // arguments, it fails with the wrong-argument-count error.
  com::invokeOrRaise(*player, 0x60030002, InvokeKind::Method, fn);
  EXPECT_EQ(fn[0].value.type(), Variant::Type::String);
  EXPECT_EQ(errorOf(*player, 0x60030002, InvokeKind::Method), com::kErrWrongArgCount);

  com::putProperty(*player, "Status", Variant(std::int16_t{2}));
  // stopit resets Status to 0, and UserControl_Initialize then restores TimeInterval to 50 after
  // it was set to 7.
  com::callMethod(*player, "stopit");
  EXPECT_EQ(com::getProperty(*player, "Status"), Variant(std::int16_t{0}));

  com::putProperty(*player, "TimeInterval", Variant(std::int32_t{7}));
  com::callMethod(*player, "UserControl_Initialize");
  EXPECT_EQ(com::getProperty(*player, "TimeInterval"), Variant(std::int32_t{50}));
}

// The library may unload only when no factory or control it produced is alive: a held factory, a
// control whose factory has been released, and a second reference to that control each keep the
// answer at kFalse.
TEST_F(ComponentServer, CanUnloadOnlyWhenNothingIsAlive) {
  EXPECT_EQ(lib_->canUnloadNow(), com::kOk);
  ComPtr<com::ClassFactory> factory;
  ASSERT_EQ(lib_->getClassObject(&kClsid, &com::kIidClassFactory, factory.put()), com::kOk);
  EXPECT_EQ(lib_->canUnloadNow(), com::kFalse);
  ComPtr<Dispatch> player;
  ASSERT_EQ(factory->CreateInstance(nullptr, com::kIidDispatch, player.put()), com::kOk);
  factory.reset();
  EXPECT_EQ(lib_->canUnloadNow(), com::kFalse);
  // Copying the pointer adds a reference, so releasing the first copy still leaves the control
  // alive.
  ComPtr<Dispatch> second = player;
  player.reset();
  EXPECT_EQ(lib_->canUnloadNow(), com::kFalse);
  second.reset();
  // The library reports kOk again only after the last reference is released.
  EXPECT_EQ(lib_->canUnloadNow(), com::kOk);
}

}  // namespace
