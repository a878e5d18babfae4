// What the debugger tests share: the engine library started for each test,
// a JavaScript engine with or without its debugger object "$", running text
// and named scripts, and reading the results back as narrow text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/core/ApiObjects.h"
#include "script/core/Breakpoints.h"
#include "script/core/Engine.h"

inline std::string narrow(const sUniString& text) { return text.toNarrow(); }

class DebuggerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sInitialize(nullptr, 0)); }
  void TearDown() override {
    engine_.reset();
    EXPECT_TRUE(sTerminate());
  }

  // A fresh engine with its globals built (kEngineDebuggerObject: with "$").
  sRunEngine* makeEngine(uint32_t options = kEngineDebuggerObject, uint32_t flavour = kFlavourMozi) {
    engine_.reset(static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript, options)));
    if (!engine_) return nullptr;
    engine_->setFlavourCode(flavour);
    engine_->initGlobals();
    return engine_.get();
  }
  sRunEngine* engine() { return engine_.get(); }

  // Runs the text without a time limit, with no error pending first;
  // answers the error code (0: it ran to its end) and leaves the completion
  // value in `result`.
  int32_t run(const char16_t* text, sXValue* result = nullptr) {
    engine_->clearError();
    sXValue ignored;
    engine_->evaluate(sUniString(text), result ? *result : ignored, -1, 0, nullptr);
    return engine_->getError().code;
  }
  // The completion value's string form, or "error N: message".
  std::string value(const char16_t* text) {
    sXValue result;
    if (int32_t code = run(text, &result)) return "error " + std::to_string(code) + ": " + message();
    if (result.isObject()) engine_->toPrimitiveWithHint(result, true);
    return narrow(result.asString());
  }
  std::string message() { return narrow(engine_->getError().message); }
  // Compiles the text as the named script and runs it; answers the error
  // code.
  int32_t runNamed(const char16_t* name, const char16_t* text) {
    if (!engine_->compileScript(sUniString(text), sUniString(name))) return engine_->getError().code;
    return run(name);
  }

  sDebugAPI* debugApi() { return static_cast<sDebugAPI*>(engine_->getAPI(kApiDebug)); }

 private:
  std::unique_ptr<sRunEngine> engine_;
};
