// Searches that must stop cleanly: catastrophic backtracking stopped by the
// continue check or a step cap, the depth guard, the copy limit, nesting past
// the limit as a syntax error, and long texts and patterns without a stop.
#include <gtest/gtest.h>

#include <string>

#include "script/core/RegExp.h"
#include "tests/script/regexp/RegExpTestUtil.h"

namespace {

// Runs searches and compilations that hit a limit, then checks the reported stop reason or error
// position and the state left behind. Two counters at file scope carry data between the scope
// object, which resets them and installs the callback, and the callback, which counts its calls
// and refuses once the allowance is used up. The hook is static on the expression class, so it
// must be removed before a test that expects no check. Several tests reuse the stopped expression
// to show that the limit leaves no lasting effect.
int gChecks = 0;
int gAllowedChecks = 0;

// Returns true for the first gAllowedChecks calls and false after that. With 20 allowed, call 21
// is the first refusal, so a stopped search leaves gChecks at 21.
bool countingCheck(void* context) {
  ++gChecks;
  if (context) ++*static_cast<int*>(context);
  return gChecks <= gAllowedChecks;
}

// Installs the continue check for one test and removes it afterwards.
struct CheckScope {
  explicit CheckScope(int allowed, void* context = nullptr) {
    gChecks = 0;
    gAllowedChecks = allowed;
    sRegExp::setContinueCheck(countingCheck, context);
  }
  ~CheckScope() { sRegExp::setContinueCheck(nullptr, nullptr); }
};

std::u16string repeat(const std::u16string& s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RegExpLimits, CatastrophicPatternIsStoppedByTheContinueCheck) {
  int calls = 0;
  // The hook keeps a pointer to calls, so calls is declared first and outlives the scope that
  // removes the hook.
  CheckScope scope(20, &calls);
  const struct {
    std::u16string pattern;
    std::u16string text;
  } table[] = {
      {u"(a*)*b", repeat(u"a", 40)},      {u"(a|aa)+$", repeat(u"a", 60) + u"b"}, {u"(?:a+)+c", repeat(u"a", 50)},
      {u"((a|b)*)*x", repeat(u"ab", 30)}, {u"(|a){1000000000}$", u"aab"},
  };
  for (const auto& c : table) {
    // One scope covers the whole table. Without this reset the second row would begin at 21 and be
    // refused at its first check.
    gChecks = 0;
    sRegExp re(U(c.pattern));
    ASSERT_EQ(re.errorPosition(), -1);
    // The cast to a const reference makes the temporary addressable; it lives until the end of the
    // full statement.
    EXPECT_FALSE(re.exec(U(c.text), false, false)) << narrow(&static_cast<const sUniString&>(U(c.pattern)));
    EXPECT_EQ(re.stopReason(), sRegExp::kStoppedByCheck);
    EXPECT_EQ(gChecks, 21);  // the check that said stop was the last one
    EXPECT_EQ(re.captureCount(), 0);
    EXPECT_EQ(re.currentIndex(), 0);
    EXPECT_LE(re.steps(), 21 * sRegExp::kStepsPerCheck);
  }
  EXPECT_GT(calls, 0);
}

TEST(RegExpLimits, StoppedExpressionSearchesNormallyAgain) {
  sRegExp re(U(u"(a*)*b"));
  {
    // The inner block removes the check before the expression is used again.
    CheckScope scope(2);
    EXPECT_FALSE(re.exec(U(repeat(u"a", 40)), false, false));
    EXPECT_EQ(re.stopReason(), sRegExp::kStoppedByCheck);
  }
  ASSERT_TRUE(re.exec(U(u"aab"), false, false));
  EXPECT_EQ(re.stopReason(), sRegExp::kNotStopped);
  EXPECT_EQ(summary(re, true), "0,3|aa");
}

TEST(RegExpLimits, WithoutACheckSearchesRunToTheirAnswer) {
  // Small enough to finish: the answer is exact, and nothing stops it.
  sRegExp re(U(u"(a*)*b"));
  EXPECT_FALSE(re.exec(U(repeat(u"a", 12)), false, false));
  EXPECT_EQ(re.stopReason(), sRegExp::kNotStopped);
  EXPECT_GT(re.steps(), 1000);
}

TEST(RegExpLimits, StepCapStopsAnExpressionWithoutAnEngine) {
  sRegExp re(U(u"(a|aa)*c"));
  re.setStepLimit(5000);
  EXPECT_FALSE(re.exec(U(repeat(u"a", 40)), false, false));
  EXPECT_EQ(re.stopReason(), sRegExp::kStepLimit);
  // The step that exceeds the cap is counted too, hence 5000 + 1.
  EXPECT_EQ(re.steps(), 5001);
  EXPECT_TRUE(re.exec(U(u"aac"), false, false));
  EXPECT_EQ(re.stopReason(), sRegExp::kNotStopped);
}

TEST(RegExpLimits, DepthGuardFailsTheSearchCleanly) {
  sRegExp re(U(u"((((((a))))))"));
  re.setDepthLimit(4);
  EXPECT_FALSE(re.exec(U(u"xa"), false, false));
  EXPECT_EQ(re.stopReason(), sRegExp::kDepthLimit);
  EXPECT_EQ(re.captureCount(), 0);
  re.setDepthLimit(sRegExp::kMaxMatchDepth);
  ASSERT_TRUE(re.exec(U(u"xa"), false, false));
  EXPECT_EQ(re.lastMatchStart(), 1);
}

// Errors point at the construct that goes one level too deep. Stacked quantifiers nest as well:
// after the one-unit atom, each "{1}" takes three units, so number n + 1 starts at 1 + 3 * n. In
// the last row group n opens at 3 * (n - 1), and its "|" lies two units further on.
TEST(RegExpLimits, NestingPastTheLimitIsASyntaxError) {
  const int n = sRegExp::kMaxNesting;
  struct {
    std::u16string pattern;
    int32_t error;
  } table[] = {
      {repeat(u"(", n) + u"a" + repeat(u")", n), -1},
      {repeat(u"(", n + 1) + u"a" + repeat(u")", n + 1), n},
      {repeat(u"(?:", n + 1) + u"a" + repeat(u")", n + 1), 3 * n},
      {repeat(u"(", 100000), 128},
      {u"a" + repeat(u"{1}", n), -1},
      {u"a" + repeat(u"{1}", n + 1), 1 + 3 * n},
      {u"a" + repeat(u"*", 5000), 1 + n},
      {repeat(u"(a|", n) + repeat(u")", n), 2 + 3 * (n - 1)},  // the innermost alternation is one level too deep
  };
  for (const auto& c : table) {
    sRegExp re(U(c.pattern));
    EXPECT_EQ(re.errorPosition(), c.error) << c.pattern.size();
  }
}

TEST(RegExpLimits, DeepestAllowedNestingMatches) {
  const int n = sRegExp::kMaxNesting;
  // The n - 1 groups and the quantifier inside them together use exactly n levels.
  sRegExp re(U(repeat(u"(?:", n - 1) + u"a*" + repeat(u")", n - 1) + u"b"));
  ASSERT_EQ(re.errorPosition(), -1);
  ASSERT_TRUE(re.exec(U(u"aaab"), false, false));
  EXPECT_EQ(summary(re, true), "0,4");
}

TEST(RegExpLimits, LongTextsAndPatternsNeedNoDeepStack) {
  const int n = 200000;
  EXPECT_EQ(search(u"a*", "", repeat(u"a", n)), "0," + std::to_string(n));
  EXPECT_EQ(search(u"(?:ab)*c", "", repeat(u"ab", n / 2) + u"c"), "0," + std::to_string(n + 1));
  // This text is shorter because the search fails, and retrying from each start can make the work
  // grow with the square of the length.
  EXPECT_EQ(search(u"a*b", "", repeat(u"a", 3000)), "none");
  EXPECT_EQ(search(u"(.)*x", "", repeat(u"y", n) + u"x"), "0," + std::to_string(n + 1) + "|y");
  EXPECT_EQ(search(u"(a|b)*c", "", repeat(u"ab", 20000) + u"c"), "0,40001|b");
  // A pattern of many atoms, and a class with many members.
  EXPECT_EQ(search(repeat(u"[a]b", 20000), "", repeat(u"ab", 20000)), "0,40000");
  EXPECT_EQ(search(repeat(u"a|", 20000) + u"b", "", u"b"), "0,1");
}

TEST(RegExpLimits, RepetitionCopiesPastTheLimitStopTheSearch) {
  // The previous test runs this pattern over 40000 repetitions successfully; 100000 exceed the
  // copy limit.
  sRegExp re(U(u"(a|b)*c"));
  EXPECT_FALSE(re.exec(U(repeat(u"a", 100000) + u"c"), false, false));
  EXPECT_EQ(re.stopReason(), sRegExp::kAtomLimit);
  EXPECT_EQ(re.currentIndex(), 0);
  ASSERT_TRUE(re.exec(U(u"abc"), false, false));
  EXPECT_EQ(summary(re, true), "0,3|b");
}

TEST(RegExpLimits, HugeBoundsNeitherOverflowNorLoop) {
  // Once both letters are consumed, the remaining required repetitions can only match empty text,
  // so they must not be run one by one.
  EXPECT_EQ(search(u"(?:a*){2147483647}b", "", u"aab"), "0,3");
  EXPECT_EQ(search(u"(|a){2147483647}$", "", u"a"), "0,1|a");
  EXPECT_EQ(search(u"(){99999999999999999999}x", "", u"x"), "0,1|");
  EXPECT_EQ(search(u"a{2147483647,2147483647}", "", u"aaa"), "none");
  EXPECT_EQ(search(u"a{2147483646,}?", "", u"aa"), "none");
  EXPECT_EQ(search(u"(a)\\99999999999999999999", "", u"a"), "none");
}

}  // namespace
