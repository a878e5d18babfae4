// The Error class takes the error table's class names once per library
// start: after a stop and a new start, TypeError and the other variants are
// constructors again.
#include <gtest/gtest.h>

#include <string>

#include "script/core/Engine.h"

namespace {

std::string runOnce(const char* text) {
  if (!sInitialize(nullptr, 0)) return "no start";
  std::string answer;
  {
    sEngine* engine = sEngine::create(kEngineTypeJavaScript);
    if (!engine) return "no engine";
    sXValue result;
    if (engine->initGlobals() && engine->evaluate(sUniString(text), result, -1, 0, nullptr))
      answer = result.asString().toNarrow();
    else
      answer = "error " + std::to_string(engine->getError().code);
    delete engine;
  }
  if (!sTerminate()) return "no stop";
  return answer;
}

TEST(ErrorClassRestart, VariantsComeBackAfterTheLibraryRestarts) {
  const char* script = "typeof TypeError + ' ' + typeof RangeError + ' ' + (new URIError('u') instanceof Error)";
  for (int start = 0; start < 3; start++) EXPECT_EQ(runOnce(script), "function function true") << "start " << start;
}

TEST(ErrorClassRestart, EachEngineOfAStartKnowsTheVariants) {
  ASSERT_TRUE(sInitialize(nullptr, 0));
  {
    // The first engine exists before any initialises its globals.
    sEngine* first = sEngine::create(kEngineTypeJavaScript);
    sEngine* second = sEngine::create(kEngineTypeJavaScript);
    ASSERT_TRUE(first && second);
    sXValue a, b;
    ASSERT_TRUE(second->initGlobals());
    ASSERT_TRUE(first->initGlobals());
    EXPECT_TRUE(first->evaluate(sUniString(u"new TypeError('x').name"), a, -1, 0, nullptr));
    EXPECT_TRUE(second->evaluate(sUniString(u"new RangeError('x').name"), b, -1, 0, nullptr));
    EXPECT_EQ(a.asString().toNarrow(), "TypeError");
    EXPECT_EQ(b.asString().toNarrow(), "RangeError");
    delete first;
    delete second;
  }
  EXPECT_TRUE(sTerminate());
}

}  // namespace
