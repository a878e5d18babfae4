// An https request through a proxy when TLS cannot be started at all (no
// context): the SSL writer asks for a new tunnel through the retry filter up
// to 12 times, and the 13th attempt ends the request. The proxy's log counts
// the CONNECTs. A process of its own: the transport is registered here
// without the context being made.
#include <gtest/gtest.h>

#include "engine/http/EngineDriver.h"
#include "engine/ssl/HTSSL.h"
#include "engine/ssl/HTSSLReader.h"
#include "engine/ssl/HTSSLWriter.h"
#include "peers/Peers.h"

namespace {

using enginetest::Transaction;

// Disabled while the buffered socket writer (engine/HTBufWrt.cpp, writeOut)
// turns the SSL writer's -908 into -1: the HTTP module then never sees the
// tunnel retry. Enable it once the buffered writer passes -908 through.
TEST(HttpsWithoutContext, DISABLED_ProxiedRequestAsksForTwelveNewTunnelsThenEnds) {
  enginetest::setUpEngine();
  HTTransport_add("secure_tcp", HT_TP_SINGLE, HTSSLReader_new, HTSSLWriter_new);
  HTProtocol_add("https", "secure_tcp", 443, 0, HTLoadHTTP, nullptr);
  ASSERT_EQ(HTSSL_context(), nullptr);

  peers::Peer nginx = peers::get("nginx");
  peers::Peer squid = peers::get("squid");
  HTProxy_add("https", ("http://127.0.0.1:" + std::to_string(squid.port("open")) + "/").c_str());
  const std::string target = "origin.test:" + std::to_string(nginx.port("tls-origin"));
  const std::string path = "/index.html?case=" + peers::uniqueName("noctx");
  // Other tests may have tunnelled to the same target through this squid.
  const size_t before = peers::logLines(squid.path("access-log"), "CONNECT " + target, 0, 0).size();
  Transaction t(METHOD_GET, "https://" + target + path);
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run(30000, /*untilNetEnds=*/true));
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(HTRequest_connectTries(t.request), 12);
  EXPECT_EQ(t.received.find("hello"), std::string::npos);
  const auto connects = peers::logLines(squid.path("access-log"), "CONNECT " + target, before + 13, 10000);
  EXPECT_EQ(connects.size() - before, 13u) << "one CONNECT and twelve new tunnels";
  HTProxy_deleteAll();
}

}  // namespace
