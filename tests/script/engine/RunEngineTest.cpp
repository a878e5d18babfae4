// The run engine through its C++ interface: runs and their errors,
// evaluation of text and named scripts, the global object and the classes,
// object values, collection, libraries, registered methods, contexts and
// iterators, and stopping.
#include <memory>

#include "EngineFixture.h"
#include "TestHost.h"

namespace {

using RunEngineTest = HostedEngineTest<>;

TEST_F(RunEngineTest, FactoryMakesOnlyJavaScriptEngines) {
  EXPECT_EQ(sEngine::create(fourCharCode("vbsc")), nullptr);
  EXPECT_EQ(sEngine::create(0), nullptr);
  sEngine* other = sEngine::create(kEngineTypeJavaScript);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->getFlavourCode(), kFlavourMozi);
  // This second engine lives beside the fixture's own and has to go before TearDown, where the
  // library's stop would otherwise be refused.
  delete other;
}

// The engine is constructed directly, without initGlobals. Evaluating empty text succeeds early
// and leaves the global object null; the first text with content builds the globals on its own.
TEST_F(RunEngineTest, EmptyTextIsTrueWithoutBuildingGlobals) {
  jsEngine fresh;
  sXValue result;
  EXPECT_TRUE(fresh.evaluate(sUniString(), result, 0, 0, nullptr));
  EXPECT_EQ(fresh.getGlobalObject(), nullptr);
  EXPECT_TRUE(fresh.evaluate(uni("1 + 1"), result, 0, 0, nullptr));
  EXPECT_NE(fresh.getGlobalObject(), nullptr);
  EXPECT_EQ(result.toNumber(), 2);
}

TEST_F(RunEngineTest, RunWithoutGlobalsIsError1) {
  jsEngine fresh;
  sObject* target = fresh.compileFunction(0, nullptr, uni("1"));
  sXValue result;
  // Unlike evaluate, runCall does not build missing globals; it fails with an error. Compiling the
  // function needs none, so the failure comes from the call alone.
  EXPECT_FALSE(fresh.runCall(kReasonCall, target, nullptr, nullptr, result, 0, 0));
  EXPECT_EQ(fresh.getError().code, kErrGeneral);
  EXPECT_EQ(show(fresh.getError().message), "Engine not initialized");
}

TEST_F(RunEngineTest, NamedScriptRunsWhenItsNameIsEvaluated) {
  // The text "counter" matches the script's name, so evaluating it runs the script instead of
  // looking up a variable. The first run finds ran undefined and gives 0 + 1; the second finds the
  // 1 left on the globals and gives 2.
  ASSERT_TRUE(engine->compileScript(uni("var ran = (typeof ran == 'number' ? ran : 0) + 1; ran"), uni("counter")));
  EXPECT_EQ(run("counter"), "1");
  EXPECT_EQ(run("counter"), "2");
  // A script compiled again under the name replaces the old one and its
  // declarations.
  ASSERT_TRUE(engine->compileScript(uni("function old() {}"), uni("decl")));
  // The script's function is there although "decl" itself was never evaluated: evaluating any text
  // after the compilation is enough to bring in its declarations.
  EXPECT_EQ(run("typeof old"), "function");
  ASSERT_TRUE(engine->compileScript(uni("function fresh() {}"), uni("decl")));
  EXPECT_EQ(run("typeof old + ' ' + typeof fresh"), "undefined function");
  EXPECT_NE(engine->getScriptCodeData(uni("decl")), nullptr);
  EXPECT_EQ(engine->getScriptCodeData(uni("none")), nullptr);
}

TEST_F(RunEngineTest, SecondGlobalDispatcherIsTheExtraOneAndAThirdReplacesIt) {
  testhost::Host second, third;
  sDispatcher* main = engine->getMainGlobalDispatcher();
  ASSERT_NE(main, nullptr);
  // The flag true offers a dispatcher for the global object. The main one keeps its place, so each
  // further one lands in the single extra slot. An empty name finds the main dispatcher, and
  // "TestHost" finds the one added last.
  engine->addDispatcher(&second, true);
  EXPECT_EQ(engine->getMainGlobalDispatcher(), main);
  EXPECT_EQ(engine->getExtraGlobalDispatcher(), &second);
  engine->addDispatcher(&third, true);
  EXPECT_EQ(engine->getExtraGlobalDispatcher(), &third);
  EXPECT_EQ(engine->findDispatcher(sUniString()), main);
  EXPECT_EQ(engine->findDispatcher(uni("TestHost")), &third);
  ASSERT_TRUE(engine->initGlobals());
  // The global object takes the extra dispatcher's class and both
  // dispatchers' members.
  EXPECT_EQ(show(sDataPool::instance().getName(engine->getGlobalObject()->getClassAtom())), "TestHost");
  EXPECT_EQ(run("typeof hostCount + typeof NaN"), "functionnumber");
}

TEST_F(RunEngineTest, PropertyAccessOnAValueThatIsNoObjectFailsQuietly) {
  sXValue number(5), name(uni("x")), result;
  // Here false is the whole report, since no error is left pending; a caller that looks only at
  // the error record would miss the failure.
  EXPECT_FALSE(engine->getProperty(number, name, result, 0));
  EXPECT_FALSE(engine->hasPendingError());
  EXPECT_FALSE(engine->putProperty(number, name, number, 0));
  EXPECT_FALSE(engine->hasPendingError());
}

TEST_F(RunEngineTest, PropertiesAndCallsThroughTheInterface) {
  sXValue global(engine->getGlobalObject());
  sXValue name(uni("answer")), value(42), result;
  EXPECT_TRUE(engine->putProperty(global, name, value, 0));
  EXPECT_TRUE(engine->getProperty(global, name, result, 0));
  EXPECT_EQ(result.toNumber(), 42);
  // The trailing 0 gives the run a known answer, so the assertion shows that the declaration
  // compiled and ran before the function is fetched.
  ASSERT_EQ(run("function twice(x) { return x * 2 } 0"), "0");
  sXValue function, argument(21);
  ASSERT_TRUE(engine->getProperty(global, sXValue(uni("twice")), function, 0));
  sStaticArgs arguments(&argument);
  EXPECT_TRUE(engine->callFunction(function, &arguments, result, 0));
  EXPECT_EQ(result.toNumber(), 42);
  EXPECT_TRUE(engine->callMethod(global, uni("twice"), &arguments, result, 0));
  EXPECT_EQ(result.toNumber(), 42);
  // A missing method is false without an error; a call of a value that is
  // no object is error 21.
  EXPECT_FALSE(engine->callMethod(global, uni("nothingHere"), &arguments, result, 0));
  EXPECT_FALSE(engine->hasPendingError());
  EXPECT_FALSE(engine->callFunction(argument, &arguments, result, 0));
  EXPECT_EQ(engine->getError().code, kErrNotAnObject);
}

// An object whose conversion methods both answer objects has no default value
// (error 23, which the conversion raises before the run's own check).
TEST_F(RunEngineTest, AnObjectWithoutPrimitiveValueFailsTheConversion) {
  ASSERT_EQ(run("function f() { return {valueOf: function () { return {} }, toString: function () { return {} }} } 0"),
            "0");
  sXValue function, result;
  ASSERT_TRUE(engine->getProperty(sXValue(engine->getGlobalObject()), sXValue(uni("f")), function, 0));
  // The call of f itself succeeds and returns an object. kCallPrimitive then asks for a primitive
  // result, and that conversion is what fails.
  EXPECT_FALSE(engine->runCall(kReasonCall, function.getObject(), engine->getGlobalObject(), nullptr, result,
                               kCallPrimitive, 0));
  EXPECT_EQ(engine->getError().code, kErrNoDefaultValue);
}

TEST_F(RunEngineTest, ErrorObjectFlagGivesTheErrorObject) {
  ASSERT_EQ(run("function bad() { return null.x } 0"), "0");
  sXValue function, result;
  ASSERT_TRUE(engine->getProperty(sXValue(engine->getGlobalObject()), sXValue(uni("bad")), function, 0));
  // The return value is still false although result is filled: with kCallErrorObject the result is
  // the error, so callers must test the return value before they use it as an answer.
  EXPECT_FALSE(engine->runCall(kReasonCall, function.getObject(), engine->getGlobalObject(), nullptr, result,
                               kCallErrorObject, 0));
  ASSERT_TRUE(result.isObject());
  EXPECT_EQ(show(sDataPool::instance().getName(result.getObject()->getClassAtom())), "TypeError");
}

TEST_F(RunEngineTest, EvaluateInContextLeavesTheErrorRecordAsItWas) {
  EXPECT_EQ(run("undefinedName"), "error 2: undefinedName");
  // This has to be a copy. A reference would follow the engine's record, and the comparisons below
  // would then compare the record with itself.
  sErrorInfo before(engine->getError());
  sXValue result;
  engine->evaluateInContext(engine->getGlobalObject(), uni("null.x"), result);
  EXPECT_EQ(engine->getError().code, before.code);
  EXPECT_EQ(show(engine->getError().message), show(before.message));
  engine->clearError();
  EXPECT_TRUE(engine->evaluateInContext(engine->getGlobalObject(), uni("1 + 2"), result));
  EXPECT_EQ(result.toNumber(), 3);
  EXPECT_FALSE(engine->hasPendingError());
}

// A this value must be an object: the number 3 is refused before any answer, while an object is
// handed through unchanged. With a null pointer, kCallGlobalThis selects the global object.
TEST_F(RunEngineTest, EvaluateWithAThisThatIsNoObjectIsError21) {
  sXValue result, number(3);
  EXPECT_FALSE(engine->evaluate(uni("this"), result, 0, 0, &number));
  EXPECT_EQ(engine->getError().code, kErrNotAnObject);
  engine->clearError();
  sObject* object = engine->newObject(kAtomObjectClass, nullptr, nullptr, nullptr, kRoleOrdinary);
  sObjectLock hold(object);
  sXValue self(object);
  EXPECT_TRUE(engine->evaluate(uni("this"), result, 0, 0, &self));
  EXPECT_EQ(result.getObject(), object);
  EXPECT_TRUE(engine->evaluate(uni("this"), result, 0, kCallGlobalThis, nullptr));
  EXPECT_EQ(result.getObject(), engine->getGlobalObject());
}

TEST_F(RunEngineTest, CollectorFreesWhatNothingReachesAndKeepsWhatIsLocked) {
  // Collecting first makes base count only what is still reachable, so that the sums below are
  // exact.
  engine->collectGarbage();
  const int32_t base = engine->liveObjectCount();
  // Each turn makes two objects that point at each other, 100 in all. The 49 earlier pairs are
  // unreachable once a and b are overwritten, and their cycles must not keep them alive.
  ASSERT_EQ(run("for (var i = 0; i < 50; i++) { var a = {}; var b = {x: a}; a.y = b; } 0"), "0");
  engine->collectGarbage();
  // Only the last pair stays, held by the globals a and b.
  EXPECT_EQ(engine->liveObjectCount(), base + 2);
  sObject* kept = engine->newObject(kAtomObjectClass, nullptr, nullptr, nullptr, kRoleOrdinary);
  sXValue value(kept);
  // Nothing but this lock holds the object, which accounts for the third one above base.
  // unlockValue gives up the lock and also empties the value, so the value can no longer be used
  // to reach the object.
  engine->lockValue(value);
  engine->collectGarbage();
  EXPECT_EQ(engine->liveObjectCount(), base + 3);
  engine->unlockValue(value);
  EXPECT_FALSE(value.isObject() && value.getObject());
  engine->collectGarbage();
  EXPECT_EQ(engine->liveObjectCount(), base + 2);
}

TEST_F(RunEngineTest, ReleaseObjectEndsOnCycles) {
  ASSERT_EQ(run("var ring = {}; ring.self = ring; ring.next = {back: ring}; 0"), "0");
  sXValue ring;
  ASSERT_TRUE(engine->getProperty(sXValue(engine->getGlobalObject()), sXValue(uni("ring")), ring, 0));
  // The object reaches itself directly through self and again through next.back, so a release that
  // follows members has to notice where it has already been. Afterwards the global name no longer
  // yields the object.
  engine->releaseObject(ring);
  EXPECT_EQ(run("typeof ring"), "undefined");
}

// Iterators form a stack and only the top one answers. The name 0 means exhausted, and that same
// call has already popped the iterator, so a caller must not pop it again. The compiler relies on
// this: a for-in that runs to its end jumps past POPITER, which serves only an early exit.
TEST_F(RunEngineTest, IteratorsStepAndPopInTurn) {
  ASSERT_EQ(run("var outer = {a: 1}; var inner = {b: 2, c: 3}; 0"), "0");
  sXValue outer, inner;
  engine->getProperty(sXValue(engine->getGlobalObject()), sXValue(uni("outer")), outer, 0);
  engine->getProperty(sXValue(engine->getGlobalObject()), sXValue(uni("inner")), inner, 0);
  engine->pushIterator(outer.getObject());
  engine->pushIterator(inner.getObject());
  sDataPool& atoms = sDataPool::instance();
  EXPECT_EQ(show(atoms.getName(engine->nextIteratorName())), "b");
  EXPECT_EQ(show(atoms.getName(engine->nextIteratorName())), "c");
  EXPECT_EQ(engine->nextIteratorName(), 0);  // exhausted: popped
  EXPECT_EQ(engine->iteratorDepth(), 1);
  EXPECT_EQ(show(atoms.getName(engine->nextIteratorName())), "a");
  EXPECT_EQ(engine->nextIteratorName(), 0);
  EXPECT_EQ(engine->iteratorDepth(), 0);
}

TEST_F(RunEngineTest, ContextsHoldTheirObjectsLocked) {
  sObject* object = engine->newObject(kAtomObjectClass, nullptr, nullptr, nullptr, kRoleOrdinary);
  sXValue value(object);
  // The push takes one lock on the object and the pop gives it back, as the counts 1 and 0 show. A
  // pop from the empty stack and a push of a number are refused with false.
  ASSERT_TRUE(engine->pushContext(value));
  EXPECT_EQ(engine->getContextObject(), object);
  EXPECT_EQ(object->getLockCount(), 1u);
  sXValue popped;
  EXPECT_TRUE(engine->popContext(&popped));
  EXPECT_EQ(object->getLockCount(), 0u);
  EXPECT_FALSE(engine->popContext(&popped));
  sXValue number(1);
  EXPECT_FALSE(engine->pushContext(number));
}

TEST_F(RunEngineTest, LibrariesRunInOrderAndDeclareTheirFunctions) {
  engine->addLibrary(uni("var order = 'a'; function fromA() { return 'A' }"), uni("a"), sUniString());
  engine->addLibrary(uni("order += 'c'"), uni("c"), sUniString());
  // The third argument names the library to insert before, and an empty one appends. So b goes in
  // front of c, and the run order a, b, c builds "abc", to which fromA() adds "A".
  engine->addLibrary(uni("order += 'b'"), uni("b"), uni("c"));
  ASSERT_TRUE(engine->runLibraries(0));
  EXPECT_EQ(run("order + fromA()"), "abcA");
  // Replaced in place; a failing library ends the run.
  engine->addLibrary(uni("order += 'B'; null.x"), uni("b"), sUniString());
  EXPECT_FALSE(engine->runLibraries(0));
  engine->clearError();
  // The first library sets "a" and the replaced b appends "B" before it fails. There is no "c",
  // because the libraries after a failing one do not run.
  EXPECT_EQ(run("order"), "aB");
  engine->removeLibrary(uni("a"));
  ASSERT_TRUE(engine->initGlobals());
  EXPECT_EQ(run("typeof fromA"), "undefined");
  // A library that does not compile raises its error when added.
  engine->addLibrary(uni("var = ;"), uni("broken"), sUniString());
  EXPECT_EQ(engine->getError().code, kErrNameExpected);
}

TEST_F(RunEngineTest, LibraryFunctionsStartAfreshWithEveryGlobals) {
  // Compiled once and kept while the globals are made again for each run:
  // nothing one run leaves on them reaches the next, and they belong to the
  // globals of the run (the current Function prototype and constructor).
  engine->addLibrary(uni("function kept() { return inner; function inner() {} } var literal = function () {};"),
                     uni("lib"), sUniString());
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(engine->runLibraries(0));
    // The marks read here are those the previous round set below, so round 0 passes without them
    // and rounds 1 and 2 are the real test. Within one round kept() and kept.call(null) must give
    // the same inner function object.
    EXPECT_EQ(run("[typeof kept.mark, typeof kept().mark, typeof literal.mark, typeof kept.prototype.mark,"
                  " typeof kept.shared, kept.constructor === Function, typeof kept.call, kept.call(null) === kept()]"),
              "undefined,undefined,undefined,undefined,undefined,true,function,true")
        << "round " << round;
    ASSERT_EQ(run("kept.mark = kept().mark = literal.mark = kept.prototype.mark = 1; Function.prototype.shared = 1"),
              "1");
  }
}

TEST_F(RunEngineTest, RegisteredMethodsComeBackWithTheGlobals) {
  sXValue global(engine->getGlobalObject());
  engine->registerMethod(global, uni("triple"), uni("x"), uni("return 3 * x"));
  EXPECT_EQ(run("triple(4)"), "12");
  // The engine remembers the registration itself, not just the property it set, so new globals
  // receive the method again.
  ASSERT_TRUE(engine->initGlobals());
  EXPECT_EQ(run("triple(5)"), "15");
}

TEST_F(RunEngineTest, InitGlobalsIsRefusedWhileAScriptRuns) {
  withHost();
  ASSERT_EQ(run("var v = 1; 0"), "0");
  // A native that asks for fresh globals in the middle of a run gets false.
  struct Refresh {
    static void call(sCallContext* c) { c->result->setBoolean(jsEngineOf(c)->initGlobals()); }
  };
  // The row with the null name ends the table. The globals are made again after the table is
  // added, so that the script finds refresh.
  sNativeMember rows[] = {{"refresh", 0, 0x20, Refresh::call}, {nullptr, 0, 0, nullptr}};
  host->addTable(0, rows);
  ASSERT_TRUE(engine->initGlobals());
  // The refusal reaches the script as an ordinary false and the run goes on to its normal end,
  // with the globals it started on.
  EXPECT_EQ(run("refresh()"), "false");
}

TEST_F(RunEngineTest, StopEndsTheRunAndNoTryCatchesIt) {
  withHost();
  // In these cases the negative codes pass every catch: the catch block does not run and the code
  // ends the whole run. The positive code 19 further down becomes an object that a catch receives.
  EXPECT_EQ(run("try { hostStop(); 'not stopped' } catch (e) { 'caught' }"), "error -34: stopped");
  engine->clearError();
  EXPECT_EQ(run("var n = 0; try { hostRaise(-35, 'late') } catch (e) { n = 1 } n"), "error -35: late");
  engine->clearError();
  // A script error raised by native code is caught as an error object.
  EXPECT_EQ(run("try { hostRaise(19, 'bad kind') } catch (e) { e.name + ': ' + e.message }"), "TypeError: bad kind");
}

TEST_F(RunEngineTest, ExceptionsTravelThroughNativeCallsToTheScriptThatCatchesThem) {
  withHost();
  // The throw leaves thrower, crosses the native callBack and arrives in the catch of the script
  // that called it, with its value intact. The declaration stays on the globals, so the uncaught
  // case below can use thrower again.
  EXPECT_EQ(run("function thrower(x) { throw 'from ' + x } try { callBack(thrower, 1); 'no' } catch (e) { e }"),
            "from 1");
  EXPECT_EQ(run("function ok(x) { return x * 2 } callBack(ok, 21)"), "42");
  // Uncaught, the text ends the run.
  EXPECT_EQ(run("callBack(thrower, 2)"), "error -29: from 2");
}

// A class whose instances answer "size" from their own data, through a row
// that is read once and then kept.
namespace box {
void construct(sCallContext* c) {
  // The first argument is stored as the object's own data, which getProperty later returns.
  // Without a this object nothing is stored.
  if (sObject* self = jsThisObject(c)) self->getInternalValue()->assign(jsArgument(c, 0));
}
// The row for size has no function, only a code, so reading it goes through the dispatcher's
// getProperty instead of a native call.
const sNativeMember kRows[] = {
    {"Box", 1, 0x1020, construct}, {"size", fourCharCode("size"), 0x0, nullptr}, {nullptr, 0, 0, nullptr}};
class Box : public sDispatcher {
 public:
  Box() {
    addClassName(u"Box");
    addTable(0, kRows);
  }
  void getProperty(sCallContext* c) override {
    // The answer does not depend on which member was asked for, which works because size is the
    // one member served this way. A second such row would need a distinction here.
    if (sObject* self = jsThisObject(c)) c->result->assign(*self->getInternalValue());
  }
};
}  // namespace box

TEST_F(RunEngineTest, InstancesReadTheirOwnMemberAfterThePrototypeReadItsOwn) {
  box::Box boxes;
  engine->addDispatcher(&boxes, false);
  ASSERT_TRUE(engine->initGlobals());
  // The prototype is read first on purpose of the order under test: it has no stored data and
  // gives undefined. If that answer were kept for the row, b.size would repeat it instead of
  // giving 7.
  EXPECT_EQ(run("var onPrototype = Box.prototype.size; var b = new Box(7); typeof onPrototype + ' ' + b.size"),
            "undefined 7");
  EXPECT_EQ(run("new Box('x').size + new Box('y').size"), "xy");
  // The engine goes before the class it was given.
  delete engine;
  // TearDown deletes the engine again; on a null pointer that does nothing.
  engine = nullptr;
}

TEST_F(RunEngineTest, NestedCallsBeyond500EndTheRun) {
  EXPECT_EQ(run("function down(n) { return down(n + 1) } try { down(0) } catch (e) { 'caught' }"),
            "error -27: too many nested calls");
  engine->clearError();
  // Counting n from 400 down to 0 takes 401 nested calls, which stays below the limit.
  EXPECT_EQ(run("function depth(n) { return n == 0 ? 0 : 1 + depth(n - 1) } depth(400)"), "400");
}

}  // namespace
