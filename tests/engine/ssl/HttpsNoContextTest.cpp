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

TEST(HttpsWithoutContext, ProxiedRequestAsksForTwelveNewTunnelsThenEnds) {
  enginetest::setUpEngine();
  HTTransport_add("secure_tcp", HT_TP_SINGLE, HTSSLReader_new, HTSSLWriter_new);
  HTProtocol_add("https", "secure_tcp", 443, 0, HTLoadHTTP, nullptr);
  ASSERT_EQ(HTSSL_context(), nullptr);

  peers::Peer nginx = peers::get("nginx");
  peers::Peer squid = peers::get("squid");
  HTProxy_add("https", ("http://127.0.0.1:" + std::to_string(squid.port("open")) + "/").c_str());
  // A name only the proxy resolves and no other test tunnels to: the proxy's
  // log then counts this test's CONNECTs alone.
  const std::string target = "web.test:" + std::to_string(nginx.port("tls-origin"));
  const std::string path = "/index.html?case=" + peers::uniqueName("noctx");
  // Earlier runs against the same peers may have tunnelled there too.
  const size_t before = peers::logLines(squid.path("access-log"), "CONNECT " + target, 0, 0).size();
  Transaction t(METHOD_GET, "https://" + target + path);
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run(30000, /*untilNetEnds=*/true));
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(HTRequest_connectTries(t.request), 12);
  EXPECT_EQ(t.finishStatus, HT_ERROR) << "the writer's 901 on the 13th attempt ends the net as a closed write";
  EXPECT_EQ(HTNet_count(), 0);
  EXPECT_EQ(HTNet_activeSockets(), 0) << "every tunnel is closed";
  EXPECT_EQ(t.received.find("hello"), std::string::npos);
  const auto connects = peers::logLines(squid.path("access-log"), "CONNECT " + target, before + 13, 10000);
  EXPECT_EQ(connects.size() - before, 13u) << "one CONNECT and twelve new tunnels";
  HTProxy_deleteAll();
}

}  // namespace
