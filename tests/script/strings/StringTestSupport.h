// Test support for the String and RegExp classes: the JavaScript engine
// fixture with show(value), a script function that writes arrays as
// [elements] and strings in double quotes, so that answers are exact.
#pragma once

#include "../engine/EngineFixture.h"
#include "script/core/Arguments.h"

class StringClassesTest : public JsEngineTest {
 protected:
  void SetUp() override {
    JsEngineTest::SetUp();
    ASSERT_EQ(
        run("function show(v) {"
            "  if (v && typeof v == 'object' && v instanceof Array) {"
            "    var a = '['; for (var i = 0; i < v.length; i++) a += (i ? ',' : '') + show(v[i]); return a + ']';"
            "  }"
            "  return typeof v == 'string' ? '\"' + v + '\"' : '' + v;"
            "} 'ready'"),
        "ready");
  }

 public:
  using JsEngineTest::run;
};
