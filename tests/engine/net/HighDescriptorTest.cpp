// Descriptor limits: a connection made and used while the process already
// holds more than 1,100 descriptors (numbers a select() set could not hold),
// and a connect that cannot get a socket at all. Changes RLIMIT_NOFILE, so
// it runs in an executable of its own.
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/engine/net/ConnectFixture.h"

namespace {

using namespace connecttest;

// Runs the connect code at two extremes of the descriptor table: the low numbers all taken, or no
// number left. HighDescriptors raises the limit and fills the table in SetUp, then connects,
// sends, polls and receives on a high number. NoDescriptorLeft lowers the limit around a single
// HTDoConnect and reads the errors from the request. The limit holds for the whole process, so
// both put the saved one back.
constexpr int kHeldDescriptors = 1100;
constexpr rlim_t kWantedLimit = 4096;

class HighDescriptors : public ConnectFixture {
 protected:
  void SetUp() override {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit raised = saved_;
    // Only the soft limit is raised, and at most to the hard limit, which needs no privilege.
    if (raised.rlim_cur < kWantedLimit) raised.rlim_cur = std::min<rlim_t>(kWantedLimit, raised.rlim_max);
    setrlimit(RLIMIT_NOFILE, &raised);
    // The 64 spare numbers leave room for the sockets of the test, so at least 1164 are needed.
    // Below that nothing is held and the test skips itself.
    if (raised.rlim_cur < kHeldDescriptors + 64) skip_ = true;
    for (int i = 0; !skip_ && i < kHeldDescriptors; ++i) {
      int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      held_.push_back(fd);
    }
    // Runs after the table is filled, so descriptors the base fixture opens get high numbers too.
    ConnectFixture::SetUp();
  }
  void TearDown() override {
    ConnectFixture::TearDown();
    for (int fd : held_) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  rlimit saved_{};
  std::vector<int> held_;
  bool skip_ = false;
};

TEST_F(HighDescriptors, ConnectionWorksAboveDescriptor1023) {
  if (skip_) GTEST_SKIP() << "the descriptor limit cannot be raised far enough";
  ASSERT_EQ(static_cast<int>(held_.size()), kHeldDescriptors);
  looptest::Listener server;
  Conn* c = open("http://127.0.0.1:" + std::to_string(server.port()) + "/");
  ASSERT_EQ(drive(c), HT_OK);
  SOCKET s = c->socket();
  // A new descriptor gets the lowest free number, and with 1100 held that is above 1023, the
  // highest a usual fd_set takes.
  EXPECT_GT(s, 1023);
  int peer = server.acceptOne();
  ASSERT_GE(peer, 0);

  ASSERT_EQ(platform::socketSend(s, "ping", 4), 4);
  char buf[8] = {};
  ASSERT_EQ(::recv(peer, buf, sizeof buf, 0), 4);
  EXPECT_STREQ(buf, "ping");

  int r = 1, w = 0, e = 1;
  EXPECT_EQ(HTEventList_pollSocket(s, &r, &w, &e), 0) << "nothing to read yet";
  ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
  pollfd p{s, POLLIN, 0};
  ::poll(&p, 1, 2000);
  r = 1, e = 1;
  EXPECT_EQ(HTEventList_pollSocket(s, &r, &w, &e), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(e, 0);
  // Clearing the buffer keeps a zero after the four received bytes, which the string comparison
  // needs.
  memset(buf, 0, sizeof buf);
  EXPECT_EQ(platform::socketRecv(s, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "pong");
}

class NoDescriptorLeft : public ConnectFixture {};

TEST_F(NoDescriptorLeft, SocketCreationFailureFailsTheConnectCleanly) {
  looptest::Listener server;
  Conn* c = open("http://127.0.0.1:" + std::to_string(server.port()) + "/");
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  // dup returns the lowest free number. If 0 to 9 are taken it gives 10, and a limit of 10 then
  // allows only 0 to 9, so the next socket call fails.
  int lowestFree = ::dup(0);
  ::close(lowestFree);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);  // the next descriptor is past the limit
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  int result = HTDoConnect(c->net);
  // Restored before the checks, since the code after this may need descriptors again.
  setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(result, HT_ERROR);
  EXPECT_EQ(HTNet_activeSockets(), 0);
  bool atSocket = false;
  HTList* cur = HTRequest_error(c->request);
  HTError* e;
  while ((e = static_cast<HTError*>(HTList_nextObject(&cur))))
    if (HTError_location(e) && std::strcmp(HTError_location(e), "socket") == 0) {
      atSocket = true;
      // 10024 is WSAEMFILE, the Windows number for too many open files.
      EXPECT_STREQ(HTError_parameter(e), "WinSock reported error=10024");
    }
  EXPECT_TRUE(atSocket) << "the failed socket call is on the request";
  // The connect error is added after the socket error, so the list holds both the cause and the
  // step that failed.
  EXPECT_STREQ(HTError_location(newestError(c->request)), "connect");
  // Back in its first state, the host can start a new connect from the beginning.
  EXPECT_EQ(c->host()->tcpstate, TCP_BEGIN);
}

}  // namespace
