// Long native work of the String and RegExp classes ends at the engine's time
// limit: catastrophic backtracking through every way into a search,
// quadratic text searches, and replacement and repeat loops. The clock is a
// fake one that moves on every reading, so each run reaches its deadline
// after the same work whatever the machine's speed; without the engine's
// continue check inside the native loops none of these runs would end.
#include "StringTestSupport.h"
#include "script/javascript/Platform.h"

namespace {

uint32_t gMilliseconds = 0;
uint32_t fakeClock() { return gMilliseconds += 10; }

class StringLimitsTest : public StringClassesTest {
 protected:
  void SetUp() override {
    previous_ = platformSetTickSource(fakeClock);
    StringClassesTest::SetUp();
    engine->setTimeLimit(100);
    // 2^21 units of "a", a needle of 2^20 "a" and a "b": a naive search
    // compares about 10^12 units.
    ASSERT_EQ(run("var forty = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'; var huge = 'a';"
                  "for (var i = 0; i < 21; i++) huge += huge; var needle = huge.substring(0, 1048576) + 'b';"
                  "huge.length + ',' + needle.length",
                  -1),
              "2097152,1048577");
  }
  void TearDown() override {
    StringClassesTest::TearDown();
    platformSetTickSource(previous_);
  }
  sPlatformMillisecondSource previous_ = nullptr;
};

TEST_F(StringLimitsTest, LongNativeWorkEndsAtTheTimeLimit) {
  const char* scripts[] = {
      // Catastrophic backtracking, through each way into a search.
      "/(a*)*b/.exec(forty)",
      "/(a*)*b/.test(forty)",
      "/(a|aa)+$/('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!')",
      "forty.match(/(a*)*b/)",
      "forty.match(/(a*)*b/g)",
      "forty.search(/(a*)*b/)",
      "forty.replace(/(a*)*b/g, 'x')",
      "forty.split(/(a*)*b/)",
      "new RegExp('(?:a+)+c').exec(forty)",
      // Quadratic searches in one native call.
      "huge.indexOf(needle)",
      "huge.lastIndexOf(needle)",
      "huge.split(needle)",
      "huge.replace(needle, '')",
      // Many rounds of native work, and a repeat loop in the script.
      "huge.replace(/a/g, function () { return 'b'; })",
      "huge.replace(/a/g, '$&$&')",
      "huge.split('')",
      "huge.split(/(?:)/)",
      "huge.match(/a/g)",
      "'aaa'.replace(/a/g, function () { for (;;) {} })",
      "var s = 'ab'; for (;;) s = s.concat(s).substring(0, 100000)",
  };
  for (const char* script : scripts) {
    EXPECT_EQ(run(script, 0), "error -35: time limit reached") << script;
    engine->clearError();
    // The engine goes on afterwards, and searches again normally.
    EXPECT_EQ(run("/(a*)*b/.exec('aab')[0] + 'ok'.toUpperCase()", 0), "aabOK") << script;
  }
}

}  // namespace
