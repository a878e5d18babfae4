// The pump and the object's life around it: idle objects, deleteSoon (twice,
// from callbacks, during a round), nested pumps, status and timed callbacks,
// and the body writer's pieces.
#include <gtest/gtest.h>

#include "client/LiveObjects.h"
#include "client/transactions/HostLoop.h"
#include "engine/HTReq.h"
#include "engine/HTStream.h"
#include "peers/Peers.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::isLiveObject;
using vantrel::Vexlink::outputCallback;

// Exercises Http::pump() as the call that drives all objects: it advances transactions, makes
// callbacks, destroys objects given up with deleteSoon() and returns the number that remain. The
// callback helpers are small structs whose address is passed as the second callback argument,
// which lets a static function keep state between calls. Tests that need a server run a scripted
// one that reads a request and sends this fixed answer. The tests at the end use no network: they
// set up the object's state by hand and call outputCallback() directly, with a stream that records
// the length of each block it is given.
const std::string kHello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

TEST_F(HostTest, ObjectNeverStartedStaysIdleAndIsCounted) {
  CreatedHttp a, b;
  // Objects without a transaction count too, and pumping them does not change their status.
  EXPECT_EQ(2, Http::pump());
  EXPECT_EQ(2, Http::pump());
  EXPECT_EQ(ProtocolComponent::Idle, a->getStatus());
  EXPECT_EQ(ProtocolComponent::Idle, b->getStatus());
  a->blockTillDone();  // returns: nothing will ever complete it
  EXPECT_EQ(ProtocolComponent::Idle, a->getStatus());
}

TEST_F(HostTest, DeleteSoonTwiceDestroysTheObjectOnce) {
  Http* http = Http::create();
  ASSERT_NE(nullptr, http);
  http->deleteSoon();
  // The pointer is still valid here, because destruction waits for the next pump.
  http->deleteSoon();
  EXPECT_EQ(0, Http::pump());
  EXPECT_EQ(0, Http::pump());
}

// The flag is set before deleteSoon(), so a further call does nothing, and the test can watch the
// flag without touching the object.
struct SelfDeleter {
  bool deleted = false;
  static void callback(ProtocolComponent* component, void* self) {
    auto* me = static_cast<SelfDeleter*>(self);
    if (component->isComplete() && !me->deleted) {
      me->deleted = true;
      component->deleteSoon();
    }
  }
};

TEST_F(HostTest, DeleteSoonFromTheObjectsOwnCallback) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  Http* http = Http::create();
  // Taken while the object exists; later only the pointer value is looked up in the live list.
  auto* impl = dynamic_cast<HttpImpl*>(http);
  SelfDeleter deleter;
  http->setCallback(&SelfDeleter::callback, &deleter, 0);
  http->get(server.url("/").c_str(), nullptr);
  // pumpUntilComplete() would not do here, as it queries the object after each pump and the object
  // may be gone by then. The bound of 20000 rounds ends the test if the callback never comes.
  for (int i = 0; i < 20000 && !deleter.deleted; ++i) {
    Http::pump();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(deleter.deleted);
  EXPECT_FALSE(isLiveObject(impl)) << "it leaves the live list at once";
  EXPECT_EQ(0, Http::pump()) << "and is destroyed by the next pump";
}

// Both objects share one record, so calls counts the callbacks of either; only the very first call
// deletes the victim.
struct OtherDeleter {
  Http* victim = nullptr;
  int calls = 0;
  static void callback(ProtocolComponent*, void* self) {
    auto* me = static_cast<OtherDeleter*>(self);
    if (me->victim != nullptr && ++me->calls == 1) me->victim->deleteSoon();
  }
};

TEST_F(HostTest, DeleteSoonOfAnotherObjectDuringARound) {
  Http* first = Http::create();
  Http* second = Http::create();
  OtherDeleter deleter;
  deleter.victim = second;
  // A timed callback on every round: the first object's deletes the second,
  // which stands after it in the same round.
  first->setCallback(&OtherDeleter::callback, &deleter, -1);
  second->setCallback(&OtherDeleter::callback, &deleter, -1);
  EXPECT_EQ(1, Http::pump());
  // The first object's call makes calls 1 and deletes the second. Had the second still been called
  // in this round, the count would be 2.
  EXPECT_EQ(1, deleter.calls) << "the deleted object's callback is not called any more";
  // victim still holds the old address in this round, but calls goes to 2, so the destroyed object
  // is not touched.
  EXPECT_EQ(1, Http::pump());
  first->deleteSoon();
  EXPECT_EQ(0, Http::pump());
}

struct NestedWaiter {
  Http* other = nullptr;
  Http* doomed = nullptr;
  bool done = false;
  static void callback(ProtocolComponent* component, void* self) {
    auto* me = static_cast<NestedWaiter*>(self);
    if (!component->isComplete() || me->done) return;
    // Set before waiting, because the nested pump may call this function again for the same
    // completed object.
    me->done = true;
    // Given up before the nested pump starts, so the inner pump meets an object awaiting
    // destruction while the outer round is still under way.
    me->doomed->deleteSoon();
    me->other->blockTillDone();  // pumps inside the outer pump
  }
};

TEST_F(HostTest, CallbackMayWaitForAnotherObjectInsideThePump) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp outer, inner;
  Http* doomed = Http::create();
  NestedWaiter waiter;
  waiter.other = inner.get();
  waiter.doomed = doomed;
  outer->setCallback(&NestedWaiter::callback, &waiter, 0);
  inner->get(server.url("/inner").c_str(), nullptr);
  outer->get(server.url("/outer").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(outer.get()));
  // The object may be complete before its callback has run, so a few more rounds are allowed for
  // the callback.
  for (int i = 0; i < 1000 && !waiter.done; ++i) Http::pump();
  ASSERT_TRUE(waiter.done);
  EXPECT_TRUE(inner->isComplete());
  EXPECT_EQ("hello", bodyOf(inner.get()));
  EXPECT_EQ(2, Http::pump()) << "the doomed object went; the two others stay";
}

// seen takes a status only when it differs from the last one, while calls counts every callback.
struct StatusRecord {
  std::vector<ProtocolComponent::Status> seen;
  int calls = 0;
  static void callback(ProtocolComponent* component, void* self) {
    auto* me = static_cast<StatusRecord*>(self);
    ++me->calls;
    if (me->seen.empty() || me->seen.back() != component->getStatus()) me->seen.push_back(component->getStatus());
  }
};

TEST_F(HostTest, StatusCallbacksFollowTheTransaction) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  StatusRecord record;
  http->setCallback(&StatusRecord::callback, &record, 0);
  http->get(server.url("/status").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  ASSERT_FALSE(record.seen.empty());
  // The first callback comes after the object has left Idle.
  EXPECT_EQ(ProtocolComponent::Connecting, record.seen.front());
  EXPECT_EQ(ProtocolComponent::Completed, record.seen.back());
  // Strictly rising values mean that a status is never revisited; skipped ones are allowed.
  for (std::size_t i = 1; i < record.seen.size(); ++i) EXPECT_LT(record.seen[i - 1], record.seen[i]);
  const int after = record.calls;
  for (int i = 0; i < 5; ++i) Http::pump();
  EXPECT_EQ(after, record.calls) << "no timed callbacks with interval 0";
}

TEST_F(HostTest, TimedCallbackOnEveryRound) {
  CreatedHttp http;
  StatusRecord record;
  // Interval -1 asks for a call in each round, even for an object that was never started.
  http->setCallback(&StatusRecord::callback, &record, -1);
  for (int i = 0; i < 7; ++i) Http::pump();
  EXPECT_EQ(7, record.calls);
}

TEST_F(HostTest, TimedCallbackAtItsInterval) {
  CreatedHttp http;
  StatusRecord record;
  http->setCallback(&StatusRecord::callback, &record, 1000000);
  for (int i = 0; i < 5; ++i) Http::pump();
  EXPECT_EQ(0, record.calls) << "not due yet";
  // Setting the callback again replaces the long interval with a short one.
  http->setCallback(&StatusRecord::callback, &record, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Http::pump();
  EXPECT_EQ(1, record.calls);
}

// A stream that takes every block and notes its length.
struct RecordingStream {
  // Must stay the first member: of() casts the HTStream pointer back to the whole struct, which
  // works only while both share one address.
  HTStream base;
  std::vector<int> pieces;
  static RecordingStream* of(HTStream* s) { return reinterpret_cast<RecordingStream*>(s); }
  static int flush(HTStream*) { return 0; }
  static int free(HTStream*) { return 0; }
  static int abort(HTStream*, HTList*) { return -1; }
  static int putCharacter(HTStream*, char) { return 0; }
  static int putString(HTStream*, const char*) { return 0; }
  // Returning 0 reports the block as taken, so the writer moves on past it.
  static int putBlock(HTStream* s, const char*, int length) {
    of(s)->pieces.push_back(length);
    return 0;
  }
};

// The initializers go by position. flush and free have the same signature, so the compiler would
// not notice if they were swapped.
const HTStreamClass kRecordingClass = {"Recording",
                                       RecordingStream::flush,
                                       RecordingStream::free,
                                       RecordingStream::abort,
                                       RecordingStream::putCharacter,
                                       RecordingStream::putString,
                                       RecordingStream::putBlock};

struct PieceCase {
  ProtocolComponent::RequestDataDisposition disposition;
  std::vector<std::size_t> blocks;  // the request data as added
};

TEST_F(HostTest, BodyGoesOutInPiecesOfAtMost32768Bytes) {
  // Each row adds 100000 bytes: 3 * 32768 = 98304 leaves a last piece of 1696. In the third row
  // the second piece crosses the blocks, with 7232 bytes from the first and 25536 from the second.
  const PieceCase table[] = {
      {ProtocolComponent::KeepRequestData, {100000}},
      {ProtocolComponent::ConsumeRequestData, {100000}},
      {ProtocolComponent::KeepRequestData, {40000, 60000}},
  };
  for (const PieceCase& c : table) {
    CreatedHttp http;
    ProtocolComponentImpl* state = http.state();
    for (std::size_t size : c.blocks)
      http->addRequestData(std::string(size, 'b').data(), static_cast<unsigned>(size), c.disposition);
    // Stands in for a started transaction: the writer works from this total and status.
    state->requestTotal = 100000;
    state->status = ProtocolComponent::Connecting;
    RecordingStream target{{&kRecordingClass}, {}};
    int last = 0;
    // 200 reports that the whole body is out. The limit of 10 calls keeps a writer that never
    // finishes from hanging the test.
    for (int i = 0; i < 10 && last != 200; ++i) last = outputCallback(state->request, &target.base);
    EXPECT_EQ(200, last);
    EXPECT_EQ((std::vector<int>{32768, 32768, 32768, 1696}), target.pieces);
    EXPECT_EQ(100000u, http->getContentUploaded());
    EXPECT_EQ(ProtocolComponent::AwaitingResponse, http->getStatus());
  }
}

TEST_F(HostTest, BodyNeverGoesBeyondTheRequestLength) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  http->addRequestData(std::string(50000, 'b').data(), 50000, ProtocolComponent::KeepRequestData);
  // Less than the 50000 bytes added: 32768 + 7232 = 40000, and the other 10000 are not sent.
  state->requestTotal = 40000;
  state->status = ProtocolComponent::SendingRequest;
  RecordingStream target{{&kRecordingClass}, {}};
  while (outputCallback(state->request, &target.base) != 200) {
  }
  EXPECT_EQ((std::vector<int>{32768, 7232}), target.pieces);
  EXPECT_EQ(40000u, http->getContentUploaded());
}

TEST_F(HostTest, BodyWaitsForDataTheHostHasNotAddedYet) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  state->requestTotal = 10;
  state->status = ProtocolComponent::SendingRequest;
  RecordingStream target{{&kRecordingClass}, {}};
  // 0 means not finished yet: no empty block is written, and the same call can be made again once
  // data has been added.
  EXPECT_EQ(0, outputCallback(state->request, &target.base));
  EXPECT_TRUE(target.pieces.empty());
  http->addRequestData("0123456789", 10, ProtocolComponent::ConsumeRequestData);
  EXPECT_EQ(200, outputCallback(state->request, &target.base));
  EXPECT_EQ((std::vector<int>{10}), target.pieces);
}

}  // namespace
}  // namespace vexlink_test
