// Hostile scripts stay within bounds: deep recursion through script and
// native calls ends with -27, on a small thread stack too; deep nesting of
// the text is a syntax error; nothing crashes.
#include <pthread.h>

#include <memory>

#include "EngineFixture.h"
#include "TestHost.h"

namespace {

class LimitsTest : public HostedEngineTest<> {
 protected:
  void SetUp() override {
    HostedEngineTest::SetUp();
    withHost();
  }
};

TEST_F(LimitsTest, RecursionThroughNativeCallsEndsWithTooDeep) {
  EXPECT_EQ(run("function again(n) { return callBack(again, n + 1) } again(0)"), "error -27: too many nested calls");
}

TEST_F(LimitsTest, RecursionInConversionsEndsWithTooDeep) {
  EXPECT_EQ(run("var o = {}; o.valueOf = function () { return this + 1 }; o + 1"), "error -27: too many nested calls");
  engine->clearError();
  EXPECT_EQ(run("var p = {}; p.toString = function () { return '' + this }; '' + p"),
            "error -27: too many nested calls");
}

// The same scripts on a thread whose stack is far smaller than the main one.
struct SmallStackRun {
  jsEngine* engine;
  std::string source;
  std::string answer;
};

void* runOnSmallStack(void* argument) {
  SmallStackRun* job = static_cast<SmallStackRun*>(argument);
  sXValue result;
  if (job->engine->evaluate(uni(job->source), result, -1, 0, nullptr))
    job->answer = show(result.asString());
  else
    job->answer = "error " + std::to_string(job->engine->getError().code);
  return nullptr;
}

TEST_F(LimitsTest, DeepRecursionOnASmallStackEndsWithAnErrorNotACrash) {
  const char* scripts[] = {"function down(n) { return down(n + 1) } down(0)",
                           "function again(n) { return callBack(again, n + 1) } again(0)",
                           "eval = 0; var x = "
                           "(((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))))); x"};
  for (const char* source : scripts) {
    engine->clearError();
    SmallStackRun job{engine, source, ""};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, runOnSmallStack, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // Where the stack runs short first (a sanitizer's larger frames), the
    // compiler stops with its nesting error instead.
    EXPECT_TRUE(job.answer == "error -27" || job.answer == "error 37" || job.answer == "1")
        << source << ": " << job.answer;
  }
}

TEST_F(LimitsTest, HostileTextsCompileToErrorsOrRun) {
  const std::string texts[] = {
      std::string(100000, '!') + "0",
      "x = " + std::string(3000, '[') + std::string(3000, ']'),
      "function f() {" + std::string(4000, '{') + std::string(4000, '}') + "}",
      "while (1) " + std::string(1000, '(') + "0" + std::string(1000, ')'),
      std::string(600, '(') + "function () {" + std::string(600, ')'),
      "for (;;) { break; continue; }",
      "a.b.c.d.e.f = 1",
      "x = '\\u" + std::string(10, 'z') + "'",
  };
  for (const std::string& text : texts) {
    std::string answer = run(text, 20);
    EXPECT_FALSE(answer.empty());
    engine->clearError();
  }
}

}  // namespace
