// The built-in classes through a whole JavaScript engine, for what scripts
// cannot reach: the host's localize and the time limit inside long native
// loops.
#include <gtest/gtest.h>

#include <string>

#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/javascript/Platform.h"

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

  sRunEngine* engine_ = nullptr;
};

class RewritingHost : public sEngineCallback {
 public:
  void tick(sEngine*) override {}
  void errorRaised(sEngine*) override {}
  void beforeBreak(sEngine*) override {}
  void afterBreak(sEngine*, bool) override {}
  bool query(sEngine*, const sValue&, sValue&) override { return false; }
  void localize(sEngine*, sUniString& text) override {
    if (text.equals(sUniString(u"Hello %1"))) text.assignChars(u"Bonjour %1");
  }
};

TEST_F(Builtins, LocalizeAsksTheHostBeforeFillingPlaceholders) {
  RewritingHost host;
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
