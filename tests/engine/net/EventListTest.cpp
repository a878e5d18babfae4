// The socket event list: registrations per socket and class, their repeating
// time-out timers, and the one-socket poll that knows when a connect is
// pending on the socket.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <vector>

#include "engine/HTEvent.h"
#include "engine/HTEvtLst.h"
#include "engine/HTTimer.h"
#include "tests/engine/net/Loopback.h"

namespace {

// Exercises the records kept per socket, the timers that an event's millis starts, and
// HTEventList_pollSocket. Registering puts an event into a slot of the socket's record,
// HTEventList_lookup shows that record, and unregistering the last event frees it. Time comes from
// gNow through fakeTick, so a test moves the clock by hand and dispatches an expired timer itself;
// the callback record then notes the call in gDeliveries. gNow is not reset between tests, so they
// rely on differences and not on its value.
uint32_t gNow = 1000;
uint32_t fakeTick() { return gNow; }

struct Delivery {
  SOCKET s;
  void* param;
  HTEventType type;
};
std::vector<Delivery> gDeliveries;

int record(SOCKET s, void* param, HTEventType type) {
  gDeliveries.push_back({s, param, type});
  return 0;
}

class EventList : public ::testing::Test {
 protected:
  void SetUp() override {
    HTTimer_setTickFunction(fakeTick);
    ASSERT_EQ(HTEventInit(), 1);
    gDeliveries.clear();
    // The events start without a time-out, so only a test that sets millis gets a timer. The
    // fixture itself is the callback's param, which lets a delivery be matched to it.
    for (HTEvent* e : {&read_, &write_, &oob_}) *e = HTEvent{20, -1, record, this, nullptr};
  }
  void TearDown() override {
    HTEventTerminate();
    HTTimer_setTickFunction(nullptr);
  }
  // Socket numbers are only keys here; nothing is opened.
  static constexpr SOCKET kSock = 500;
  HTEvent read_{}, write_{}, oob_{};
};

TEST_F(EventList, InitInstallsTheHooks) {
  EXPECT_EQ(HTEvent_isCallbacksRegistered(), 1);
  EXPECT_EQ(HTEvent_register(kSock, HTEvent_READ, &read_), 0);
  // HTEvent_register reaches the list only through the installed hooks, so a record here shows
  // that they work. With 0 as second argument the lookup gives null for a socket without a record.
  EXPECT_NE(HTEventList_lookup(kSock, 0), nullptr);
  // TearDown calls this again, so a second terminate has to be harmless.
  HTEventTerminate();
  EXPECT_EQ(HTEvent_isCallbacksRegistered(), 0);
  EXPECT_EQ(HTEventList_lookup(kSock, 0), nullptr);
}

TEST_F(EventList, RecordStaysWhileAnySlotHoldsAnEvent) {
  HTEventList_register(kSock, HTEvent_READ, &read_);
  HTEventList_register(kSock, HTEvent_WRITE, &write_);
  HTSockEvents* rec = HTEventList_lookup(kSock, 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->events[0], &read_);
  EXPECT_EQ(rec->events[1], &write_);
  EXPECT_EQ(HTEventList_unregister(kSock, HTEvent_READ), 0);
  EXPECT_EQ(HTEventList_lookup(kSock, 0), rec) << "WRITE still registered";
  EXPECT_EQ(HTEventList_unregister(kSock, HTEvent_WRITE), 0);
  EXPECT_EQ(HTEventList_lookup(kSock, 0), nullptr) << "the empty record is freed";
}

TEST_F(EventList, SlotsFollowTheEventClass) {
  HTEventList_register(kSock, HTEvent_OOB, &oob_);
  // CONNECT goes to slot 1, the same one WRITE uses, so a socket has one place for the two.
  HTEventList_register(kSock, HTEvent_CONNECT, &write_);
  HTSockEvents* rec = HTEventList_lookup(kSock, 0);
  EXPECT_EQ(rec->events[2], &oob_);
  EXPECT_EQ(rec->events[1], &write_);
  EXPECT_EQ(rec->events[0], nullptr);
}

TEST_F(EventList, EngineEventsAndInvalidSocketsRegisterNothing) {
  // These types have no slot in a record. Registering them returns 0 like a success but leaves no
  // record behind.
  for (HTEventType t : {HTEvent_BEGIN, HTEvent_TIMEOUT, HTEvent_END, HTEvent_FLUSH, HTEvent_RESET})
    EXPECT_EQ(HTEventList_register(kSock, t, &read_), 0);
  EXPECT_EQ(HTEventList_lookup(kSock, 0), nullptr);
  EXPECT_EQ(HTEventList_register(INVSOC, HTEvent_READ, &read_), 0);
  EXPECT_EQ(HTEventList_lookup(INVSOC, 1), nullptr);
}

TEST_F(EventList, UnregisterOfAnUnknownSocketFails) {
  // A valid socket without a record is an error, while INVSOC on the next line is ignored and
  // returns 0.
  EXPECT_EQ(HTEventList_unregister(kSock, HTEvent_READ), -1);
  EXPECT_EQ(HTEventList_unregister(INVSOC, HTEvent_READ), 0);
  HTEventList_register(kSock, HTEvent_READ, &read_);
  EXPECT_EQ(HTEventList_unregister(kSock, HTEvent_END), 0) << "a type without slot changes nothing";
  EXPECT_NE(HTEventList_lookup(kSock, 0), nullptr);
}

TEST_F(EventList, NoTimeoutMeansNoTimer) {
  HTEventList_register(kSock, HTEvent_READ, &read_);
  EXPECT_EQ(HTEventList_lookup(kSock, 0)->timeouts[0], nullptr);
}

TEST_F(EventList, TimeoutRepeatsWhileTheEventStaysRegistered) {
  read_.millis = 100;
  HTEventList_register(kSock, HTEvent_READ, &read_);
  HTSockEvents* rec = HTEventList_lookup(kSock, 0);
  HTTimer* timer = rec->timeouts[0];
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(HTTimer_hasTimerExpired(timer), 0);
  // Registering again must not leave a second timer running for the same slot.
  HTEventList_register(kSock, HTEvent_READ, &read_);
  EXPECT_EQ(rec->timeouts[0], timer) << "a second registration re-arms the same timer";

  // The timer expires at exactly 100 ms and not only after it: set at 1000, it is due at 1100.
  gNow += 100;
  ASSERT_EQ(HTTimer_hasTimerExpired(timer), 1);
  HTTimer_dispatch(timer);
  ASSERT_EQ(gDeliveries.size(), 1u);
  EXPECT_EQ(gDeliveries[0].s, kSock);
  EXPECT_EQ(gDeliveries[0].param, this);
  // The callback gets TIMEOUT in place of the READ it was registered for, and so can tell the two
  // apart.
  EXPECT_EQ(gDeliveries[0].type, HTEvent_TIMEOUT);
  EXPECT_EQ(HTTimer_hasTimerExpired(timer), 0) << "re-armed a period later";
  // The next period runs from the dispatch: 1100 plus 100 makes 1200.
  gNow += 100;
  EXPECT_EQ(HTTimer_hasTimerExpired(timer), 1);

  // This frees the record and its timer, so rec and timer must not be used after it.
  HTEventList_unregister(kSock, HTEvent_READ);
  EXPECT_EQ(HTEventList_lookup(kSock, 0), nullptr) << "timer and record are gone";
}

TEST_F(EventList, TimeoutOfAForeignTimerFails) {
  HTEventList_register(kSock, HTEvent_READ, &read_);
  // The list did not create this timer, so it matches no slot of the record. The test owns it and
  // has to delete it.
  HTTimer* other = HTTimer_new(nullptr, HTEventList_timeout, nullptr, 1000, 1, 0);
  EXPECT_EQ(HTEventList_timeout(other, HTEventList_lookup(kSock, 0), HTEvent_TIMEOUT), -1);
  HTTimer_delete(other);
}

TEST_F(EventList, PollTellsAFailedConnectFromAReset) {
  looptest::Listener listener;
  int ours = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = looptest::address("127.0.0.1", listener.port());
  // The socket still blocks, and the kernel completes the connect through the listener's backlog
  // before anyone accepts.
  ASSERT_EQ(::connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listener.resetClient(listener.acceptOne());
  // Waits for the reset to arrive; polling earlier could find the socket still without an error.
  pollfd p{ours, POLLIN, 0};
  ::poll(&p, 1, 2000);

  HTEventList_register(ours, HTEvent_CONNECT, &write_);
  int r = 1, w = 0, e = 1;
  EXPECT_EQ(HTEventList_pollSocket(ours, &r, &w, &e), 1);
  EXPECT_EQ(e, 1) << "an error while a connect is registered: the connect failed";
  EXPECT_EQ(r, 0);

  HTEventList_unregister(ours, HTEvent_CONNECT);
  // The poll writes its answers over the questions, so the flags are set again. The error is still
  // on the socket, and only the registration has changed.
  r = 1, e = 1;
  EXPECT_EQ(HTEventList_pollSocket(ours, &r, &w, &e), 1);
  EXPECT_EQ(r, 1) << "without a pending connect an error is a read (end of data)";
  EXPECT_EQ(e, 0);
  ::close(ours);
}

TEST_F(EventList, PollWithAllFlagsZeroLeavesThemZero) {
  looptest::Listener listener;
  int ours = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = looptest::address("127.0.0.1", listener.port());
  ASSERT_EQ(::connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int r = 0, w = 0, e = 0;
  // A newly connected socket is writable, yet this is not reported because w was 0. Asking for it
  // below gives 1.
  EXPECT_EQ(HTEventList_pollSocket(ours, &r, &w, &e), 0);
  EXPECT_EQ(r + w + e, 0);
  w = 1;
  EXPECT_EQ(HTEventList_pollSocket(ours, &r, &w, &e), 1);
  EXPECT_EQ(w, 1);
  ::close(ours);
  // Set to 1 so that the sum below shows the failing call clearing them.
  r = w = e = 1;
  EXPECT_EQ(HTEventList_pollSocket(INVSOC, &r, &w, &e), -1);
  EXPECT_EQ(r + w + e, 0);
}

}  // namespace
