// The POSIX socket layer under the engine: Windows Sockets error numbers,
// close-on-exec sockets, re-entered non-blocking connects, the one-socket
// poll (a failed connect is the exception condition, a reset is a read),
// sends that never raise SIGPIPE, and the resolver with its test hook.
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Sockets.h"
#include "tests/engine/net/Loopback.h"

namespace {

using namespace platform;

// One row of the mapping table: a host errno and the Windows Sockets number that wsaErrorFromErrno
// must return for it.
struct ErrnoCase {
  int err;
  int wsa;
};

class ErrnoMapping : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, ErrnoBecomesTheWindowsSocketsNumber) {
  EXPECT_EQ(wsaErrorFromErrno(GetParam().err), GetParam().wsa) << strerror(GetParam().err);
}

// EINPROGRESS and EALREADY share 10035 with EAGAIN, so a caller tests a single number to learn
// that a connect is still under way. The last row pins the fallback for an errno without a number
// of its own, which is 20000 plus the errno: ENOENT is 2, so 20002 is expected.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoMapping,
    ::testing::Values(ErrnoCase{0, 0}, ErrnoCase{EAGAIN, 10035}, ErrnoCase{EWOULDBLOCK, 10035},
                      ErrnoCase{EINPROGRESS, 10035}, ErrnoCase{EALREADY, 10035}, ErrnoCase{EINTR, 10004},
                      ErrnoCase{EBADF, 10009}, ErrnoCase{EACCES, 10013}, ErrnoCase{EINVAL, 10022},
                      ErrnoCase{EMFILE, 10024}, ErrnoCase{ENOTSOCK, 10038}, ErrnoCase{EADDRINUSE, 10048},
                      ErrnoCase{ENETUNREACH, 10051}, ErrnoCase{ECONNABORTED, 10053}, ErrnoCase{ECONNRESET, 10054},
                      ErrnoCase{ENOBUFS, 10055}, ErrnoCase{EISCONN, 10056}, ErrnoCase{ENOTCONN, 10057},
                      ErrnoCase{EPIPE, 10058}, ErrnoCase{ETIMEDOUT, 10060}, ErrnoCase{ECONNREFUSED, 10061},
                      ErrnoCase{EHOSTDOWN, 10064}, ErrnoCase{EHOSTUNREACH, 10065}, ErrnoCase{ENOENT, 20000 + ENOENT}));

// A connected pair over loopback: our socket (from this layer) and the peer.
struct Pair {
  // Built before the constructor body runs, so its port is known there. It also keeps the accepted
  // peer and closes it, which is why the destructor closes only our end.
  looptest::Listener listener;
  int ours = -1;
  int peer = -1;
  // The connect runs while the socket still blocks, so it is finished before acceptOne looks for
  // it; the listen backlog completes the handshake without an accept. Non-blocking mode comes last
  // for that reason. A failed accept leaves peer at -1, which the tests check first.
  Pair() {
    ours = socketOpenTcp();
    sockaddr_in a = looptest::address("127.0.0.1", listener.port());
    socketConnect(ours, &a);
    peer = listener.acceptOne();
    socketSetNonBlocking(ours, true);
  }
  ~Pair() { socketClose(ours); }
};

// Waits until the socket reports something, so no test depends on timing.
void waitFor(int fd, short events) {
  // The poll result is dropped on purpose: after a two-second timeout the caller's own assertions
  // fail instead.
  pollfd p{fd, events, 0};
  ::poll(&p, 1, 2000);
}

TEST(Sockets, SocketsAreCloseOnExecAndNonBlockingWhenAsked) {
  int s = socketOpenTcp();
  ASSERT_GE(s, 0);
  // Close-on-exec is a descriptor flag (F_GETFD) while non-blocking is a file status flag
  // (F_GETFL), so each needs its own query.
  EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
  EXPECT_FALSE(fcntl(s, F_GETFL) & O_NONBLOCK);
  ASSERT_EQ(socketSetNonBlocking(s, true), 0);
  EXPECT_TRUE(fcntl(s, F_GETFL) & O_NONBLOCK);
  ASSERT_EQ(socketSetNoDelay(s, true), 0);
  int on = 0;
  socklen_t len = sizeof on;
  getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, &len);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(socketClose(s), 0);
  EXPECT_FALSE(looptest::isOpen(s));
}

TEST(Sockets, NonBlockingConnectIsReenteredUntilConnected) {
  looptest::Listener listener;
  int s = socketOpenTcp();
  socketSetNonBlocking(s, true);
  sockaddr_in a = looptest::address("127.0.0.1", listener.port());
  int first = socketConnect(s, &a);
  // A loopback connect may finish at once or still be in progress; both are accepted here, and the
  // poll below brings the two cases together.
  if (first != 0) {
    EXPECT_EQ(lastSocketError(), WSAEWOULDBLOCK);
  }
  int r = 1, w = 1, e = 1;
  waitFor(s, POLLOUT);
  ASSERT_EQ(socketPoll(s, &r, &w, &e, true), 1);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(e, 0);
  // Linux reports the end of a pending connect once as success and from then on as already
  // connected. If the first call had succeeded at once, this one already gets WSAEISCONN, so only
  // the call after it has a fixed result.
  int again = socketConnect(s, &a);
  EXPECT_TRUE(again == 0 || lastSocketError() == WSAEISCONN) << lastSocketError();
  EXPECT_EQ(socketConnect(s, &a), -1);
  EXPECT_EQ(lastSocketError(), WSAEISCONN);
  socketClose(s);
}

TEST(Sockets, RefusedConnectIsReportedAsRefused) {
  // Stays alive to the end of the test, which keeps the port bound and therefore refusing.
  looptest::RefusingPort closed;
  int s = socketOpenTcp();
  socketSetNonBlocking(s, true);
  sockaddr_in a = looptest::address("127.0.0.1", closed.port());
  // The refusal can arrive in the first call, in which case this block is skipped. Otherwise the
  // poll shows the failure and a second connect fetches the reason.
  if (socketConnect(s, &a) != 0 && lastSocketError() == WSAEWOULDBLOCK) {
    waitFor(s, POLLOUT);
    int r = 1, w = 1, e = 1;
    EXPECT_EQ(socketPoll(s, &r, &w, &e, true), 1);
    EXPECT_EQ(e, 1) << "a failed connect is the exception condition";
    EXPECT_EQ(r + w, 0) << "and nothing else, as Windows Sockets reports it";
    EXPECT_EQ(socketConnect(s, &a), -1);
  }
  // On both routes the last failing call was socketConnect, so its error is read here, before
  // socketClose could replace it.
  EXPECT_EQ(lastSocketError(), WSAECONNREFUSED);
  socketClose(s);
}

TEST(Sockets, ErrorOnAConnectedSocketIsAReadUnlessAConnectIsPending) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  // The zero-linger close sends a reset, which leaves an error waiting on our socket rather than a
  // plain end of data.
  p.listener.resetClient(p.peer);
  waitFor(p.ours, POLLIN);
  int r = 1, w = 0, e = 1;
  EXPECT_EQ(socketPoll(p.ours, &r, &w, &e, false), 1);
  EXPECT_EQ(r, 1) << "the read then sees the end of the data";
  EXPECT_EQ(e, 0);
  // The flags carry the request in and the answer out, so the previous call left e at 0 and it
  // must be set again. The same socket state now gives e=1, r=0 instead of r=1, e=0, purely
  // because the last argument says that a connect is pending.
  r = 1, e = 1;
  EXPECT_EQ(socketPoll(p.ours, &r, &w, &e, true), 1);
  EXPECT_EQ(e, 1) << "while a connect is pending the same error means it failed";
  EXPECT_EQ(r, 0);
  char buf[8];
  long n = socketRecv(p.ours, buf, sizeof buf);
  EXPECT_TRUE(n == 0 || (n == -1 && lastSocketError() == WSAECONNRESET)) << n;
}

TEST(Sockets, PollWithNoFlagsReportsNothing) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  ::send(p.peer, "x", 1, 0);
  // The byte is never read, so the socket stays readable for both polls. The first returns 0 only
  // because no flag was set, the second returns 1 for the read flag.
  waitFor(p.ours, POLLIN);
  int r = 0, w = 0, e = 0;
  EXPECT_EQ(socketPoll(p.ours, &r, &w, &e, false), 0);
  EXPECT_EQ(r + w + e, 0);
  r = 1;
  EXPECT_EQ(socketPoll(p.ours, &r, &w, &e, false), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w, 0) << "write was not asked for";
}

TEST(Sockets, PollOfAnInvalidSocketFailsAndClearsTheFlags) {
  int r = 1, w = 1, e = 1;
  EXPECT_EQ(socketPoll(-1, &r, &w, &e, false), -1);
  EXPECT_EQ(r + w + e, 0);
  int s = socketOpenTcp();
  socketClose(s);
  // The number was valid but is closed by now. The expected error is WSAENOTSOCK, not the 10009
  // that the errno table gives for EBADF.
  r = w = e = 1;
  EXPECT_EQ(socketPoll(s, &r, &w, &e, false), -1);
  EXPECT_EQ(lastSocketError(), WSAENOTSOCK);
  EXPECT_EQ(r + w + e, 0);
}

TEST(Sockets, SendToAResetPeerFailsWithoutSigpipe) {
  // A null new action only reads the current one. With SIGPIPE ignored the test would pass without
  // proving anything; under the default action a raised signal would end the process.
  struct sigaction old {};
  sigaction(SIGPIPE, nullptr, &old);
  ASSERT_EQ(old.sa_handler, SIG_DFL) << "the test must run with SIGPIPE's default action";
  Pair p;
  ASSERT_GE(p.peer, 0);
  p.listener.resetClient(p.peer);
  waitFor(p.ours, POLLIN);
  std::string block(65536, 'x');
  long n = 0;
  // One send may still succeed or report the reset, so up to 64 blocks of 65536 bytes (4 MiB) are
  // tried until the first failure. A later send sees EPIPE, which the table maps to 10058, hence
  // the two accepted errors.
  for (int i = 0; i < 64 && n >= 0; ++i) n = socketSend(p.ours, block.data(), block.size());
  EXPECT_EQ(n, -1);
  int err = lastSocketError();
  EXPECT_TRUE(err == WSAECONNRESET || err == WSAESHUTDOWN) << err;
}

TEST(Sockets, ConnectHookReplacesConnect) {
  int calls = 0;
  // The lambda holds calls by reference, so the hook has to be removed before the test returns; it
  // would otherwise also answer the connects of later tests.
  setConnectHook([&](int, const sockaddr_in*) {
    ++calls;
    setLastSocketError(WSAEINVAL);
    return -1;
  });
  int s = socketOpenTcp();
  sockaddr_in a = looptest::address("127.0.0.1", 9);
  EXPECT_EQ(socketConnect(s, &a), -1);
  EXPECT_EQ(lastSocketError(), WSAEINVAL);
  EXPECT_EQ(calls, 1);
  setConnectHook(nullptr);
  socketClose(s);
}

TEST(Sockets, DottedAddressesAreCheckedAndFormatted) {
  in_addr a{};
  EXPECT_EQ(parseDottedAddress("127.0.0.1", &a), 1);
  char text[16];
  EXPECT_STREQ(formatAddress(a, text, sizeof text), "127.0.0.1");
  // 2130706433 is 0x7F000001, the same four bytes as 127.0.0.1.
  EXPECT_EQ(parseDottedAddress("2130706433", &a), 1) << "one number is an address too";
  EXPECT_STREQ(formatAddress(a, text, sizeof text), "127.0.0.1");
  in_addr untouched{htonl(0x01020304)};
  EXPECT_EQ(parseDottedAddress("999.1.1.1", &untouched), 0) << "never the broadcast address";
  EXPECT_EQ(parseDottedAddress("", &untouched), 0);
  EXPECT_EQ(untouched.s_addr, htonl(0x01020304));
}

TEST(Sockets, LocalHostNameIsTerminated) {
  char small[4];
  // Filled with a non-zero letter, so a terminator found afterwards must have been written by the
  // call. At most three characters of the name fit.
  memset(small, 'z', sizeof small);
  localHostName(small, sizeof small);
  EXPECT_LT(strlen(small), sizeof small);
}

// ---------------------------------------------------------------------------
// Resolver.

class Resolver : public ::testing::Test {
 protected:
  void SetUp() override { setResolverLocalOnly(true); }
  // Hook and local-only mode are set through free functions and outlast the fixture object. Some
  // hooks capture locals of their test by reference, so they must be gone before another test
  // resolves a name.
  void TearDown() override {
    setResolverHook(nullptr);
    setResolverLocalOnly(false);
  }
};

TEST_F(Resolver, NumericAddressesNeedNoResolver) {
  int hookCalls = 0;
  setResolverHook([&](const char*, HostEntry&) { return ++hookCalls, WSAHOST_NOT_FOUND; });
  // The counter runs on across tests, so only the difference from this value means anything.
  unsigned long before = systemResolverCalls();
  HostEntry entry;
  ASSERT_EQ(resolveHost("127.0.0.1", entry), 0);
  ASSERT_EQ(entry.addresses.size(), 1u);
  EXPECT_EQ(entry.addresses[0].s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(systemResolverCalls(), before);
}

TEST_F(Resolver, HookAnswersNamesInItsOrder) {
  setResolverHook([](const char* name, HostEntry& e) {
    if (std::string(name) != "two.test") return WSAHOST_NOT_FOUND;
    e.addresses.push_back(in_addr{htonl(0x7F000002)});
    e.addresses.push_back(in_addr{htonl(0x7F000001)});
    return 0;
  });
  HostEntry entry;
  ASSERT_EQ(resolveHost("two.test", entry), 0);
  ASSERT_EQ(entry.addresses.size(), 2u);
  EXPECT_EQ(entry.addresses[0].s_addr, htonl(0x7F000002));
  // The entry still holds two addresses and the hook does not touch it for this name, so
  // resolveHost itself has to empty it on failure.
  EXPECT_EQ(resolveHost("other.test", entry), WSAHOST_NOT_FOUND);
  EXPECT_EQ(lastSocketError(), WSAHOST_NOT_FOUND);
  EXPECT_TRUE(entry.addresses.empty());
}

TEST_F(Resolver, AnAnswerWithoutAddressesIsAFailure) {
  // Reports success but adds no address; resolveHost must turn that into WSANO_DATA, so callers
  // can use the first address after a 0.
  setResolverHook([](const char*, HostEntry&) { return 0; });
  HostEntry entry;
  EXPECT_EQ(resolveHost("empty.test", entry), WSANO_DATA);
  EXPECT_EQ(resolveHost("", entry), WSAHOST_NOT_FOUND);
  EXPECT_EQ(resolveHost(nullptr, entry), WSAHOST_NOT_FOUND);
}

TEST_F(Resolver, LocalOnlyKeepsOtherNamesOffTheNetwork) {
  unsigned long before = systemResolverCalls();
  HostEntry entry;
  EXPECT_EQ(resolveHost("www.example.com", entry), WSAHOST_NOT_FOUND);
  EXPECT_EQ(systemResolverCalls(), before) << "the system resolver was never asked";
  ASSERT_EQ(resolveHost("localhost", entry), 0);
  EXPECT_EQ(systemResolverCalls(), before + 1);
  bool loopback = false;
  // A top byte of 127 covers the whole loopback network, and one such address among the answers is
  // enough.
  for (in_addr a : entry.addresses) loopback |= (ntohl(a.s_addr) >> 24) == 127;
  EXPECT_TRUE(loopback);
}

}  // namespace
