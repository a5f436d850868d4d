// Every member of the player's interface reached as a page reaches it: the library loaded with
// dlopen(), registered, the control created by its class id, and each property and method
// called through dispatch, by its name and by its dispatch id.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/virtual_device.h"
#include "platform/component/control_site.h"
#include "platform/runtime/numeric.h"
#include "tests/support/norrel_library.h"
#include "tests/support/wav_builder.h"

namespace {

using com::Arg;
using com::ComPtr;
using com::Dispatch;
using com::DispId;
using com::InvokeKind;
using rt::Variant;

using Player = Dispatch&;
using Step = std::function<void(Player)>;

Variant text(const char* s) {
  return Variant(std::string(s));
}
Variant integer(int i) {
  return Variant(static_cast<std::int16_t>(i));
}
Variant longValue(int i) {
  return Variant(static_cast<std::int32_t>(i));
}
Arg byRef(Variant v) {
  return Arg{std::move(v), true};
}
Arg byValue(Variant v) {
  return Arg{std::move(v), false};
}

void put(Player p, const char* name, Variant v) {
  com::putProperty(p, name, std::move(v));
}
Variant get(Player p, const char* name) {
  return com::getProperty(p, name);
}
void call(Player p, const char* name) {
  com::callMethod(p, name);
}
// A method with one argument passed by reference; returns what it returns and leaves the
// argument's final value in `arg`.
Variant call(Player p, const char* name, Variant& arg) {
  std::vector<Arg> args{byRef(arg)};
  Variant result = com::callMethod(p, name, args);
  arg = args[0].value;
  return result;
}

// The user releases the mouse over the strip, at a point in its units (a twip each across).
com::HRESULT releaseOverStrip(Player p, double x, com::ErrorInfo& error) {
  com::ComPtr<com::ControlSite> site;
  if (p.QueryInterface(com::kIidControlSite, reinterpret_cast<void**>(site.put())) != com::kOk) {
    return com::kENoInterface;
  }
  com::UserEvent release;
  release.type = "mouseup";
  release.child = "Picture1";
  release.x = x;
  release.y = 150;
  release.button = 2;
  return site->userEvent(release, error);
}

void releaseOverStrip(Player p, double x) {
  com::ErrorInfo error;
  ASSERT_EQ(releaseOverStrip(p, x, error), com::kOk) << error.description;
}

// The sound every case may open: ten seconds of 8-bit mono at 11025 Hz, every sample a
// quarter of full scale, 160 or 96 in a fixed scattered order (so a stretch of it tells where
// it was taken from). Its bars are all 0.25 x 1404 (four fifths of the strip's inner height of
// 1755) = 351 high, so every loudness value is 351.
constexpr std::size_t kFrames = 110250;
constexpr double kLoudness = 351;
const char* const kSound = "C:\\zel\\sound.wav";

std::vector<std::uint8_t> soundData() {
  std::vector<std::uint8_t> data(kFrames);
  for (std::size_t f = 0; f < kFrames; ++f) {
    data[f] = ((static_cast<std::uint32_t>(f) * 2654435761u) >> 16) & 1 ? 160 : 96;
  }
  return data;
}

// The outcome of one call as the script sees it.
struct Outcome {
  com::HRESULT hr = com::kOk;
  com::ErrorInfo error;
  Variant result;
};

Outcome invoke(Player p, DispId id, InvokeKind kind, std::vector<Arg>& args) {
  Outcome o;
  o.hr = p.invoke(id, kind, args, o.result, o.error);
  return o;
}

// One member, one call: what the page sets up first, what it passes and what it gets back.
struct MemberCase {
  const char* label;
  const char* name;
  DispId id;
  InvokeKind kind;
  std::vector<Arg> args;
  Variant result;             // the value of a get or a method's return value
  std::vector<Variant> back;  // every argument after the call: ByRef ones as written back
  int error = 0;              // 0: the call succeeds
  Step before = nullptr;
  Step after = nullptr;  // further checks through the interface
};

class InterfaceMembers : public testsupport::NorrelLibraryTest {
 protected:
  void SetUp() override {
    NorrelLibraryTest::SetUp();
    testsupport::WavBuilder wav;
    wav.fmt(1, 11025, 8).data(soundData());
    std::filesystem::create_directories(onDrive("zel/student/sub"));
    testsupport::writeFile(onDrive("zel/sound.wav"), wav.bytes());
    soundBytes = static_cast<std::int32_t>(std::filesystem::file_size(onDrive("zel/sound.wav")));
    testsupport::writeFile(onDrive("zel/student/a.wav"), std::vector<std::uint8_t>(100, 1));
    testsupport::writeFile(onDrive("zel/student/sub/b.wav"), std::vector<std::uint8_t>(250, 2));
    testsupport::writeFile(onDrive("zel/notes.txt"), std::vector<std::uint8_t>(30000, 'x'));
    ASSERT_EQ(lib_->registerServer(), com::kOk);
  }

  // Runs the case on a fresh control, once with the id found by name and once with the fixed
  // dispatch id.
  void check(const MemberCase& c) {
    for (const bool byName : {true, false}) {
      const std::string where = std::string(c.label) + (byName ? " (by name)" : " (by id)");
      ComPtr<Dispatch> player = create();
      ASSERT_TRUE(player) << where;
      DispId id = c.id;
      if (byName) {
        ASSERT_EQ(player->getIdOfName(c.name, id), com::kOk) << where;
        EXPECT_EQ(id, c.id) << where;
      }
      if (c.before) c.before(*player);
      std::vector<Arg> args = c.args;
      const Outcome o = invoke(*player, id, c.kind, args);
      EXPECT_NE(o.error.number, rt::kErrNotSupported) << where;
      if (c.error == 0) {
        EXPECT_EQ(o.hr, com::kOk) << where << ": error " << o.error.number << " "
                                  << o.error.description;
        EXPECT_EQ(o.result, c.result) << where << ": " << o.result.toString();
        EXPECT_EQ(o.result.type(), c.result.type()) << where;
      } else {
        EXPECT_EQ(o.hr, com::kDispEException) << where;
        EXPECT_EQ(o.error.number, c.error) << where;
        EXPECT_EQ(o.error.description, rt::describe(c.error)) << where;
      }
      ASSERT_EQ(args.size(), c.back.size()) << where;
      for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(args[i].value, c.back[i]) << where << ", argument " << i;
        EXPECT_EQ(args[i].value.type(), c.back[i].type()) << where << ", argument " << i;
      }
      if (c.after) c.after(*player);
    }
  }

  std::int32_t soundBytes = 0;
};

const Step openSound = [](Player p) {
  put(p, "filename", text(kSound));
  call(p, "openit");
};

TEST_F(InterfaceMembers, EveryPropertyIsWrittenAndReadBack) {
  using K = InvokeKind;
  const MemberCase puts[] = {
      {"ftp_url",
       "ftp_url",
       0x40030000,
       K::PropertyPut,
       {byValue(text("ftp://h"))},
       {},
       {text("ftp://h")}},
      {"ftp_remotehost",
       "ftp_remotehost",
       0x40030001,
       K::PropertyPut,
       {byValue(text("h"))},
       {},
       {text("h")}},
      {"ftp_username",
       "ftp_username",
       0x40030002,
       K::PropertyPut,
       {byRef(text("u"))},
       {},
       {text("u")}},
      {"ftp_password",
       "ftp_password",
       0x40030003,
       K::PropertyPut,
       {byValue(longValue(7))},
       {},
       {longValue(7)}},
      {"filename",
       "filename",
       0x40030004,
       K::PropertyPutRef,
       {byRef(text(kSound))},
       {},
       {text(kSound)}},
      {"remotefile",
       "remotefile",
       0x40030005,
       K::PropertyPut,
       {byValue(text("http://h/a.wav"))},
       {},
       {text("http://h/a.wav")}},
      {"Status", "Status", 0x40030006, K::PropertyPut, {byValue(text("2"))}, {}, {text("2")}},
      {"Con_laudbound",
       "Con_laudbound",
       0x40030009,
       K::PropertyPut,
       {byValue(2.5)},
       {},
       {Variant(2.5)}},
      {"laudbound",
       "laudbound",
       0x4003000a,
       K::PropertyPut,
       {byValue(integer(9))},
       {},
       {integer(9)}},
      {"reallenth",
       "reallenth",
       0x4003000b,
       K::PropertyPut,
       {byValue(70000.0)},
       {},
       {Variant(70000.0)}},
      {"Folderout",
       "Folderout",
       0x40030017,
       K::PropertyPut,
       {byValue(text("C:\\o\\"))},
       {},
       {text("C:\\o\\")}},
      {"Folderin",
       "Folderin",
       0x40030018,
       K::PropertyPut,
       {byValue(text("C:\\i\\"))},
       {},
       {text("C:\\i\\")}},
      {"TimeInterval",
       "TimeInterval",
       0x4003001e,
       K::PropertyPut,
       {byValue(integer(60))},
       {},
       {integer(60)}},
  };
  // What a get answers afterwards, in the property's own type.
  const Variant stored[] = {
      text("ftp://h"),        text("h"),       text("u"),    text("7"),  text(kSound),
      text("http://h/a.wav"), integer(2),      Variant(2.5), integer(9), longValue(70000),
      text("C:\\o\\"),        text("C:\\i\\"), longValue(60)};
  static_assert(std::size(puts) == 13 && std::size(stored) == 13);
  for (std::size_t i = 0; i < std::size(puts); ++i) {
    MemberCase c = puts[i];
    const Variant expected = stored[i];
    const DispId id = c.id;
    c.after = [id, expected, label = c.label](Player p) {
      std::vector<Arg> none;
      const Outcome o = invoke(p, id, InvokeKind::PropertyGet, none);
      EXPECT_EQ(o.hr, com::kOk) << label;
      EXPECT_EQ(o.result, expected) << label << ": " << o.result.toString();
      EXPECT_EQ(o.result.type(), expected.type()) << label;
    };
    check(c);
  }
}

TEST_F(InterfaceMembers, EveryMethodIsAcceptedAndByRefValuesComeBack) {
  using K = InvokeKind;
  const auto status = [](int expected) {
    return [expected](Player p) { EXPECT_EQ(get(p, "Status"), integer(expected)); };
  };
  const MemberCase methods[] = {
      // A copy already in Folderout larger than 20000 bytes is opened without a download.
      {"getfile",
       "getfile",
       0x60030000,
       K::Method,
       {},
       {},
       {},
       0,
       [](Player p) {
         put(p, "Folderout", text("C:\\zel\\"));
         put(p, "remotefile", text("http://127.0.0.1/audios/sound.wav"));
       },
       [](Player p) {
         EXPECT_EQ(get(p, "filename"), text(kSound));
         EXPECT_GT(get(p, "laudbound").toLong(), 6000);
       }},
      {"openit",
       "openit",
       0x60030001,
       K::Method,
       {},
       {},
       {},
       0,
       [](Player p) { put(p, "filename", text(kSound)); },
       [](Player p) {
         EXPECT_EQ(get(p, "Status"), integer(0));
         EXPECT_GT(get(p, "laudbound").toLong(), 6000);
       }},
      {"fileload", "fileload", 0x60030002, K::Method, {byRef(text(kSound))}, {}, {text(kSound)}},
      // A number passed by reference comes back as the String the parameter holds.
      {"fileload from a number",
       "fileload",
       0x60030002,
       K::Method,
       {byRef(Variant(2.5))},
       {},
       {text("2.5")}},
      {"pause", "pause", 0x60030006, K::Method, {}, {}, {}, 0, openSound, status(2)},
      {"stopit",
       "stopit",
       0x60030007,
       K::Method,
       {},
       {},
       {},
       0,
       [](Player p) { put(p, "Status", integer(1)); },
       status(0)},
      {"playit", "playit", 0x60030008, K::Method, {}, {}, {}, 0, openSound, status(1)},
      // No transfer can start from a file that does not exist: the error reaches the page.
      {"Upload",
       "Upload",
       0x6003000a,
       K::Method,
       {byRef(text("C:\\zel\\none.wav")), byRef(text("t/x.wav"))},
       {},
       {text("C:\\zel\\none.wav"), text("t/x.wav")},
       rt::kErrFileNotFound},
      {"SetPlayRange", "SetPlayRange", 0x6003000b, K::Method, {}, {}, {}, 0, openSound, status(0)},
      {"pclick", "pclick", 0x6003000c, K::Method, {}, {}, {}, 0, openSound, status(0)},
      {"Timer1_Timer", "Timer1_Timer", 0x60030013, K::Method, {}, {}, {}},
      {"UserControl_Initialize",
       "UserControl_Initialize",
       0x60030016,
       K::Method,
       {},
       {},
       {},
       0,
       [](Player p) { put(p, "TimeInterval", longValue(7)); },
       [](Player p) { EXPECT_EQ(get(p, "TimeInterval"), longValue(50)); }},
      {"checksize",
       "checksize",
       0x6003001c,
       K::Method,
       {byRef(text("C:\\zel\\student"))},
       longValue(350),
       {text("C:\\zel\\student")}},
      // The path is taken by value: never written back, whatever the caller passed.
      {"checkfilesize",
       "checkfilesize",
       0x6003001d,
       K::Method,
       {byRef(text(kSound))},
       {},
       {text(kSound)}},
      {"CreateDir",
       "CreateDir",
       0x6003001e,
       K::Method,
       {byRef(text("C:\\zel\\made\\a"))},
       Variant(true),
       {text("C:\\zel\\made\\a")}},
      // A Long by reference comes back as the Integer the parameter holds.
      {"GetLaud",
       "GetLaud",
       0x6003001f,
       K::Method,
       {byRef(longValue(3))},
       Variant(kLoudness),
       {integer(3)},
       0,
       openSound},
      {"setspeed", "setspeed", 0x60030020, K::Method, {byRef(text("1.5"))}, {}, {Variant(1.5)}},
  };
  for (MemberCase c : methods) {
    if (std::string(c.name) == "checkfilesize") c.result = longValue(soundBytes);
    if (std::string(c.name) == "CreateDir") {
      c.after = [this](Player) {
        EXPECT_TRUE(std::filesystem::is_directory(onDrive("zel/made/a")));
        // The second run of the same path finds the folder there: False.
        std::filesystem::remove_all(onDrive("zel/made"));
      };
    }
    check(c);
  }
}

// The three error rules at the boundary, and the conversions of arguments, which fail every
// call before anything runs.
TEST_F(InterfaceMembers, ErrorsReachThePageOnlyWhereTheRuleSaysSo) {
  using K = InvokeKind;
  // A release of the mouse far beyond the strip: its start position does not fit a Long.
  const Step farRelease = [](Player p) {
    com::ErrorInfo error;
    EXPECT_EQ(releaseOverStrip(p, 3e10, error), com::kDispEException);
    EXPECT_EQ(error.number, rt::kErrOverflow);
  };
  const MemberCase cases[] = {
      // Rule "none": the procedure's run-time error is the call's.
      {"SetPlayRange past a Long",
       "SetPlayRange",
       0x6003000b,
       K::Method,
       {},
       {},
       {},
       rt::kErrOverflow,
       farRelease},
      {"pclick past a Long",
       "pclick",
       0x6003000c,
       K::Method,
       {},
       {},
       {},
       rt::kErrOverflow,
       farRelease},
      {"pause past a Long",
       "pause",
       0x60030006,
       K::Method,
       {},
       {},
       {},
       rt::kErrOverflow,
       farRelease,
       [](Player p) { EXPECT_EQ(get(p, "Status"), integer(2)); }},
      {"Upload of a missing file",
       "Upload",
       0x6003000a,
       K::Method,
       {byValue(text("C:\\zel\\none.wav")), byValue(text("x.wav"))},
       {},
       {text("C:\\zel\\none.wav"), text("x.wav")},
       rt::kErrFileNotFound},
      // GetLaud has no handling: an index that passes the bound test but not the table.
      {"GetLaud below the table",
       "GetLaud",
       0x6003001f,
       K::Method,
       {byRef(integer(-1))},
       {},
       {integer(-1)},
       rt::kErrSubscript},
      // Arguments that do not convert: the call fails and the argument stays as passed.
      {"GetLaud of text",
       "GetLaud",
       0x6003001f,
       K::Method,
       {byRef(text("x"))},
       {},
       {text("x")},
       rt::kErrTypeMismatch},
      {"GetLaud beyond an Integer",
       "GetLaud",
       0x6003001f,
       K::Method,
       {byRef(longValue(40000))},
       {},
       {longValue(40000)},
       rt::kErrOverflow},
      {"setspeed of text",
       "setspeed",
       0x60030020,
       K::Method,
       {byRef(text("fast"))},
       {},
       {text("fast")},
       rt::kErrTypeMismatch},
      {"setspeed of Null",
       "setspeed",
       0x60030020,
       K::Method,
       {byRef(Variant(rt::Null{}))},
       {},
       {Variant(rt::Null{})},
       rt::kErrInvalidNull},
      {"checksize without its path",
       "checksize",
       0x6003001c,
       K::Method,
       {},
       {},
       {},
       com::kErrWrongArgCount},
      // Rules "skip" and "handler": whatever fails inside, the call succeeds.
      {"openit without a file name", "openit", 0x60030001, K::Method, {}, {}, {}},
      {"openit of a text file",
       "openit",
       0x60030001,
       K::Method,
       {},
       {},
       {},
       0,
       [](Player p) { put(p, "filename", text("C:\\zel\\notes.txt")); }},
      {"fileload of a missing file",
       "fileload",
       0x60030002,
       K::Method,
       {byRef(text("C:\\zel\\none.wav"))},
       {},
       {text("C:\\zel\\none.wav")}},
      {"playit with nothing loaded",
       "playit",
       0x60030008,
       K::Method,
       {},
       {},
       {},
       0,
       nullptr,
       [](Player p) { EXPECT_EQ(get(p, "Status"), integer(0)); }},
      {"getfile without a file name",
       "getfile",
       0x60030000,
       K::Method,
       {},
       {},
       {},
       0,
       [](Player p) { put(p, "remotefile", text("http://127.0.0.1/")); }},
      {"checksize of a missing folder",
       "checksize",
       0x6003001c,
       K::Method,
       {byRef(text("C:\\zel\\none"))},
       longValue(0),
       {text("C:\\zel\\none")}},
      {"checksize of a file",
       "checksize",
       0x6003001c,
       K::Method,
       {byRef(text(kSound))},
       longValue(0),
       {text(kSound)}},
      {"checkfilesize of a folder",
       "checkfilesize",
       0x6003001d,
       K::Method,
       {byValue(text("C:\\zel\\student"))},
       longValue(0),
       {text("C:\\zel\\student")}},
      {"CreateDir of an existing folder",
       "CreateDir",
       0x6003001e,
       K::Method,
       {byRef(text("C:\\zel\\student"))},
       Variant(false),
       {text("C:\\zel\\student")}},
      {"CreateDir of nothing",
       "CreateDir",
       0x6003001e,
       K::Method,
       {byRef(text(""))},
       Variant(false),
       {text("")}},
  };
  for (const MemberCase& c : cases) check(c);
  // Every failure inside a "skip" or "handler" procedure that the page could see is a box.
  EXPECT_FALSE(ctx_.boxes().calls.empty());
}

using InterfaceRound = InterfaceMembers;
using Ms = host::Clock::duration;

// A page's whole session with the control, through dispatch alone.
TEST_F(InterfaceRound, OpenReadLoudnessPlayChooseTheStartPauseStopAndAskAboutFolders) {
  ComPtr<Dispatch> control = create();
  ASSERT_TRUE(control);
  Dispatch& p = *control;
  const auto runUntilStopped = [&](Ms limit) {
    const auto start = ctx_.clock().now();
    while (get(p, "Status") == integer(1) && ctx_.clock().now() - start < limit) {
      ctx_.loop().runFor(Ms(10));
    }
    return ctx_.clock().now() - start;
  };

  // Open: the strip is drawn and the loudness table filled.
  put(p, "filename", text(kSound));
  call(p, "openit");
  EXPECT_EQ(get(p, "Status"), integer(0));
  const std::int32_t bars = get(p, "laudbound").toLong();
  EXPECT_GT(bars, 6000);
  const std::int32_t values = get(p, "Con_laudbound").toLong();
  EXPECT_EQ(values, bars / 100);
  for (std::int16_t k = 0; k < values; ++k) {
    Variant i = Variant(std::int32_t{k});
    EXPECT_EQ(call(p, "GetLaud", i), Variant(kLoudness)) << k;
    EXPECT_EQ(i, integer(k));
  }
  Variant beyond = longValue(bars + 1);
  EXPECT_EQ(call(p, "GetLaud", beyond), Variant(0.0));

  // Twice the speed: the cursor crosses the strip, and stops the playback, in half the time.
  Variant speed = longValue(2);
  call(p, "setspeed", speed);
  EXPECT_EQ(speed, Variant(2.0));
  call(p, "playit");
  EXPECT_EQ(get(p, "Status"), integer(1));
  ctx_.loop().runFor(Ms(4800));
  EXPECT_EQ(get(p, "Status"), integer(1));
  const Ms took = Ms(4800) + runUntilStopped(Ms(10000));
  EXPECT_EQ(get(p, "Status"), integer(0));
  EXPECT_GE(took, Ms(5000));
  EXPECT_LE(took, Ms(5150));
  ASSERT_FALSE(audio::virtualAudio().played().empty());
  EXPECT_EQ(audio::virtualAudio().played().back().bytes.size(), kFrames);
  EXPECT_EQ(audio::virtualAudio().played().back().format.SamplesPerSec, 22050u);

  // A release at x = 3000, then the page's own pclick and
  // SetPlayRange: the next play starts at the frame under the marker and the cursor runs from
  // 3000, so the end comes after (6195 - 3000) / 6195 of the 5 s.
  releaseOverStrip(p, 3000);
  call(p, "pclick");
  call(p, "SetPlayRange");
  EXPECT_EQ(get(p, "Status"), integer(0));
  const auto startFrame = static_cast<std::size_t>(rt::roundHalfEven(3000.0 / 6255 * kFrames));
  call(p, "playit");
  const Ms rest = runUntilStopped(Ms(10000));
  EXPECT_GE(rest, Ms(2570));
  EXPECT_LE(rest, Ms(2700));
  const std::vector<std::uint8_t> played = audio::virtualAudio().played().back().bytes;
  ASSERT_GE(played.size(), 1000u);
  const std::vector<std::uint8_t> data = soundData();
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + 1000,
                         data.begin() + static_cast<std::ptrdiff_t>(startFrame)));

  // Pause and stop.
  call(p, "playit");
  ctx_.loop().runFor(Ms(1000));
  call(p, "pause");
  EXPECT_EQ(get(p, "Status"), integer(2));
  ctx_.loop().runFor(Ms(500));
  EXPECT_EQ(get(p, "Status"), integer(2));
  call(p, "stopit");
  EXPECT_EQ(get(p, "Status"), integer(0));

  // Sizes and folders on the drive.
  Variant folder = text("C:\\zel\\student\\");
  EXPECT_EQ(call(p, "checksize", folder), longValue(350));
  EXPECT_EQ(folder, text("C:\\zel\\student\\"));
  std::vector<Arg> file{byValue(text(kSound))};
  EXPECT_EQ(com::callMethod(p, "checkfilesize", file), longValue(soundBytes));
  Variant path = text("C:\\zel\\new\\x\\y");
  EXPECT_EQ(call(p, "CreateDir", path), Variant(true));
  EXPECT_TRUE(std::filesystem::is_directory(onDrive("zel/new/x/y")));
  EXPECT_EQ(call(p, "CreateDir", path), Variant(false));
  EXPECT_TRUE(ctx_.boxes().calls.empty());
}

}  // namespace
