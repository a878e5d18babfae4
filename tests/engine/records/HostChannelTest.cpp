// Hosts and channels as units: address parsing, room in the pipe, pending
// nets, event delivery and registration, persistence, recovery, and the
// channel's semaphore, streams, wrappers and single close.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "engine/HTError.h"
#include "engine/HTEvent.h"
#include "engine/HTTCP.h"
#include "engine/HTTimer.h"

namespace {

// Checks hosts and channels directly, with logging nets and streams in place of a protocol. Probe
// nets append each event they receive to this shared log, so a test compares the log with the
// exact order of delivery it expects. HostTest builds connected hosts over socketpairs and checks
// in TearDown that the record and socket counts are back at zero; EventHookTest adds hooks that
// record socket registrations. ChannelTest puts recording streams behind one channel and checks
// what reaches them.
std::vector<std::string> gLog;

const char* typeName(HTEventType type) {
  switch (type) {
    case HTEvent_READ:
      return "read";
    case HTEvent_CLOSE:
      return "close";
    case HTEvent_WRITE:
      return "write";
    case HTEvent_CONNECT:
      return "connect";
    case HTEvent_TIMEOUT:
      return "timeout";
    case HTEvent_RESET:
      return "reset";
    case HTEvent_FLUSH:
      return "flush";
    default:
      return "other";
  }
}

// A net with a callback that logs its events and ends its net on CLOSE and
// TIMEOUT, and stays for a re-send on RESET, as the HTTP module does.
struct Probe {
  std::string name;
  // Set to null once the net is deleted, since TearDown deletes the nets that are still set here.
  HTNet* net = nullptr;
  // What probeEvent returns to the host; a negative value ends the delivery of a READ.
  int result = 0;
  // Reported to the host after a READ as the bytes still unread. Above 0, the host goes on to the
  // next net in the pipe.
  long remainingAfterRead = 0;
};

int probeEvent(SOCKET, void* param, HTEventType type) {
  Probe* probe = static_cast<Probe*>(param);
  gLog.push_back(probe->name + ":" + typeName(type));
  HTNet* net = probe->net;
  if (type == HTEvent_CLOSE || type == HTEvent_TIMEOUT) {
    // Cleared before the delete, so that nothing triggered by the delete, nor TearDown later,
    // finds the old pointer.
    probe->net = nullptr;
    HTNet_delete(net, HT_INTERRUPTED);
  } else if (type == HTEvent_RESET) {
    // With HT_RECOVER_PIPE the net survives the call, so probe->net stays set.
    HTNet_delete(net, HT_RECOVER_PIPE);
  } else if (type == HTEvent_READ) {
    HTHost_setRemainingRead(HTNet_host(net), probe->remainingAfterRead);
  }
  return probe->result;
}

struct HostTest : ::testing::Test {
  std::vector<std::unique_ptr<Probe>> probes;
  HTRequest* request = nullptr;
  std::vector<int> peers;

  void SetUp() override {
    gLog.clear();
    request = HTRequest_new();
  }
  // Nets go before the request they point to. The counts must then be zero, and as a host goes
  // with its nets, a test whose host has no net has to call HTHost_deleteAll itself.
  void TearDown() override {
    for (auto& probe : probes)
      if (probe->net) HTNet_delete(probe->net, HT_IGNORE);
    HTRequest_delete(request);
    for (int fd : peers) close(fd);
    EXPECT_EQ(HTNet_count(), 0);
    EXPECT_EQ(HTHost_count(), 0);
    EXPECT_EQ(HTChannel_count(), 0);
    EXPECT_EQ(HTNet_activeSockets(), 0);
    EXPECT_EQ(HTNet_persistentSockets(), 0);
  }

  // A host with an open channel on a socketpair; the peer end is kept.
  HTHost* connectedHost() {
    HTHost* host = HTHost_new("127.0.0.1", 80);
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    // The test opened the socket itself, so it counts it too; closing the channel gives it back.
    HTNet_increaseSocket();
    HTHost_setChannel(host, HTChannel_new(fds[0], nullptr, 1));
    host->tcpstate = TCP_IN_USE;
    // The newest peer is at the back, where tests that talk to the connection pick it up.
    peers.push_back(fds[1]);
    return host;
  }

  // Attaches the net to the host but does not put it in the pipe; that takes HTHost_addNet. The
  // nets of one test share a single request.
  HTNet* probeNet(HTHost* host, const std::string& name) {
    // Held by pointer because the net keeps the Probe's address as its event parameter, and a
    // growing vector would move plain elements.
    probes.push_back(std::make_unique<Probe>());
    Probe* probe = probes.back().get();
    probe->name = name;
    probe->net = HTNet_new();
    probe->net->request = request;
    HTNet_setEventCallback(probe->net, probeEvent);
    HTNet_setEventParam(probe->net, probe);
    if (host) HTNet_setHost(probe->net, host);
    return probe->net;
  }

  Probe* probeOf(HTNet* net) { return static_cast<Probe*>(HTNet_eventParam(net)); }
};

// ---------------------------------------------------------------------------
// Addresses.

TEST_F(HostTest, HostAndPortComeFromTheProxyOrTheUrl) {
  // A proxy wins over the URL, with or without a tunnel. A missing or empty port falls back to the
  // 80 passed in, even for the https URL whose proxy names no port. User information ends at the
  // last '@', so "a@b:pw@origin" gives "origin".
  struct {
    const char* url;
    const char* proxy;
    bool tunnel;
    const char* name;
    int port;
  } cases[] = {
      {"http://origin:81/x", nullptr, false, "origin", 81},
      {"http://origin/x", nullptr, false, "origin", 80},
      {"http://origin:/x", nullptr, false, "origin", 80},
      {"http://origin/x", "http://P:8080/", false, "P", 8080},
      {"https://origin/x", "http://P:8080/", true, "P", 8080},
      {"https://origin/x", "http://P/", true, "P", 80},
      {"http://user:pw@origin:82/", nullptr, false, "origin", 82},
      {"http://a@b:pw@origin/", nullptr, false, "origin", 80},
  };
  for (const auto& c : cases) {
    HTRequest* r = HTRequest_new();
    if (c.proxy) HTRequest_setProxy(r, c.proxy);
    HTRequest_setTunnel(r, c.tunnel);
    HTHost* host = HTHost_newWParse(r, c.url, 80);
    ASSERT_NE(host, nullptr) << c.url;
    EXPECT_STREQ(HTHost_name(host), c.name) << c.url;
    EXPECT_EQ(HTHost_port(host), c.port) << c.url;
    EXPECT_EQ(HTHost_getSockAddr(host)->sin_family, AF_INET);
    // The port is stored in network byte order, hence ntohs.
    EXPECT_EQ(ntohs(HTHost_getSockAddr(host)->sin_port), c.port);
    HTRequest_delete(r);
  }
  // These hosts have no nets to take them along, so they are removed by hand.
  HTHost_deleteAll();
}

TEST_F(HostTest, AddressWithoutUsableHostIsNoHost) {
  const char* urls[] = {"http:///x", "http://:80/x", "http://origin:99999/x", "http://user@/x", nullptr};
  for (const char* url : urls) {
    HTRequest* r = HTRequest_new();
    EXPECT_EQ(HTHost_newWParse(r, url, 80), nullptr) << (url ? url : "(null)");
    HTError* error = static_cast<HTError*>(HTList_firstObject(HTRequest_error(r)));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(HTError_element(error), HTERR_NO_HOST);
    EXPECT_STREQ(HTError_location(error), "HTHost_newWParse");
    HTRequest_delete(r);
  }
  EXPECT_EQ(HTHost_count(), 0);
}

// Two equal addresses still give two hosts: nothing is looked up or shared by name and port.
TEST_F(HostTest, EveryConnectionGetsAHostOfItsOwn) {
  HTHost* a = HTHost_newWParse(request, "http://127.0.0.1/a", 80);
  HTHost* b = HTHost_newWParse(request, "http://127.0.0.1/a", 80);
  EXPECT_NE(a, b);
  EXPECT_EQ(HTHost_count(), 2);
  HTHost_deleteAll();
}

// ---------------------------------------------------------------------------
// Pipeline and pending lists.

TEST_F(HostTest, RoomInThePipeFollowsModeAndConnectionState) {
  // joinedBeforePending counts the nets accepted before the first refusal. One earlier recovery
  // cuts pipelining from 50 to 1, a closing or broken connection accepts none, a request limit of
  // 3 stops at 3, and the unknown mode 7 accepts none. The 60 for interleaving is just the length
  // of the loop: no refusal was met.
  struct {
    int mode;
    int recovered;
    bool closeNotification, brokenPipe;
    int maxRequests;
    int joinedBeforePending;
  } cases[] = {
      {HT_TP_SINGLE, 0, false, false, 0, 1},   {HT_TP_PIPELINE, 0, false, false, 0, 50},
      {HT_TP_PIPELINE, 1, false, false, 0, 1}, {HT_TP_INTERLEAVE, 0, false, false, 0, 60},
      {HT_TP_PIPELINE, 0, true, false, 0, 0},  {HT_TP_PIPELINE, 0, false, true, 0, 0},
      {HT_TP_PIPELINE, 0, false, false, 3, 3}, {7, 0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    HTHost* host = connectedHost();
    host->mode = c.mode;
    host->recovered = c.recovered;
    host->close_notification = c.closeNotification;
    host->broken_pipe = c.brokenPipe;
    host->reqsPerConnection = c.maxRequests;
    int joined = 0;
    for (int i = 0; i < 60; ++i) {
      HTNet* net = probeNet(host, "n");
      // The refused net stays attached to the host as a waiting one and is deleted with the rest
      // below.
      if (HTHost_addNet(host, net) != HT_OK) break;
      joined++;
    }
    EXPECT_EQ(joined, c.joinedBeforePending) << "mode " << c.mode << " recovered " << c.recovered;
    EXPECT_EQ(HTHost_numberOfNets(host), joined);
    HTHost_clearChannel(host, HT_IGNORE);
    // Done for each row, because the next one needs a fresh host and TearDown must not meet these
    // nets again.
    for (auto& probe : probes) HTNet_delete(probe->net, HT_IGNORE), probe->net = nullptr;
    probes.clear();
  }
}

TEST_F(HostTest, WithoutAFreeSocketTheNetWaitsAndIsStartedWhenASocketCloses) {
  // Takes all slots but one by count alone, without opening sockets; the loop at the end gives
  // them back.
  for (int i = 0; i < HT_MAX_SOCKETS - 1; ++i) HTNet_increaseSocket();
  HTHost* busy = connectedHost();  // the 25th socket
  HTNet* running = probeNet(busy, "running");
  ASSERT_EQ(HTHost_addNet(busy, running), HT_OK);

  HTHost* waiting = HTHost_new("127.0.0.1", 81);
  HTNet* queued = probeNet(waiting, "queued");
  waiting->lock = queued;
  EXPECT_EQ(HTNet_availableSockets(), 0);
  // The host's own pipe is empty, so the refusal comes from the socket limit and not from the
  // mode.
  EXPECT_EQ(HTHost_addNet(waiting, queued), HT_PENDING);
  EXPECT_EQ(HTList_count(waiting->pending), 1);

  // Deleting the running net closes its channel and frees a slot, and the waiting host's net is
  // started from inside this call. That is why the log already holds its WRITE.
  HTNet_delete(running, HT_LOADED);  // its connection closes: one socket is free
  probeOf(queued)->net = queued;
  // The net was deleted directly and not through probeEvent, so its probe still holds the old
  // pointer and TearDown would delete it twice.
  for (auto& probe : probes)
    if (probe->name == "running") probe->net = nullptr;
  EXPECT_EQ(gLog, std::vector<std::string>{"queued:write"});
  EXPECT_EQ(HTHost_numberOfNets(waiting), 1);
  EXPECT_EQ(HTHost_nextPendingHost(), nullptr);
  for (int i = 0; i < HT_MAX_SOCKETS - 1; ++i) HTNet_decreaseSocket();
}

TEST_F(HostTest, InPipeliningModeThe51stNetWaits) {
  HTHost* host = connectedHost();
  HTHost_setMode(host, HT_TP_PIPELINE);
  for (int i = 0; i < HT_MAX_PIPELINED; ++i) ASSERT_EQ(HTHost_addNet(host, probeNet(host, "n")), HT_OK);
  HTNet* fiftyFirst = probeNet(host, "51");
  EXPECT_EQ(HTHost_addNet(host, fiftyFirst), HT_PENDING);
  EXPECT_EQ(HTHost_numberOfNets(host), HT_MAX_PIPELINED);
  EXPECT_EQ(HTHost_nextPendingNet(host), fiftyFirst);
  // After the call, doit also points at the net that is next in line.
  EXPECT_EQ(host->doit, fiftyFirst);
}

TEST_F(HostTest, ReadGoesToTheOldestNetAndOnWhileItsBytesRemain) {
  HTHost* host = connectedHost();
  host->mode = HT_TP_PIPELINE;
  HTNet* oldest = probeNet(host, "oldest");
  HTNet* middle = probeNet(host, "middle");
  HTNet* newest = probeNet(host, "newest");
  // The order of joining sets the ages that the expectations below rely on.
  for (HTNet* n : {oldest, middle, newest}) HTHost_addNet(host, n);
  // The two ends of the pipe: replies are read for the net that joined first, while
  // HTHost_firstNet gives the one that joined last.
  EXPECT_EQ(HTHost_getReadNet(host), oldest);
  EXPECT_EQ(HTHost_firstNet(host), newest);
  SOCKET s = HTChannel_socket(HTHost_channel(host));

  // No bytes are reported left, so the event stops at the oldest net.
  EXPECT_EQ(HostEvent(s, host, HTEvent_READ), 0);
  EXPECT_EQ(gLog, std::vector<std::string>{"oldest:read"});
  gLog.clear();
  // The oldest leaves 5 bytes, so the middle net is given a READ too; it leaves 0, so the newest
  // gets none.
  probeOf(oldest)->remainingAfterRead = 5;
  probeOf(middle)->remainingAfterRead = 0;
  HostEvent(s, host, HTEvent_READ);
  EXPECT_EQ(gLog, (std::vector<std::string>{"oldest:read", "middle:read"}));
  gLog.clear();
  // Writing concerns the request added last, so WRITE goes to the other end of the pipe from READ.
  HostEvent(s, host, HTEvent_WRITE);
  EXPECT_EQ(gLog, std::vector<std::string>{"newest:write"});
  gLog.clear();
  // Dropped without reaching a net, because the descriptor differs from the one in the host's
  // channel.
  HostEvent(s + 1000, host, HTEvent_READ);  // not this host's socket
  EXPECT_TRUE(gLog.empty());
  probeOf(middle)->result = -1;
  probeOf(oldest)->result = 0;
  probeOf(oldest)->remainingAfterRead = 5;
  EXPECT_EQ(HostEvent(s, host, HTEvent_READ), -1);  // a failure ends the delivery
  EXPECT_EQ(gLog, (std::vector<std::string>{"oldest:read", "middle:read"}));
}

TEST_F(HostTest, ReadWithAnEmptyPipelineDrainsAndClosesTheConnection) {
  HTHost* host = connectedHost();
  int peer = peers.back();
  // With no net in the pipe, these 1000 bytes belong to no request.
  fake::sendAll(peer, std::string(1000, 'x'));
  SOCKET s = HTChannel_socket(HTHost_channel(host));
  EXPECT_EQ(HostEvent(s, host, HTEvent_READ), 0);
  EXPECT_EQ(HTChannel_count(), 0);
  EXPECT_EQ(HTHost_channel(host), nullptr);
  char byte;
  // The peer does not block, so 0 can only mean an orderly close; an open connection would give
  // -1. On Linux, closing a Unix socket with unread bytes resets the peer instead, so this also
  // shows that the data was drained.
  EXPECT_EQ(recv(peer, &byte, 1, 0), 0);  // the peer sees the close
  HTHost_deleteAll();
}

TEST_F(HostTest, IdleTimerDueAtCreationClosesTheConnectionAndIsNotHandedBack) {
  HTHost* host = connectedHost();
  int peer = peers.back();
  // Due at once: dispatched inside HTTimer_new, whose callback deletes it.
  EXPECT_EQ(HTTimer_new(nullptr, HTHost_activeTimeout, host, 0, 1, 0), nullptr);
  // The close has already happened here, without an event loop having run.
  EXPECT_EQ(HTHost_channel(host), nullptr);
  EXPECT_EQ(HTChannel_count(), 0);
  char byte;
  EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
  // The timer is gone from the list, which is why its creation had to answer null and not a
  // pointer to a deleted timer.
  EXPECT_EQ(HTList_count(HTTimer_list()), 0);
  HTHost_deleteAll();
}

TEST_F(HostTest, TimeoutReachesEveryPendingAndPipelinedNet) {
  HTHost* host = connectedHost();
  HTNet* piped = probeNet(host, "piped");
  HTNet* waiting = probeNet(host, "waiting");
  HTHost_addNet(host, piped);
  // The default mode gives the pipe room for one net, so the second one waits.
  EXPECT_EQ(HTHost_addNet(host, waiting), HT_PENDING);
  HostEvent(HTChannel_socket(HTHost_channel(host)), host, HTEvent_TIMEOUT);
  // Waiting nets are told before those in the pipe. Each probe deletes its net during its event,
  // so the host must cope with both lists shrinking meanwhile.
  EXPECT_EQ(gLog, (std::vector<std::string>{"waiting:timeout", "piped:timeout"}));
}

TEST_F(HostTest, KillPipeClosesPendingNetsFirstThenThePipelineOldestFirst) {
  HTHost* host = connectedHost();
  host->mode = HT_TP_PIPELINE;
  HTNet* first = probeNet(host, "first");
  HTNet* second = probeNet(host, "second");
  HTHost_addNet(host, first);
  HTHost_addNet(host, second);
  host->close_notification = 1;  // no more room: the next one waits
  HTNet* waiting = probeNet(host, "waiting");
  HTHost_addNet(host, waiting);
  // The waiting net holds the host's lock as well and must still get exactly one CLOSE.
  host->lock = waiting;
  HTHost_killPipe(host);
  EXPECT_EQ(gLog, (std::vector<std::string>{"waiting:close", "first:close", "second:close"}));
}

// Logs the event but keeps its net, unlike probeEvent, which deletes it on CLOSE.
int stubbornEvent(SOCKET, void*, HTEventType type) {
  gLog.push_back(typeName(type));
  return 0;
}

TEST_F(HostTest, KillPipeEndsEvenWhenAProtocolKeepsItsNet) {
  HTHost* host = connectedHost();
  HTNet* stubborn = probeNet(host, "stubborn");
  HTNet_setEventCallback(stubborn, stubbornEvent);
  HTHost_addNet(host, stubborn);
  HTHost_killPipe(host);
  // A single CLOSE is sent; the host then drops the net from the pipe by itself and does not wait
  // for the protocol to do so.
  EXPECT_EQ(gLog, std::vector<std::string>{"close"});
  EXPECT_EQ(HTHost_numberOfNets(host), 0);
}

TEST_F(HostTest, RecoveryResendsOldestFirstAndIsRefusedAfterTwo) {
  HTHost* host = connectedHost();
  host->mode = HT_TP_PIPELINE;
  HTNet* oldest = probeNet(host, "oldest");
  HTNet* newest = probeNet(host, "newest");
  HTHost_addNet(host, oldest);
  HTHost_addNet(host, newest);
  EXPECT_EQ(HTHost_recoverPipe(host), 1);
  // RESET newest first; then the new connection starts with the oldest.
  EXPECT_EQ(gLog, (std::vector<std::string>{"newest:reset", "oldest:reset", "oldest:write"}));
  // The old connection is closed, and no new one appears because a probe does nothing on WRITE.
  EXPECT_EQ(HTHost_channel(host), nullptr);
  EXPECT_EQ(HTChannel_count(), 0);
  EXPECT_EQ(host->recovered, 1);  // kept across the closed channel
  EXPECT_EQ(host->lock, oldest);
  // Two nets were reset; the oldest was handed the WRITE, so one is left waiting.
  EXPECT_EQ(HTList_count(host->pending), 1);

  // The first call was accepted at 0 and left the count at 1; setting 2 by hand reaches the limit
  // without another recovery.
  host->recovered = 2;
  // Puts a net back in the pipe, so that recovery is asked for with something in it.
  HTHost_addNet(host, oldest);
  EXPECT_EQ(HTHost_recoverPipe(host), 0);
}

TEST_F(HostTest, LeavingPipeliningResendsThePipelineOneAtATime) {
  HTHost* host = connectedHost();
  HTHost_setMode(host, HT_TP_PIPELINE);
  HTNet* a = probeNet(host, "a");
  HTNet* b = probeNet(host, "b");
  HTHost_addNet(host, a);
  HTHost_addNet(host, b);
  // Single mode has room for one net, so a pipe holding two cannot be carried over: both are
  // reset, the connection closes and the oldest starts again.
  HTHost_setMode(host, HT_TP_SINGLE);
  EXPECT_EQ(gLog, (std::vector<std::string>{"b:reset", "a:reset", "a:write"}));
  EXPECT_EQ(HTHost_mode(host), HT_TP_SINGLE);
  EXPECT_EQ(HTHost_channel(host), nullptr);
}

TEST_F(HostTest, ForceFlushAsksTheNewestNetOnce) {
  HTHost* host = connectedHost();
  EXPECT_EQ(HTHost_forceFlush(host), -1);  // no net
  HTNet* net = probeNet(host, "n");
  HTHost_addNet(host, net);
  // The normal delay applies as long as no flush is forced; the last part of the test sets
  // forceWriteFlush and gets 0 for the same arguments.
  EXPECT_EQ(HTHost_findWriteDelay(host, 0, 10), HT_HOST_WRITE_DELAY);
  EXPECT_EQ(HTHost_forceFlush(host), 0);
  EXPECT_EQ(gLog, std::vector<std::string>{"n:flush"});
  // Stands for a flush already under way. The call still answers 0 but sends no second FLUSH,
  // which keeps a handler that flushes from calling itself again.
  host->inFlush = 1;
  EXPECT_EQ(HTHost_forceFlush(host), 0);
  EXPECT_EQ(gLog.size(), 1u);
  host->inFlush = 0;
  host->forceWriteFlush = 1;
  EXPECT_EQ(HTHost_findWriteDelay(host, 0, 10), 0);
  // No host gives -1, which differs from a real count of 0.
  EXPECT_EQ(HTHost_remainingRead(nullptr), -1);
}

// ---------------------------------------------------------------------------
// Events.

struct Call {
  bool reg;
  SOCKET s;
  HTEventType type;
  // Null for an unregistration, whose callback is given no event.
  HTEvent* event;
};
std::vector<Call> gCalls;
int hookRegister(SOCKET s, HTEventType type, HTEvent* event) {
  gCalls.push_back({true, s, type, event});
  // HTHost_register passes this value on when it really goes to the registry, which the test
  // compares with its answer of 1.
  return 0;
}
int hookUnregister(SOCKET s, HTEventType type) {
  gCalls.push_back({false, s, type, nullptr});
  return 0;
}

struct EventHookTest : HostTest {
  void SetUp() override {
    HostTest::SetUp();
    gCalls.clear();
    HTEvent_setRegisterCallback(hookRegister);
    HTEvent_setUnregisterCallback(hookUnregister);
  }
  void TearDown() override {
    // Runs while the hooks are still set, since deleting the nets and channels unregisters events.
    // The hooks are removed afterwards so that other tests do not land in gCalls.
    HostTest::TearDown();
    HTEvent_setRegisterCallback(nullptr);
    HTEvent_setUnregisterCallback(nullptr);
  }
};

TEST_F(EventHookTest, HostRegistersEachEventOnceOnItsSocket) {
  HTHost* host = connectedHost();
  SOCKET s = HTChannel_socket(HTHost_channel(host));
  HTNet* a = probeNet(host, "a");
  HTNet* b = probeNet(host, "b");
  HTHost_addNet(host, a);
  EXPECT_EQ(HTHost_register(host, a, HTEvent_READ), 0);  // the registry's answer
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].s, s);
  EXPECT_EQ(gCalls[0].type, HTEvent_READ);
  // READ uses the first slot of the host's own event array, so the registry holds a pointer into
  // the host and not into the net.
  EXPECT_EQ(gCalls[0].event, &host->events[0]);
  EXPECT_EQ(host->events[0].request, request);
  EXPECT_EQ(HTHost_register(host, a, HTEvent_READ), 0);  // already there
  // b's wish is recorded, but the socket is already watched for READ, so the registry is not
  // called again and the answer is 1.
  EXPECT_EQ(HTHost_register(host, b, HTEvent_READ), 1);  // the host has it already
  EXPECT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(HTHost_register(host, a, HTEvent_FLUSH), 0);  // never on a socket
  EXPECT_EQ(gCalls.size(), 1u);

  // Takes READ off the net alone. The answer is 1 for a change and 0 for the repeat below, when
  // nothing is registered any more.
  EXPECT_EQ(HTHost_unregister(host, a, HTEvent_READ), 1);
  EXPECT_EQ(gCalls.size(), 1u);  // READ stays on the socket
  EXPECT_EQ(HTHost_unregister(host, a, HTEvent_READ), 0);

  HTHost_register(host, a, HTEvent_WRITE);
  HTHost_register(host, b, HTEvent_WRITE);
  gCalls.clear();
  HTHost_unregister(host, b, HTEvent_WRITE);  // b is not the newest of the pipeline
  EXPECT_TRUE(gCalls.empty());

  HTHost_register(host, a, HTEvent_CLOSE);  // stops all watching
  // READ was still being watched although a had dropped it, so CLOSE removes two events: READ,
  // then WRITE.
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_FALSE(gCalls[0].reg);
  EXPECT_EQ(gCalls[0].type, HTEvent_READ);
  EXPECT_EQ(gCalls[1].type, HTEvent_WRITE);
  EXPECT_EQ(host->registeredFor, 0);
  EXPECT_EQ(a->registeredFor, 0);
}

TEST_F(EventHookTest, ClosedSocketLeavesNoRegistrationBehind) {
  HTHost* host = connectedHost();
  SOCKET s = HTChannel_socket(HTHost_channel(host));
  gCalls.clear();
  // The host registered nothing here, yet the channel still has to unregister its descriptor. The
  // system may give the same number to the next socket, and a leftover entry would then fire for
  // the wrong connection.
  HTHost_clearChannel(host, HT_IGNORE);
  int unregisteredForS = 0;
  for (const Call& c : gCalls)
    if (!c.reg && c.s == s) unregisteredForS++;
  EXPECT_GE(unregisteredForS, 3);  // READ, WRITE and OOB all go with the descriptor
  HTHost_deleteAll();
}

// ---------------------------------------------------------------------------
// Persistence.

TEST_F(HostTest, PersistenceTakesAndGivesBackOnePersistentSocket) {
  HTHost* host = connectedHost();
  HTNet* net = probeNet(host, "n");
  HTHost_addNet(host, net);
  // Taken before the call, so the comparison holds even if the clock moves to the next second in
  // between.
  time_t before = time(nullptr);
  EXPECT_EQ(HTHost_setPersistent(host, 1, HT_TP_PIPELINE), 1);
  EXPECT_EQ(HTHost_isPersistent(host), 1);
  EXPECT_EQ(HTNet_persistentSockets(), 1);
  EXPECT_GE(host->expires, before + HT_HOST_TTL);
  EXPECT_EQ(HTChannel_host(HTHost_channel(host)), host);
  // Asking again succeeds but must not take a second slot, or the count would stay above zero
  // after the one release.
  EXPECT_EQ(HTHost_setPersistent(host, 1, HT_TP_PIPELINE), 1);
  EXPECT_EQ(HTNet_persistentSockets(), 1);
  HTHost_setPersistent(host, 0, HT_TP_SINGLE);
  EXPECT_EQ(HTHost_isPersistent(host), 0);
  EXPECT_EQ(HTNet_persistentSockets(), 0);
  // Giving up persistence also closes the connection, although its net is still there.
  EXPECT_EQ(HTHost_channel(host), nullptr);
}

TEST_F(HostTest, HostWithoutSocketOrFreeSlotStaysNonPersistent) {
  HTHost* bare = HTHost_new("127.0.0.1", 80);
  // Gives the host a net, so that TearDown removes the host along with it.
  HTNet* keep = probeNet(bare, "keep");
  EXPECT_EQ(HTHost_setPersistent(bare, 1, HT_TP_SINGLE), 0);
  HTHost* host = connectedHost();
  HTNet* net = probeNet(host, "n");
  // With 23 persistent sockets counted the next request for one is refused, although this host
  // does have an open socket.
  for (int i = 0; i < 23; ++i) HTNet_increasePersistentSocket();
  EXPECT_EQ(HTHost_setPersistent(host, 1, HT_TP_SINGLE), 0);
  for (int i = 0; i < 23; ++i) HTNet_decreasePersistentSocket();
  (void)keep;
  (void)net;
}

TEST_F(HostTest, PersistentConnectionOutlivesItsNetWhileOthersUseIt) {
  HTHost* host = connectedHost();
  HTNet* first = probeNet(host, "first");
  HTNet* second = probeNet(host, "second");
  HTHost_addNet(host, first);
  HTHost_setPersistent(host, 1, HT_TP_PIPELINE);
  HTHost_addNet(host, second);
  // The channel starts with one user, so this makes two; deleting the first net takes one away and
  // leaves the 1 checked below.
  HTChannel_upSemaphore(HTHost_channel(host));  // the second user
  HTChannel* channel = HTHost_channel(host);
  // The net is deleted directly, so its probe is cleared by hand to keep TearDown off it.
  for (auto& p : probes)
    if (p->name == "first") p->net = nullptr;
  HTNet_delete(first, HT_LOADED);
  EXPECT_EQ(HTHost_channel(host), channel);
  EXPECT_EQ(HTChannel_semaphore(channel), 1);
  EXPECT_EQ(HTHost_numberOfNets(host), 1);
}

TEST_F(HostTest, ClearingAChannelClosesItEvenWithUsersLeft) {
  HTHost* host = connectedHost();
  HTNet* net = probeNet(host, "n");
  // Three users would keep the channel through an ordinary HTChannel_delete; clearing it from the
  // host closes it regardless.
  HTChannel_setSemaphore(HTHost_channel(host), 3);
  EXPECT_EQ(HTHost_clearChannel(host, HT_IGNORE), 1);
  EXPECT_EQ(HTChannel_count(), 0);
  EXPECT_EQ(HTNet_activeSockets(), 0);
  // The host has no channel any more, so a second clearing finds nothing to do and the socket
  // count is not lowered again.
  EXPECT_EQ(HTHost_clearChannel(host, HT_IGNORE), 0);
  (void)net;
}

// ---------------------------------------------------------------------------
// Channels.

struct StreamLog {
  std::vector<std::string> calls;
};

struct RecInput {
  HTInputStream base;
  StreamLog* log;
};
struct RecOutput {
  HTOutputStream base;
  StreamLog* log;
};

StreamLog* logOf(void* me) { return reinterpret_cast<RecInput*>(me)->log; }
int inFlush(HTInputStream* me) { return logOf(me)->calls.push_back("flush"), 0; }
int inFree(HTInputStream* me) { return logOf(me)->calls.push_back("free"), 0; }
int inAbort(HTInputStream* me, HTList*) { return logOf(me)->calls.push_back("abort"), -1; }
int inRead(HTInputStream* me) { return logOf(me)->calls.push_back("read"), -901; }
int inClose(HTInputStream* me) {
  logOf(me)->calls.push_back("close");
  delete reinterpret_cast<RecInput*>(me);
  return 0;
}
int inConsumed(HTInputStream* me, size_t n) { return logOf(me)->calls.push_back("consumed " + std::to_string(n)), 0; }
const HTInputStreamClass kRecInput = {"RecInput", inFlush, inFree, inAbort, inRead, inClose, inConsumed};

int outFlush(HTStream* me) { return logOf(me)->calls.push_back("flush"), 0; }
int outFree(HTStream* me) { return logOf(me)->calls.push_back("free"), 0; }
int outAbort(HTStream* me, HTList*) { return logOf(me)->calls.push_back("abort"), -1; }
int outChar(HTStream* me, char) { return logOf(me)->calls.push_back("char"), 0; }
int outString(HTStream* me, const char* s) { return logOf(me)->calls.push_back(std::string("str ") + s), 0; }
int outBlock(HTStream* me, const char*, int n) { return logOf(me)->calls.push_back("block " + std::to_string(n)), 0; }
int outClose(HTOutputStream* me) {
  logOf(me)->calls.push_back("close");
  delete reinterpret_cast<RecOutput*>(me);
  return 0;
}
const HTOutputStreamClass kRecOutput = {{"RecOutput", outFlush, outFree, outAbort, outChar, outString, outBlock},
                                        outClose};

struct ChannelTest : ::testing::Test {
  StreamLog in, out;
  HTChannel* channel = nullptr;
  int peer = -1;
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    HTNet_increaseSocket();
    channel = HTChannel_new(fds[0], nullptr, 1);
    peer = fds[1];
    HTChannel_setInput(channel, &(new RecInput{{&kRecInput}, &in})->base);
    HTChannel_setOutput(channel, &(new RecOutput{{&kRecOutput.base}, &out})->base);
  }
  void TearDown() override {
    // Some tests delete the channel themselves, and the pointer must not be used after that.
    if (HTChannel_count() > 0) {
      // Whatever user count the test left, 0 lets the delete below go through.
      HTChannel_setSemaphore(channel, 0);
      HTChannel_delete(channel, HT_IGNORE);
    }
    close(peer);
    EXPECT_EQ(HTChannel_count(), 0);
    EXPECT_EQ(HTNet_activeSockets(), 0);
  }
};

TEST_F(ChannelTest, ChannelWithTwoUsersIsKeptAndLosesOne) {
  // Trace of the three deletes: 2 becomes 1, 1 becomes 0, and both answer 0. Only the third, which
  // finds 0, closes the channel and answers 1.
  HTChannel_setSemaphore(channel, 2);
  EXPECT_EQ(HTChannel_delete(channel, HT_IGNORE), 0);
  EXPECT_EQ(HTChannel_semaphore(channel), 1);
  EXPECT_EQ(HTChannel_count(), 1);
  EXPECT_EQ(HTChannel_delete(channel, HT_IGNORE), 0);
  EXPECT_EQ(HTChannel_delete(channel, HT_IGNORE), 1);
  EXPECT_EQ(in.calls, std::vector<std::string>{"close"});
  EXPECT_EQ(out.calls, std::vector<std::string>{"close"});
  char byte;
  EXPECT_EQ(recv(peer, &byte, 1, 0), 0);  // its socket is closed
}

TEST_F(ChannelTest, StreamsAreEndedAsTheStatusSays) {
  struct {
    int status;
    int deleted;
    const char* call;
  } cases[] = {{HT_IGNORE, 0, nullptr}, {HT_INTERRUPTED, 1, "abort"}, {HT_TIMEOUT, 1, "abort"},
               {HT_LOADED, 1, "free"},  {HT_ERROR, 1, "free"},        {HT_OK, 1, "free"}};
  for (const auto& c : cases) {
    in.calls.clear();
    out.calls.clear();
    EXPECT_EQ(HTChannel_deleteInput(channel, c.status), c.deleted) << c.status;
    EXPECT_EQ(HTChannel_deleteOutput(channel, c.status), c.deleted) << c.status;
    std::vector<std::string> expected;
    if (c.call) expected.push_back(c.call);
    EXPECT_EQ(in.calls, expected) << c.status;
    EXPECT_EQ(out.calls, expected) << c.status;
  }
  EXPECT_NE(HTChannel_getChannelIStream(channel), nullptr);  // the transport streams stay
}

TEST_F(ChannelTest, WrappersForwardToTheStreamsAndCloseLetsThemGo) {
  HTOutputStream* output = HTChannel_output(channel);
  EXPECT_STREQ(output->isa->name, "ChannelOutput");
  output->isa->put_block(output, "abc", 3);
  output->isa->put_string(output, "hi");
  output->isa->flush(output);
  EXPECT_EQ(out.calls, (std::vector<std::string>{"block 3", "str hi", "flush"}));
  HTInputStream* input = HTChannel_input(channel);
  EXPECT_STREQ(input->isa->name, "ChannelInput");
  EXPECT_EQ(input->isa->read(input), -901);
  input->isa->consumed(input, 7);
  EXPECT_EQ(in.calls, (std::vector<std::string>{"read", "consumed 7"}));

  // close is not part of the plain stream class, so the full output class is fetched first.
  EXPECT_EQ(HTOutputStream_class(output)->close(output), 0);
  EXPECT_EQ(HTChannel_getChannelOStream(channel), nullptr);
  // The wrapper outlives the stream behind it and answers -1, so a caller still holding it gets an
  // error and not a dead pointer.
  EXPECT_EQ(output->isa->put_block(output, "x", 1), -1);  // nothing behind it now
  EXPECT_EQ(input->isa->close(input), 0);
  EXPECT_EQ(HTChannel_getChannelIStream(channel), nullptr);
  EXPECT_EQ(input->isa->read(input), -1);
}

TEST_F(ChannelTest, SocketIsClosedOnceThroughTheChannel) {
  EXPECT_EQ(HTNet_activeSockets(), 1);
  EXPECT_EQ(HTChannel_closeSocket(channel), 1);
  EXPECT_EQ(HTChannel_socket(channel), -1);
  EXPECT_EQ(HTNet_activeSockets(), 0);
  // The second call answers 0 and leaves the count at 0; lowering it twice would free a slot that
  // another socket holds.
  EXPECT_EQ(HTChannel_closeSocket(channel), 0);
  EXPECT_EQ(HTNet_activeSockets(), 0);
  // A channel left without socket or file still goes when its users do.
  HTChannel_setSemaphore(channel, 0);
  EXPECT_EQ(HTChannel_delete(channel, HT_IGNORE), 1);
  EXPECT_EQ(HTChannel_count(), 0);
}

TEST_F(ChannelTest, SemaphoreNeverGoesNegative) {
  // Negative values are raised to 0, and going down from 0 stays at 0, so a single up afterwards
  // gives exactly 1.
  HTChannel_setSemaphore(channel, -4);
  EXPECT_EQ(HTChannel_semaphore(channel), 0);
  HTChannel_downSemaphore(channel);
  EXPECT_EQ(HTChannel_semaphore(channel), 0);
  HTChannel_upSemaphore(channel);
  EXPECT_EQ(HTChannel_semaphore(channel), 1);
  // Without a channel, -1 stands for no socket and 0 for nothing deleted.
  EXPECT_EQ(HTChannel_socket(nullptr), -1);
  EXPECT_EQ(HTChannel_delete(nullptr, 0), 0);
}

}  // namespace
