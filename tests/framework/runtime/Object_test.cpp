/*
 * Checks Object lifetime through Ref, checked downcasts and the type registry. A small Base,
 * Derived and MoreDerived hierarchy counts its destructor runs into a Counters owned by the test.
 * Each test declares its Counters before its Refs, so it outlives every object that points at it.
 */
#include <gtest/gtest.h>

#include "HeadlessHome.h"
#include "Object.h"
#include "TString.h"

namespace {

struct Counters {
    int baseDeletes = 0;
    int derivedDeletes = 0;
    // Each destructor appends its own tag, which records the order in which they ran.
    std::string order;
};

class Base : public Object {
public:
    explicit Base(Counters* counters) : counters_(counters) {}
    ~Base() override {
        ++counters_->baseDeletes;
        counters_->order += "base;";
    }

protected:
    Counters* counters_;
};

class Derived : public Base {
public:
    using Base::Base;
    ~Derived() override {
        ++counters_->derivedDeletes;
        counters_->order += "derived;";
    }
};

class MoreDerived : public Derived {
public:
    using Derived::Derived;
};

class Unrelated : public Object {};

TEST(Object, DeleteRunsOnceWhenTheLastHolderLetsGoClassFirstThenBase) {
    Counters counters;
    Ref<Derived> first = NewObject<Derived>(&counters);
    // Refs of different static types share one holder count for the same object.
    Ref<Object> second = first;
    Ref<Base> third = first;

    first.reset();
    second.reset();
    EXPECT_EQ(counters.derivedDeletes, 0) << "a holder remains";
    third.reset();
    EXPECT_EQ(counters.derivedDeletes, 1);
    EXPECT_EQ(counters.baseDeletes, 1);
    // The class's destructor runs before its base's, and each runs once.
    EXPECT_EQ(counters.order, "derived;base;");
}

TEST(Object, DowncastAcceptsTheClassAndItsSubclassesOnly) {
    Counters counters;
    const Ref<Object> derived = NewObject<Derived>(&counters);
    const Ref<Object> moreDerived = NewObject<MoreDerived>(&counters);
    const Ref<Object> unrelated = NewObject<Unrelated>();
    const Ref<Object> text = NewString("path");

    EXPECT_EQ(DowncastObject<Base>(derived), derived);
    EXPECT_EQ(DowncastObject<Derived>(moreDerived), moreDerived);
    // The check goes by the object's dynamic type, so a Derived does not pass as a MoreDerived.
    EXPECT_EQ(DowncastObject<MoreDerived>(derived), nullptr) << "a base is not its subclass";
    EXPECT_EQ(DowncastObject<Base>(unrelated), nullptr);
    // An empty Ref downcasts to null.
    EXPECT_EQ(DowncastObject<Base>(Ref<Object>()), nullptr);
    ASSERT_NE(DowncastObject<TString>(text), nullptr);
    EXPECT_EQ(DowncastObject<TString>(text)->Text(), "path");
}

// The first registration returns 1 and a duplicate returns 0. Registering one class leaves other
// classes unregistered.
TEST(Object, RegisterTypeRecordsAClassOnce) {
    EXPECT_FALSE(IsTypeRegistered(typeid(Unrelated)));
    EXPECT_EQ(RegisterType(typeid(Unrelated)), 1);
    EXPECT_EQ(RegisterType(typeid(Unrelated)), 0);
    EXPECT_TRUE(IsTypeRegistered(typeid(Unrelated)));
    EXPECT_FALSE(IsTypeRegistered(typeid(MoreDerived)));
}

}  // namespace
