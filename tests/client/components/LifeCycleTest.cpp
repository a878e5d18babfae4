// Life cycle of transaction objects: creation, configuration, deletion
// through deleteSoon and the next pump, callbacks that use the object from
// inside, stop, init and reset, and the integrity test of the private state.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "client/ClientTestSupport.h"
#include "client/LiveObjects.h"
#include "engine/HTNet.h"
#include "hostframework/Control.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::liveObjectCount;

// Works on transaction objects without starting a transfer. Most cases take a CreatedHttp, reach
// its private state through state(), write fields such as status, responseCode or sent by hand,
// and check what the public methods then answer. The deletion cases hold a raw pointer from
// Http::create instead, because the object has to go within the test, through deleteSoon and a
// pump or through delete. The live list and the delete-soon list are shared by all objects, so
// those cases compare counts with the current one rather than with fixed numbers.
class LifeCycleTest : public HostTest {};

TEST_F(LifeCycleTest, CreatedObjectStartsIdleWithDefaults) {
  CreatedHttp http;
  ASSERT_NE(http.get(), nullptr);
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Idle);
  EXPECT_EQ(http->getResponseCode(), 0);
  EXPECT_STREQ(http->getResponseString(), "");
  EXPECT_EQ(http->getTimeout(), -1);
  EXPECT_TRUE(http->proxiesEnabled());
  EXPECT_STREQ(http->getProxy(), "");
  EXPECT_STREQ(http->getMethodName(), "NONE");
  EXPECT_EQ(http->getTransactionMethod(), Http::NONE);
  EXPECT_STREQ(http->getURL(), "");
  EXPECT_EQ(http->getRetryCount(), -1);
  // The text getters answer "" on a fresh object, but getData answers null, so a caller has to
  // test it before reading.
  EXPECT_EQ(http->getData(), nullptr);
  EXPECT_FALSE(http->isWaiting());
  EXPECT_FALSE(http->isComplete());
  EXPECT_FALSE(http->responseIsError());
  ASSERT_NE(http.state(), nullptr);
  EXPECT_NE(http.state()->request, nullptr) << "init makes the engine request";
}

TEST_F(LifeCycleTest, EngineEndingTheNetMarksTheObjectFinished) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  ASSERT_FALSE(state->finished);
  // Plays the engine's part by running the after-filters by hand with status 200 on the object's
  // own request, so the flag can be checked without any network traffic.
  EXPECT_EQ(HTNet_executeAfterAll(state->request, 200), 0) << "the client's after-filter lets the others run";
  EXPECT_TRUE(state->finished);
  http->init();
  EXPECT_FALSE(state->finished) << "a new transaction starts unfinished";
}

TEST_F(LifeCycleTest, ObjectsGetRisingIds) {
  CreatedHttp first;
  CreatedHttp second;
  ASSERT_NE(first.state(), nullptr);
  ASSERT_NE(second.state(), nullptr);
  // Both objects are alive and nothing is created between them, which is why a step of exactly 1
  // can be expected whatever the first id is.
  EXPECT_EQ(second.state()->id, first.state()->id + 1);
}

TEST_F(LifeCycleTest, DeleteSoonLeavesLiveListAndNextPumpDestroys) {
  const std::size_t before = liveObjectCount();
  Http* http = Http::create();
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(liveObjectCount(), before + 1);
  http->deleteSoon();
  EXPECT_EQ(liveObjectCount(), before) << "leaves the live list at once";
  // The pump's answer is the number of live objects, and the one it destroys here no longer
  // counts: with before at 0, the live count goes 1, then 0, and the pump answers 0. The pointer
  // http is dead from here on.
  EXPECT_EQ(Http::pump(), static_cast<int>(before));
  EXPECT_EQ(vantrel::Vexlink::takeNextDeletion(), nullptr) << "the pump emptied the delete-soon list";
}

TEST_F(LifeCycleTest, DeleteSoonTwiceDestroysOnce) {
  Http* http = Http::create();
  ASSERT_NE(http, nullptr);
  http->deleteSoon();
  // The object still exists until the pump, so this second call is legal. It must not add a second
  // entry, or the pump would come across a pointer it has already destroyed.
  http->deleteSoon();
  Http::pump();
  EXPECT_EQ(vantrel::Vexlink::takeNextDeletion(), nullptr);
}

TEST_F(LifeCycleTest, DirectDestructionLeavesBothLists) {
  auto* first = dynamic_cast<HttpImpl*>(Http::create());
  auto* second = dynamic_cast<HttpImpl*>(Http::create());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  second->deleteSoon();
  // Deleted while it is still waiting on the delete-soon list, so the destructor has to take it
  // off; an entry left behind would make the pump below destroy it again.
  delete second;  // the way a one-call function drops its private object
  EXPECT_FALSE(vantrel::Vexlink::isScheduledForDeletion(second));
  delete first;
  EXPECT_FALSE(vantrel::Vexlink::isLiveObject(first));
  EXPECT_EQ(Http::pump(), static_cast<int>(liveObjectCount()));
}

TEST_F(LifeCycleTest, ConfiguredObjectIsDestroyedCleanly) {
  // The first object's one-time set-ups make process-wide host objects of
  // their own (a mutex, the shared empty buffer).
  Http::create()->deleteSoon();
  Http::pump();
  const long hostObjectsBefore = standin::liveObjectsTotal();
  const std::size_t liveBefore = liveObjectCount();
  Http* http = Http::create();
  ASSERT_NE(http, nullptr);
  http->setTimeout(30);
  http->setProxy("proxy.test:3128");
  http->setPersistentRequestHeaders("X-A: 1\r\n");
  http->setTransientRequestHeaders("X-B: 2\r\n");
  http->setRealmExtension("ext");
  http->addRequestData("body", 4, ProtocolComponent::KeepRequestData);
  http->setCallback([](ProtocolComponent*, void*) {}, nullptr, -1);
  EXPECT_EQ(http->getTimeout(), 30);
  EXPECT_STREQ(http->getProxy(), "proxy.test:3128");
  EXPECT_STREQ(http->getPersistentRequestHeaders(), "X-A: 1\r\n");
  EXPECT_STREQ(http->getTransientRequestHeaders(), "X-B: 2\r\n");
  EXPECT_STREQ(http->getRealmExtension(), "ext");
  EXPECT_EQ(http->getRequestData().Length(), 4u);
  EXPECT_GT(standin::liveObjectsTotal(), hostObjectsBefore) << "the request data is a host buffer";

  http->deleteSoon();
  Http::pump();
  EXPECT_EQ(liveObjectCount(), liveBefore);
  EXPECT_EQ(vantrel::Vexlink::takeNextDeletion(), nullptr) << "the pump destroyed it";
  EXPECT_EQ(standin::liveObjectsTotal(), hostObjectsBefore)
      << "host objects the object held are still alive: " << standin::liveObjectsReport();
}

// Handed to usesItselfInside as user data and written through a raw pointer, so it must outlive
// the calls. The status starts as Invalid, so a callback that did not run cannot pass for one that
// saw a real status.
struct CallbackRecord {
  int calls = 0;
  ProtocolComponent::Status seen = ProtocolComponent::Invalid;
  bool deleteInside = false;
};

// The order matters: the status is recorded before stop, which turns it into Completed, and
// deleteSoon comes last, after all other use. The cast to Http is valid because the tests install
// this callback on Http objects only.
void usesItselfInside(ProtocolComponent* component, void* userData) {
  auto* record = static_cast<CallbackRecord*>(userData);
  ++record->calls;
  record->seen = component->getStatus();
  component->setTimeout(5);
  component->getResponseCode();
  component->isComplete();
  auto* http = static_cast<Http*>(component);
  http->setTransientRequestHeaders("X-From-Callback: 1\r\n");
  component->stop();
  if (record->deleteInside) component->deleteSoon();
}

TEST_F(LifeCycleTest, CallbackMayUseTheObjectItself) {
  CreatedHttp http;
  CallbackRecord record;
  http->setCallback(usesItselfInside, &record, 0);
  http.state()->setStatus(ProtocolComponent::Connecting);
  http.state()->maybeCallBack();
  // The stop inside the callback changes the status once more, yet the count stays at 1: that
  // change does not start a nested call.
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.seen, ProtocolComponent::Connecting);
  EXPECT_EQ(http->getTimeout(), 5);
  // Transient headers set inside the callback survive the stop that follows them; it is init that
  // clears them.
  EXPECT_STREQ(http->getTransientRequestHeaders(), "X-From-Callback: 1\r\n");
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Completed);
}

TEST_F(LifeCycleTest, CallbackMayHandTheObjectBack) {
  Http* http = Http::create();
  ASSERT_NE(http, nullptr);
  CallbackRecord record;
  record.deleteInside = true;
  http->setCallback(usesItselfInside, &record, 0);
  ProtocolComponentImpl::getProtocolComponentImpl(http)->maybeCallBack();
  EXPECT_EQ(record.calls, 1);
  // Has to come before the pump: the object is off the live list but not yet destroyed, and
  // dynamic_cast needs an existing object.
  EXPECT_FALSE(vantrel::Vexlink::isLiveObject(dynamic_cast<HttpImpl*>(http)));
  Http::pump();
  EXPECT_EQ(vantrel::Vexlink::takeNextDeletion(), nullptr);
}

void throwsText(ProtocolComponent*, void*) { throw std::string("boom"); }
void throwsOther(ProtocolComponent*, void*) { throw 42; }

TEST_F(LifeCycleTest, ThrowingCallbackEndsTheTransactionWith605) {
  struct Case {
    ProtocolComponent::Callback callback;
    const char* text;
  };
  // A thrown std::string becomes part of the response text: "boom" gets the method's name in front
  // and a full stop behind. The thrown int carries no text, so a fixed one takes its place.
  const Case cases[] = {
      {throwsText, "[ProtocolComponentImpl::maybeCallBack()]boom."},
      {throwsOther, "[ProtocolComponentImpl::maybeCallBack()]Unhandled exception."},
  };
  for (const Case& c : cases) {
    CreatedHttp http;
    http->setCallback(c.callback, nullptr, 0);
    http.state()->setStatus(ProtocolComponent::AwaitingResponse);
    http.state()->maybeCallBack();
    EXPECT_EQ(http->getResponseCode(), 605);
    EXPECT_STREQ(http->getResponseString(), c.text);
    EXPECT_TRUE(http->isComplete());
  }
}

TEST_F(LifeCycleTest, StopDropsTheRequestOfAnUnfinishedTransaction) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  // Connecting is a waiting status, and that is what makes stop drop the request. An idle object
  // with nothing left to send keeps it, as a later test shows.
  state->setStatus(ProtocolComponent::Connecting);
  http->stop();
  EXPECT_EQ(state->request, nullptr);
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Completed);

  // Only the request comes back here. The status stays Completed, as going back to Idle takes
  // init.
  http->reset();
  EXPECT_NE(state->request, nullptr) << "reset makes a request when there is none";
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Completed);
}

TEST_F(LifeCycleTest, StopWithUnsentBodyDropsTheRequest) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  // The status is still Idle, so the unsent part of the body, 10 - 4 = 6 bytes, is alone the
  // reason for dropping the request. Both counters must return to 0, or the next transaction would
  // start with a stale body length.
  state->requestTotal = 10;
  state->sent = 4;
  http->stop();
  EXPECT_EQ(state->request, nullptr);
  EXPECT_EQ(state->requestTotal, 0u);
  EXPECT_EQ(state->sent, 0u);
}

TEST_F(LifeCycleTest, StopOfAFinishedTransactionKeepsTheRequest) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  HTRequest* request = state->request;
  // The object is Idle with no unsent body, so nothing is under way and the request can be used
  // again.
  http->stop();
  EXPECT_EQ(state->request, request);
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Completed);
}

TEST_F(LifeCycleTest, ResetKeepsTheRequestAndInitMakesANewOne) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  state->addContentString("abc", 3);
  state->responseCode = 200;
  HTRequest* request = state->request;
  http->reset();
  EXPECT_EQ(state->request, request);
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Completed);
  EXPECT_EQ(http->getResponseCode(), 0);
  EXPECT_EQ(http->getContentDownloaded(), 0u);

  http->init();
  // Checked only against null: comparing with the old pointer would prove nothing, since a freed
  // address may be handed out again.
  EXPECT_NE(state->request, nullptr);
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Idle);
  // Going from Completed to Idle changes the value, yet init leaves the flag down, so a new
  // transaction starts with no change to report.
  EXPECT_FALSE(state->statusChanged);
}

TEST_F(LifeCycleTest, InitKeepsPersistentHeadersAndCallbacks) {
  CreatedHttp http;
  auto authentication = [](void*, void*) {};
  http->setAuthenticationCallback(authentication, nullptr, &http);
  http->setPersistentRequestHeaders("X-A: 1\r\n");
  http->setTransientRequestHeaders("X-B: 2\r\n");
  http->setRealmExtension("ext");
  // Of the things set above, init clears just the transient headers, which belong to one
  // transaction. The persistent headers, the realm extension and the authentication callback with
  // its user data stay.
  http->init();
  EXPECT_STREQ(http->getPersistentRequestHeaders(), "X-A: 1\r\n");
  EXPECT_STREQ(http->getTransientRequestHeaders(), "");
  EXPECT_STREQ(http->getRealmExtension(), "ext");
  EXPECT_EQ(http->getAuthenticationUserData(), &http);
  EXPECT_NE(http->getAuthenticationCallback(), nullptr);
}

TEST_F(LifeCycleTest, SetStatusFlagsOnlyChanges) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  // Cleared by hand so that the result does not depend on what creation left in the flag.
  state->statusChanged = false;
  state->setStatus(ProtocolComponent::Idle);
  EXPECT_FALSE(state->statusChanged);
  state->setStatus(ProtocolComponent::SendingRequest);
  EXPECT_TRUE(state->statusChanged);
  EXPECT_TRUE(http->isWaiting());
}

TEST_F(LifeCycleTest, WaitingMeansConnectingToTransferringResponseData) {
  CreatedHttp http;
  for (int status = ProtocolComponent::Invalid; status <= ProtocolComponent::Completed; ++status) {
    http.state()->status = static_cast<ProtocolComponent::Status>(status);
    // The bounds are plain numbers, so inserting or moving a value in the Status enum makes this
    // fail even where the names still agree.
    EXPECT_EQ(http->isWaiting(), status >= 2 && status <= 6) << "status " << status;
    EXPECT_EQ(http->isComplete(), status == 7) << "status " << status;
  }
  http.state()->status = ProtocolComponent::Idle;
}

TEST_F(LifeCycleTest, TimeoutIsStoredAsSecondsOrNone) {
  struct Case {
    long given;
    int stored;
  };
  // Zero is kept and is not the same as no timeout; every negative value here becomes -1, so -7 is
  // stored as -1. LONG_MAX is cut to INT_MAX because the stored field is narrower wherever long
  // has 64 bits.
  const Case cases[] = {{30, 30}, {0, 0}, {-1, -1}, {-7, -1}, {LONG_MAX, INT_MAX}};
  CreatedHttp http;
  for (const Case& c : cases) {
    http->setTimeout(c.given);
    EXPECT_EQ(http->getTimeout(), c.stored) << "setTimeout(" << c.given << ")";
  }
}

TEST_F(LifeCycleTest, ResponseIsErrorFrom300) {
  CreatedHttp http;
  const std::vector<std::pair<int, bool>> cases = {{0, false},  {200, false}, {299, false},
                                                   {300, true}, {404, true},  {605, true}};
  for (const auto& c : cases) {
    http.state()->responseCode = c.first;
    EXPECT_EQ(http->responseIsError(), c.second) << "code " << c.first;
  }
}

TEST_F(LifeCycleTest, ReceivedDataIsCompactedIntoOneBlock) {
  CreatedHttp http;
  http.state()->addContentString("ab", 2);
  http.state()->addContentString("cd", 2);
  EXPECT_EQ(http->getContentDownloaded(), 4u);
  const char* data = http->getData();
  ASSERT_NE(data, nullptr);
  // The length comes from the response, so the check does not rely on a terminator after the data.
  // Two blocks of 2 bytes must read as 4 bytes in a row from one pointer.
  EXPECT_EQ(std::string(data, http->getResponse().Length()), "abcd");
  EXPECT_EQ(http->getResponse().TopLength(), 4u);
}

TEST_F(LifeCycleTest, BrokenStateAnswersFixedValues) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  TraceLevel level(2);
  // The capture has to be in place before the guard is broken, as the first getter may already
  // write the line looked for at the end.
  TraceCapture trace;
  state->guard2 = 0;
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Invalid);
  EXPECT_EQ(http->getTimeout(), -1);
  EXPECT_EQ(http->getResponseCode(), 0);
  EXPECT_STREQ(http->getResponseString(), "");
  EXPECT_EQ(http->getCallback(), nullptr);
  EXPECT_EQ(http->getUserData(), nullptr);
  EXPECT_EQ(http->getContentDownloaded(), 0u);
  EXPECT_TRUE(http->getResponse().Empty());
  EXPECT_TRUE(http->getRequestData().Empty());
  http->setTimeout(9);
  http->stop();
  // The guard is put back so that the getters read the real state again. The timeout is still -1
  // and not 9, and the status still Idle and not Completed, so neither setTimeout nor stop got
  // through.
  state->guard2 = ProtocolComponentImpl::kGuard2;
  EXPECT_EQ(http->getTimeout(), -1) << "operations on a broken state do nothing";
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Idle);
  EXPECT_NE(trace.text().find("[ProtocolComponentImpl::getProtocolComponentImpl()]  Integrity test failed\n"),
            std::string::npos);
}

TEST_F(LifeCycleTest, RealmExtensionNullClears) {
  CreatedHttp http;
  http->setRealmExtension("r");
  EXPECT_STREQ(http->getRealmExtension(), "r");
  http->setRealmExtension(nullptr);
  EXPECT_STREQ(http->getRealmExtension(), "");
}

TEST_F(LifeCycleTest, AllRequestHeadersOfAnIdleObjectArePersistentThenTransient) {
  CreatedHttp http;
  http->setPersistentRequestHeaders("X-A: 1\r\n");
  http->setTransientRequestHeaders("X-B: 2\r\n");
  // The two parts are joined with nothing between them, so each must bring its own line end.
  EXPECT_STREQ(http->getAllRequestHeaders(), "X-A: 1\r\nX-B: 2\r\n");
  http->setPersistentRequestHeaders(nullptr);
  EXPECT_STREQ(http->getPersistentRequestHeaders(), "");
}

TEST_F(LifeCycleTest, TransParamsCopiesNeverOwnDescriptors) {
  CreatedHttp http;
  HttpImpl::TransParams params;
  params.URL = "http://origin.test/";
  params.inputDescriptor = 99;
  params.inputOpen = false;
  HttpImpl::TransParams copy(params);
  EXPECT_EQ(copy.URL, params.URL);
  // Two objects holding one descriptor could both close it, and the second close might hit a file
  // opened since under the same number. A copy, by construction or by assignment, therefore takes
  // -1 while the URL is copied as usual.
  EXPECT_EQ(copy.inputDescriptor, -1);
  EXPECT_FALSE(copy.inputOpen);
  copy = params;
  EXPECT_EQ(copy.inputDescriptor, -1);
}

}  // namespace
}  // namespace vexlink_test
