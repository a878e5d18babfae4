// The engine library's start and stop: counted starts, engines only while
// the library runs, stop refused while engines live, a start after a stop
// building everything anew; the version and the absent IDE library.
#include <gtest/gtest.h>

#include "../values/ValueSteps.h"
#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/javascript/JsEngine.h"

namespace {

// Drives the library's start and stop directly, without the engine fixture, because the running
// state itself is under test. That state is shared by the whole process, so every test that starts
// the library must also stop it, and must delete its engines first, since a stop is refused while
// one lives.
TEST(LibraryTest, VersionIsTwoZeroFiftyFive) { EXPECT_EQ(sVersion(), 0x20037u); }

TEST(LibraryTest, NoEngineBeforeTheStart) {
  ASSERT_FALSE(sIsInitialized());
  EXPECT_EQ(sEngine::create(kEngineTypeJavaScript), nullptr);
}

TEST(LibraryTest, StartsAreCountedAndTheLastStopTearsDown) {
  ASSERT_TRUE(sInitialize(nullptr, 0));
  ASSERT_TRUE(sInitialize(nullptr, 0));
  EXPECT_TRUE(sDataPool::instance().started());
  EXPECT_NE(jsBuiltinDispatcher(kClassObject), nullptr);
  // This stop only takes the count from 2 to 1, so the data pool keeps running. The next one
  // reaches 0 and removes the pool's content and the built-in dispatchers.
  EXPECT_TRUE(sTerminate());
  EXPECT_TRUE(sIsInitialized());
  EXPECT_TRUE(sDataPool::instance().started());
  EXPECT_TRUE(sTerminate());
  EXPECT_FALSE(sIsInitialized());
  EXPECT_FALSE(sDataPool::instance().started());
  EXPECT_EQ(jsBuiltinDispatcher(kClassObject), nullptr);
  // A stop too many is harmless.
  EXPECT_TRUE(sTerminate());
}

TEST(LibraryTest, StopIsRefusedWhileAnEngineLives) {
  ASSERT_TRUE(sInitialize(nullptr, 0));
  sEngine* engine = sEngine::create(kEngineTypeJavaScript);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(sLiveEngineCount(), 1);
  // A refused stop does not use up the start: once the engine is deleted, a single further stop
  // ends the library.
  EXPECT_FALSE(sTerminate());
  EXPECT_TRUE(sIsInitialized());
  delete engine;
  EXPECT_EQ(sLiveEngineCount(), 0);
  EXPECT_TRUE(sTerminate());
  EXPECT_FALSE(sIsInitialized());
}

TEST(LibraryTest, RestartBuildsEverythingAnew) {
  // The first round shows a plain start; the later ones show that nothing depends on what the
  // previous stop tore down.
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(sInitialize(nullptr, 0));
    sEngine* engine = sEngine::create(kEngineTypeJavaScript);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->initGlobals());
    sXValue result;
    ASSERT_TRUE(engine->evaluate(sUniString(u"var o = {a: 2}; o.a * 21"), result, -1, 0, nullptr)) << round;
    EXPECT_EQ(result.toNumber(), 42);
    delete engine;
    ASSERT_TRUE(sTerminate());
  }
}

TEST(LibraryTest, TwoEnginesShareTheBuiltInDispatchers) {
  ASSERT_TRUE(sInitialize(nullptr, 0));
  sRunEngine* a = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript));
  sRunEngine* b = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript));
  ASSERT_TRUE(a && b);
  // These compare pointers: both engines find the very same dispatcher object, which belongs to
  // the library and not to either engine.
  EXPECT_EQ(a->findDispatcherByAtom(kAtomObjectClass), b->findDispatcherByAtom(kAtomObjectClass));
  EXPECT_EQ(a->findDispatcherByAtom(kAtomArrayClass), jsBuiltinDispatcher(kClassArray));
  delete a;
  delete b;
  EXPECT_TRUE(sTerminate());
}

TEST(LibraryTest, WithoutTheIdeLibraryThereIsNoDebugger) {
  ASSERT_TRUE(sInitialize(nullptr, 0));
  // This holds only in a process that finds no IDE library; the engine then has no debugger
  // either, and runs without one.
  EXPECT_EQ(sProcessDebugger(), nullptr);
  sRunEngine* engine = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript));
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->getDebugger(), nullptr);
  delete engine;
  EXPECT_TRUE(sTerminate());
}

}  // namespace
