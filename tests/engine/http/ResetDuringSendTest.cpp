// A peer that resets the connection while the engine is sending a large
// request body: the send fails with an error on the request and the process
// lives on (sends never raise SIGPIPE).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "EngineDriver.h"

namespace {

// Accepts one connection, reads a little of it, then resets it.
class ResettingPeer {
 public:
  ResettingPeer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      char buf[4096];
      size_t got = 0;
      while (got < 64 * 1024) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      linger l{1, 0};
      setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      // Marked before the close: the engine may see the reset and the test
      // look at the mark before this thread runs again.
      reset_ = true;
      close(c);
    });
  }
  ~ResettingPeer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  bool hasReset() const { return reset_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> reset_{false};
};

TEST(ResetDuringSend, LargeBodyIntoAResettingPeerFailsWithoutKillingTheProcess) {
  ResettingPeer peer;
  std::string body(16 << 20, 'b');
  enginetest::Transaction t(METHOD_PUT, "http://127.0.0.1:" + std::to_string(peer.port()) + "/big", {}, body);
  ASSERT_TRUE(t.start());
  t.run(20000, /*untilNetEnds=*/true);
  EXPECT_TRUE(peer.hasReset());
  EXPECT_LT(t.bodySent, body.size()) << "the peer took far less than the body";
  // Still here: no SIGPIPE. The net ended, or its last write failed.
  EXPECT_TRUE(t.finished || HTRequest_net(t.request) == nullptr || HTList_count(HTRequest_error(t.request)) > 0);
}

}  // namespace
