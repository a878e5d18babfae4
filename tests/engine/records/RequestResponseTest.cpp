// Requests and responses: defaults, null-tolerant accessors, retries,
// connection tokens and extra headers, output streams, anchors, rewinding,
// loading and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEngine.h"
#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTError.h"
#include "engine/HTProt.h"
#include "engine/HTResponse.h"
#include "engine/HTTrans.h"

namespace {

// Collects the names in list order, so a test can check order and duplicates with one comparison.
std::vector<std::string> names(HTAssocList* list) {
  std::vector<std::string> out;
  HTList* cursor = list;
  while (HTAssoc* a = static_cast<HTAssoc*>(HTList_nextObject(&cursor))) out.push_back(a->name);
  return out;
}

TEST(RequestTest, FreshRequestHasItsDefaults) {
  HTRequest* r = HTRequest_new();
  EXPECT_EQ(HTRequest_method(r), METHOD_INVALID);
  EXPECT_EQ(HTRequest_priority(r), 20);
  EXPECT_EQ(HTRequest_maxForwards(r), -1);
  EXPECT_EQ(HTRequest_gnHd(r), 0x383);
  EXPECT_EQ(HTRequest_rqHd(r), 0xC017F);
  EXPECT_EQ(HTRequest_enHd(r), -1);
  EXPECT_STREQ(HTAtom_name(HTRequest_outputFormat(r)), "www/present");
  EXPECT_STREQ(HTAtom_name(HTRequest_debugFormat(r)), "www/debug");
  EXPECT_EQ(HTRequest_net(r), nullptr);
  EXPECT_EQ(HTRequest_currentResponse(r), nullptr);
  EXPECT_EQ(HTRequest_isConnected(r), 0);
  HTRequest_addGnHd(r, HT_G_DATE);
  // The flag is added to the defaults and does not replace them: 0x383 with bit 0x4 gives 0x387.
  EXPECT_EQ(HTRequest_gnHd(r), 0x387);
  HTRequest_delete(r);
}

TEST(RequestTest, NullRequestAnswersNoneValuesAndRefusesSetters) {
  // Date, priority and forward limit answer -1 for a null request, the other numeric getters 0 and
  // the pointer getters null. Callers that test for "none" have to use the matching value.
  EXPECT_EQ(HTRequest_date(nullptr), -1);
  EXPECT_EQ(HTRequest_priority(nullptr), -1);
  EXPECT_EQ(HTRequest_maxForwards(nullptr), -1);
  EXPECT_EQ(HTRequest_method(nullptr), 0);
  EXPECT_EQ(HTRequest_retrys(nullptr), 0);
  EXPECT_EQ(HTRequest_doRetry(nullptr), 0);
  EXPECT_EQ(HTRequest_response(nullptr), nullptr);
  EXPECT_EQ(HTRequest_anchor(nullptr), nullptr);
  EXPECT_EQ(HTRequest_entityAnchor(nullptr), nullptr);
  EXPECT_EQ(HTRequest_outputStream(nullptr), nullptr);
  EXPECT_EQ(HTRequest_tunnel(nullptr), 0);
  EXPECT_EQ(HTRequest_savedMethod(nullptr), 0);
  EXPECT_EQ(HTRequest_connectTries(nullptr), 0);
  EXPECT_EQ(HTRequest_setMethod(nullptr, METHOD_GET), 0);
  EXPECT_EQ(HTRequest_setProxy(nullptr, "http://p/"), 0);
  EXPECT_EQ(HTRequest_addExtraHeader(nullptr, "A", "1"), 0);
  EXPECT_EQ(HTRequest_setTunnel(nullptr, 1), 0);
  EXPECT_EQ(HTRequest_saveMethod(nullptr), 0);
  EXPECT_EQ(HTRequest_addConnectTry(nullptr), 0);
  EXPECT_EQ(HTRequest_rewind(nullptr), 0);
  EXPECT_EQ(HTLoad(nullptr, 0), 0);
  HTRequest_delete(nullptr);
}

TEST(RequestTest, RetriesAreAllowedForCountsZeroToFour) {
  HTRequest* r = HTRequest_new();
  std::vector<int> allowed, wasNonZero;
  for (int i = 0; i < 7; ++i) {
    // Asked before the retry is counted, so round i sees a count of i: rounds 0 to 4 are allowed,
    // and from a count of 5 on the answer is 0.
    allowed.push_back(HTRequest_doRetry(r));
    // The result tells whether the count was already non-zero before this call, so the first call
    // returns 0 and later ones 1. It is not the new count.
    wasNonZero.push_back(HTRequest_addRetry(r));
  }
  EXPECT_EQ(allowed, (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(wasNonZero, (std::vector<int>{0, 1, 1, 1, 1, 1, 1}));
  // Authentication retries have a counter of their own: the first call still returns 0 after seven
  // ordinary retries.
  EXPECT_EQ(HTRequest_addAARetry(r), 0);
  EXPECT_EQ(HTRequest_addAARetry(r), 1);
  HTRequest_delete(r);
}

TEST(RequestTest, ConnectionTokenAddedTwiceLeavesOneEntry) {
  HTRequest* r = HTRequest_new();
  HTRequest_addConnection(r, "Keep-Alive", "");
  // The same token again must not grow the list, while a different one such as "TE" below is added
  // beside it.
  HTRequest_addConnection(r, "Keep-Alive", "");
  EXPECT_EQ(names(HTRequest_connection(r)), std::vector<std::string>{"Keep-Alive"});
  HTRequest_addConnection(r, "TE", "");
  EXPECT_EQ(HTList_count(HTRequest_connection(r)), 2);
  HTRequest_delete(r);
}

TEST(RequestTest, ExtraHeadersSitNewestFirst) {
  HTRequest* r = HTRequest_new();
  // Returns 0 when there is no list to delete. After a real deletion the list pointer is null
  // again, not an empty list.
  EXPECT_EQ(HTRequest_deleteExtraHeaderAll(r), 0);
  HTRequest_addExtraHeader(r, "A", " 1");
  HTRequest_addExtraHeader(r, "B", " 2");
  // Each header is put at the front, so B, added second, comes out first.
  EXPECT_EQ(names(HTRequest_extraHeader(r)), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(HTRequest_deleteExtraHeaderAll(r), 1);
  EXPECT_EQ(HTRequest_extraHeader(r), nullptr);
  HTRequest_delete(r);
}

TEST(RequestTest, ExtraHeaderThatWouldBreakTheHeadIsRefused) {
  HTRequest* r = HTRequest_new();
  // A carriage return or line feed in the name or value would end the header line early and start
  // another one. An empty name is refused as well.
  const char* bad[][2] = {{"X-A", "1\r\nInjected: yes"}, {"X-A\r\nB", "1"}, {"X-A", "1\n"}, {"", "1"}};
  for (auto& h : bad) EXPECT_EQ(HTRequest_addExtraHeader(r, h[0], h[1]), 0) << h[0] << h[1];
  // A refused header does not even create the list.
  EXPECT_EQ(HTRequest_extraHeader(r), nullptr);
  EXPECT_EQ(HTRequest_addExtraHeader(r, "X-A", " fine"), 1);
  HTRequest_delete(r);
}

TEST(RequestTest, NullOutputStreamKeepsTheCallersStreamWhichDeleteStillFrees) {
  std::string sink;
  HTRequest* r = HTRequest_new();
  HTStream* capture = fake::newCapture(&sink);
  // The request keeps the caller's stream as the original and hands out a wrapper around it.
  // Freeing the wrapper does not free the original, which is released by the request.
  HTStream* wrapper = HTRequest_setOutputStream(r, capture);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_NE(wrapper, capture);
  EXPECT_STREQ(wrapper->isa->name, "NoFreeStream");
  EXPECT_EQ(HTRequest_origOutputStream(r), capture);
  // Null removes the wrapper but leaves the original with the request. If it were forgotten here,
  // nobody would free it.
  EXPECT_EQ(HTRequest_setOutputStream(r, nullptr), nullptr);
  EXPECT_EQ(HTRequest_outputStream(r), nullptr);
  EXPECT_EQ(HTRequest_origOutputStream(r), capture);
  EXPECT_EQ(fake::liveCaptures(), 1);
  HTRequest_delete(r);
  EXPECT_EQ(fake::liveCaptures(), 0);
}

TEST(RequestTest, ReplacedOutputStreamIsFreed) {
  std::string a, b;
  HTRequest* r = HTRequest_new();
  HTRequest_setOutputStream(r, fake::newCapture(&a));
  HTStream* second = fake::newCapture(&b);
  HTRequest_setOutputStream(r, second);
  // Two streams were created and one is left: setting the second freed the first.
  EXPECT_EQ(fake::liveCaptures(), 1);
  HTStream* wrapper = HTRequest_outputStream(r);
  // Writing to the wrapper reaches the caller's stream, as "xy" arriving in b shows.
  wrapper->isa->put_block(wrapper, "xy", 2);
  EXPECT_EQ(b, "xy");
  // Replacing a stream by itself must not free it, or the request would keep a pointer to freed
  // memory.
  HTRequest_setOutputStream(r, second);  // the same stream again is kept
  EXPECT_EQ(fake::liveCaptures(), 1);
  HTRequest_delete(r);
  EXPECT_EQ(fake::liveCaptures(), 0);
}

TEST(RequestTest, OutputStreamThatIsAlsoTheDebugStreamIsFreedOnce) {
  std::string sink;
  HTRequest* r = HTRequest_new();
  HTStream* capture = fake::newCapture(&sink);
  HTRequest_setOutputStream(r, capture);
  // The field is set directly so that both originals are the same object. Deletion has to notice
  // this, since freeing each field in turn would free the stream twice.
  r->orig_debug_stream = capture;
  HTRequest_delete(r);
  EXPECT_EQ(fake::liveCaptures(), 0);
}

TEST(RequestTest, EntityAnchorFallsBackToTheAnchor) {
  HTRequest* r = HTRequest_new();
  HTAnchor* anchor = HTAnchor_findAddress("http://127.0.0.1/a");
  HTRequest_setAnchor(r, anchor);
  // With no entity anchor set, the answer is the request's own anchor. Once one is set, it takes
  // precedence.
  EXPECT_EQ(HTRequest_entityAnchor(r), HTAnchor_parent(anchor));
  HTParentAnchor* body = HTAnchor_parent(HTAnchor_findAddress("file:/tmp/body"));
  HTRequest_setEntityAnchor(r, body);
  EXPECT_EQ(HTRequest_entityAnchor(r), body);
  HTRequest_delete(r);
}

TEST(RequestTest, FragmentAnchorStoresItsParentAndItself) {
  HTRequest* r = HTRequest_new();
  HTAnchor* child = HTAnchor_findAddress("http://127.0.0.1/p#frag");
  HTRequest_setAnchor(r, child);
  // An address with a fragment is split: the request's anchor is the parent document, and the
  // fragment is kept as the child anchor.
  EXPECT_EQ(HTRequest_anchor(r), HTAnchor_parent(child));
  EXPECT_EQ(static_cast<HTAnchor*>(HTRequest_childAnchor(r)), child);
  HTRequest_setAnchor(r, HTAnchor_findAddress("http://127.0.0.1/q"));
  // An address without a fragment clears the child, so a fragment from an earlier address does not
  // linger.
  EXPECT_EQ(HTRequest_childAnchor(r), nullptr);
  HTRequest_delete(r);
}

TEST(RequestTest, RequestLetsGoOfTheAnchorsItNoLongerUses) {
  HTRequest* r = HTRequest_new();
  HTParentAnchor* first = HTAnchor_parent(HTAnchor_findAddress("http://127.0.0.1/first"));
  int document = 0;
  HTAnchor_setDocument(first, &document);  // keeps it alive for the check below
  HTRequest_setAnchor(r, first);
  EXPECT_EQ(first->holds, 1);
  HTRequest_setAnchor(r, HTAnchor_findAddress("http://127.0.0.1/second"));
  // Each use by the request counts as one hold. Moving to another anchor releases it, using the
  // anchor as the entity takes a new one, and deleting the request releases that.
  EXPECT_EQ(first->holds, 0);
  HTRequest_setEntityAnchor(r, first);
  EXPECT_EQ(first->holds, 1);
  HTRequest_delete(r);
  EXPECT_EQ(first->holds, 0);
  // The document kept the anchor alive while its holds were being read. It is taken off so that
  // the anchor can be deleted at the end.
  HTAnchor_setDocument(first, nullptr);
  EXPECT_EQ(HTAnchor_delete(first), 1);
}

TEST(RequestTest, RewindWithoutInputStreamDropsTheResponseAndFlush) {
  HTRequest* r = HTRequest_new();
  // This getter creates a response when there is none, whereas HTRequest_currentResponse just
  // reports what exists. That gives the rewind something to drop.
  HTRequest_response(r);
  HTRequest_setFlush(r, 1);
  EXPECT_EQ(HTRequest_rewind(r), 1);
  EXPECT_EQ(HTRequest_currentResponse(r), nullptr);
  EXPECT_EQ(HTRequest_flush(r), 0);
  HTRequest_delete(r);
}

TEST(RequestTest, AfterFilterWithoutCallbackStoresOnlyTheOverride) {
  HTRequest* r = HTRequest_new();
  // Starts at -1, a value the flag is not given here, so the check also proves that
  // HTRequest_after wrote to it.
  int override = -1;
  EXPECT_EQ(HTRequest_addAfter(r, nullptr, nullptr, nullptr, HT_ALL, 0, 1), 1);
  EXPECT_EQ(HTRequest_after(r, &override), nullptr);
  EXPECT_EQ(override, 1);
  HTRequest_delete(r);
}

TEST(RequestTest, TunnelFieldsAreKept) {
  HTRequest* r = HTRequest_new();
  HTRequest_setMethod(r, METHOD_PUT);
  HTRequest_saveMethod(r);
  HTRequest_setMethod(r, METHOD_CONNECT);
  EXPECT_EQ(HTRequest_savedMethod(r), METHOD_PUT);
  HTRequest_setTunnel(r, 1);
  EXPECT_EQ(HTRequest_tunnel(r), 1);
  HTRequest_addConnectTry(r);
  EXPECT_EQ(HTRequest_connectTries(r), 1);
  HTRequest_delete(r);
}

TEST(RequestTest, TunnelHostGoesWithTheRequestThatKeptIt) {
  HTRequest* r = HTRequest_new();
  HTHost* host = HTHost_new("127.0.0.1", 3128);
  ASSERT_EQ(HTHost_count(), 1);
  HTRequest_setTunnelHost(r, host);
  EXPECT_EQ(HTRequest_tunnelHost(r), host);
  // The host has no net, so the request's hold is what keeps it alive until the request is
  // deleted.
  EXPECT_EQ(HTHost_count(), 1);
  HTRequest_delete(r);
  EXPECT_EQ(HTHost_count(), 0);
}

// ---------------------------------------------------------------------------
// Loading, against a protocol that only records what it was given.

HTMethod gLoadedMethod = 0;
time_t gLoadedDate = 0;
// Copies the values at the moment the protocol is started, which shows what HTLoad had prepared by
// then.
int recordLoad(SOCKET, HTRequest* request) {
  gLoadedMethod = HTRequest_method(request);
  gLoadedDate = HTRequest_date(request);
  return 0;
}
HTInputStream* noInput(HTHost*, HTChannel*, void*, int) { return nullptr; }

struct LoadTest : ::testing::Test {
  static void SetUpTestSuite() {
    // The protocol names its transport, and the scheme "record" in the test addresses selects the
    // protocol. All three names have to agree.
    HTTransport_add("record_tp", HT_TP_SINGLE, noInput, nullptr);
    HTProtocol_add("record", "record_tp", 80, 0, recordLoad, nullptr);
  }
};

TEST_F(LoadTest, LoadWithoutAnchorFails) {
  HTRequest* r = HTRequest_new();
  EXPECT_EQ(HTLoad(r, 0), 0);
  HTRequest_delete(r);
}

TEST_F(LoadTest, FreshRequestIsSentAsGetAndStamped) {
  HTRequest* r = HTRequest_new();
  HTRequest_setAnchor(r, HTAnchor_findAddress("record://127.0.0.1/x"));
  // Creates a response as if left over from an earlier run; the load has to discard it before it
  // starts.
  HTRequest_response(r);
  time_t before = time(nullptr);
  EXPECT_EQ(HTLoad(r, 0), 1);
  // No method was set, so the load turned METHOD_INVALID into METHOD_GET before the protocol saw
  // the request.
  EXPECT_EQ(gLoadedMethod, METHOD_GET);
  EXPECT_GE(gLoadedDate, before);
  EXPECT_EQ(HTRequest_currentResponse(r), nullptr);
  EXPECT_NE(HTRequest_net(r), nullptr);
  // The load itself counts as a try, so the first one already leaves a count of 1.
  EXPECT_EQ(HTRequest_retrys(r), 1);
  HTRequest_delete(r);  // the net has no event callback: it is freed directly
  EXPECT_EQ(HTNet_count(), 0);
}

TEST_F(LoadTest, UnknownSchemeFailsWithWrongAccessScheme) {
  HTRequest* r = HTRequest_new();
  HTRequest_setAnchor(r, HTAnchor_findAddress("nosuch://127.0.0.1/x"));
  EXPECT_EQ(HTLoad(r, 0), 0);
  // The failure is reported in two ways: HTLoad returns 0, and the reason is put on the request's
  // error list. No net is left behind.
  HTError* error = static_cast<HTError*>(HTList_firstObject(HTRequest_error(r)));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(HTError_element(error), HTERR_CLASS);
  EXPECT_EQ(HTNet_count(), 0);
  HTRequest_delete(r);
}

// ---------------------------------------------------------------------------
// Responses.

TEST(ResponseTest, FreshResponseKnowsNothing) {
  HTResponse* me = HTResponse_new();
  // -1 means that the value is not known, which keeps it apart from a real length or delay of 0.
  EXPECT_EQ(HTResponse_retryAfter(me), -1);
  EXPECT_EQ(HTResponse_length(me), -1);
  EXPECT_STREQ(HTAtom_name(HTResponse_format(me)), "www/unknown");
  EXPECT_EQ(HTResponse_isCachable(me), 0);
  HTResponse_delete(me);
  EXPECT_EQ(HTResponse_retryAfter(nullptr), -1);
  EXPECT_EQ(HTResponse_length(nullptr), -1);
  EXPECT_EQ(HTResponse_delete(nullptr), 0);
}

TEST(ResponseTest, CacheDirectivesDecideWhetherItIsCachable) {
  struct Case {
    int state;
    const char* token;
    const char* value;
    int expected;
  } cases[] = {
      {HT_NO_CACHE, nullptr, nullptr, 0},          {HT_CACHE_ALL, nullptr, nullptr, 1},
      {HT_CACHE_ETAG, nullptr, nullptr, 2},        {HT_CACHE_ALL, "no-store", nullptr, 0},
      {HT_CACHE_ALL, "No-Cache", "", 0},           {HT_CACHE_ALL, "no-cache", nullptr, 0},
      {HT_CACHE_ALL, "no-cache", "set-cookie", 1}, {HT_CACHE_ALL, "max-age", "0", 1},
  };
  for (const Case& c : cases) {
    HTResponse* me = HTResponse_new();
    HTResponse_setCachable(me, c.state);
    // The directive is added after the state, so a result of 0 with HT_CACHE_ALL means that the
    // directive overruled the state.
    if (c.token) HTResponse_addCacheControl(me, c.token, c.value);
    EXPECT_EQ(HTResponse_isCachable(me), c.expected)
        << c.state << " " << (c.token ? c.token : "-") << "=" << (c.value ? c.value : "(null)");
    HTResponse_delete(me);
  }
}

TEST(ResponseTest, EntityTagIsTheFirstFieldOfItsHeader) {
  HTResponse* me = HTResponse_new();
  EXPECT_EQ(HTResponse_etag(me), nullptr);
  // The tag is taken from the header when asked for: the quotes are removed and the text after the
  // first field is dropped, so "abc" remains.
  HTResponse_addHeader(me, "etag", "\"abc\" junk");
  EXPECT_STREQ(HTResponse_etag(me), "abc");
  HTResponse_delete(me);
}

TEST(ResponseTest, EmptyReasonIsNotStored) {
  HTResponse* me = HTResponse_new();
  // An empty text is refused with 0 and leaves the reason null, so callers can tell "no reason" by
  // the pointer alone.
  EXPECT_EQ(HTResponse_setReason(me, ""), 0);
  EXPECT_EQ(HTResponse_reason(me), nullptr);
  HTResponse_setReason(me, "OK");
  EXPECT_STREQ(HTResponse_reason(me), "OK");
  HTResponse_delete(me);
}

TEST(ResponseTest, HandedOverHeadersLeaveTheResponse) {
  HTResponse* me = HTResponse_new();
  HTResponse_addHeader(me, "server", "x");
  HTResponse_addChallenge(me, "basic", "realm=\"r\"");
  HTResponse_addEncoding(me, HTAtom_for("gzip"));
  // Ownership of the list moves to the caller, who must delete it. The response forgets its
  // pointer, so deleting the response later does not free the same list again.
  HTAssocList* headers = HTResponse_handOverHeader(me);
  EXPECT_EQ(HTResponse_header(me), nullptr);
  EXPECT_STREQ(HTAssocList_findObject(headers, "server"), "x");
  HTAssocList_delete(headers);
  // Headers alone are handed over; the challenges stay with the response and are freed with it.
  EXPECT_EQ(HTList_count(HTResponse_challenge(me)), 1);
  HTResponse_delete(me);
}

}  // namespace
