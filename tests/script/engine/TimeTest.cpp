// Time limits, their suspension, the tick callbacks and timed tasks, with the
// platform's millisecond count replaced by a fake clock that the tests move.
#include <memory>

#include "EngineFixture.h"
#include "TestHost.h"
#include "script/javascript/Platform.h"

namespace {

uint32_t gMilliseconds = 0;
uint32_t gStep = 0;  // added on every reading: time passes as the engine looks
uint32_t fakeClock() { return gMilliseconds += gStep; }

class CountingCallback : public sEngineCallback {
 public:
  void tick(sEngine*) override { ticks++; }
  void errorRaised(sEngine*) override { errors++; }
  int32_t ticks = 0;
  int32_t errors = 0;
};

// suspendAndWait(): suspends the limit, lets 200 ms pass while polling, resumes.
void suspendAndWait(sCallContext* c) {
  sRunEngine* e = jsEngineOf(c);
  e->suspendTimeout(true);
  const uint32_t step = gStep;
  gStep = 0;
  for (int i = 0; i < 200; i++) {
    gMilliseconds += 1;
    e->checkContinue();
  }
  gStep = step;
  c->result->setBoolean(e->canContinue());
  e->suspendTimeout(false);
}
// advance(ms): moves the clock.
void advance(sCallContext* c) { gMilliseconds += static_cast<uint32_t>(jsArgument(c, 0).toInteger()); }

const sNativeMember kTimeRows[] = {
    {"suspendAndWait", 0, 0x20, suspendAndWait},
    {"advance", 1, 0x20, advance},
    {nullptr, 0, 0, nullptr},
};

class TimeHost : public testhost::Host {
 public:
  TimeHost() { addTable(0, kTimeRows); }
};

class TimeTest : public HostedEngineTest<TimeHost> {
 protected:
  void SetUp() override {
    gMilliseconds = 1000000;
    gStep = 0;
    previous_ = platformSetTickSource(fakeClock);
    HostedEngineTest::SetUp();
    withHost();
  }
  void TearDown() override {
    HostedEngineTest::TearDown();
    platformSetTickSource(previous_);
  }
  sPlatformMillisecondSource previous_ = nullptr;
};

TEST_F(TimeTest, TimeLimitsAreStoredInFiftyMillisecondTicks) {
  EXPECT_EQ(engine->setTimeLimit(120), 0);
  EXPECT_EQ(engine->getDefaultTimeLimit(), 2);
  EXPECT_EQ(engine->setTimeLimit(0), 100);
  EXPECT_EQ(engine->getDefaultTimeLimit(), 0);
}

TEST_F(TimeTest, NoRunNoTimeLimitAndNoTicks) {
  CountingCallback callback;
  engine->setHostCallback(&callback);
  gStep = 100;
  for (int i = 0; i < 1000; i++) EXPECT_TRUE(engine->checkContinue());
  EXPECT_EQ(callback.ticks, 0);
  EXPECT_FALSE(engine->hasPendingError());
  engine->setHostCallback(nullptr);
}

TEST_F(TimeTest, AnEndlessLoopEndsAtTheDeadline) {
  gStep = 10;
  EXPECT_EQ(run("for (;;) {}", 2), "error -35: time limit reached");
  engine->clearError();
  // No try statement catches it, however deep.
  EXPECT_EQ(run("for (;;) { try { for (;;) {} } catch (e) {} finally { } }", 2), "error -35: time limit reached");
  engine->clearError();
  // A native loop that polls the engine ends too.
  EXPECT_EQ(run("spin()", 2), "error -35: time limit reached");
  engine->clearError();
  // A nested call never outlives the run around it.
  EXPECT_EQ(run("callBack(function () { for (;;) {} }, 0)", 2), "error -35: time limit reached");
}

TEST_F(TimeTest, DefaultLimitAppliesToTopLevelRunsWithLimitZero) {
  engine->setTimeLimit(100);
  gStep = 5;
  EXPECT_EQ(run("var i = 0; while (i < 100000) i++; i", 0), "error -35: time limit reached");
  engine->clearError();
  EXPECT_EQ(run("var i = 0; while (i < 100000) i++; i", -1), "100000");
}

TEST_F(TimeTest, SuspendedLimitMovesTheDeadlineLater) {
  // 4 ticks of limit; 200 ms (4 ticks) pass while suspended; the run goes on
  // afterwards until the moved deadline.
  EXPECT_EQ(run("var ok = suspendAndWait(); advance(150); ok", 4), "true");
  EXPECT_EQ(run("suspendAndWait(); advance(210); var j = 0; while (j < 1000) j++; j", 4),
            "error -35: time limit reached");
}

TEST_F(TimeTest, TickCallbacksRunAtMostEveryHundredMilliseconds) {
  CountingCallback callback;
  engine->setHostCallback(&callback);
  gStep = 1;
  EXPECT_EQ(run("var i = 0; while (i < 200000) i++; i"), "200000");
  // The clock moved 1 ms per reading: one reading per 32 checks, one check
  // per 256 words.
  EXPECT_GT(callback.ticks, 0);
  EXPECT_LT(callback.ticks, 50);
  engine->setHostCallback(nullptr);
}

TEST_F(TimeTest, TaskIntervalsAreTicksCappedWithoutLowerBound) {
  const struct {
    double milliseconds;
    int32_t ticks;
  } cases[] = {{75, 1}, {25, 0}, {1e12, 10000000}, {-5, 0}, {0.0 / 0.0, 0}, {150, 3}};
  for (const auto& c : cases) {
    uint32_t id = engine->scheduleTask(uni("1"), c.milliseconds, false);
    EXPECT_EQ(engine->taskInterval(id), c.ticks) << c.milliseconds;
  }
}

TEST_F(TimeTest, DueTasksRunOnePerCallInSchedulingOrder) {
  EXPECT_EQ(run("var log = ''; 0"), "0");
  uint32_t first = engine->scheduleTask(uni("log += 'a'"), 0, false);
  uint32_t second = engine->scheduleTask(uni("log += 'b'"), 0, false);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  engine->runDueTasks();
  EXPECT_EQ(run("log"), "a");
  engine->runDueTasks();
  EXPECT_EQ(run("log"), "ab");
  EXPECT_EQ(engine->taskCount(), 0);
  // Ids are never used again.
  EXPECT_EQ(engine->scheduleTask(uni("1"), 0, false), 3u);
}

TEST_F(TimeTest, RepeatingTasksComeBackAfterTheirInterval) {
  EXPECT_EQ(run("var n = 0; 0"), "0");
  uint32_t id = engine->scheduleTask(uni("n++"), 100, true);
  engine->runDueTasks();  // not due yet
  EXPECT_EQ(run("n"), "0");
  gMilliseconds += 100;
  engine->runDueTasks();
  EXPECT_EQ(run("n"), "1");
  engine->runDueTasks();
  EXPECT_EQ(run("n"), "1");
  gMilliseconds += 100;
  engine->runDueTasks();
  EXPECT_EQ(run("n"), "2");
  // Cancelling with the wrong repeat flag leaves it.
  engine->cancelTask(id, false);
  EXPECT_EQ(engine->taskCount(), 1);
  engine->cancelTask(id, true);
  EXPECT_EQ(engine->taskCount(), 0);
  engine->cancelTask(99, true);
}

TEST_F(TimeTest, ATaskThatCancelsItselfOrClearsTheListIsNotTouchedAgain) {
  sObject* global = engine->getGlobalObject();
  (void)global;
  EXPECT_EQ(run("var ran = 0; 0"), "0");
  engine->scheduleTask(uni("ran++; hostStop()"), 0, true);
  engine->scheduleTask(uni("ran += 10"), 0, false);
  engine->runDueTasks();
  // The stop cleared every task, the running one included.
  EXPECT_EQ(engine->taskCount(), 0);
  engine->clearError();
  EXPECT_EQ(run("ran"), "1");
}

TEST_F(TimeTest, PendingErrorDeletesEveryTask) {
  engine->scheduleTask(uni("1"), 0, false);
  engine->scheduleTask(uni("2"), 1000, true);
  EXPECT_EQ(run("null.x"), "error 21: null (=null)");
  engine->runDueTasks();
  EXPECT_EQ(engine->taskCount(), 0);
}

}  // namespace
