// Array built-ins on hostile lengths through the engine's C++ interface: a
// walk over an array of length 4294967295 (and a sort whose comparator
// never returns) ends at the auto-config time limit, without making
// elements or names on the way; built texts and apply's argument lists are
// bounded. A clock that moves one millisecond per reading makes the time
// limit independent of the machine's speed.
#include <gtest/gtest.h>

#include <string>

#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/javascript/Platform.h"

namespace {

// The limit the auto-config engine runs scripts with.
constexpr int32_t kAutoConfigLimitMilliseconds = 10000;
// What a stopped walk may add: the names and objects of the script text.
constexpr int32_t kFewAtoms = 32;
constexpr int32_t kFewObjects = 32;

uint32_t gMilliseconds = 0;
uint32_t steppingClock() { return ++gMilliseconds; }

sUniString text(const std::string& narrow) { return sUniString(narrow.c_str()); }

class ArrayLimits : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sInitialize(nullptr, 0));
    previousClock_ = platformSetTickSource(steppingClock);
    engine_ = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript));
    ASSERT_NE(nullptr, engine_);
    ASSERT_TRUE(engine_->initGlobals());
    engine_->setTimeLimit(kAutoConfigLimitMilliseconds);
  }
  void TearDown() override {
    delete engine_;
    platformSetTickSource(previousClock_);
    sTerminate();
  }

  bool run(const std::string& script) {
    engine_->clearError();
    sXValue result;
    return engine_->evaluate(text(script), result, 0, 0, nullptr);
  }
  sObject* global(const char16_t* name) {
    sProperty* p = engine_->getGlobalObject()->findOwnProperty(sDataPool::instance().internChars(name));
    return p && p->storedValue().isObject() ? p->storedValue().getObject() : nullptr;
  }

  sRunEngine* engine_ = nullptr;
  sPlatformMillisecondSource previousClock_ = nullptr;
};

struct LongWalk {
  const char* name;
  const char* call;  // on `a`, an array of length 4294967295
};

const LongWalk kLongWalks[] = {
    {"JoinWithoutSeparator", "a.join('')"},
    {"JoinWithComma", "a.join()"},
    {"ToString", "a.toString()"},
    {"ToLocaleString", "a.toLocaleString()"},
    {"ToSource", "a.toSource()"},
    {"Slice", "a.slice()"},
    {"Reverse", "a.reverse()"},
    {"Concat", "a.concat([1])"},
    {"Shift", "a.shift()"},
    {"Unshift", "a.unshift(1)"},
    {"SpliceInserting", "a.splice(0, 0, 1)"},
    {"SpliceRemoving", "a.splice(0, 1)"},
    {"SortWithLoopingComparator", "a[0] = 3; a[1] = 1; a.sort(function (x, y) { for (;;) {} })"},
};

class LongWalkStops : public ArrayLimits, public testing::WithParamInterface<LongWalk> {};

TEST_P(LongWalkStops, AtTheTimeLimitWithBoundedMemory) {
  ASSERT_TRUE(run("var a = []; a.length = 4294967295;"));
  const int32_t atoms = sDataPool::instance().count();
  const int32_t objects = engine_->liveObjectCount();
  EXPECT_FALSE(run(GetParam().call));
  EXPECT_EQ(kErrTimeLimit, engine_->getError().code) << engine_->getError().message.toNarrow();
  EXPECT_LT(sDataPool::instance().count() - atoms, kFewAtoms) << "names interned during the walk";
  EXPECT_LT(engine_->liveObjectCount() - objects, kFewObjects) << "objects made during the walk";
  sObject* a = global(u"a");
  ASSERT_NE(nullptr, a);
  EXPECT_LE(a->propertyCount(), 4) << "elements made during the walk";
}

INSTANTIATE_TEST_SUITE_P(Array, LongWalkStops, testing::ValuesIn(kLongWalks),
                         [](const testing::TestParamInfo<LongWalk>& info) { return std::string(info.param.name); });

TEST_F(ArrayLimits, SortOfALongSparseArrayWalksOnlyItsElements) {
  ASSERT_TRUE(run("var a = []; a.length = 4294967295; a[7] = 'b'; a[4000000000] = 'a'; a.sort();"));
  sObject* a = global(u"a");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(4294967295u, a->getLength());
  ASSERT_TRUE(run("var r = a[0] + a[1] + (7 in a) + (4000000000 in a);"));
  sXValue r;
  ASSERT_TRUE(engine_->evaluate(text("r"), r, 0, 0, nullptr));
  EXPECT_EQ("abfalsefalse", r.asString().toNarrow());
}

TEST_F(ArrayLimits, AJoinedTextStopsAtItsBound) {
  // Twenty separators of a million units each pass the bound of the text.
  EXPECT_FALSE(run("var s = 'x'; for (var i = 0; i < 20; i++) s += s; var a = []; a.length = 21; a.join(s);"));
  EXPECT_EQ(kErrRange, engine_->getError().code);
  EXPECT_EQ("Invalid string length", engine_->getError().message.toNarrow());
}

TEST_F(ArrayLimits, ApplyRefusesALongArgumentList) {
  ASSERT_TRUE(run("var a = []; a.length = 4294967295;"));
  const int32_t atoms = sDataPool::instance().count();
  EXPECT_FALSE(run("(function () {}).apply(null, a)"));
  EXPECT_EQ(kErrRange, engine_->getError().code);
  EXPECT_LT(sDataPool::instance().count() - atoms, kFewAtoms);
  EXPECT_TRUE(run("var n = (function () { return arguments.length; }).apply(null, [1, 2, 3]);"));
}

TEST_F(ArrayLimits, ACaughtRangeErrorLeavesTheArrayUsable) {
  EXPECT_TRUE(
      run("var a = []; a.length = 4294967295; var name;"
          "try { a.push(1); } catch (e) { name = e.name; }"
          "if (name != 'RangeError' || a.length != 4294967295) throw 'wrong';"));
}

}  // namespace
