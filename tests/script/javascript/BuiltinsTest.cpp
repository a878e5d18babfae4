// The Error class, the global functions and the Number class through a whole
// JavaScript engine, for what scripts cannot reach: the error objects the
// engine makes for a pending error, an error record inherited through a
// prototype, the host's localize, and the time limit inside long native
// loops.
#include <gtest/gtest.h>

#include <string>

#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/javascript/Platform.h"
#include "tests/script/javascript/RewritingHost.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

std::string narrow(const sUniString& text) { return text.toNarrow(); }

class Builtins : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(sInitialize(nullptr, 0)); }
  static void TearDownTestSuite() { EXPECT_TRUE(sTerminate()); }

  void SetUp() override {
    engine_ = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript));
    ASSERT_NE(engine_, nullptr);
    ASSERT_TRUE(engine_->initGlobals());
  }
  void TearDown() override { delete engine_; }

  // The string form of the script's value, or "error N".
  std::string run(const char* text, int32_t limit = -1) {
    sXValue result;
    if (!engine_->evaluate(sUniString(text), result, limit, 0, nullptr))
      return "error " + std::to_string(engine_->getError().code);
    return narrow(result.asString());
  }

  sObject* global(const char16_t* name) {
    sXValue value;
    engine_->getGlobalObject()->get(pool().internChars(name), value);
    return value.isObject() ? value.getObject() : nullptr;
  }

  std::string property(sObject* object, const char16_t* name) {
    sXValue value;
    object->get(pool().internChars(name), value);
    return narrow(value.asString());
  }

  sRunEngine* engine_ = nullptr;
};

TEST_F(Builtins, EngineErrorObjectsCarryThePendingRecord) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {kErrGeneral, "Error"},
      {kErrUndefinedName, "ReferenceError"},
      {kErrMissingToken, "SyntaxError"},
      {kErrWrongKind, "TypeError"},
      {kErrURI, "URIError"},
      {kErrRange, "RangeError"},
      {kErrNotCallable, "ReferenceError"},
  };
  for (const auto& c : cases) {
    engine_->clearError();
    engine_->raiseError(c.code, sUniString(u"the detail"), 4);
    sXValue made;
    engine_->newErrorObject(made);
    engine_->clearError();
    ASSERT_TRUE(made.isObject() && made.getObject()) << c.name;
    sObject* e = made.getObject();
    sObjectLock hold(e);
    EXPECT_EQ(narrow(pool().getName(e->getClassAtom())), c.name);
    EXPECT_EQ(property(e, u"name"), c.name);
    EXPECT_EQ(property(e, u"number"), std::to_string(c.code)) << c.name;
    EXPECT_EQ(property(e, u"message"), "the detail") << c.name;
    EXPECT_EQ(property(e, u"line"), "5") << "line 4 counted from 0 reads 5";
  }
}

TEST_F(Builtins, EveryErrorClassOfTheTableIsAConstructorInheritingFromError) {
  const char* names[] = {"Error", "ReferenceError", "SyntaxError", "TypeError", "FatalError", "URIError", "RangeError"};
  for (const char* name : names) {
    const std::string script = std::string("var e = new ") + name + "('m'); typeof " + name +
                               " + ' ' + e.name + ' ' +" + "(e instanceof Error) + ' ' + " + name + ".prototype.name";
    EXPECT_EQ(run(script.c_str()), std::string("function ") + name + " true " + name);
  }
}

// An object whose prototype is an error reads the inherited record; an
// assignment to its message goes into a copy of its own, never into the
// prototype's.
TEST_F(Builtins, AssignmentOnAnObjectInheritingARecordStaysWithIt) {
  ASSERT_EQ(run("var base = new Error('base'); var child = {}; 0"), "0");
  sObject* base = global(u"base");
  sObject* child = global(u"child");
  ASSERT_TRUE(base && child);
  child->setPrototype(base);
  EXPECT_EQ(run("child.message + ' ' + child.name"), "base Error");
  EXPECT_EQ(run("child.message = 'mine'; child.name = 'Own'; child.message + ' ' + base.message"), "mine base");
  EXPECT_EQ(run("child.name + ' ' + base.name + ' ' + base.toString()"), "Own Error Error: base");
}

TEST_F(Builtins, LocalizeAsksTheHostBeforeFillingPlaceholders) {
  RewritingHost host(u"Hello %1", u"Bonjour %1");
  engine_->setHostCallback(&host);
  EXPECT_EQ(run("localize('Hello %1', 'Ann')"), "Bonjour Ann");
  EXPECT_EQ(run("localize('Bye %1', 'Ann')"), "Bye Ann");
  engine_->setHostCallback(nullptr);
  EXPECT_EQ(run("localize('Hello %1', 'Ann')"), "Hello Ann");
}

// A clock that moves 50 ms (one tick) every time it is read.
uint32_t gFakeMilliseconds = 0;
uint32_t runningClock() { return gFakeMilliseconds += 50; }

// Each global function walks its text unit by unit; over a long text the
// engine's time limit ends the walk (error -35) instead of letting it run.
TEST_F(Builtins, LongNativeLoopsEndAtTheTimeLimit) {
  const char* expressions[] = {"escape(text)",
                               "unescape(text)",
                               "encodeURI(text)",
                               "decodeURI(text)",
                               "encodeURIComponent(text)",
                               "localize(text, 'x')",
                               "decodeURIComponent(text)"};
  sUniString text;
  for (int i = 0; i < 200000; i++) text.appendChars(u"%41");
  engine_->getGlobalObject()->put(pool().internChars(u"text"), sXValue(text), false);
  for (const char* expression : expressions) {
    platformSetTickSource(runningClock);
    const std::string got = run(expression, 20);
    platformSetTickSource(nullptr);
    EXPECT_EQ(got, "error -35") << expression;
    engine_->clearError();
  }
  // Without a limit the walks finish.
  EXPECT_EQ(run("decodeURI(text) === unescape(text)"), "true");
}

}  // namespace
