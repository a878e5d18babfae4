// A long-running host application: 100,000 transactions, each on a new
// connection with a new anchor, half of them on one request kept for good.
// Hosts, nets, channels, anchors and sockets must not pile up: the live
// record counts return to zero and the heap does not grow with the count.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <string>

#include "FakeEngine.h"
#include "engine/HTAnchor.h"
#include "engine/HTEvtLst.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator: malloc statistics do not see its blocks.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kTransactions = 100000;
constexpr int kWarmUp = 1000;
constexpr size_t kAllowedGrowth = 256 * 1024;  // bytes; a leak of one record each would be MiBs

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// One transaction: the response arrives and the server closes the connection.
void runTransaction(HTRequest* request, int index, std::string* sink) {
  std::string url = "http://127.0.0.1:8080/item/" + std::to_string(index);
  HTRequest_setAnchor(request, HTAnchor_findAddress(url.c_str()));
  ASSERT_EQ(HTLoad(request, 0), 1);
  int peer = fake::config().lastPeerFd;
  fake::sendAll(peer, "HTTP/1.0 200 OK\r\n\r\nbody");
  close(peer);
  for (int i = 0; i < 10 && HTRequest_net(request); ++i) HTNet_execute(HTRequest_net(request), HTEvent_READ);
  ASSERT_EQ(HTRequest_net(request), nullptr);
  ASSERT_EQ(HTRequest_isConnected(request), 0);
  sink->clear();
}

TEST(GrowthTest, HundredThousandTransactionsLeaveNoRecordsBehind) {
  fake::registerProtocols();
  HTEventInit();
  fake::config().socketpair = true;

  std::string keptSink;
  HTRequest* kept = fake::newRequest("http://127.0.0.1:8080/", &keptSink);
  size_t baseline = 0;
  for (int i = 0; i < kTransactions; ++i) {
    if (i == kWarmUp) baseline = heapInUse();
    if (i % 2 == 0) {
      runTransaction(kept, i, &keptSink);
    } else {
      std::string sink;
      HTRequest* request = fake::newRequest("http://127.0.0.1:8080/", &sink);
      runTransaction(request, i, &sink);
      HTRequest_delete(request);
    }
    if (HasFatalFailure()) return;
    ASSERT_EQ(HTNet_count(), 0) << "transaction " << i;
    ASSERT_EQ(HTHost_count(), 0) << "transaction " << i;
    ASSERT_EQ(HTChannel_count(), 0) << "transaction " << i;
    ASSERT_EQ(HTNet_activeSockets(), 0) << "transaction " << i;
  }
  size_t after = heapInUse();
  EXPECT_LT(after, baseline + kAllowedGrowth) << "heap grew from " << baseline << " to " << after;
  HTRequest_delete(kept);
  EXPECT_EQ(fake::liveCaptures(), 0);
  EXPECT_EQ(fake::liveTcpStreams(), 0);
}

}  // namespace
