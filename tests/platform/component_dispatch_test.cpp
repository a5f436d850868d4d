/*
 * Tests how a DispatchObject exposes a plain Sample through a DispatchTable that binds ids and
 * names to its fields and methods. Name lookup ignores case, puts convert to the field's type,
 * by-reference arguments are converted to the parameter's type and written back, failures return
 * kDispEException with the runtime error number, and the table refuses a second binding of an id
 * or a name. The fixture makes a fresh object in SetUp and keeps a raw pointer to its Sample so
 * tests can read fields directly. call funnels invoke and returns the result code, the error
 * number and the result together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/component/dispatch_object.h"
#include "platform/component/dispatch_table.h"
#include "platform/runtime/errors.h"

namespace com {
namespace {

using rt::Variant;

// A class with a field of every bindable type and methods of the shapes a control has.
struct Sample {
  // A Variant field keeps a put value with its own type, and it is the only field that accepts a
  // put by reference.
  Variant anything;
  std::string text;
  std::int16_t small = 0;
  std::int32_t big = 0;
  // Counted by the methods so tests can show a refused call never reached them.
  int calls = 0;
  // Set by a test to learn when destroying the object deletes this Sample.
  bool* destroyed = nullptr;

  ~Sample() {
    if (destroyed) *destroyed = true;
  }
  void rename(std::string& s) {
    ++calls;
    s += "!";
  }
  // The parameter is a copy, so the suffix never reaches the caller: "abc" gives 3 + 7 = 10 and
  // the argument stays "abc".
  std::int32_t lengthOf(std::string s) {
    s += "ignored";
    return static_cast<std::int32_t>(s.size());
  }
  // Doubles the referenced value and returns a quarter of the new one: 3 becomes 6 and 1.5 is
  // returned.
  double doubled(std::int16_t& i) {
    ++calls;
    i = static_cast<std::int16_t>(i * 2);
    return i / 4.0;
  }
  // Writes its argument before raising, so a test can see the write-back survives the failure.
  bool failsAfterChange(std::string& s) {
    s = "changed";
    rt::raise(rt::kErrInvalidCall);
  }
  // Two reference parameters of different types: the Variant receives the string, and the string
  // receives the old Variant as text.
  void swap(Variant& a, std::string& b) {
    const Variant old = a;
    a = Variant(b);
    b = old.toString();
  }
};

// Consecutive ids in two runs, one for properties and one for methods.
enum : DispId {
  kAnything = 0x40030000,
  kText,
  kSmall,
  kBig,
  kRename = 0x60030000,
  kLengthOf,
  kDoubled,
  kFails,
  kSwap,
};

// Text is bound in mixed case so lookups in other cases prove the match ignores case.
const DispatchTable<Sample>& sampleTable() {
  static const DispatchTable<Sample> table = [] {
    DispatchTable<Sample> t;
    t.property(kAnything, "anything", &Sample::anything)
        .property(kText, "Text", &Sample::text)
        .property(kSmall, "small", &Sample::small)
        .property(kBig, "big", &Sample::big)
        .method(kRename, "rename", &Sample::rename)
        .method(kLengthOf, "lengthOf", &Sample::lengthOf)
        .method(kDoubled, "doubled", &Sample::doubled)
        .method(kFails, "failsAfterChange", &Sample::failsAfterChange)
        .method(kSwap, "swap", &Sample::swap);
    return t;
  }();
  return table;
}

const Guid kSampleIid = guidOf("{11111111-2222-3333-4444-555555555555}");

class DispatchTest : public ::testing::Test {
 protected:
  // sample_ is taken before the unique_ptr moves into the object, which owns the Sample from then
  // on. PutConvertsToTheFieldsType calls SetUp again for each case, replacing the object and
  // sample_.
  void SetUp() override {
    auto sample = std::make_unique<Sample>();
    sample_ = sample.get();
    object_ = ComPtr<Dispatch>::adopt(
        new DispatchObject<Sample>(std::move(sample), sampleTable(), kSampleIid, live_));
  }

  // The result code of a call and, when it failed, the error number.
  struct Outcome {
    HRESULT hr;
    int error;
    Variant result;
  };
  // args is taken by reference so written-back values appear in the caller's vector; the overload
  // below binds a temporary for calls that do not look at them.
  Outcome call(DispId id, InvokeKind kind, std::vector<Arg>& args) {
    Variant result;
    ErrorInfo error;
    const HRESULT hr = object_->invoke(id, kind, args, result, error);
    return {hr, error.number, result};
  }
  Outcome call(DispId id, InvokeKind kind, std::vector<Arg>&& args = {}) {
    return call(id, kind, args);
  }

  LiveObjects live_;
  Sample* sample_ = nullptr;
  ComPtr<Dispatch> object_;
};

TEST_F(DispatchTest, NamesAreFoundWithoutRegardToCase) {
  for (const char* name : {"Text", "text", "TEXT", "tExT"}) {
    DispId id = 0;
    EXPECT_EQ(object_->getIdOfName(name, id), kOk) << name;
    EXPECT_EQ(id, kText) << name;
  }
  DispId id = 0;
  EXPECT_EQ(object_->getIdOfName("textx", id), kDispEUnknownName);
  try {
    idOfName(*object_, "nothing");
    FAIL() << "an unknown name must fail";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::kErrNotSupported);
  }
}

// A put stores the value converted to the field's type, or fails with the conversion's error
// and leaves the field as it was.
struct PutCase {
  DispId property;
  Variant value;
  Variant stored;  // what a get returns afterwards
  int error;       // 0: the put succeeds
};

TEST_F(DispatchTest, PutConvertsToTheFieldsType) {
  // 2.5 stores 2 and 3.5 stores 4, halves going to the even number; true stores -1; 32767.5 rounds
  // to 32768 and overflows; Empty stores 0 or an empty string, while Null is refused by every
  // typed field.
  const PutCase cases[] = {
      {kSmall, Variant(std::int32_t{7}), Variant(std::int16_t{7}), 0},
      {kSmall, Variant(2.5), Variant(std::int16_t{2}), 0},
      {kSmall, Variant(3.5), Variant(std::int16_t{4}), 0},
      {kSmall, Variant(-32768.0), Variant(std::int16_t{-32768}), 0},
      {kSmall, Variant("12"), Variant(std::int16_t{12}), 0},
      {kSmall, Variant(), Variant(std::int16_t{0}), 0},
      {kSmall, Variant(true), Variant(std::int16_t{-1}), 0},
      {kSmall, Variant(std::int32_t{40000}), {}, rt::kErrOverflow},
      {kSmall, Variant(32767.5), {}, rt::kErrOverflow},
      {kSmall, Variant("abc"), {}, rt::kErrTypeMismatch},
      {kSmall, Variant(rt::Null{}), {}, rt::kErrInvalidNull},
      {kBig, Variant(std::int32_t{40000}), Variant(std::int32_t{40000}), 0},
      {kBig, Variant(1e10), {}, rt::kErrOverflow},
      {kText, Variant(std::int32_t{12}), Variant("12"), 0},
      {kText, Variant(true), Variant("True"), 0},
      {kText, Variant(), Variant(""), 0},
      {kText, Variant(rt::Null{}), {}, rt::kErrInvalidNull},
      {kAnything, Variant(rt::Null{}), Variant(rt::Null{}), 0},
      {kAnything, Variant(2.5), Variant(2.5), 0},
      {kAnything, Variant(std::int16_t{3}), Variant(std::int16_t{3}), 0},
      {kAnything, Variant("x"), Variant("x"), 0},
  };
  for (const PutCase& c : cases) {
    // A new object per case, so an earlier put cannot change the before value.
    SetUp();
    const Variant before = call(c.property, InvokeKind::PropertyGet).result;
    const Outcome put = call(c.property, InvokeKind::PropertyPut, {{c.value, false}});
    const Outcome get = call(c.property, InvokeKind::PropertyGet);
    const std::string label =
        sampleTable().nameOf(c.property) + " = " + (c.value.isNull() ? "Null" : c.value.toString());
    ASSERT_EQ(get.hr, kOk) << label;
    if (c.error == 0) {
      EXPECT_EQ(put.hr, kOk) << label;
      EXPECT_EQ(get.result, c.stored) << label;
      EXPECT_EQ(get.result.type(), c.stored.type()) << label;
    } else {
      EXPECT_EQ(put.hr, kDispEException) << label;
      EXPECT_EQ(put.error, c.error) << label;
      // A failed put leaves the field as it was read before the put.
      EXPECT_EQ(get.result, before) << label;
    }
  }
}

TEST_F(DispatchTest, AssignmentByReferenceOnlyForVariantProperties) {
  // The Variant field accepts a put by reference; each typed field refuses it with
  // kErrNotSupported and keeps its value.
  EXPECT_EQ(call(kAnything, InvokeKind::PropertyPutRef, {{Variant("shared"), true}}).hr, kOk);
  EXPECT_EQ(sample_->anything, Variant("shared"));
  for (const DispId id : {kText, kSmall, kBig}) {
    const Outcome o = call(id, InvokeKind::PropertyPutRef, {{Variant(std::int16_t{1}), true}});
    EXPECT_EQ(o.hr, kDispEException);
    EXPECT_EQ(o.error, rt::kErrNotSupported);
  }
  EXPECT_EQ(sample_->small, 0);
}

TEST_F(DispatchTest, WrongNumberOfArgumentsFails) {
  struct Case {
    DispId id;
    InvokeKind kind;
    std::size_t args;
  };
  for (const Case c :
       {Case{kText, InvokeKind::PropertyGet, 1}, Case{kText, InvokeKind::PropertyPut, 0},
        Case{kText, InvokeKind::PropertyPut, 2}, Case{kRename, InvokeKind::Method, 0},
        Case{kRename, InvokeKind::Method, 2}, Case{kSwap, InvokeKind::Method, 1}}) {
    // Every argument is by reference, so only the count can make the call fail.
    std::vector<Arg> args(c.args, Arg{Variant("a"), true});
    const Outcome o = call(c.id, c.kind, args);
    EXPECT_EQ(o.hr, kDispEException) << c.id;
    EXPECT_EQ(o.error, kErrWrongArgCount) << c.id;
  }
  // No method ran, so the count is checked before any call reaches the Sample.
  EXPECT_EQ(sample_->calls, 0);
}

TEST_F(DispatchTest, ByRefArgumentsAreWrittenBackOnlyWhenPassedByReference) {
  std::vector<Arg> byRef{{Variant("abc"), true}};
  EXPECT_EQ(call(kRename, InvokeKind::Method, byRef).hr, kOk);
  EXPECT_EQ(byRef[0].value, Variant("abc!"));

  std::vector<Arg> byValue{{Variant("abc"), false}};
  EXPECT_EQ(call(kRename, InvokeKind::Method, byValue).hr, kOk);
  EXPECT_EQ(byValue[0].value, Variant("abc"));
  EXPECT_EQ(sample_->calls, 2);

  // A by-value parameter is never written back.
  std::vector<Arg> toValueParam{{Variant("abc"), true}};
  const Outcome length = call(kLengthOf, InvokeKind::Method, toValueParam);
  EXPECT_EQ(length.result, Variant(std::int32_t{10}));
  EXPECT_EQ(toValueParam[0].value, Variant("abc"));
}

TEST_F(DispatchTest, ByRefArgumentTakesTheParametersType) {
  // The string "3" is converted to the int16 parameter, doubled to 6, and written back with the
  // int16 type; 6 / 4.0 gives the result 1.5.
  std::vector<Arg> args{{Variant("3"), true}};
  const Outcome o = call(kDoubled, InvokeKind::Method, args);
  EXPECT_EQ(o.hr, kOk);
  EXPECT_EQ(o.result, Variant(1.5));
  EXPECT_EQ(args[0].value, Variant(std::int16_t{6}));
}

TEST_F(DispatchTest, FailedConversionEndsTheCallBeforeItRuns) {
  // 40000 does not fit int16, so the call fails before doubled runs and the argument keeps its
  // int32 value.
  std::vector<Arg> args{{Variant(std::int32_t{40000}), true}};
  const Outcome o = call(kDoubled, InvokeKind::Method, args);
  EXPECT_EQ(o.error, rt::kErrOverflow);
  EXPECT_EQ(args[0].value, Variant(std::int32_t{40000}));
  EXPECT_EQ(sample_->calls, 0);
}

TEST_F(DispatchTest, ChangesBeforeAFailureStayVisible) {
  std::vector<Arg> args{{Variant("abc"), true}};
  const Outcome o = call(kFails, InvokeKind::Method, args);
  EXPECT_EQ(o.hr, kDispEException);
  EXPECT_EQ(o.error, rt::kErrInvalidCall);
  EXPECT_EQ(args[0].value, Variant("changed"));
}

TEST_F(DispatchTest, SeveralByRefArgumentsInParameterOrder) {
  // The first argument goes to the Variant parameter and the second to the string; after the swap
  // the int16 5 comes back as the text "5".
  std::vector<Arg> args{{Variant(std::int16_t{5}), true}, {Variant("five"), true}};
  EXPECT_EQ(call(kSwap, InvokeKind::Method, args).hr, kOk);
  EXPECT_EQ(args[0].value, Variant("five"));
  EXPECT_EQ(args[1].value, Variant("5"));
}

TEST_F(DispatchTest, UnknownMembersAnswer438) {
  // An id bound to nothing answers kDispEMemberNotFound and carries kErrNotSupported.
  const Outcome unknown = call(0x12345, InvokeKind::PropertyGet);
  EXPECT_EQ(unknown.hr, kDispEMemberNotFound);
  EXPECT_EQ(unknown.error, rt::kErrNotSupported);
  // A method cannot be assigned to.
  EXPECT_EQ(call(kRename, InvokeKind::PropertyPut, {{Variant("x"), false}}).error,
            rt::kErrNotSupported);
}

// A member bound a second time, by id or by name in any case, would hide the first one from
// the page: the table refuses it.
TEST(DispatchTableTest, BindingAnIdOrANameTwiceIsRefused) {
  struct Case {
    const char* label;
    DispId secondId;
    const char* secondName;
  };
  // The second binding reuses the id, reuses the name, or reuses the name in capitals; each must
  // throw.
  for (const Case c : {Case{"same id", kRename, "other"}, Case{"same name", kSwap + 1, "rename"},
                       Case{"name in other case", kSwap + 1, "RENAME"}}) {
    DispatchTable<Sample> t;
    t.method(kRename, "rename", &Sample::rename);
    EXPECT_THROW(t.method(c.secondId, c.secondName, &Sample::lengthOf), std::logic_error)
        << c.label;
    // The refused binding leaves no trace: the table still holds one id.
    EXPECT_EQ(t.ids().size(), 1u) << c.label;
  }
  DispatchTable<Sample> t;
  EXPECT_NO_THROW(
      t.property(kText, "text", &Sample::text).method(kRename, "rename", &Sample::rename));
}

TEST_F(DispatchTest, CallerHelpersRaiseTheCarriedError) {
  // The helpers look names up without regard to case, as getIdOfName does.
  putProperty(*object_, "TEXT", Variant("hello"));
  EXPECT_EQ(getProperty(*object_, "text"), Variant("hello"));
  try {
    // On failure the helpers throw rt::Error with the carried number and its standard description.
    putProperty(*object_, "small", Variant(std::int32_t{40000}));
    FAIL() << "overflow expected";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::kErrOverflow);
    EXPECT_EQ(e.description(), rt::describe(rt::kErrOverflow));
  }
}

TEST_F(DispatchTest, InterfacesAndLifetime) {
  void* out = nullptr;
  EXPECT_EQ(object_->QueryInterface(kIidClassFactory, &out), kENoInterface);
  EXPECT_EQ(out, nullptr);
  // Each of the three interfaces yields the same pointer and adds a reference, released at once to
  // keep the count balanced.
  for (const Guid& iid : {kIidUnknown, kIidDispatch, kSampleIid}) {
    ASSERT_EQ(object_->QueryInterface(iid, &out), kOk);
    EXPECT_EQ(out, static_cast<void*>(object_.get()));
    static_cast<Dispatch*>(out)->Release();
  }

  bool destroyed = false;
  sample_->destroyed = &destroyed;
  EXPECT_FALSE(live_.none());
  // The copy holds a second reference, so the Sample is destroyed, and live_ becomes empty, only
  // when the last one is released.
  ComPtr<Dispatch> second = object_;
  object_.reset();
  EXPECT_FALSE(destroyed);
  EXPECT_FALSE(live_.none());
  second.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(live_.none());
}

}  // namespace
}  // namespace com
