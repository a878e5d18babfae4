// Life cycles of requests, nets, hosts and channels over real loopback
// connections (the engine's own connect), driven as the client's pump does:
// a request reused on its open connection, a net ended by the peer's close,
// a persistent host whose channel serves the next net, a pipeline recovered
// on a new connection, and HTTPS through a proxy on the CONNECT's connection.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FakeEngine.h"
#include "engine/HTAnchor.h"
#include "engine/HTEvtLst.h"
#include "engine/HTTimer.h"

namespace {

// The count includes the "." and ".." entries and the descriptor that opendir itself holds, so
// three open files give 6. That extra is the same in each call, which makes two results comparable
// although neither is the true number.
int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) count++;
    closedir(dir);
  }
  return count;
}

// Final statuses in the order in which the after filters ran. A test that ends two nets compares
// both the values and their order.
std::vector<int> gStatuses;
// Returning 0 lets the filter walk go on. It is registered with HT_FILTER_LAST, so a filter that
// runs earlier and returns non-zero keeps a status out of gStatuses, as openTunnel does.
int recordStatus(HTRequest*, HTResponse*, void*, int status) {
  gStatuses.push_back(status);
  return 0;
}

// The cast is unchecked: the request must have a net whose context was made by the fake protocol.
fake::Context* contextOf(HTRequest* request) {
  return static_cast<fake::Context*>(HTNet_context(HTRequest_net(request)));
}

// Tolerates a request without a net and a net without a context, so it can be polled before the
// connection is up and after the net has ended.
bool sending(HTRequest* request) {
  fake::Context* ctx = HTRequest_net(request) ? contextOf(request) : nullptr;
  return ctx && ctx->state == 2;
}

std::string urlOf(const fake::Peer& peer, const char* path) {
  return "http://127.0.0.1:" + std::to_string(peer.port) + path;
}

struct LifeCycleTest : ::testing::Test {
  int descriptors = 0;
  // The protocols and the after filter are process-wide, so they are registered once for the
  // suite. Adding recordStatus before each test would put another entry in the global list and
  // record a status more than once.
  static void SetUpTestSuite() {
    fake::registerProtocols();
    HTEventInit();
    HTNet_addAfter(recordStatus, nullptr, nullptr, HT_ALL, HT_FILTER_LAST);
  }
  void SetUp() override {
    gStatuses.clear();
    fake::config() = fake::Config{};
    // This baseline is taken before the test body creates its Peer. The Peer is a local of that
    // body and is destroyed again before TearDown compares, so its own descriptors have to be gone
    // by then too.
    descriptors = openDescriptors();
  }
  void TearDown() override {
    fake::config() = fake::Config{};
    // These are EXPECT checks, so one leaked object does not hide the others. A test must delete
    // its requests and close the sockets it accepted, or the counts and the descriptor comparison
    // below fail.
    EXPECT_EQ(HTNet_count(), 0);
    EXPECT_EQ(HTHost_count(), 0);
    EXPECT_EQ(HTChannel_count(), 0);
    EXPECT_EQ(HTNet_activeSockets(), 0);
    EXPECT_EQ(HTNet_persistentSockets(), 0);
    EXPECT_EQ(fake::liveTcpStreams(), 0);
    EXPECT_EQ(fake::liveTlsStreams(), 0);
    EXPECT_EQ(fake::liveCaptures(), 0);
    EXPECT_EQ(HTList_count(HTTimer_list()), 0);
    EXPECT_EQ(openDescriptors(), descriptors);  // every socket closed, once
  }
};

TEST_F(LifeCycleTest, RequestIsReusedForASecondTransactionOnItsOpenConnection) {
  fake::Peer peer;
  std::string sink;
  HTRequest* r = fake::newRequest(urlOf(peer, "/one"), &sink);
  ASSERT_EQ(HTLoad(r, 0), 1);
  int server = peer.accept();
  ASSERT_GE(server, 0);
  // HTLoad has just started the connection. The engine moves on while pump runs, so the request
  // text can be read from the server side after sending() turns true.
  ASSERT_TRUE(fake::pump(r, [&] { return sending(r); }));
  EXPECT_EQ(fake::readSome(server), "REQ " + urlOf(peer, "/one") + " 1\n");
  fake::sendAll(server, "reply-1");
  ASSERT_TRUE(fake::pump(r, [&] { return sink == "reply-1"; }));
  EXPECT_EQ(HTRequest_isConnected(r), 1);

  // The next transaction as the client starts it on a connected request.
  HTNet* net = HTRequest_net(r);
  // HTLoad is not used here because the request still has its net. The steps are done by hand: new
  // address, rewind to drop the old response, registration for writing, then BEGIN and WRITE to
  // make the protocol send again.
  HTRequest_setAnchor(r, HTAnchor_findAddress(urlOf(peer, "/two").c_str()));
  EXPECT_EQ(HTRequest_rewind(r), 1);
  HTHost_register(HTNet_host(net), net, HTEvent_WRITE);
  HTNet_execute(net, HTEvent_BEGIN);
  HTNet_execute(net, HTEvent_WRITE);
  EXPECT_EQ(HTRequest_net(r), net);
  EXPECT_EQ(fake::readSome(server), "REQ " + urlOf(peer, "/two") + " 1\n");
  fake::sendAll(server, "reply-2");
  // The sink was not cleared, so the second reply is appended to the first. This also shows that
  // the output stream survived the rewind.
  ASSERT_TRUE(fake::pump(r, [&] { return sink == "reply-1reply-2"; }));
  EXPECT_EQ(peer.accepted, 1);
  EXPECT_EQ(HTHost_count(), 1);
  EXPECT_EQ(HTChannel_count(), 1);

  HTRequest_delete(r);  // closes the connection
  // One entry for two answered transactions: neither reply ended the net, so no after filter ran
  // until the deletion interrupted it.
  EXPECT_EQ(gStatuses, std::vector<int>{HT_INTERRUPTED});
  char byte;
  // recv returns 0 for an orderly close by the other side. Leftover data would give 1 and a reset
  // would give -1.
  EXPECT_EQ(recv(server, &byte, 1, 0), 0);
  close(server);
}

TEST_F(LifeCycleTest, NetEndedByThePeersCloseLeavesARequestThatLoadsAgain) {
  fake::Peer peer;
  std::string sink;
  HTRequest* r = fake::newRequest(urlOf(peer, "/a"), &sink);
  ASSERT_EQ(HTLoad(r, 0), 1);
  int server = peer.accept();
  ASSERT_TRUE(fake::pump(r, [&] { return sending(r); }));
  fake::readSome(server);
  fake::sendAll(server, "body");
  close(server);
  // The close is what ends this net. It is reported as HT_ERROR even though "body" had already
  // reached the sink.
  ASSERT_TRUE(fake::pump(r, [&] { return HTRequest_net(r) == nullptr; }));
  EXPECT_EQ(sink, "body");
  EXPECT_EQ(gStatuses, std::vector<int>{HT_ERROR});
  // Ended with its net: not connected, and safe to prepare again.
  EXPECT_EQ(HTRequest_isConnected(r), 0);
  EXPECT_EQ(HTRequest_rewind(r), 1);
  // The host was not persistent, so it went with its last net and took the channel along.
  EXPECT_EQ(HTHost_count(), 0);
  EXPECT_EQ(HTChannel_count(), 0);
  EXPECT_EQ(HTNet_activeSockets(), 0);

  // Not connected: the client loads it again, on a new connection.
  sink.clear();
  ASSERT_EQ(HTLoad(r, 0), 1);
  server = peer.accept();
  ASSERT_GE(server, 0);
  ASSERT_TRUE(fake::pump(r, [&] { return sending(r); }));
  EXPECT_EQ(fake::readSome(server), "REQ " + urlOf(peer, "/a") + " 1\n");
  fake::sendAll(server, "again");
  close(server);
  ASSERT_TRUE(fake::pump(r, [&] { return HTRequest_net(r) == nullptr; }));
  EXPECT_EQ(sink, "again");
  // One accept for each load: the second load did not find an old connection to use.
  EXPECT_EQ(peer.accepted, 2);
  HTRequest_delete(r);
}

TEST_F(LifeCycleTest, PersistentHostKeepsItsChannelForTheNetsStillOnIt) {
  fake::Peer peer;
  // Set before the load, so that the host is already persistent when the first request has been
  // sent.
  fake::config().persistent = true;
  fake::config().persistentMode = HT_TP_PIPELINE;
  std::string sink1, sink2;
  HTRequest* r1 = fake::newRequest(urlOf(peer, "/one"), &sink1);
  ASSERT_EQ(HTLoad(r1, 0), 1);
  int server = peer.accept();
  ASSERT_TRUE(fake::pump(r1, [&] { return sending(r1); }));
  HTHost* host = HTNet_host(HTRequest_net(r1));
  EXPECT_EQ(HTHost_isPersistent(host), 1);
  HTChannel* channel = HTHost_channel(host);

  // Puts the net of the second request on the same host, which then counts two nets on one
  // channel.
  fake::config().sharedHost = host;
  HTRequest* r2 = fake::newRequest(urlOf(peer, "/two"), &sink2);
  ASSERT_EQ(HTLoad(r2, 0), 1);
  // No pumping is needed this time: the channel is already open, so HTLoad itself gets as far as
  // sending.
  EXPECT_TRUE(sending(r2));
  EXPECT_EQ(HTHost_numberOfNets(host), 2);
  // Both requests were written before the server read anything, so one read returns them back to
  // back in the order they were loaded.
  EXPECT_EQ(fake::readSome(server), "REQ " + urlOf(peer, "/one") + " 1\nREQ " + urlOf(peer, "/two") + " 1\n");

  // The event is delivered by hand because the connection stays open and no close marks the end of
  // the first response. It ends the net of r1 with HT_LOADED.
  HTNet_execute(HTRequest_net(r1), HTEvent_END);  // the first response is complete
  EXPECT_EQ(HTRequest_net(r1), nullptr);
  EXPECT_EQ(HTHost_channel(host), channel);
  // One use of the channel is left, that of r2. Closing it along with the first net would cut off
  // a request that is still waiting for its answer.
  EXPECT_EQ(HTChannel_semaphore(channel), 1);
  // Reading has passed to the next net in line. That is why "second" lands in sink2 below while
  // sink1 stays empty.
  EXPECT_EQ(HTHost_getReadNet(host), HTRequest_net(r2));

  fake::sendAll(server, "second");
  ASSERT_TRUE(fake::pump(r2, [&] { return sink2 == "second"; }));
  EXPECT_EQ(sink1, "");
  EXPECT_EQ(peer.accepted, 1);
  HTRequest_delete(r2);  // the last net: connection, host and persistent slot go
  EXPECT_EQ(gStatuses, (std::vector<int>{HT_LOADED, HT_INTERRUPTED}));
  char byte;
  EXPECT_EQ(recv(server, &byte, 1, 0), 0);
  close(server);
  HTRequest_delete(r1);
}

TEST_F(LifeCycleTest, PipelineIsRecoveredOnANewConnectionInOrder) {
  fake::Peer peer;
  fake::config().persistent = true;
  fake::config().persistentMode = HT_TP_PIPELINE;
  std::string sink1, sink2;
  HTRequest* r1 = fake::newRequest(urlOf(peer, "/one"), &sink1);
  ASSERT_EQ(HTLoad(r1, 0), 1);
  int first = peer.accept();
  ASSERT_TRUE(fake::pump(r1, [&] { return sending(r1); }));
  HTHost* host = HTNet_host(HTRequest_net(r1));
  fake::config().sharedHost = host;
  HTRequest* r2 = fake::newRequest(urlOf(peer, "/two"), &sink2);
  ASSERT_EQ(HTLoad(r2, 0), 1);
  // Both requests are read before the close. Closing a TCP socket that still holds unread data
  // sends a reset, and the engine would then see a failure instead of an end of stream.
  fake::readSome(first);
  // Changed before the server closes, because recovery opens its new connection while the pump
  // below runs.
  fake::config().persistent = false;  // the new connections are plain ones
  fake::config().sharedHost = nullptr;

  close(first);  // the server drops the connection with both requests on it
  ASSERT_TRUE(fake::pump(r1, [&] { return host->recovered == 1; }));
  // Of the two requests, r1 holds the connection and r2 waits in the pending list, so host has to
  // stay alive until both are done.
  EXPECT_EQ(HTHost_numberOfNets(host), 1);
  EXPECT_EQ(HTList_count(host->pending), 1);  // one at a time now, oldest first
  int second = peer.accept();
  ASSERT_GE(second, 0);
  ASSERT_TRUE(fake::pump(r1, [&] { return sending(r1); }));
  EXPECT_EQ(fake::readSome(second), "REQ " + urlOf(peer, "/one") + " 1\n");
  fake::sendAll(second, "one");
  close(second);
  ASSERT_TRUE(fake::pump(r1, [&] { return HTRequest_net(r1) == nullptr; }));
  EXPECT_EQ(sink1, "one");

  int third = peer.accept();  // the waiting request goes next
  ASSERT_GE(third, 0);
  // Pumped through r2 from here on, since r1 no longer has a net.
  ASSERT_TRUE(fake::pump(r2, [&] { return sending(r2); }));
  EXPECT_EQ(fake::readSome(third), "REQ " + urlOf(peer, "/two") + " 1\n");
  fake::sendAll(third, "two");
  close(third);
  ASSERT_TRUE(fake::pump(r2, [&] { return HTRequest_net(r2) == nullptr; }));
  EXPECT_EQ(sink2, "two");
  EXPECT_EQ(gStatuses, (std::vector<int>{HT_ERROR, HT_ERROR}));  // no filter saw the re-send
  HTRequest_delete(r1);
  HTRequest_delete(r2);
}

// ---------------------------------------------------------------------------
// HTTPS through a proxy.

int openTunnel(HTRequest* request, HTResponse*, void*, int status) {
  // Any other status is handed back unchanged. If it is non-zero it stops the walk, and later
  // filters do not see it.
  if (status != HT_LOADED) return status;
  HTRequest_setTunnel(request, 1);
  HTRequest_setFullURI(request, 0);
  // The re-issued request must not be a CONNECT again. A saved PUT is restored as PUT, while a
  // saved METHOD_CONNECT is replaced by METHOD_GET.
  HTMethod saved = HTRequest_savedMethod(request);
  HTRequest_setMethod(request, saved == METHOD_CONNECT ? METHOD_GET : saved);
  // Removed before the load, otherwise it would also run when the tunnelled request ends with
  // HT_LOADED and would issue that request once more.
  HTRequest_deleteAfter(request, openTunnel);
  HTLoad(request, 0);
  // The request is already running on a new net. Stopping the walk keeps recordStatus from logging
  // the CONNECT as a finished load.
  return -1;
}

HTRequest* connectRequest(const fake::Peer& proxy, const char* origin, std::string* sink, bool withTunnelFilter) {
  HTRequest* r = fake::newRequest(origin, sink);
  HTRequest_setProxy(r, urlOf(proxy, "/").c_str());
  // Saved before the method is changed. The other way round, METHOD_CONNECT itself would be saved
  // and the original method lost.
  HTRequest_saveMethod(r);
  HTRequest_setMethod(r, METHOD_CONNECT);
  if (withTunnelFilter) HTRequest_addAfter(r, openTunnel, nullptr, nullptr, HT_ALL, HT_FILTER_MIDDLE, 0);
  return r;
}

TEST_F(LifeCycleTest, HttpsThroughAProxyRunsOnTheConnectionThatCarriedTheConnect) {
  fake::Peer proxy;
  // No peer of this test listens at this address, so whatever the server socket receives must have
  // come through the proxy connection.
  const char* origin = "https://127.0.0.9:8443/path";
  std::string sink;
  HTRequest* r = connectRequest(proxy, origin, &sink, true);
  ASSERT_EQ(HTLoad(r, 0), 1);
  int server = proxy.accept();
  ASSERT_TRUE(fake::pump(r, [&] { return sending(r); }));
  // The line ends in 16 while the method is METHOD_CONNECT, and in 1 once openTunnel has put
  // METHOD_GET back.
  EXPECT_EQ(fake::readSome(server), std::string("REQ ") + origin + " 16\n");
  HTHost* tunnel = HTNet_host(HTRequest_net(r));
  EXPECT_EQ(HTHost_port(tunnel), proxy.port);
  EXPECT_EQ(HTHost_isPersistent(tunnel), 1);
  EXPECT_EQ(HTHost_version(tunnel), 2);

  fake::sendAll(server, "HTTP/1.0 200 Connection established\r\n");
  // Something that must not happen cannot be waited for, so the loop gives the engine a fixed
  // number of rounds in which it could act too early on the status line alone.
  for (int i = 0; i < 20; ++i) fake::pumpOnce(r);
  EXPECT_EQ(HTRequest_method(r), METHOD_CONNECT);  // the reply's head is not complete yet
  fake::sendAll(server, "Proxy-agent: test\r\n\r\n");
  // The first condition shows that the filter ran, the second that the new net has sent its
  // request. Either one alone could stop the pump too soon.
  ASSERT_TRUE(fake::pump(r, [&] { return HTRequest_method(r) == METHOD_GET && sending(r); }));

  // The request sent through the tunnel: same host, same socket, TLS streams,
  // written as on a direct connection to the origin.
  EXPECT_EQ(HTNet_host(HTRequest_net(r)), tunnel);
  EXPECT_EQ(HTHost_count(), 1);
  // The kept host has been handed to the new net, so the request no longer holds it.
  EXPECT_EQ(HTRequest_tunnelHost(r), nullptr);
  EXPECT_EQ(HTHost_isPersistent(tunnel), 0);
  EXPECT_EQ(HTNet_persistentSockets(), 0);
  EXPECT_EQ(HTHost_version(tunnel), 0);
  EXPECT_EQ(fake::liveTlsStreams(), 2);
  EXPECT_EQ(fake::liveTcpStreams(), 0);
  EXPECT_EQ(fake::readSome(server), std::string("TLS:REQ ") + origin + " 1\n");
  EXPECT_EQ(gStatuses, std::vector<int>{});  // the tunnel filter stopped the run

  // Cleared so that the comparison below covers nothing but what the origin sent through the
  // tunnel.
  sink.clear();
  fake::sendAll(server, "origin-body");
  ASSERT_TRUE(fake::pump(r, [&] { return sink == "origin-body"; }));
  close(server);
  ASSERT_TRUE(fake::pump(r, [&] { return HTRequest_net(r) == nullptr; }));
  EXPECT_EQ(proxy.accepted, 1);
  // The filter removed itself during the CONNECT, so this time the walk reaches recordStatus.
  EXPECT_EQ(gStatuses, std::vector<int>{HT_ERROR});
  HTRequest_delete(r);
}

TEST_F(LifeCycleTest, AcceptedTunnelNobodyTakesIsClosedWithItsRequest) {
  fake::Peer proxy;
  std::string sink;
  HTRequest* r = connectRequest(proxy, "https://127.0.0.9/", &sink, false);
  ASSERT_EQ(HTLoad(r, 0), 1);
  int server = proxy.accept();
  ASSERT_TRUE(fake::pump(r, [&] { return sending(r); }));
  fake::readSome(server);
  fake::sendAll(server, "HTTP/1.1 200 OK\r\n\r\n");
  ASSERT_TRUE(fake::pump(r, [&] { return HTRequest_net(r) == nullptr; }));
  // Without the tunnel filter nothing stops the walk, and the CONNECT counts as a completed load.
  EXPECT_EQ(gStatuses, std::vector<int>{HT_LOADED});
  // The net is gone, but the request still holds the host with its open channel. Deleting the
  // request therefore has to close that connection, which the recv below confirms.
  HTHost* tunnel = HTRequest_tunnelHost(r);
  ASSERT_NE(tunnel, nullptr);
  EXPECT_NE(HTHost_channel(tunnel), nullptr);  // kept open for the re-issued request
  HTRequest_delete(r);
  char byte;
  EXPECT_EQ(recv(server, &byte, 1, 0), 0);
  close(server);
}

TEST_F(LifeCycleTest, TunnelHostIsLetGoWhenTheRequestIsSentAsAConnectAgain) {
  fake::Peer proxy;
  std::string sink;
  HTRequest* r = connectRequest(proxy, "https://127.0.0.9/", &sink, false);
  ASSERT_EQ(HTLoad(r, 0), 1);
  int first = proxy.accept();
  ASSERT_TRUE(fake::pump(r, [&] { return sending(r); }));
  fake::readSome(first);
  fake::sendAll(first, "HTTP/1.1 200 OK\r\n\r\n");
  ASSERT_TRUE(fake::pump(r, [&] { return HTRequest_net(r) == nullptr; }));
  HTRequest_setTunnel(r, 1);  // a stale flag: the request still goes out as a CONNECT
  ASSERT_EQ(HTLoad(r, 0), 1);
  // The load gives up the host kept from the first CONNECT. The old connection is already closed
  // before the second one is accepted.
  EXPECT_EQ(HTRequest_tunnelHost(r), nullptr);
  char byte;
  EXPECT_EQ(recv(first, &byte, 1, 0), 0);  // the unused tunnel was closed
  int second = proxy.accept();
  ASSERT_GE(second, 0);
  ASSERT_TRUE(fake::pump(r, [&] { return sending(r); }));
  HTRequest_delete(r);
  close(first);
  close(second);
}

}  // namespace
