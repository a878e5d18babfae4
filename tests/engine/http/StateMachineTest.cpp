// The HTTP module's state machine against a scripted loopback server: how a
// net ends on CLOSE and TIMEOUT, a server that closes before answering, the
// head of a body-carrying request going out alone, and the body-write delay.
#include <gtest/gtest.h>

#include "EngineDriver.h"
#include "engine/HTError.h"
#include "engine/HTTimer.h"
#include "peers/Peers.h"

using enginetest::Transaction;

namespace {

// Both the element and the location have to match, so the same element recorded from another
// location does not count. A request with no recorded errors gives false.
bool hasElement(HTRequest* request, int element, const char* where) {
  HTList* cur = HTRequest_error(request);
  HTError* e;
  while ((e = static_cast<HTError*>(HTList_nextObject(&cur))))
    if (HTError_element(e) == element && strcmp(HTError_location(e), where) == 0) return true;
  return false;
}

// Pumps until the request's head has gone out (the server's script has read it).
void sendHead(Transaction& t, const peers::FaultServer& server) {
  // A fatal assertion returns only from this void helper and not from the test that called it.
  ASSERT_TRUE(t.start());
  // Stops at the first counted head byte or once the request has an input stream. With one
  // millisecond of sleep per round, 2000 rounds bound the wait at no less than two seconds.
  for (int i = 0;
       i < 2000 && HTNet_headerBytesWritten(HTRequest_net(t.request)) == 0 && !HTRequest_inputStream(t.request); ++i) {
    HTNet* net = HTRequest_net(t.request);
    int r = 0, w = 1, e = 1;
    // The three flags are both question and answer: r goes in as 0, so readability is not asked
    // for, and w is only still set if the socket can be written. Just WRITE events are delivered
    // here, which leaves any response to a later run().
    if (HTEventList_pollSocket(HTNet_socket(net), &r, &w, &e) > 0 && w) HTNet_execute(net, HTEvent_WRITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  HTNet* net = HTRequest_net(t.request);
  ASSERT_NE(nullptr, net);
  HTHost_forceFlush(HTNet_host(net));
  (void)server;
}

// After the head the server neither answers nor closes, so whatever ends the net is the event the
// test itself injects.
peers::FaultScript readThenHang() {
  peers::FaultScript script;
  script.readHead().hang();
  return script;
}

TEST(StateMachine, CloseOnAKnownLengthNotYetReadIsAnInterruption) {
  peers::FaultServer server(readThenHang());
  Transaction t(METHOD_GET, server.url("/known"));
  // Has to be set before the load: CLOSE then finds 100 bytes expected and none read, which is
  // what makes it an interruption.
  HTAnchor_setLength(HTRequest_anchor(t.request), 100);
  sendHead(t, server);
  HTNet_execute(HTRequest_net(t.request), HTEvent_CLOSE);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(HT_INTERRUPTED, t.finishStatus);
  EXPECT_TRUE(hasElement(t.request, HTERR_INTERRUPTED, "HTLoadHTTP"));
  EXPECT_EQ(nullptr, HTRequest_net(t.request));
}

TEST(StateMachine, CloseWithAnUnknownLengthIsANormalEnd) {
  peers::FaultServer server(readThenHang());
  Transaction t(METHOD_GET, server.url("/unknown"));
  sendHead(t, server);
  HTNet_execute(HTRequest_net(t.request), HTEvent_CLOSE);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(HT_ERROR, t.finishStatus) << "the result the net had";
  // The status is HT_ERROR here, so the missing element is what tells this end apart from an
  // interrupted one.
  EXPECT_FALSE(hasElement(t.request, HTERR_INTERRUPTED, "HTLoadHTTP"));
}

TEST(StateMachine, TimeoutEndsTheNetWithItsElement) {
  peers::FaultServer server(readThenHang());
  Transaction t(METHOD_GET, server.url("/slow"));
  sendHead(t, server);
  // The event is handed straight to the handler, so the test does not wait for a real timeout.
  HTNet_execute(HTRequest_net(t.request), HTEvent_TIMEOUT);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(HT_TIMEOUT, t.finishStatus);
  EXPECT_TRUE(hasElement(t.request, HTERR_TIME_OUT, "HTLoadHTTP"));
}

TEST(StateMachine, ServerThatClosesBeforeAnsweringEndsTheNetOnce) {
  peers::FaultScript script;
  script.readHead().close();
  peers::FaultServer server(script);
  Transaction t(METHOD_GET, server.url("/gone"));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run(5000, /*untilNetEnds=*/true));
  EXPECT_TRUE(t.finished);
  EXPECT_EQ("", t.received);
  EXPECT_EQ(1, server.connections()) << "nothing is sent again on a new connection";
}

TEST(StateMachine, HeadOfABodyRequestGoesOutAloneBeforeTheBody) {
  peers::FaultScript script;
  script.readHead().readBody().send("HTTP/1.1 204 No Content\r\n\r\n").sleepMs(200);
  peers::FaultServer server(script);
  Transaction t(METHOD_PUT, server.url("/put"), {}, "0123456789");
  sendHead(t, server);
  HTNet* net = HTRequest_net(t.request);
  EXPECT_GT(HTNet_headerBytesWritten(net), 0) << "the head was counted when it paused";
  EXPECT_EQ(HTNet_headerBytesWritten(net), HTNet_bytesWritten(net)) << "no body byte went with the head";
  ASSERT_TRUE(t.run(5000));
  std::string got = server.received(0);
  EXPECT_EQ("0123456789", got.substr(got.size() - 10));
  EXPECT_EQ(204, enginetest::shapeOf(t.received).status);
}

// Supplies no bytes and still reports success, so the callback itself cannot fail the request
// while the test looks at the timer.
int noBody(HTRequest*, HTStream*) { return HT_OK; }

struct DelayCase {
  int retriesBefore;  // the count the request has when it is loaded
  uint32_t delay;
};

class BodyWriteDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(BodyWriteDelay, DependsOnHowOftenTheRequestWasTried) {
  enginetest::setUpEngine();
  ASSERT_EQ(1, HTTP_setBodyWriteDelay(20, 200));
  peers::FaultServer server(readThenHang());
  Transaction t(METHOD_POST, server.url("/post"), {}, "body");
  HTRequest_setPostCallback(t.request, noBody);
  // Set before the start, which adds one: 2 becomes 3 and gets the short delay of 20, 3 becomes 4
  // and gets 200.
  t.request->retrys = GetParam().retriesBefore;
  sendHead(t, server);
  auto* http = static_cast<HTTPContext*>(HTNet_context(HTRequest_net(t.request)));
  ASSERT_NE(nullptr, http);
  ASSERT_NE(nullptr, http->timer) << "the body write waits for its timer";
  EXPECT_EQ(static_cast<int>(GetParam().delay), http->timer->millis);
}

// HTNet_newClient counts this start: 3 then 4 tries.
INSTANTIATE_TEST_SUITE_P(Tries, BodyWriteDelay, ::testing::Values(DelayCase{2, 20}, DelayCase{3, 200}));

}  // namespace
