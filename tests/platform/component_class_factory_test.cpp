/*
 * Checks the class factory that getClassObject returns for one class whose objects are
 * DispatchObject<Thing> instances counted in the fixture's LiveObjects. A request for another
 * class id fails and nulls the output. The factory makes objects only for its own class, refuses
 * aggregation and unknown interfaces, turns a throwing maker into kEFail, and the counter reaches
 * none only when every factory, object and server lock is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/component/class_factory.h"
#include "platform/component/dispatch_object.h"

namespace com {
namespace {

struct Thing {
  std::int32_t value = 42;
};

const DispatchTable<Thing>& thingTable() {
  // Built once on first use and shared by every object the tests make.
  static const DispatchTable<Thing> table = [] {
    DispatchTable<Thing> t;
    t.property(1, "value", &Thing::value);
    return t;
  }();
  return table;
}

const Guid kThingClsid = guidOf("{0F0F0F0F-1111-2222-3333-444444444444}");
const Guid kThingIid = guidOf("{0F0F0F0F-1111-2222-3333-555555555555}");

class ClassFactoryTest : public ::testing::Test {
 protected:
  // Every object the maker creates is counted in live_, which is how the tests see whether
  // anything is still alive.
  ObjectMaker maker() {
    return [this]() -> Unknown* {
      return new DispatchObject<Thing>(std::make_unique<Thing>(), thingTable(), kThingIid, live_);
    };
  }
  ComPtr<ClassFactory> factory(ObjectMaker make) {
    ComPtr<ClassFactory> f;
    EXPECT_EQ(getClassObject(&kThingClsid, &kIidClassFactory, f.put(), kThingClsid, std::move(make),
                             live_),
              kOk);
    return f;
  }
  LiveObjects live_;
};

TEST_F(ClassFactoryTest, CreatesObjectsOfItsClassOnly) {
  // A non-null start value shows that the failed call writes null to the output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(&kThingIid, &kIidClassFactory, &out, kThingClsid, maker(), live_),
            kClassEClassNotAvailable);
  EXPECT_EQ(out, nullptr);

  ComPtr<ClassFactory> f = factory(maker());
  ComPtr<Dispatch> object;
  ASSERT_EQ(f->CreateInstance(nullptr, kIidDispatch, object.put()), kOk);
  EXPECT_EQ(getProperty(*object, "VALUE"), rt::Variant(std::int32_t{42}));
}

TEST_F(ClassFactoryTest, LiveObjectsCountFactoriesObjectsAndLocks) {
  ComPtr<ClassFactory> f = factory(maker());
  ComPtr<Dispatch> object;
  ASSERT_EQ(f->CreateInstance(nullptr, kIidDispatch, object.put()), kOk);
  // Releasing the factory while its object lives leaves the count up; releasing the object brings
  // it to none.
  f.reset();
  EXPECT_FALSE(live_.none());
  object.reset();
  EXPECT_TRUE(live_.none());

  f = factory(maker());
  // A server lock keeps the count up after the factory that took it is released.
  EXPECT_EQ(f->LockServer(true), kOk);
  f.reset();
  EXPECT_FALSE(live_.none());
  // Unlocking needs a factory again.
  f = factory(maker());
  EXPECT_EQ(f->LockServer(false), kOk);
  f.reset();
  EXPECT_TRUE(live_.none());
}

TEST_F(ClassFactoryTest, FailuresLeaveNothingAlive) {
  ComPtr<ClassFactory> f = factory(maker());
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<Unknown*>(f.get()), kIidDispatch, &out),
            kClassENoAggregation);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(f->CreateInstance(nullptr, kIidClassFactory, &out), kENoInterface);
  EXPECT_EQ(out, nullptr);
  f.reset();
  EXPECT_TRUE(live_.none());  // the object made for the wrong interface is gone again

  ComPtr<ClassFactory> throwing = factory([]() -> Unknown* { throw std::runtime_error("no"); });
  EXPECT_EQ(throwing->CreateInstance(nullptr, kIidDispatch, &out), kEFail);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace com
