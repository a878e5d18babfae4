// Test support for the run engine and the JavaScript engine: a fixture that
// starts the engine library, makes one JavaScript engine with its globals,
// and runs script text to a readable answer ("error N: text" on failure).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../values/ValueSteps.h"
#include "script/core/Engine.h"
#include "script/javascript/Encoder.h"
#include "script/javascript/JsEngine.h"
#include "script/javascript/JsFunction.h"
#include "script/javascript/TokenWords.h"

inline sUniString uni(const std::string& text) {
  return sUniString(text.data(), static_cast<int32_t>(text.size()), systemEncoder());
}

class JsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sInitialize(nullptr, 0));
    engine = static_cast<jsEngine*>(sEngine::create(kEngineTypeJavaScript));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->initGlobals());
  }
  void TearDown() override {
    delete engine;
    engine = nullptr;
    EXPECT_TRUE(sTerminate());
  }

  // The completion value's text, or "error N: message".
  std::string run(const std::string& source, int32_t limitTicks = -1) {
    sXValue result;
    if (!engine->evaluate(uni(source), result, limitTicks, 0, nullptr)) return failure();
    sXValue text(result);
    if (text.isObject()) engine->toPrimitiveWithHint(text, true);
    return show(text.asString());
  }
  std::string failure() {
    const sErrorInfo& e = engine->getError();
    return "error " + std::to_string(e.code) + ": " + show(e.message);
  }
  // The code words of a compiled text, one "text" per word joined by " | ".
  std::string code(const std::string& source, bool parameters = false, const std::string& parameterText = "") {
    jsFunction* f = parameters ? new jsFunction(engine, 0, uni(parameterText), uni(source), false)
                               : new jsFunction(engine, 0, sUniString(), uni(source), true);
    sObjectLock hold(f);
    std::string out;
    if (f->getCompileError()) {
      out = "error " + std::to_string(f->getCompileError()->code) + " line " +
            std::to_string(f->getCompileError()->line) + ": " + show(f->getCompileError()->message);
    } else if (f->code()) {
      const std::vector<int32_t>& words = f->code()->words();
      for (size_t i = 0; i < words.size(); i++) {
        if (i) out += " | ";
        out += show(f->code()->wordText(words[i], static_cast<int32_t>(i)));
      }
    }
    return collapse(out);
  }
  // Runs of blanks as one blank, for readable expectations.
  static std::string collapse(const std::string& text) {
    std::string out;
    for (char c : text)
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
  }

  jsEngine* engine = nullptr;
};
