// Requests through real forward proxies on loopback (squid, tinyproxy): plain
// HTTP carries the whole URL, and a CONNECT tunnel opens on the proxy's 200 with
// the proxy's whole reply read, so the request re-issued through the tunnel gets
// exactly the origin's response on the same connection. The origins are names
// only the proxy resolves (squid's hosts file) or 2130706433 (127.0.0.1).
//
// TLS is not what these tests are about: "https" is registered on the plain
// transport, so the request sent through the tunnel is plain HTTP to nginx.
#include <gtest/gtest.h>

#include "EngineDriver.h"
#include "peers/Peers.h"

using enginetest::RecordingRelay;
using enginetest::Transaction;

namespace {

void registerHttpsOnPlainTransport() {
  static bool done = false;
  if (done) return;
  done = true;
  enginetest::setUpEngine();
  HTProtocol_add("https", "buffered_tcp", 443, 0, HTLoadHTTP, nullptr);
}

struct ProxyCase {
  const char* proxy;   // peer name
  const char* port;    // its port name
  bool numericOrigin;  // 2130706433, else the proxy-only name
};

class ThroughProxy : public ::testing::TestWithParam<ProxyCase> {
 protected:
  void SetUp() override { registerHttpsOnPlainTransport(); }
  void TearDown() override { HTProxy_deleteAll(); }

  peers::Peer nginx = peers::get("nginx");
  peers::Peer proxy = peers::get(GetParam().proxy);
  RecordingRelay relay{proxy.port(GetParam().port)};

  std::string origin() {
    return std::string(GetParam().numericOrigin ? "2130706433" : proxy.value("origin")) + ":" +
           std::to_string(nginx.port("http"));
  }
  std::string proxyUrl() { return "http://127.0.0.1:" + std::to_string(relay.port()) + "/"; }
};

TEST_P(ThroughProxy, PlainRequestLineCarriesTheWholeUrl) {
  HTProxy_add("http", proxyUrl().c_str());
  Transaction t(METHOD_GET, "http://" + origin() + "/index.html");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  auto shape = enginetest::shapeOf(t.received);
  EXPECT_EQ(200, shape.status);
  EXPECT_EQ("hello\n", shape.body);
  std::string up = relay.upstream(0);
  EXPECT_EQ(0u, up.find("GET http://" + origin() + "/index.html HTTP/1.1\r\n")) << up;
  EXPECT_NE(std::string::npos, up.find("\r\nHost: " + origin() + "\r\n"));
}

TEST_P(ThroughProxy, ConnectTunnelCarriesTheRequestOnTheSameConnection) {
  HTProxy_add("https", proxyUrl().c_str());
  Transaction t(METHOD_GET, "https://" + origin() + "/index.html",
                {{"Authorization", " Basic b3JpZ2luOnNlY3JldA=="},
                 {"Proxy-Authorization", " Basic cHJveHk6c2VjcmV0"},
                 {"X-Custom", " 1"}});
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run()) << "sent:\n" << relay.upstream(0) << "\nanswered:\n" << relay.downstream(0);

  // The capture holds the origin's response only: no byte of the proxy's reply.
  ASSERT_EQ(0u, t.received.find("HTTP/1.1 200 OK\r\n")) << t.received;
  auto shape = enginetest::shapeOf(t.received);
  EXPECT_EQ("hello\n", shape.body);
  EXPECT_EQ(1u, relay.connections());

  std::string up = relay.upstream(0);
  std::string connect = "CONNECT " + origin() + " HTTP/1.1\r\nHost: " + origin() +
                        "\r\nConnection: TE,Keep-Alive\r\nProxy-Authorization:  Basic cHJveHk6c2VjcmV0\r\n\r\n";
  ASSERT_EQ(0u, up.find(connect)) << up;
  std::string tunnelled = up.substr(connect.size());
  EXPECT_EQ(0u, tunnelled.find("GET /index.html HTTP/1.1\r\n")) << tunnelled;
  EXPECT_NE(std::string::npos, tunnelled.find("\r\nAuthorization:  Basic b3JpZ2luOnNlY3JldA==\r\n"));
  EXPECT_NE(std::string::npos, tunnelled.find("\r\nX-Custom:  1\r\n"));
  EXPECT_EQ(std::string::npos, tunnelled.find("Proxy-Authorization")) << "proxy credentials went to the origin";
  EXPECT_EQ(1, HTRequest_tunnel(t.request));

  // The proxy filter is in force again: the next https request is a CONNECT too.
  Transaction again(METHOD_GET, "https://" + origin() + "/one.bin");
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.run());
  EXPECT_EQ("x", enginetest::shapeOf(again.received).body);
  EXPECT_EQ(0u, relay.upstream(1).find("CONNECT " + origin() + " HTTP/1.1\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Proxies, ThroughProxy,
                         ::testing::Values(ProxyCase{"tinyproxy", "open", true}, ProxyCase{"squid", "open", false},
                                           ProxyCase{"squid", "open", true}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) {
                           return std::string(info.param.proxy) + (info.param.numericOrigin ? "Numeric" : "Named");
                         });

// ------------------------------------------------------------ a scripted proxy

struct ScriptedProxy : ::testing::Test {
  void SetUp() override { registerHttpsOnPlainTransport(); }
  void TearDown() override { HTProxy_deleteAll(); }
};

TEST_F(ScriptedProxy, ReplyHeadSplitAcrossReadsIsReadToItsBlankLine) {
  peers::FaultScript script;
  script.readHead()
      .send("HTTP/1.0 200 Connection established\r\n")
      .sleepMs(60)
      .send("Proxy-agent: scripted/1.0\r")
      .sleepMs(60)
      .send("\n\r\n")
      .readHead()
      .send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
      .sleepMs(200);
  peers::FaultServer proxy(script);
  HTProxy_add("https", proxy.url("/").c_str());
  Transaction t(METHOD_GET, "https://origin.test:8443/a");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", t.received);
  std::string up = proxy.received(0);
  EXPECT_EQ(0u, up.find("CONNECT origin.test:8443 HTTP/1.1\r\n")) << up;
  EXPECT_NE(std::string::npos, up.find("\r\n\r\nGET /a HTTP/1.1\r\n")) << up;
}

TEST_F(ScriptedProxy, ConnectToHttpsUrlWithoutPortGoesToPort443) {
  peers::FaultScript script;
  script.readHead().send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n").close();
  peers::FaultServer proxy(script);
  HTProxy_add("https", proxy.url("/").c_str());
  Transaction t(METHOD_GET, "https://origin.test/");
  ASSERT_TRUE(t.start());
  t.run(5000, true);
  EXPECT_EQ(0u, proxy.received(0).find("CONNECT origin.test:443 HTTP/1.1\r\nHost: origin.test\r\n"));
  EXPECT_EQ("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", t.received)
      << "a refused CONNECT leaves the proxy's reply for the client";
  EXPECT_EQ(1, proxy.connections()) << "a refused CONNECT is not sent again";
}

TEST_F(ScriptedProxy, ProxyAuthenticationChallengeEndsTheConnectWithoutRetry) {
  const std::string challenge =
      "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"Tinyproxy\"\r\n"
      "Content-Length: 0\r\n\r\n";
  peers::FaultScript script;
  script.readHead().send(challenge).close();
  peers::FaultServer proxy(script);
  HTProxy_add("https", proxy.url("/").c_str());
  Transaction t(METHOD_GET, "https://origin.test:8443/");
  ASSERT_TRUE(t.start());
  t.run(5000, true);
  EXPECT_EQ(challenge, t.received);
  EXPECT_EQ(nullptr, HTRequest_net(t.request)) << "the CONNECT net has ended";
  EXPECT_EQ(0, HTRequest_tunnel(t.request));
  EXPECT_EQ(1, proxy.connections());
}

}  // namespace
