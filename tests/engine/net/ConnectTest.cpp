// The non-blocking TCP connect of a host against real loopback sockets:
// success, refusal (closed once, counted back), unresolvable names, the next
// address of a multi-address name, the 25-socket budget with pending nets,
// the connect errors the state machine tells apart, and DNS entries that
// disappear under hosts that still name them.
#include "tests/engine/net/ConnectFixture.h"

#include <netinet/tcp.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

using namespace connecttest;

constexpr double kSample = 0.283468689426;

uint32_t gNow = 5000;
uint32_t fakeTick() { return gNow; }

class Connect : public ConnectFixture {
 protected:
  void SetUp() override {
    ConnectFixture::SetUp();
    HTTimer_setTickFunction(fakeTick);
  }
  void TearDown() override {
    ConnectFixture::TearDown();
    HTTimer_setTickFunction(nullptr);
  }
  static std::string url(const char* host, uint16_t port) {
    return "http://" + std::string(host) + ":" + std::to_string(port) + "/";
  }
  static uint32_t peerOf(SOCKET s) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getpeername(s, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohl(a.sin_addr.s_addr);
  }
};

TEST_F(Connect, ConnectToAListeningServerSucceeds) {
  looptest::Listener server;
  Conn* c = open(url("127.0.0.1", server.port()));
  ASSERT_EQ(drive(c), HT_OK);
  SOCKET s = c->socket();
  ASSERT_NE(s, INVSOC);
  EXPECT_EQ(c->host()->tcpstate, TCP_IN_USE);
  EXPECT_EQ(HTNet_activeSockets(), 1);
  EXPECT_GE(server.acceptOne(), 0);
  EXPECT_EQ(peerOf(s), 0x7F000001u);

  EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(s, F_GETFL) & O_NONBLOCK);
  int on = 0, size = 0;
  socklen_t len = sizeof on;
  getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, &len);
  EXPECT_EQ(on, 1);
  platform::socketGetSendBuffer(s, &size);
  EXPECT_GE(size, 0x20000) << "the send buffer is raised towards 128 KB";
  HTSockEvents* rec = HTEventList_lookup(s, 0);
  EXPECT_TRUE(!rec || !rec->connectPending) << "CONNECT is unregistered once connected";
  EXPECT_NE(HTChannel_getChannelIStream(HTHost_channel(c->host())), nullptr);
  EXPECT_NE(HTChannel_getChannelOStream(HTHost_channel(c->host())), nullptr);
  EXPECT_EQ(errorCount(c->request), 0);

  close(c);
  EXPECT_EQ(HTNet_activeSockets(), 0);
  EXPECT_FALSE(looptest::isOpen(s));
}

TEST_F(Connect, RefusedConnectFailsAndClosesTheSocketExactlyOnce) {
  looptest::RefusingPort closed;
  int descriptors = looptest::openDescriptors();
  Conn* c = open(url("127.0.0.1", closed.port()));
  ASSERT_EQ(drive(c), HT_ERROR);

  HTError* e = newestError(c->request);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(HTError_element(e), HTERR_SYSTEM);
  EXPECT_EQ(HTError_severity(e), ERR_FATAL);
  EXPECT_STREQ(HTError_location(e), "connect");
  EXPECT_STREQ(HTError_parameter(e), "WinSock reported error=10061");
  EXPECT_EQ(HTNet_activeSockets(), 0);
  EXPECT_EQ(looptest::openDescriptors(), descriptors);
  EXPECT_EQ(HTHost_channel(c->host()), nullptr);
  EXPECT_EQ(c->host()->tcpstate, TCP_BEGIN);
  EXPECT_EQ(c->socket(), INVSOC);

  // The next descriptor gets the number the socket had: ending the net
  // must not close it a second time.
  int sentinel = ::socket(AF_INET, SOCK_STREAM, 0);
  close(c);
  EXPECT_TRUE(looptest::isOpen(sentinel)) << "a descriptor of someone else was closed";
  ::close(sentinel);
}

TEST_F(Connect, RefusalWhileConnectingShowsAsTheExceptionCondition) {
  looptest::RefusingPort closed;
  Conn* c = open(url("127.0.0.1", closed.port()));
  if (HTDoConnect(c->net) != HT_WOULD_BLOCK) GTEST_SKIP() << "refused at once: no connect to watch";
  EXPECT_EQ(step(c), HT_ERROR);
  EXPECT_TRUE(c->sawException) << "a failed connect is reported in the exception set";
}

TEST_F(Connect, UnresolvableNameFailsWithNoHost) {
  Conn* c = open("http://nowhere.test/");
  EXPECT_EQ(HTDoConnect(c->net), HT_NO_HOST);
  HTError* e = newestError(c->request);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(HTError_element(e), HTERR_NO_REMOTE_HOST);
  EXPECT_EQ(HTError_severity(e), ERR_FATAL);
  EXPECT_STREQ(HTError_parameter(e), "nowhere.test");
  EXPECT_STREQ(HTError_location(e), "HTDoConnect");
  HTError* cause = static_cast<HTError*>(HTList_objectAt(HTRequest_error(c->request), 1));
  EXPECT_STREQ(HTError_location(cause), "gethostbyname");
  EXPECT_EQ(c->host()->tcpstate, TCP_BEGIN);
  EXPECT_EQ(c->host()->retry, 0);
  EXPECT_EQ(HTNet_activeSockets(), 0) << "no socket for a name without address";
}

TEST_F(Connect, MultiAddressNameFallsBackToTheNextAddress) {
  looptest::Listener server("127.0.0.1");  // 127.0.0.2 on that port refuses
  names_["multi.test"] = {"127.0.0.2", "127.0.0.1"};
  Conn* c = open(url("multi.test", server.port()));
  ASSERT_EQ(drive(c), HT_OK);
  EXPECT_EQ(peerOf(c->socket()), 0x7F000001u);
  EXPECT_EQ(c->host()->home, 1);
  EXPECT_EQ(c->host()->retry, 0);
  EXPECT_EQ(HTNet_activeSockets(), 1) << "the refused socket was given back";

  HTError* e = newestError(c->request);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(HTError_element(e), HTERR_SYSTEM);
  EXPECT_EQ(HTError_severity(e), ERR_NON_FATAL) << "the first address's refusal is not final";
  EXPECT_STREQ(HTError_location(e), "connect");
  EXPECT_EQ(errorCount(c->request), 1);

  HTdns* dns = HTDNS_find("multi.test");
  ASSERT_NE(dns, nullptr);
  EXPECT_DOUBLE_EQ(dns->weight[0], 0.9 * kSample * 30000) << "refused: elapsed 0 plus 30 s penalty";
  EXPECT_DOUBLE_EQ(dns->weight[1], 0.0);

  // The next connection goes straight to the better address.
  Conn* again = open(url("multi.test", server.port()));
  ASSERT_EQ(drive(again), HT_OK);
  EXPECT_EQ(peerOf(again->socket()), 0x7F000001u);
  EXPECT_EQ(errorCount(again->request), 0);
  EXPECT_EQ(lookups_["multi.test"], 1) << "answered from the cache";
  EXPECT_EQ(HTNet_activeSockets(), 2);
}

TEST_F(Connect, RefusedFirstAddressGetsTheElapsedTimePlusThePenalty) {
  looptest::Listener server("127.0.0.1");
  names_["ab.test"] = {"127.0.0.2", "127.0.0.1"};
  std::vector<uint32_t> tried;
  platform::setConnectHook([&](int s, const sockaddr_in* a) {
    if (tried.empty() || tried.back() != hostOrder(a)) tried.push_back(hostOrder(a));
    if (hostOrder(a) == 0x7F000002u) {
      gNow += 7;  // the refusal takes 7 ms
      platform::setLastSocketError(platform::WSAECONNREFUSED);
      return -1;
    }
    return realConnect(s, a);
  });
  Conn* c = open(url("ab.test", server.port()));
  ASSERT_EQ(drive(c), HT_OK);
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0], 0x7F000002u) << "equal weights: the first address first";
  EXPECT_EQ(tried[1], 0x7F000001u);
  HTdns* dns = HTDNS_find("ab.test");
  EXPECT_DOUBLE_EQ(dns->weight[0], 0.9 * kSample * (7 + 30000));
  EXPECT_DOUBLE_EQ(dns->weight[1], 0.0);
}

TEST_F(Connect, NameWhoseAddressesAllRefuseFailsAndIsResolvedAgainNextTime) {
  names_["dead.test"] = {"127.0.0.2", "127.0.0.3"};
  looptest::RefusingPort closed;
  int descriptors = looptest::openDescriptors();
  for (int round = 0; round < 30; ++round) {
    Conn* c = open(url("dead.test", closed.port()));
    ASSERT_EQ(drive(c), HT_ERROR) << "round " << round;
    HTError* e = newestError(c->request);
    EXPECT_EQ(HTError_severity(e), ERR_FATAL);
    EXPECT_EQ(errorCount(c->request), 2) << "one non-fatal, then the final failure";
    EXPECT_EQ(HTDNS_find("dead.test"), nullptr) << "the entry goes with the final failure";
    close(c);
    ASSERT_EQ(HTNet_activeSockets(), 0) << "round " << round;
  }
  EXPECT_EQ(lookups_["dead.test"], 30);
  EXPECT_EQ(looptest::openDescriptors(), descriptors);
}

// Connect errors and what the state machine makes of them, through a hook
// that answers the first connect of the attempt and leaves later ones to
// the system.
struct ConnectErrorCase {
  int firstError;
  int firstResult;  // what HTDoConnect answers to it
  int finalResult;  // after driving on
};

class ConnectErrors : public Connect, public ::testing::WithParamInterface<ConnectErrorCase> {};

TEST_P(ConnectErrors, FirstErrorDecidesTheNextStep) {
  looptest::Listener server;
  int calls = 0;
  platform::setConnectHook([&](int s, const sockaddr_in* a) {
    if (calls++ == 0) {
      platform::setLastSocketError(GetParam().firstError);
      return -1;
    }
    return realConnect(s, a);
  });
  Conn* c = open(url("127.0.0.1", server.port()));
  int first = HTDoConnect(c->net);
  if (GetParam().firstResult == HT_ERROR) {
    EXPECT_EQ(first, HT_ERROR);
    EXPECT_STREQ(HTError_location(newestError(c->request)), "connect");
  } else if (GetParam().firstError == platform::WSAEBADF) {
    // A new socket replaced the refused one within the same call.
    EXPECT_NE(first, HT_ERROR);
    EXPECT_GE(calls, 2);
  } else {
    EXPECT_EQ(first, GetParam().firstResult);
  }
  int result = first;
  for (int i = 0; i < 20 && result == HT_WOULD_BLOCK; ++i) result = step(c);
  EXPECT_EQ(result, GetParam().finalResult);
  EXPECT_LE(HTNet_activeSockets(), 1);
}

INSTANTIATE_TEST_SUITE_P(Errors, ConnectErrors,
                         ::testing::Values(ConnectErrorCase{platform::WSAEWOULDBLOCK, HT_WOULD_BLOCK, HT_OK},
                                           ConnectErrorCase{platform::WSAEINVAL, HT_WOULD_BLOCK, HT_OK},
                                           ConnectErrorCase{platform::WSAEBADF, HT_WOULD_BLOCK, HT_OK},
                                           ConnectErrorCase{platform::WSAETIMEDOUT, HT_ERROR, HT_ERROR},
                                           ConnectErrorCase{platform::WSAENOBUFS, HT_ERROR, HT_ERROR}));

TEST_F(Connect, FailedPersistentConnectionStartsOverOnANewSocket) {
  looptest::Listener server;
  Conn* c = nullptr;
  int calls = 0;
  platform::setConnectHook([&](int s, const sockaddr_in* a) {
    if (calls++ == 0) {
      // The connection is persistent when its connect fails.
      EXPECT_EQ(HTHost_setPersistent(c->host(), 1, HT_TP_SINGLE), 1);
      platform::setLastSocketError(platform::WSAECONNREFUSED);
      return -1;
    }
    return realConnect(s, a);
  });
  c = open(url("127.0.0.1", server.port()));
  int result = HTDoConnect(c->net);
  for (int i = 0; i < 20 && result == HT_WOULD_BLOCK; ++i) result = step(c);
  EXPECT_EQ(result, HT_OK);
  EXPECT_GE(calls, 2) << "the same address again, on a new socket";
  EXPECT_EQ(HTHost_isPersistent(c->host()), 0);
  EXPECT_EQ(HTNet_persistentSockets(), 0) << "the persistent slot was given back";
  EXPECT_EQ(HTNet_activeSockets(), 1);
  EXPECT_EQ(errorCount(c->request), 0);
}

TEST_F(Connect, AlreadyConnectedCountsAsConnected) {
  looptest::Listener server;
  platform::setConnectHook([&](int s, const sockaddr_in* a) {
    if (realConnect(s, a) == 0 || platform::lastSocketError() == platform::WSAEWOULDBLOCK) {
      pollfd p{s, POLLOUT, 0};
      ::poll(&p, 1, 2000);
    }
    platform::setLastSocketError(platform::WSAEISCONN);
    return -1;
  });
  Conn* c = open(url("127.0.0.1", server.port()));
  EXPECT_EQ(HTDoConnect(c->net), HT_OK);
  EXPECT_EQ(c->host()->tcpstate, TCP_IN_USE);
}

TEST_F(Connect, TheTwentySixthConnectionWaitsUntilASocketIsFree) {
  looptest::Listener server("127.0.0.1", 0, 64);
  std::vector<Conn*> open25;
  for (int i = 0; i < HT_MAX_SOCKETS; ++i) {
    Conn* c = open(url("127.0.0.1", server.port()));
    int r = HTDoConnect(c->net);
    ASSERT_TRUE(r == HT_OK || r == HT_WOULD_BLOCK) << "connection " << i << ": " << r;
    open25.push_back(c);
  }
  EXPECT_EQ(HTNet_availableSockets(), 0);

  Conn* late = open(url("127.0.0.1", server.port()));
  EXPECT_EQ(HTDoConnect(late->net), HT_PENDING);
  EXPECT_EQ(HTNet_activeSockets(), HT_MAX_SOCKETS) << "no socket for the waiting net";
  EXPECT_EQ(late->socket(), INVSOC);
  EXPECT_EQ(late->host()->tcpstate, TCP_NEED_CHANNEL);
  EXPECT_EQ(late->writeEvents, 0);

  close(open25.front());
  EXPECT_EQ(late->writeEvents, 1) << "the freed socket starts the waiting net with WRITE";
  int result = late->lastResult;
  for (int i = 0; i < 20 && result == HT_WOULD_BLOCK; ++i) result = step(late);
  EXPECT_EQ(result, HT_OK);
  EXPECT_NE(late->socket(), INVSOC);
  EXPECT_EQ(HTNet_activeSockets(), HT_MAX_SOCKETS);
}

TEST_F(Connect, LaterNetOfAHostInUseWaitsForItWithoutANewSocket) {
  looptest::Listener server;
  Conn* c = open(url("127.0.0.1", server.port()));
  ASSERT_EQ(drive(c), HT_OK);
  // One request at a time on the connection: the second net waits on the host.
  HTNet* second = HTNet_new();
  second->request = c->request;
  HTNet_setHost(second, c->host());
  EXPECT_EQ(HTDoConnect(second), HT_PENDING);
  EXPECT_EQ(HTList_indexOf(c->host()->pending, second), 0);
  EXPECT_EQ(HTNet_activeSockets(), 1);
  HTNet_delete(second, HT_IGNORE);
}

// ---------------------------------------------------------------------------
// DNS entries that go while hosts still name them.

TEST_F(Connect, FinalFailureOfOneHostLeavesAnotherHostOfTheSameNameSound) {
  names_["shared.test"] = {"127.0.0.2", "127.0.0.3"};
  // Every connect is under way first and refused on the re-entry, so both
  // hosts hold the same cache entry while the first one fails for good.
  std::set<int> started;
  platform::setConnectHook([&](int s, const sockaddr_in*) {
    if (started.insert(s).second) {
      platform::setLastSocketError(platform::WSAEWOULDBLOCK);
      return -1;
    }
    platform::setLastSocketError(platform::WSAECONNREFUSED);
    return -1;
  });
  Conn* h1 = open("http://shared.test:9/");
  Conn* h2 = open("http://shared.test:9/");
  ASSERT_EQ(HTDoConnect(h1->net), HT_WOULD_BLOCK);
  ASSERT_EQ(HTDoConnect(h2->net), HT_WOULD_BLOCK);
  EXPECT_EQ(lookups_["shared.test"], 1);
  EXPECT_EQ(h2->host()->retry, 2);

  int r1 = HT_WOULD_BLOCK;
  for (int i = 0; i < 10 && r1 == HT_WOULD_BLOCK; ++i) r1 = HTDoConnect(h1->net);
  ASSERT_EQ(r1, HT_ERROR);
  EXPECT_EQ(HTDNS_find("shared.test"), nullptr) << "h1's final failure dropped the entry";

  // h2's refusal must not touch the entry that is gone.
  int r2 = HT_WOULD_BLOCK;
  for (int i = 0; i < 10 && r2 == HT_WOULD_BLOCK; ++i) r2 = HTDoConnect(h2->net);
  EXPECT_EQ(r2, HT_ERROR);
  EXPECT_EQ(lookups_["shared.test"], 2) << "h2 resolved the name again for its next address";
  EXPECT_EQ(HTNet_activeSockets(), 0);
}

TEST_F(Connect, ExpiredEntryFreedByAnotherLookupIsNotUsedByTheHostThatFoundIt) {
  looptest::Listener server("127.0.0.1");
  names_["aging.test"] = {"127.0.0.2", "127.0.0.1"};
  bool holdConnect = true;
  platform::setConnectHook([&](int s, const sockaddr_in* a) {
    if (hostOrder(a) == 0x7F000002u) {
      platform::setLastSocketError(platform::WSAECONNREFUSED);
      return -1;
    }
    if (holdConnect) {
      holdConnect = false;
      platform::setLastSocketError(platform::WSAEWOULDBLOCK);
      return -1;
    }
    return realConnect(s, a);
  });
  Conn* h1 = open(url("aging.test", server.port()));
  ASSERT_EQ(HTDoConnect(h1->net), HT_WOULD_BLOCK) << "on the second address, connect under way";
  HTDNS_find("aging.test")->ntime -= 1801;

  Conn* h2 = open(url("aging.test", server.port()));
  int r2 = drive(h2);
  EXPECT_EQ(r2, HT_OK);
  EXPECT_EQ(lookups_["aging.test"], 2) << "the expired entry was replaced";

  // h1 learns its connect time into the entry that exists now.
  int r1 = HT_WOULD_BLOCK;
  for (int i = 0; i < 20 && r1 == HT_WOULD_BLOCK; ++i) r1 = step(h1);
  EXPECT_EQ(r1, HT_OK);
  EXPECT_EQ(peerOf(h1->socket()), 0x7F000001u);
  EXPECT_EQ(h1->host()->dns, HTDNS_find("aging.test"));
}

// ---------------------------------------------------------------------------
// Socket set-up.

TEST(SocketSetup, SendBufferBelow128KIsRaisedAndLargerOnesAreLeftAlone) {
  int small = platform::socketOpenTcp();
  platform::socketSetSendBuffer(small, 4096);
  int before = 0;
  platform::socketGetSendBuffer(small, &before);
  ASSERT_LT(before, 0x20000);
  EXPECT_GE(HTDoConnect_setSendBuffer(small), 0x20000);
  platform::socketClose(small);

  int large = platform::socketOpenTcp();
  platform::socketSetSendBuffer(large, 0x20000);
  platform::socketGetSendBuffer(large, &before);
  if (before < 0x20000) GTEST_SKIP() << "the kernel caps send buffers below 128 KB";
  EXPECT_EQ(HTDoConnect_setSendBuffer(large), before);
  int after = 0;
  platform::socketGetSendBuffer(large, &after);
  EXPECT_EQ(after, before);
  platform::socketClose(large);
}

TEST(SocketSetup, PreemptiveSocketsStayBlockingAndEverySocketIsCounted) {
  HTRequest* request = HTRequest_new();
  int counted = HTNet_activeSockets();
  for (int preemptive : {0, 1}) {
    SOCKET s = HTDoConnect_socket(request, preemptive);
    ASSERT_NE(s, INVSOC);
    EXPECT_EQ(HTNet_activeSockets(), counted + 1);
    EXPECT_EQ(static_cast<bool>(fcntl(s, F_GETFL) & O_NONBLOCK), !preemptive);
    EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
    platform::socketClose(s);
    HTNet_decreaseSocket();
  }
  HTRequest_delete(request);
}

TEST(SocketSetup, ChannelNeedsHostSocketAndTransport) {
  HTTransport t{nullptr, 0, nullptr, nullptr};
  HTHost* host = HTHost_new("x.test", 80);
  EXPECT_EQ(HTHost_setupChannel(nullptr, 3, &t), 0);
  EXPECT_EQ(HTHost_setupChannel(host, INVSOC, &t), 0);
  EXPECT_EQ(HTHost_setupChannel(host, 3, nullptr), 0);
  EXPECT_EQ(HTHost_channel(host), nullptr);
  EXPECT_EQ(HTDoConnect(nullptr), HT_ERROR);
}

}  // namespace
