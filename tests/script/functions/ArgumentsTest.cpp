// The arguments object: index properties aliasing the caller's values,
// callee and length, all not enumerated, and the detach that gives it its
// own copies (restoring deleted indexes) when the call ends.
#include <gtest/gtest.h>

#include "FunctionTestEngine.h"

namespace {

// Builds arguments objects by hand: caller values sit in stack variables, an sStaticArgs list
// chains them, and an sArguments wraps the list. Tests then read and write by index atom and
// compare with the variables. Until detach() an index shares the caller's storage; afterwards it
// holds its own value. The list and values are locals, so two tests delete the object before these
// go out of scope, while the last lets a collection free it first.
class ArgumentsTest : public FunctionSteps {
 protected:
  int32_t index(int32_t i) { return sDataPool::instance().indexAtom(i); }
  // The read helper skips a null property, so an index that is not found reads as a default value.
  sXValue readIndex(sObject* o, int32_t i) { return read(o, o->findProperty(index(i), true)); }
};

TEST_F(ArgumentsTest, PropertiesAliasTheCallersValues) {
  sFunction* callee = new sFunction(engine, atom(u"f"));
  sXValue a(1), b(sUniString(u"two"));
  sStaticArgs args(&a);
  args.append(&b);
  sArguments* arguments = new sArguments(engine, callee, &args);
  EXPECT_EQ(kAtomArgumentsClass, arguments->getClassAtom());
  struct Case {
    int32_t atom;
    std::string text;
  };
  const Case cases[] = {{index(0), "1"}, {index(1), "two"}, {kAtomLength, "2"}};
  for (const Case& c : cases) {
    sProperty* p = arguments->findProperty(c.atom, true);
    ASSERT_NE(nullptr, p) << name(c.atom);
    // The low byte must hold this one flag and no other, so the indexes and length stay deletable.
    EXPECT_EQ(static_cast<uint32_t>(kPropDontEnum), p->flags & 0xFF) << name(c.atom);
    EXPECT_EQ(c.text, show(read(arguments, p).toText())) << name(c.atom);
  }
  sProperty* calleeProperty = arguments->findProperty(kAtomCallee, true);
  ASSERT_NE(nullptr, calleeProperty);
  EXPECT_EQ(callee, calleeProperty->storedValue().getObject());
  EXPECT_EQ(kPropDontEnum, calleeProperty->flags & 0xFF);

  // The variable changes after the object was built, so a copy taken at construction would still
  // read 1.
  a.setInteger(5);
  EXPECT_EQ(5, readIndex(arguments, 0).toInteger()) << "reads the caller's value";
  arguments->put(index(1), sValue(9), true);
  EXPECT_EQ(9, b.toInteger()) << "writes the caller's value";
  sVector names;
  arguments->collectPropertyNames(names);
  EXPECT_EQ(0, names.count()) << "nothing is enumerated";
  delete arguments;
}

TEST_F(ArgumentsTest, DetachCopiesValuesAndRestoresDeletedIndexes) {
  struct Case {
    const char* what;
    bool deleteSecond;
  };
  for (const Case& c : {Case{"kept", false}, Case{"deleted", true}}) {
    sXValue a(1), b(2), third(3);
    sStaticArgs args(&a);
    args.append(&b);
    args.append(&third);
    sArguments* arguments = new sArguments(engine, nullptr, &args);
    if (c.deleteSecond) {
      EXPECT_TRUE(arguments->deleteProperty(index(1), false)) << c.what;
      EXPECT_EQ(nullptr, arguments->findProperty(index(1), true)) << c.what;
    }
    arguments->detach();
    EXPECT_FALSE(arguments->isAttached());
    // An index that still shared storage would now read 100 or 200 instead of 1 or 2.
    a.setInteger(100);
    b.setInteger(200);
    EXPECT_EQ(1, readIndex(arguments, 0).toInteger()) << c.what << ": no longer aliased";
    sProperty* second = arguments->findProperty(index(1), true);
    ASSERT_NE(nullptr, second) << c.what << ": a deleted index comes back";
    EXPECT_EQ(2, read(arguments, second).toInteger()) << c.what;
    EXPECT_EQ(kPropDontEnum, second->flags & 0xFF) << c.what;
    arguments->put(index(2), sValue(30), true);
    EXPECT_EQ(3, third.toInteger()) << c.what << ": writes stay in the object";
    arguments->detach();  // a second detach does nothing
    // Copying from the caller's list again would bring back 3 here.
    EXPECT_EQ(30, readIndex(arguments, 2).toInteger());
    delete arguments;
  }
}

TEST_F(ArgumentsTest, CollectedWhileAttachedTouchesNothingFreed) {
  sXValue a(1);
  sObject* held = newObject();
  sXValue objectArg(held);
  sStaticArgs args(&a);
  args.append(&objectArg);
  sArguments* arguments = new sArguments(engine, new sFunction(engine, atom(u"g")), &args);
  (void)arguments;
  // Nothing locks these three objects. The argument value that refers to the held object does not
  // keep it alive either.
  EXPECT_EQ(3, engine->collect()) << "the arguments object, its callee and the held object";
  EXPECT_EQ(1, a.toInteger());
  EXPECT_EQ(0, sObject::liveObjectCount(engine));
}

}  // namespace
