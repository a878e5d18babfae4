// Function objects of native method and constructor rows: the declared
// argument count, prototype objects, construct / call / callAs through the
// class dispatcher, the class-bound error and locks released on failure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "FunctionTestEngine.h"
#include "script/core/Errors.h"

namespace {

// Turns hand-written native rows into function objects and checks how call, callAs and construct
// reach the native function behind them. The fixture registers a Widget dispatcher with rows and a
// Gadget dispatcher with only a class name, and looks up rows by member name. The native stubs
// copy what their call context shows into the global seen record, which SetUp clears and the tests
// compare afterwards. Lock counts have to be sampled inside the native call, because they are back
// at zero once it returns.
class WidgetState : public sBase {
 public:
  int32_t size = 7;
};

// What the last native call saw.
struct Seen {
  // Stays zero when a call is refused before the native function runs.
  int32_t calls = 0;
  uint32_t reason = 0;
  // Both lock counts are taken while the native function runs. This one is zero when the this
  // value is not an object.
  uint32_t thisLocks = 0;
  uint32_t functionLocks = 0;
  sObject* thisObject = nullptr;
  // Written only for a this value that is not an object, so an earlier text survives a later call
  // on an object.
  std::string thisText;
  // Set by the fixture before the call, so that the stub knows whose locks to sample.
  sObject* function = nullptr;
};
// Global because the native functions are plain functions without access to the fixture.
Seen seen;

void record(sCallContext* c) {
  seen.calls++;
  seen.reason = c->reason;
  seen.thisObject = c->thisValue->getObject();
  seen.thisLocks = seen.thisObject ? seen.thisObject->getLockCount() : 0;
  seen.functionLocks = seen.function ? seen.function->getLockCount() : 0;
  // Converts a copy, so the this value in the context is left as it was.
  if (!seen.thisObject) seen.thisText = show(sXValue(*c->thisValue).toText());
}

void area(sCallContext* c) {
  record(c);
  c->result->setInteger(c->arguments->get(0)->toInteger() * c->arguments->get(1)->toInteger());
}
// Records before throwing, so failed calls are counted too.
void failing(sCallContext* c) {
  record(c);
  throw std::runtime_error("native failure");
}
// Gives the new object its state and answers it.
void constructKeep(sCallContext* c) {
  record(c);
  // The tests never delete this state; it belongs to the object from here on.
  c->thisValue->getObject()->setNativeData(new WidgetState());
  c->result->setObject(c->thisValue->getObject());
}
// Answers a detached value with a new state: a new object must own it.
void constructDetached(sCallContext* c) {
  record(c);
  // The this object is left untouched and the result names its class by text, so construct has to
  // build the object itself.
  c->result->setDetachedObject(0, sUniString(u"Widget"), new WidgetState());
}

// The second column is the declared argument count, and the row with a null name ends the table.
// "area" and "grow" share one native function, so the same code runs with and without the class
// check. "noop" declares five arguments but has no function to run.
const sNativeMember kWidgetRows[] = {
    {"Widget", 0, kMemberConstructor | kMemberMethod, constructKeep},
    {"area", 2, kMemberMethod | kMemberBoundToClass, area},
    {"grow", 1, kMemberMethod, area},
    {"fail", 0, kMemberMethod, failing},
    {"failBound", 3, kMemberMethod | kMemberBoundToClass, failing},
    {"build", 0, kMemberMethod, constructDetached},
    {"noop", 5, kMemberMethod, nullptr},
    {nullptr, 0, 0, nullptr},
};

class WidgetDispatcher : public sDispatcher {
 public:
  WidgetDispatcher() {
    addClassName(u"Widget");
    addTable(0, kWidgetRows);
  }
};

// Has a class name but no members, so callAs can find a dispatcher for a class that is not Widget.
class GadgetDispatcher : public sDispatcher {
 public:
  GadgetDispatcher() { addClassName(u"Gadget"); }
};

class FunctionTest : public FunctionSteps {
 protected:
  void SetUp() override {
    FunctionSteps::SetUp();
    // The record is global and would otherwise carry counts over from the test before.
    seen = Seen();
    widgets = new WidgetDispatcher();
    gadgets = new GadgetDispatcher();
    widgetAtom = atom(u"Widget");
    gadgetAtom = atom(u"Gadget");
    // Dispatchers are registered under their class atom. A class without an entry here cannot be
    // the target of callAs.
    engine->dispatchers[widgetAtom] = widgets;
    engine->dispatchers[gadgetAtom] = gadgets;
  }
  void TearDown() override {
    // Function objects keep a pointer to their dispatcher, so they go before the dispatchers, and
    // the engine's own teardown comes last.
    sObject::deleteAllObjects(engine);
    delete widgets;
    delete gadgets;
    FunctionSteps::TearDown();
  }
  // The constructor row is a dedicated member.
  sPropertyInfo* row(const sUniChar* member) {
    int32_t a = atom(member);
    // The last argument asks for the constructor row: true for "Widget", false for "area".
    return widgets->findMember(widgetAtom, engine, a, a == widgetAtom);
  }
  sFunction* function(const sUniChar* member) {
    sFunction* f = new sFunction(engine, widgets, row(member));
    // Only the newest function is remembered, so a test that makes several samples the locks of
    // the last one.
    seen.function = f;
    return f;
  }
  sObject* objectOf(int32_t classAtom) {
    sObject* o = newObject();
    o->setClassName(classAtom);
    return o;
  }

  WidgetDispatcher* widgets = nullptr;
  GadgetDispatcher* gadgets = nullptr;
  int32_t widgetAtom = 0;
  int32_t gadgetAtom = 0;
};

TEST_F(FunctionTest, NativeRowGivesFunctionWithDeclaredArgumentCount) {
  struct Case {
    const sUniChar* member;
    double length;
    bool callable;
  };
  // "noop" shows that the declared count and being callable are independent: it has length 5 and
  // nothing to call.
  const Case cases[] = {{u"area", 2, true}, {u"grow", 1, true}, {u"failBound", 3, true}, {u"noop", 5, false}};
  for (const Case& c : cases) {
    sFunction* f = function(c.member);
    EXPECT_EQ(kAtomFunctionClass, f->getClassAtom()) << show(c.member);
    EXPECT_EQ(show(c.member), name(f->getNameAtom()));
    // The declared count is kept as the function object's internal number.
    EXPECT_TRUE(f->getInternalValue()->isNumber());
    EXPECT_EQ(c.length, f->getInternalValue()->getNumber()) << show(c.member);
    EXPECT_EQ(c.callable, f->isCallable()) << show(c.member);
    EXPECT_EQ(widgets, f->getClassDispatcher());
    EXPECT_EQ(nullptr, f->getPrototypeObject()) << "a method row makes no prototype";
  }
}

TEST_F(FunctionTest, MethodRowPropertyHoldsTheFunctionObject) {
  sObject* o = objectOf(widgetAtom);
  // The test engine's newNativeFunction makes an sFunction from a row, which is why the cast below
  // can succeed.
  sProperty* p = o->addNativeProperty(widgets, row(u"area"), atom(u"area"));
  ASSERT_NE(nullptr, p);
  sObject* value = p->storedValue().getObject();
  sFunction* f = dynamic_cast<sFunction*>(value);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(2.0, f->getInternalValue()->getNumber());
  sXValue a(3), b(4), result;
  sStaticArgs args(&a);
  args.append(&b);
  f->call(o, &args, result);
  EXPECT_EQ(12, result.toInteger());
}

TEST_F(FunctionTest, CallableOnlyWithNativeFunctionOrAsFunctionPrototype) {
  sFunction* plain = new sFunction(engine, atom(u"f"));
  sFunction* prototype = new sFunction(engine, kAtomFunctionClass);
  // Set after both functions exist. Being the engine's Function prototype is enough to make this
  // one callable, although it has no native function, and functions made from now on inherit from
  // it.
  engine->functionPrototype = prototype;
  EXPECT_FALSE(plain->isCallable());
  EXPECT_TRUE(prototype->isCallable());
  sFunction* later = new sFunction(engine, atom(u"g"));
  EXPECT_EQ(prototype, later->getPrototype()) << "functions inherit from the Function prototype";
  // Starts as 1, so the first call has to overwrite it to give undefined.
  sXValue result(1);
  plain->call(newObject(), nullptr, result);
  EXPECT_TRUE(result.isUndefined());
  plain->callAs(sXValue(2), widgetAtom, nullptr, result);
  EXPECT_TRUE(result.isUndefined());
  plain->construct(newObject(), nullptr, result, false);
  EXPECT_TRUE(result.isUndefined());
  EXPECT_TRUE(engine->errors.empty()) << "no native function answers undefined silently";
  // The engine must not keep pointing at an object that the teardown deletes.
  engine->functionPrototype = nullptr;
}

TEST_F(FunctionTest, ConstructorRowMakesItsPrototypeObject) {
  // Making the function from a constructor row is enough; nothing here asks for the prototype
  // separately.
  sFunction* f = function(u"Widget");
  sObject* proto = f->getPrototypeObject();
  ASSERT_NE(nullptr, proto);
  EXPECT_EQ(widgetAtom, proto->getClassAtom());
  EXPECT_EQ(widgetAtom, proto->getNameAtom());
  EXPECT_EQ(kRolePrototype, proto->getRole());
  EXPECT_EQ(f, proto->getConstructorLink());
  EXPECT_TRUE(f->getMemberFlags() & kFunctionPrototypeMade);
  // The made flag is already set, so this call leaves the existing prototype in place.
  f->makePrototype(false);
  EXPECT_EQ(proto, f->getPrototypeObject()) << "made once";
}

TEST_F(FunctionTest, PlainPrototypeHasNoClassOrRole) {
  sFunction* f = new sFunction(engine, atom(u"maker"));
  // Passing true asks for a plain prototype: class Object and the ordinary role, where the
  // constructor row above gave its own class and the prototype role. The link back to the function
  // is set in both cases.
  f->makePrototype(true);
  sObject* proto = f->getPrototypeObject();
  ASSERT_NE(nullptr, proto);
  EXPECT_EQ(kAtomObjectClass, proto->getClassAtom());
  EXPECT_EQ(kRoleOrdinary, proto->getRole());
  EXPECT_EQ(f, proto->getConstructorLink());
  EXPECT_TRUE(f->getMemberFlags() & kFunctionPrototypeMade);
}

const sNativeMember kFunctionRows[] = {
    {"Function", 1, kMemberConstructor | kMemberMethod, constructKeep},
    {nullptr, 0, 0, nullptr},
};

TEST_F(FunctionTest, FunctionConstructorGetsAFunctionObjectAsPrototype) {
  // This dispatcher is a local and is never registered with the engine; the function gets it
  // directly.
  sDispatcher d;
  d.addClassName(u"Function");
  d.addTable(0, kFunctionRows);
  sPropertyInfo* m = d.findMember(kAtomFunctionClass, engine, kAtomFunctionClass, true);
  ASSERT_NE(nullptr, m);
  sFunction* ctor = new sFunction(engine, &d, m);
  // The cast checks that the prototype of the Function constructor is itself a function object,
  // not an ordinary one.
  sFunction* proto = dynamic_cast<sFunction*>(ctor->getPrototypeObject());
  ASSERT_NE(nullptr, proto);
  EXPECT_EQ(kAtomFunctionClass, proto->getClassAtom());
  EXPECT_EQ(kRolePrototype, proto->getRole());
  EXPECT_EQ(ctor, proto->getConstructorLink());
  // Deletes the objects while the local dispatcher they point to still exists. The fixture's
  // teardown would run after it is gone.
  sObject::deleteAllObjects(engine);
}

TEST_F(FunctionTest, CallRunsNativeWithBothObjectsLocked) {
  sFunction* f = function(u"area");
  sObject* self = objectOf(widgetAtom);
  sXValue a(6), b(7), result;
  sStaticArgs args(&a);
  args.append(&b);
  // 6 times 7 gives the 42 below. While the native function runs, the this object carries two
  // locks and the function one, and all of them are released on return.
  f->call(self, &args, result);
  EXPECT_EQ(42, result.toInteger());
  EXPECT_EQ(kReasonCall, seen.reason);
  EXPECT_EQ(self, seen.thisObject);
  EXPECT_EQ(2u, seen.thisLocks) << "the call and the context";
  EXPECT_EQ(1u, seen.functionLocks);
  EXPECT_EQ(0u, self->getLockCount());
  EXPECT_EQ(0u, f->getLockCount());
  EXPECT_TRUE(engine->errors.empty());
}

TEST_F(FunctionTest, ClassBoundMemberOnAnotherClassRaisesWrongClass) {
  struct Case {
    const char* what;
    int32_t classAtom;  // 0: no this object
    bool viaCallAs;
    // The class in the message depends on the entry point: call names the member's own class,
    // callAs the class it was asked to act for.
    std::string detail;
  };
  const Case cases[] = {
      {"call, other class", 0x7fff, false, "Widget.area()"},
      {"call, no this", 0, false, "Widget.area()"},
      {"callAs, other class", 0x7ffe, true, "Gadget.area()"},
  };
  for (const Case& c : cases) {
    engine->errors.clear();
    seen.calls = 0;
    sFunction* f = function(u"area");
    // Starts as 9, so a refused call has to write undefined itself.
    sXValue result(9);
    if (c.viaCallAs) {
      f->callAs(sXValue(objectOf(gadgetAtom)), gadgetAtom, nullptr, result);
    } else {
      // A nonzero classAtom only says that there is a this object. Its class is Gadget, while area
      // is bound to Widget.
      sObject* self = c.classAtom ? objectOf(gadgetAtom) : nullptr;
      f->call(self, nullptr, result);
    }
    EXPECT_TRUE(result.isUndefined()) << c.what;
    EXPECT_EQ(0, seen.calls) << c.what;
    ASSERT_EQ(1u, engine->errors.size()) << c.what;
    EXPECT_EQ(kErrWrongClass, engine->errors[0].first) << c.what;
    EXPECT_EQ(c.detail, engine->errors[0].second) << c.what;
  }
}

TEST_F(FunctionTest, CallAsNeedsTheClassDispatcher) {
  // "grow" is not bound to a class, so the refusal below can only come from the missing
  // dispatcher. The error then carries the bare member name without a class.
  sFunction* f = function(u"grow");
  sXValue result(9);
  f->callAs(sXValue(5), atom(u"Unregistered"), nullptr, result);
  EXPECT_TRUE(result.isUndefined());
  ASSERT_EQ(1u, engine->errors.size());
  EXPECT_EQ(kErrNotCallable, engine->errors[0].first);
  EXPECT_EQ("grow", engine->errors[0].second);
  EXPECT_EQ(0, seen.calls);

  engine->errors.clear();
  sXValue a(2), b(5);
  sStaticArgs args(&a);
  args.append(&b);
  // The this value may be a plain text: it reaches the native function unchanged, and 2 times 5
  // gives 10.
  f->callAs(sXValue(sUniString(u"text this")), gadgetAtom, &args, result);
  EXPECT_EQ(10, result.toInteger()) << "an unbound method runs for another class";
  EXPECT_EQ("text this", seen.thisText);
  EXPECT_EQ(1u, seen.functionLocks);
  EXPECT_EQ(0u, f->getLockCount());
  EXPECT_TRUE(engine->errors.empty());
}

TEST_F(FunctionTest, ConstructReasonFollowsCalledAsFunction) {
  struct Case {
    bool asFunction;
    uint32_t reason;
  };
  for (const Case& c : {Case{false, kReasonConstruct}, Case{true, kReasonConstructFlagged}}) {
    sFunction* f = function(u"Widget");
    sObject* fresh = objectOf(widgetAtom);
    sXValue result;
    f->construct(fresh, nullptr, result, c.asFunction);
    EXPECT_EQ(c.reason, seen.reason);
    // constructKeep answers its own this object, so construct must hand back that object and not
    // make another.
    EXPECT_EQ(fresh, result.getObject()) << "the new object keeps its native data";
    ASSERT_NE(nullptr, fresh->getNativeData());
    // The object stores its state through a base pointer, so the type has to be restored here.
    EXPECT_EQ(7, static_cast<WidgetState*>(fresh->getNativeData())->size);
    EXPECT_EQ(2u, seen.thisLocks) << "construct and the context";
    EXPECT_EQ(1u, seen.functionLocks);
    EXPECT_EQ(0u, fresh->getLockCount());
    EXPECT_EQ(0u, f->getLockCount());
  }
}

TEST_F(FunctionTest, ConstructDetachedResultGetsANewObjectOwningTheData) {
  sFunction* f = function(u"build");
  sObject* fresh = objectOf(widgetAtom);
  sXValue result;
  f->construct(fresh, nullptr, result, false);
  sObject* made = result.getObject();
  ASSERT_NE(nullptr, made);
  EXPECT_NE(fresh, made);
  // The engine's factory counts its calls: construct asked it once, with the class named by the
  // result and this function as constructor.
  EXPECT_EQ(1, engine->made);
  EXPECT_EQ(widgetAtom, made->getClassAtom());
  EXPECT_EQ(f, made->getConstructorLink());
  ASSERT_NE(nullptr, made->getNativeData()) << "owned by the new object (the leak check tells)";
  EXPECT_EQ(0u, made->getLockCount());
}

TEST_F(FunctionTest, NativeFailureReleasesEveryLock) {
  enum Op { kCall, kCallAs, kConstruct };
  for (Op op : {kCall, kCallAs, kConstruct}) {
    // Both a free and a class-bound member are tried, since the class check must not change how
    // locks are released.
    for (const sUniChar* member : {u"fail", u"failBound"}) {
      sFunction* f = function(member);
      sObject* self = objectOf(widgetAtom);
      sObject* argObject = newObject();
      // An object as argument lets the test see locks on the argument list as well.
      sXValue arg(argObject);
      sStaticArgs args(&arg);
      sXValue result;
      bool thrown = false;
      // The exception must pass through the function object to the caller, with the locks released
      // on the way out.
      try {
        if (op == kCall) f->call(self, &args, result);
        if (op == kCallAs) f->callAs(sXValue(self), widgetAtom, &args, result);
        if (op == kConstruct) f->construct(self, &args, result, false);
      } catch (const std::runtime_error&) {
        thrown = true;
      }
      EXPECT_TRUE(thrown) << op << show(member);
      EXPECT_EQ(0u, self->getLockCount()) << op << show(member);
      EXPECT_EQ(0u, f->getLockCount()) << op << show(member);
      EXPECT_EQ(0u, argObject->getLockCount()) << op << show(member);
    }
  }
  // Three operations times two members, so no call was refused before reaching the native
  // function.
  EXPECT_EQ(6, seen.calls);
  // A collection spares locked objects, so one forgotten lock would leave the live count above
  // zero.
  engine->collect();
  EXPECT_EQ(0, sObject::liveObjectCount(engine)) << "nothing stays locked";
}

}  // namespace
