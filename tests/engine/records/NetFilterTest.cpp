// Nets and their filters: stable ascending filter order, status selection,
// templates, walks that change the list, the net life cycle and the socket
// counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEngine.h"
#include "engine/HTAnchor.h"
#include "engine/HTProt.h"
#include "engine/HTTrans.h"

namespace {

// Names of the filters in the order they ran. Tests with several rounds clear it between them, so
// each comparison covers one walk.
std::vector<std::string> gRan;

// Passed to a filter as its parameter: the name identifies the call in gRan, and the result is
// what the filter returns to continue or stop the walk.
struct Tag {
  const char* name;
  int result;
};

int before(HTRequest*, void* param, int) {
  const Tag* tag = static_cast<const Tag*>(param);
  gRan.push_back(tag->name);
  return tag->result;
}

// Records the name with the status it was given, for example "a:200", so a test can check which
// filter ran and what it was told.
int after(HTRequest*, HTResponse* response, void* param, int status) {
  const Tag* tag = static_cast<const Tag*>(param);
  gRan.push_back(std::string(tag->name) + ":" + std::to_string(status));
  EXPECT_NE(response, nullptr);  // made when the request had none
  return tag->result;
}

struct FilterTest : ::testing::Test {
  HTRequest* request = nullptr;
  void SetUp() override {
    gRan.clear();
    request = HTRequest_new();
    HTRequest_setAnchor(request, HTAnchor_findAddress("http://127.0.0.1/orig"));
  }
  // The filter lists are global. Without this cleanup the filters of one test would run in the
  // next.
  void TearDown() override {
    HTRequest_delete(request);
    HTNet_deleteBeforeAll();
    HTNet_deleteAfterAll();
  }
};

Tag A{"a", 0}, B{"b", 0}, C{"c", 0}, D{"d", 0}, E{"e", 0}, STOP{"stop", -1};

TEST_F(FilterTest, EqualOrdersRunInRegistrationOrderAndLowerOrdersFirst) {
  HTNet_addBefore(before, nullptr, &A, HT_FILTER_MIDDLE);
  HTNet_addBefore(before, nullptr, &B, HT_FILTER_MIDDLE);
  HTNet_addBefore(before, nullptr, &E, HT_FILTER_LAST);
  HTNet_addBefore(before, nullptr, &C, HT_FILTER_MIDDLE);
  // Registered last but run first, since its order is below HT_FILTER_MIDDLE. Likewise E was
  // registered before C and still runs after it.
  HTNet_addBefore(before, nullptr, &D, 0x100);
  EXPECT_EQ(HTNet_executeBeforeAll(request), 0);
  EXPECT_EQ(gRan, (std::vector<std::string>{"d", "a", "b", "c", "e"}));
}

TEST_F(FilterTest, OrdersOutsideTheRangeAreClamped) {
  HTNet_addAfter(after, nullptr, &A, HT_ALL, HT_FILTER_LAST);
  HTNet_addAfter(after, nullptr, &B, HT_ALL, 0x20000);
  HTNet_addAfter(after, nullptr, &C, HT_ALL, -5);
  HTNet_addAfter(after, nullptr, &D, HT_ALL, 0);
  HTNet_executeAfterAll(request, 200);
  // Orders are limited to 0 through 0xFFFF when stored: -5 becomes 0 and 0x20000 becomes 0xFFFF. C
  // then ties with D, and B with A, and each tie is settled by registration order.
  EXPECT_EQ(gRan, (std::vector<std::string>{"c:200", "d:200", "a:200", "b:200"}));
  std::vector<int> orders;
  // HTList_nextObject moves the cursor, so the walk uses a copy of the list pointer and leaves the
  // list alone.
  HTList* cursor = HTNet_after();
  while (auto* f = static_cast<HTAfterFilter*>(HTList_nextObject(&cursor))) orders.push_back(f->order);
  EXPECT_EQ(orders, (std::vector<int>{0, 0, 0xFFFF, 0xFFFF}));
}

TEST_F(FilterTest, AfterFiltersAreChosenByStatus) {
  HTNet_addAfter(after, nullptr, &A, HT_ALL, HT_FILTER_MIDDLE);
  HTNet_addAfter(after, nullptr, &B, 200, HT_FILTER_MIDDLE);
  struct {
    int status;
    std::vector<std::string> ran;
  } cases[] = {
      {200, {"a:200", "b:200"}}, {-1, {"a:-1"}}, {-404, {"a:-404"}}, {901, {"a:901"}}, {HT_IGNORE, {}},
  };
  for (const auto& c : cases) {
    gRan.clear();
    EXPECT_EQ(HTNet_executeAfterAll(request, c.status), 0);
    EXPECT_EQ(gRan, c.ran) << "status " << c.status;
  }
}

TEST_F(FilterTest, NonZeroResultStopsTheWalk) {
  HTNet_addAfter(after, nullptr, &A, HT_ALL, 1);
  HTNet_addAfter(after, nullptr, &STOP, HT_ALL, 2);
  HTNet_addAfter(after, nullptr, &C, HT_ALL, 3);
  // The result of the filter that stopped the walk becomes the result of the whole run. C has
  // order 3 and is not reached.
  EXPECT_EQ(HTNet_executeAfterAll(request, 200), -1);
  EXPECT_EQ(gRan, (std::vector<std::string>{"a:200", "stop:200"}));
}

TEST_F(FilterTest, RequestFiltersRunFirstAndTheirOverrideSkipsTheGlobalOnes) {
  HTNet_addAfter(after, nullptr, &A, HT_ALL, 0);
  HTRequest_addAfter(request, after, nullptr, &B, HT_ALL, HT_FILTER_LAST, 0);
  HTNet_executeAfterAll(request, 200);
  // Order values count within one list: B runs first with HT_FILTER_LAST because it belongs to the
  // request, although A has order 0 in the global list.
  EXPECT_EQ(gRan, (std::vector<std::string>{"b:200", "a:200"}));
  gRan.clear();
  // A null callback adds no filter and just sets the override flag, so B stays registered while A
  // is skipped.
  HTRequest_addAfter(request, nullptr, nullptr, nullptr, HT_ALL, 0, 1);
  HTNet_executeAfterAll(request, 200);
  EXPECT_EQ(gRan, std::vector<std::string>{"b:200"});
  gRan.clear();
  HTRequest_deleteAfter(request, after);
  HTNet_executeAfterAll(request, 200);
  // Deleting the filter does not clear the override. The request now has no filter of its own and
  // the global ones are still skipped.
  EXPECT_TRUE(gRan.empty());
}

// Changes the physical address during the walk, which is the address that the templates of later
// filters are compared with.
int rewriteToGateway(HTRequest* request, void*, int) {
  gRan.push_back("rewrite");
  HTAnchor_setPhysical(HTRequest_anchor(request), "https://gw/x");
  return 0;
}

TEST_F(FilterTest, TemplatesMatchTheAddressAsEarlierFiltersLeftIt) {
  HTNet_addBefore(before, "http://127.0.0.1/*", &A, 1);
  HTNet_addBefore(rewriteToGateway, nullptr, nullptr, 2);
  HTNet_addBefore(before, "https://*", &B, 3);
  HTNet_addBefore(before, "http://127.0.0.1/*", &C, 4);
  HTNet_executeBeforeAll(request);
  // A matches the http address at order 1. After the rewrite at order 2 the https template of B
  // matches, and C fails although its template is the same as that of A.
  EXPECT_EQ(gRan, (std::vector<std::string>{"a", "rewrite", "b"}));
}

// Deletion goes by callback, so the second call removes each entry that uses after, whatever its
// parameter. The first removes the entry that is running at this moment.
int removeItselfAndTheNext(HTRequest*, HTResponse*, void* param, int) {
  gRan.push_back("remover");
  HTList* list = static_cast<HTList*>(param);
  HTNetCall_deleteAfter(list, removeItselfAndTheNext);
  HTNetCall_deleteAfter(list, after);
  return 0;
}

TEST_F(FilterTest, FilterMayDeleteItselfAndLaterFiltersDuringTheWalk) {
  HTList* list = HTList_new();
  // The list is passed as the filter's own parameter so that the callback can change the list
  // being walked.
  HTNetCall_addAfter(list, removeItselfAndTheNext, nullptr, list, HT_ALL, 1);
  HTNetCall_addAfter(list, after, nullptr, &B, HT_ALL, 2);
  EXPECT_EQ(HTNetCall_executeAfter(list, request, 200), 0);
  // B was deleted before its turn. The walk must neither call it nor step through an entry that
  // has been freed.
  EXPECT_EQ(gRan, std::vector<std::string>{"remover"});
  EXPECT_EQ(HTList_count(list), 0);
  HTNetCall_deleteAfterAll(list);
}

TEST_F(FilterTest, BeforeFilterThatDecidesRunsTheAfterFiltersAtOnce) {
  Tag decide{"decide", 777};
  HTNet_addBefore(before, nullptr, &decide, 0);
  HTNet_addAfter(after, nullptr, &A, HT_ALL, 0);
  // A non-zero result from a before filter settles the request without a net. The result, 777,
  // goes to the after filters as the status, and the call still reports success.
  EXPECT_EQ(HTNet_newClient(request), 1);
  EXPECT_EQ(gRan, (std::vector<std::string>{"decide", "a:777"}));
  EXPECT_EQ(HTRequest_net(request), nullptr);
  EXPECT_EQ(HTNet_count(), 0);
}

TEST_F(FilterTest, DeleteStatusRemovesThatStatusOnly) {
  HTNet_addAfter(after, nullptr, &A, -407, 0);
  HTNet_addAfter(after, nullptr, &B, -419, 0);
  HTNet_addAfter(after, nullptr, &C, HT_ALL, 0);
  EXPECT_EQ(HTNet_deleteAfterStatus(-407), 1);
  // The entry for -407 is gone. The one for -419 and the one for HT_ALL remain, because the status
  // has to be equal and HT_ALL does not stand in for it here.
  EXPECT_EQ(HTList_count(HTNet_after()), 2);
  HTNet_deleteAfter(after);
  EXPECT_EQ(HTList_count(HTNet_after()), 0);
}

// ---------------------------------------------------------------------------
// Nets.

TEST_F(FilterTest, NetEndedForRecoveryKeepsItsRequestAndRunsNoFilter) {
  HTNet_addAfter(after, nullptr, &A, HT_ALL, 0);
  HTNet* net = HTNet_new();
  // The link is set in both directions by hand, as no protocol is involved: the net needs its
  // request to run filters, and the request needs its net so that the link can be cleared at the
  // end.
  net->request = request;
  HTRequest_setNet(request, net);
  HTRequest_setOutputConnected(request, 1);
  net->bytesRead = 10;
  // This status resets the net for another try instead of freeing it. Its byte count returns to 0,
  // and the request stays attached.
  EXPECT_EQ(HTNet_delete(net, HT_RECOVER_PIPE), 1);
  EXPECT_EQ(HTNet_count(), 1);
  EXPECT_EQ(HTRequest_net(request), net);
  EXPECT_EQ(net->bytesRead, 0);
  EXPECT_TRUE(gRan.empty());

  // An ordinary status does free the net, so the pointer must not be used after this call.
  EXPECT_EQ(HTNet_delete(net, 200), 1);
  EXPECT_EQ(HTNet_count(), 0);
  EXPECT_EQ(HTRequest_net(request), nullptr);
  EXPECT_EQ(HTRequest_isConnected(request), 0);  // its connection went with it
  EXPECT_EQ(gRan, std::vector<std::string>{"a:200"});
}

TEST_F(FilterTest, NetEndedWithIgnoreRunsNoFilter) {
  HTNet_addAfter(after, nullptr, &A, HT_ALL, 0);
  HTNet* net = HTNet_new();
  net->request = request;
  HTRequest_setNet(request, net);
  EXPECT_EQ(HTNet_delete(net, HT_IGNORE), 1);
  EXPECT_TRUE(gRan.empty());
  EXPECT_EQ(HTNet_delete(nullptr, 200), 0);
}

int gClosed = 0;
// Stands in for a protocol. With the net as its parameter it ends that net; without one it counts
// the close and leaves the net alive.
int countClose(SOCKET, void* param, HTEventType type) {
  if (type == HTEvent_CLOSE) gClosed++;
  if (param) HTNet_delete(static_cast<HTNet*>(param), HT_INTERRUPTED);
  return 0;
}

TEST_F(FilterTest, KillAsksTheProtocolOrFreesTheNetItself) {
  HTNet* withProtocol = HTNet_new();
  HTNet_setEventCallback(withProtocol, countClose);
  // The net is its own event parameter, so the close event sent by HTNet_kill leads back to
  // HTNet_delete.
  HTNet_setEventParam(withProtocol, withProtocol);
  gClosed = 0;
  EXPECT_EQ(HTNet_kill(withProtocol), 1);
  EXPECT_EQ(gClosed, 1);
  HTNet* bare = HTNet_new();
  // With no event callback there is nothing to ask, and HTNet_kill has to free the net directly.
  EXPECT_EQ(HTNet_kill(bare), 1);
  EXPECT_EQ(HTNet_count(), 0);
}

TEST_F(FilterTest, KillAllEndsEveryNetEvenOneWhoseProtocolIgnoresTheClose) {
  for (int i = 0; i < 3; ++i) {
    HTNet* net = HTNet_new();
    HTNet_setEventCallback(net, countClose);
    HTNet_setEventParam(net, net);
  }
  HTNet* stubborn = HTNet_new();
  HTNet_setEventCallback(stubborn, countClose);  // no param: it does not end itself
  gClosed = 0;
  EXPECT_EQ(HTNet_killAll(), 1);
  // Three nets end themselves. The fourth is sent one close event and, being still there
  // afterwards, is removed by HTNet_killAll; waiting for it to go by itself would not finish.
  EXPECT_EQ(gClosed, 4);
  EXPECT_EQ(HTNet_count(), 0);
}

int ignoreEverything(SOCKET, void*, HTEventType) { return 0; }

TEST_F(FilterTest, DeletedRequestTakesANetItsProtocolWouldNotEnd) {
  HTRequest* r = HTRequest_new();
  HTNet* net = HTNet_new();
  net->request = r;
  HTRequest_setNet(r, net);
  HTNet_setEventCallback(net, ignoreEverything);
  // The callback ignores the close, so the request must free the net itself.
  HTRequest_delete(r);
  EXPECT_EQ(HTNet_count(), 0);  // no net is left pointing at the freed request
}

TEST_F(FilterTest, ExecuteNeedsACallbackAndARequest) {
  HTNet* net = HTNet_new();
  EXPECT_EQ(HTNet_execute(net, HTEvent_WRITE), 0);
  HTNet_setEventCallback(net, countClose);
  // A callback alone is not enough: the event is refused with 0 until the net also has a request.
  EXPECT_EQ(HTNet_execute(net, HTEvent_WRITE), 0);
  net->request = request;
  EXPECT_EQ(HTNet_execute(net, HTEvent_WRITE), 1);
  // Detached again because the request belongs to the fixture, which deletes it in TearDown.
  net->request = nullptr;
  HTNet_delete(net, HT_IGNORE);
  EXPECT_EQ(HTNet_execute(nullptr, HTEvent_READ), 0);
}

TEST_F(FilterTest, NetWhoseHostHasNoChannelHasNoSocket) {
  HTNet* net = HTNet_new();
  EXPECT_EQ(HTNet_socket(net), -1);
  HTHost* host = HTHost_new("127.0.0.1", 80);
  EXPECT_EQ(HTNet_setHost(net, host), 1);
  // The refused call leaves the earlier link to the host in place, as the last check of this test
  // depends on it.
  EXPECT_EQ(HTNet_setHost(net, nullptr), 0);  // both are required
  EXPECT_EQ(HTNet_socket(net), -1);
  EXPECT_EQ(HTNet_socket(nullptr), -1);
  HTNet_delete(net, HT_IGNORE);
  EXPECT_EQ(HTHost_count(), 0);  // its only net went: so did the host
}

TEST(SocketCounterTest, AvailableSocketsFollowTheLimitAndNeverGoNegative) {
  struct {
    int open, available, persistent, availablePersistent;
  } cases[] = {{0, 25, 0, 23}, {1, 24, 1, 22}, {22, 3, 22, 1}, {23, 2, 23, 0}, {25, 0, 25, 0}, {30, 0, 30, 0}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.open; ++i) HTNet_increaseSocket();
    for (int i = 0; i < c.persistent; ++i) HTNet_increasePersistentSocket();
    EXPECT_EQ(HTNet_availableSockets(), c.available) << c.open << " open";
    EXPECT_EQ(HTNet_availablePersistentSockets(), c.availablePersistent) << c.persistent;
    // Three more decreases than increases, so a counter that went below 0 would show up here and
    // spoil the next case.
    for (int i = 0; i < c.open + 3; ++i) HTNet_decreaseSocket();
    for (int i = 0; i < c.persistent + 3; ++i) HTNet_decreasePersistentSocket();
    EXPECT_EQ(HTNet_activeSockets(), 0);
    EXPECT_EQ(HTNet_persistentSockets(), 0);
  }
}

// ---------------------------------------------------------------------------
// Which protocol a net starts with.

std::string gStartedBy;
// The comma expression stores the name and then returns 0, which keeps each stub to a single
// statement.
int loadA(SOCKET, HTRequest*) { return gStartedBy = "proxy-scheme", 0; }
int loadB(SOCKET, HTRequest*) { return gStartedBy = "own-scheme", 0; }
HTInputStream* noInput(HTHost*, HTChannel*, void*, int) { return nullptr; }

TEST(NewClientTest, ConnectGoesToTheProxySchemeAndTheTunnelledRequestKeepsItsOwn) {
  HTTransport_add("tp", HT_TP_SINGLE, noInput, nullptr);
  HTProtocol_add("pa", "tp", 8080, 0, loadA, nullptr);
  HTProtocol_add("pb", "tp", 443, 0, loadB, nullptr);
  struct {
    HTMethod saved, method;
    bool proxy;
    const char* expected;
  } cases[] = {
      {METHOD_INVALID, METHOD_GET, true, "proxy-scheme"},
      {METHOD_GET, METHOD_CONNECT, true, "proxy-scheme"},
      {METHOD_GET, METHOD_GET, true, "own-scheme"},
      {METHOD_INVALID, METHOD_GET, false, "own-scheme"},
  };
  for (const auto& c : cases) {
    HTRequest* r = HTRequest_new();
    HTRequest_setAnchor(r, HTAnchor_findAddress("pb://127.0.0.1/x"));
    if (c.proxy) HTRequest_setProxy(r, "pa://127.0.0.1:8080/");
    // HTRequest_saveMethod copies the current method, so the value to be saved is put there first
    // and the real method is set afterwards.
    HTRequest_setMethod(r, c.saved);
    HTRequest_saveMethod(r);
    HTRequest_setMethod(r, c.method);
    gStartedBy.clear();
    EXPECT_EQ(HTLoad(r, 0), 1);
    EXPECT_EQ(gStartedBy, c.expected) << c.saved << "/" << c.method << "/" << c.proxy;
    EXPECT_EQ(HTNet_event(HTRequest_net(r))->priority, 20);  // copied from the request
    // The stub protocols set no event callback, so deleting the request frees the net directly.
    HTRequest_delete(r);
  }
  EXPECT_EQ(HTNet_count(), 0);
}

}  // namespace
