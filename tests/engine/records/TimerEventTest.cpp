// Event records and registry hooks; timers against an injected tick count:
// order, re-arming, dispatch ownership and timers due at creation.
#include <gtest/gtest.h>

#include <vector>

#include "engine/HTEvent.h"
#include "engine/HTList.h"
#include "engine/HTTimer.h"

namespace {

// The timers read this variable in place of a clock, so a test moves time by assigning to it and
// never has to wait.
uint32_t gNow = 0;
uint32_t fakeTick() { return gNow; }

struct TimerTest : ::testing::Test {
  void SetUp() override {
    gNow = 1000;
    // Installed before a timer exists, because a relative expiry is counted from the tick at
    // creation: at 1000, a delay of 30 falls due at 1030.
    HTTimer_setTickFunction(fakeTick);
  }
  // Deletes from the head until the list is empty, which ends only because HTTimer_delete unlinks
  // the timer. The list outlives a test, so leftovers would show up in the next one's listed().
  // Unlisted timers are not reached here and must be deleted by the test that made them.
  void TearDown() override {
    while (HTTimer* t = static_cast<HTTimer*>(HTList_firstObject(HTTimer_list()))) HTTimer_delete(t);
    HTTimer_setTickFunction(nullptr);
  }
};

int gCalls = 0;
HTEventType gLastType = 0;
// The result 7 lets a test tell the callback's own answer, passed through HTTimer_dispatch, from
// the -1 of a refused dispatch.
int countCall(HTTimer*, void*, HTEventType type) {
  gCalls++;
  gLastType = type;
  return 7;
}
// Frees the timer while it is being dispatched, so whoever ran this callback must not read the
// timer afterwards.
int deleteItself(HTTimer* timer, void*, HTEventType) {
  gCalls++;
  HTTimer_delete(timer);
  return 0;
}

std::vector<HTTimer*> listed() {
  std::vector<HTTimer*> out;
  // HTList_nextObject advances the pointer it is given, so the walk uses a local cursor and leaves
  // the list as it was.
  HTList* cursor = HTTimer_list();
  while (void* t = HTList_nextObject(&cursor)) out.push_back(static_cast<HTTimer*>(t));
  return out;
}

TEST_F(TimerTest, EqualExpiriesSortNewestFirstBeforeLaterOnes) {
  HTTimer* t50 = HTTimer_new(nullptr, countCall, nullptr, 50, 1, 0);
  HTTimer* first20 = HTTimer_new(nullptr, countCall, nullptr, 20, 1, 0);
  HTTimer* second20 = HTTimer_new(nullptr, countCall, nullptr, 20, 1, 0);
  // The expiries are 1050, 1020 and 1020. A new timer goes in front of one with an equal expiry,
  // so second20 leads.
  EXPECT_EQ(listed(), (std::vector<HTTimer*>{second20, first20, t50}));
  EXPECT_EQ(gCalls, 0);
}

TEST_F(TimerTest, RepetitiveTimerExpiresAPeriodAfterItsDispatch) {
  HTTimer* t = HTTimer_new(nullptr, countCall, nullptr, 30, 1, 1);
  // Well past the first expiry of 1030, to show the base of the next one: 5000 + 30 = 5030 from
  // the dispatch, not 1030 + 30 = 1060 from the missed expiry.
  gNow = 5000;
  gCalls = 0;
  EXPECT_EQ(HTTimer_dispatch(t), 7);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gLastType, HTEvent_TIMEOUT);
  EXPECT_EQ(t->expires, 5030u);
  EXPECT_EQ(listed(), std::vector<HTTimer*>{t});
}

TEST_F(TimerTest, DispatchedOneShotLeavesTheListAndBelongsToItsCallback) {
  HTTimer* t = HTTimer_new(nullptr, countCall, nullptr, 30, 1, 0);
  EXPECT_EQ(HTTimer_dispatch(t), 7);
  EXPECT_TRUE(listed().empty());
  // The record is still allocated, since countCall did not delete it, but a timer outside the list
  // is not dispatched again.
  EXPECT_EQ(HTTimer_dispatch(t), -1);
  EXPECT_EQ(HTTimer_new(t, countCall, nullptr, 10, 1, 0), nullptr);  // not listed: not re-armed
  EXPECT_EQ(HTTimer_delete(t), 1);
}

TEST_F(TimerTest, RearmingADeletedTimerAnswersNull) {
  HTTimer* t = HTTimer_new(nullptr, countCall, nullptr, 30, 1, 0);
  HTTimer_delete(t);
  // The pointer is stale here. Its value may be compared with the listed timers, but nothing may
  // be read through it.
  EXPECT_EQ(HTTimer_new(t, countCall, nullptr, 30, 1, 0), nullptr);
}

TEST_F(TimerTest, RearmingMovesTheTimerToItsNewPlace) {
  HTTimer* a = HTTimer_new(nullptr, countCall, nullptr, 10, 1, 0);
  HTTimer* b = HTTimer_new(nullptr, countCall, nullptr, 20, 1, 0);
  // The same record is reused and must stay listed once. Its expiry goes from 1010 to 1040, behind
  // b at 1020, and then to 1005, in front of it.
  EXPECT_EQ(HTTimer_new(a, countCall, nullptr, 40, 1, 0), a);
  EXPECT_EQ(listed(), (std::vector<HTTimer*>{b, a}));
  EXPECT_EQ(HTTimer_new(a, countCall, nullptr, 5, 1, 0), a);  // earlier again
  EXPECT_EQ(listed(), (std::vector<HTTimer*>{a, b}));
}

TEST_F(TimerTest, AbsoluteTimerKeepsTheGivenTimeAndItsDistanceAsPeriod) {
  // The 0 after the time makes 1600 an absolute tick, so millis becomes the distance from now:
  // 1600 - 1000 = 600.
  HTTimer* t = HTTimer_new(nullptr, countCall, nullptr, 1600, 0, 0);
  EXPECT_EQ(t->expires, 1600u);
  EXPECT_EQ(t->millis, 600);
  EXPECT_FALSE(HTTimer_isRelative(t));
}

TEST_F(TimerTest, TimerDueAtCreationRunsAtOnce) {
  gCalls = 0;
  HTTimer* t = HTTimer_new(nullptr, countCall, nullptr, 0, 1, 0);
  EXPECT_EQ(gCalls, 1);
  ASSERT_NE(t, nullptr);  // a one-shot its callback kept: the caller owns it, unlisted
  EXPECT_TRUE(listed().empty());
  HTTimer_delete(t);
}

TEST_F(TimerTest, OneShotDeletedByItsCallbackAtCreationIsNotHandedBack) {
  gCalls = 0;
  // HTTimer_new must notice that the callback freed the timer, or it would return a dangling
  // pointer.
  EXPECT_EQ(HTTimer_new(nullptr, deleteItself, nullptr, 0, 1, 0), nullptr);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(HTTimer_new(nullptr, deleteItself, nullptr, 500, 0, 0), nullptr);  // absolute, past
  EXPECT_EQ(gCalls, 2);
}

TEST_F(TimerTest, RepetitiveTimerOfPeriodZeroRunsOnceAndWaitsForItsOwner) {
  gCalls = 0;
  // With period 0 the next expiry equals the current tick, so the timer is due again at once.
  // Running it until it is no longer due would never end, hence one call per creation or dispatch.
  HTTimer* t = HTTimer_new(nullptr, countCall, nullptr, 0, 1, 1);
  EXPECT_EQ(gCalls, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(HTTimer_hasTimerExpired(t), 1);  // due again, for the owner's next poll
  EXPECT_EQ(HTTimer_dispatch(t), 7);
  EXPECT_EQ(gCalls, 2);
}

TEST_F(TimerTest, ExpiryIsJudgedAcrossTheTickWrap) {
  // 0xFFFFFFF0 + 0x20 wraps to 0x10. At 0xFFFFFFF8 the tick is numerically above 0x10 although
  // 0x18 ticks remain, so a plain now >= expires would fail the first row.
  struct Case {
    uint32_t created, delay, now;
    int expired;
  } cases[] = {
      {0xFFFFFFF0u, 0x20, 0xFFFFFFF8u, 0},
      {0xFFFFFFF0u, 0x20, 0x00000005u, 0},
      {0xFFFFFFF0u, 0x20, 0x00000010u, 1},
      {0xFFFFFFF0u, 0x20, 0x00000100u, 1},
      {100, 50, 149, 0},
      {100, 50, 150, 1},
  };
  for (const Case& c : cases) {
    gNow = c.created;
    HTTimer* t = HTTimer_new(nullptr, countCall, nullptr, c.delay, 1, 0);
    gNow = c.now;
    EXPECT_EQ(HTTimer_hasTimerExpired(t), c.expired) << std::hex << c.created << "+" << c.delay << " at " << c.now;
    HTTimer_delete(t);
  }
  EXPECT_EQ(HTTimer_hasTimerExpired(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Events.

int noop(SOCKET, void*, HTEventType) { return 0; }

struct Registration {
  SOCKET s = -1;
  HTEventType type = 0;
  HTEvent* event = nullptr;
  int calls = 0;
} gRegistered;

int recordRegister(SOCKET s, HTEventType type, HTEvent* event) {
  // The right-hand side is built in full before the assignment, so the old call count is read
  // before it is overwritten.
  gRegistered = {s, type, event, gRegistered.calls + 1};
  return 0;
}
// Shares the call counter with recordRegister and leaves the event pointer of the last
// registration in place.
int recordUnregister(SOCKET s, HTEventType type) {
  gRegistered.s = s;
  gRegistered.type = type;
  gRegistered.calls++;
  return 0;
}

TEST(EventTest, NewEventNeedsACallback) {
  EXPECT_EQ(HTEvent_new(nullptr, nullptr, 20, -1), nullptr);
  int param = 0;
  HTEvent* event = HTEvent_new(noop, &param, 20, 5000);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->param, &param);
  EXPECT_EQ(event->priority, 20);
  EXPECT_EQ(event->millis, 5000);
  EXPECT_EQ(HTEvent_setPriority(event, 3), 1);
  EXPECT_EQ(event->priority, 3);
  EXPECT_EQ(HTEvent_delete(event), 1);
}

TEST(EventTest, NullEventsAreRefused) {
  EXPECT_EQ(HTEvent_delete(nullptr), 0);
  EXPECT_EQ(HTEvent_setCallback(nullptr, noop), 0);
  EXPECT_EQ(HTEvent_setParam(nullptr, nullptr), 0);
  EXPECT_EQ(HTEvent_setPriority(nullptr, 1), 0);
  EXPECT_EQ(HTEvent_setTimeout(nullptr, 1), 0);
}

TEST(EventTest, RegisteringBeforeTheHooksAreInstalledRegistersNothing) {
  // The hooks belong to the process, so both are cleared first, whatever ran before.
  HTEvent_setRegisterCallback(nullptr);
  HTEvent_setUnregisterCallback(nullptr);
  gRegistered = {};
  HTEvent event{20, -1, noop, nullptr, nullptr};
  EXPECT_EQ(HTEvent_register(5, HTEvent_READ, &event), -1);
  EXPECT_EQ(HTEvent_unregister(5, HTEvent_READ), -1);
  EXPECT_EQ(gRegistered.calls, 0);
  EXPECT_EQ(HTEvent_isCallbacksRegistered(), 0);
}

TEST(EventTest, InstalledHooksReceiveEveryRegistration) {
  HTEvent_setRegisterCallback(recordRegister);
  EXPECT_EQ(HTEvent_isCallbacksRegistered(), 0);  // both hooks are needed
  HTEvent_setUnregisterCallback(recordUnregister);
  EXPECT_EQ(HTEvent_isCallbacksRegistered(), 1);
  gRegistered = {};
  HTEvent event{20, -1, noop, nullptr, nullptr};
  EXPECT_EQ(HTEvent_register(9, HTEvent_WRITE, &event), 0);
  EXPECT_EQ(gRegistered.s, 9);
  EXPECT_EQ(gRegistered.type, HTEvent_WRITE);
  // The hook gets the caller's own pointer, not a copy, so an event must outlive its registration.
  EXPECT_EQ(gRegistered.event, &event);
  EXPECT_EQ(HTEvent_unregister(9, HTEvent_CONNECT), 0);
  EXPECT_EQ(gRegistered.type, HTEvent_CONNECT);
  EXPECT_EQ(gRegistered.calls, 2);
  HTEvent_setRegisterCallback(nullptr);
  HTEvent_setUnregisterCallback(nullptr);
}

TEST(EventTest, EventTypesCarryTheirClassInTheHighBits) {
  // READ and CLOSE share index 0 but have the separate bits 0x1 and 0x4. No two rows share a bit,
  // so the bits can be combined in one mask.
  struct {
    HTEventType type;
    int index, bits;
  } cases[] = {{HTEvent_READ, 0, 0x1},     {HTEvent_CLOSE, 0, 0x4},  {HTEvent_WRITE, 1, 0x8},
               {HTEvent_CONNECT, 1, 0x10}, {HTEvent_OOB, 2, 0x20},   {HTEvent_TIMEOUT, 3, 0x40},
               {HTEvent_FLUSH, 3, 0x100},  {HTEvent_RESET, 3, 0x200}};
  for (const auto& c : cases) {
    EXPECT_EQ(HTEvent_INDEX(c.type), c.index) << std::hex << c.type;
    EXPECT_EQ(HTEvent_BITS(c.type), c.bits) << std::hex << c.type;
  }
}

}  // namespace
