// The stopwatch and its time arithmetic, on a clock the tests move by hand.
#include <gtest/gtest.h>

#include "hostbridge/Timer.h"

namespace {

using Vantrel::Kro::Timer;
using Vantrel::Kro::TimeValue;

// Checks sums, differences and ordering of TimeValue, then the timer itself. A Timer built with
// fakeClock reads gNow, so a test moves time by assigning it and never has to sleep. gNow is
// shared, so the fixture sets it back to {100, 0} before each test.
TimeValue gNow;
TimeValue fakeClock() { return gNow; }

std::string show(const TimeValue& t) {
  return "{" + std::to_string(t.seconds) + ", " + std::to_string(t.milliseconds) + "}";
}

struct ArithmeticCase {
  const char* name;
  TimeValue a;
  char op;
  TimeValue b;
  TimeValue result;
};

class TimeArithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(TimeArithmetic, ComputesTheExpectedValue) {
  const auto& c = GetParam();
  const TimeValue got = c.op == '+' ? c.a + c.b : c.a - c.b;
  EXPECT_EQ(got, c.result) << show(c.a) << ' ' << c.op << ' ' << show(c.b) << " gave " << show(got);
}

// Borrowing: 200 - 900 takes one second, giving 1200 - 900 = 300 ms and 10 - 1 - 9 = 0 s.
// Carrying: 700 + 600 = 1300 leaves 300 ms and adds a second, 1 + 2 + 1 = 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeArithmetic,
    ::testing::Values(ArithmeticCase{"DifferenceBorrowsASecond", {10, 200}, '-', {9, 900}, {0, 300}},
                      ArithmeticCase{"NegativeDifferenceIsZero", {10, 200}, '-', {10, 300}, {0, 0}},
                      ArithmeticCase{"DifferenceOfEqualTimes", {5, 5}, '-', {5, 5}, {0, 0}},
                      ArithmeticCase{"PlainDifference", {12, 900}, '-', {10, 100}, {2, 800}},
                      ArithmeticCase{"SumCarriesMilliseconds", {1, 700}, '+', {2, 600}, {4, 300}},
                      ArithmeticCase{"SumOfExactSecond", {0, 500}, '+', {0, 500}, {1, 0}},
                      ArithmeticCase{"SumWithoutCarry", {1, 1}, '+', {2, 2}, {3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeOrder, SecondsFirstThenMilliseconds) {
  EXPECT_TRUE((TimeValue{1, 999} < TimeValue{2, 0}));
  EXPECT_TRUE((TimeValue{2, 1} < TimeValue{2, 2}));
  EXPECT_FALSE((TimeValue{2, 2} < TimeValue{2, 2}));
  EXPECT_FALSE((TimeValue{3, 0} < TimeValue{2, 999}));
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { gNow = {100, 0}; }
  Timer timer{fakeClock};
};

// A timer that was never started reads zero however far the clock has moved.
TEST_F(TimerTest, ElapsedRightAfterResetIsZero) {
  gNow = {500, 500};
  EXPECT_EQ(timer.Elapsed(), (TimeValue{0, 0}));
  timer.Start();
  gNow = {501, 0};
  timer.Reset();
  EXPECT_EQ(timer.Elapsed(), (TimeValue{0, 0}));
}

TEST_F(TimerTest, ElapsedOfARunningTimerCountsFromStart) {
  timer.Start();
  gNow = {102, 250};
  EXPECT_EQ(timer.Elapsed(), (TimeValue{2, 250}));
}

// A second Start() that restarted the count would give {1, 500}.
TEST_F(TimerTest, StartOnARunningTimerChangesNothing) {
  timer.Start();
  gNow = {103, 0};
  timer.Start();
  gNow = {104, 500};
  EXPECT_EQ(timer.Elapsed(), (TimeValue{4, 500}));
}

TEST_F(TimerTest, ClockGoingBackGivesZeroNotNegative) {
  timer.Start();
  gNow = {99, 0};
  EXPECT_EQ(timer.Elapsed(), (TimeValue{0, 0}));
}

// The real clock's value is unknown, so just the millisecond range is checked.
TEST(TimerClock, MonotonicClockGivesValidMilliseconds) {
  EXPECT_LT(Timer::monotonicNow().milliseconds, 1000u);
  Timer timer;
  EXPECT_EQ(timer.Elapsed(), (TimeValue{0, 0}));
}

}  // namespace
