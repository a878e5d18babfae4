// HTTPS through a forward proxy with the real SSL transport: the CONNECT
// tunnel opens on the proxy's 200 with the whole reply read, TLS starts on the
// same connection and the origin's response arrives through it. Certificate
// checking belongs to the authentication subsystem and is not under test: the
// hooks here accept every connection.
#include <gtest/gtest.h>

#include "EngineDriver.h"
#include "engine/ssl/HTSSL.h"
#include "engine/ssl/HTSSLhttps.h"
#include "peers/Peers.h"

using enginetest::RecordingRelay;
using enginetest::Transaction;

namespace {

CertInfo* const kAnyCertificate = reinterpret_cast<CertInfo*>(0x1);
CertInfo* acceptingNew(SSL*, const char*) { return kAnyCertificate; }
void acceptingFree(CertInfo*) {}
bool acceptingCheck(CertInfo*) { return true; }

struct TlsThroughProxy : ::testing::Test {
  static void SetUpTestSuite() {
    enginetest::setUpEngine();
    setCertificateHooks(acceptingNew, acceptingFree, acceptingCheck);
    HTSSLhttps_init(0);
  }
  void TearDown() override { HTProxy_deleteAll(); }
};

TEST_F(TlsThroughProxy, HttpsGetRunsThroughTheTunnelOfSquid) {
  peers::Peer nginx = peers::get("nginx");
  peers::Peer squid = peers::get("squid");
  RecordingRelay relay(squid.port("open"));
  HTProxy_add("https", ("http://127.0.0.1:" + std::to_string(relay.port()) + "/").c_str());
  std::string origin = squid.value("origin") + ":" + std::to_string(nginx.port("tls-origin"));
  Transaction t(METHOD_GET, "https://" + origin + "/index.html");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run()) << "captured: " << t.received;
  ASSERT_EQ(0u, t.received.find("HTTP/1.1 200 OK\r\n")) << t.received;
  EXPECT_EQ("hello\n", enginetest::shapeOf(t.received).body);
  EXPECT_EQ(1u, relay.connections());
  std::string up = relay.upstream(0);
  EXPECT_EQ(0u, up.find("CONNECT " + origin + " HTTP/1.1\r\n"));
  // What follows the CONNECT head is a TLS record, not plain text.
  size_t headEnd = up.find("\r\n\r\n") + 4;
  ASSERT_LT(headEnd, up.size());
  EXPECT_EQ(0x16, static_cast<unsigned char>(up[headEnd])) << "a TLS handshake record";
  EXPECT_EQ(std::string::npos, up.find("GET /index.html")) << "the origin request went through TLS";
}

TEST_F(TlsThroughProxy, HttpsGetRunsThroughTheTunnelOfTinyproxy) {
  peers::Peer nginx = peers::get("nginx");
  peers::Peer tiny = peers::get("tinyproxy");
  HTProxy_add("https", ("http://127.0.0.1:" + std::to_string(tiny.port("open")) + "/").c_str());
  Transaction t(METHOD_GET, "https://2130706433:" + std::to_string(nginx.port("tls-good")) + "/1m.bin");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run()) << "captured: " << t.received.substr(0, 200);
  auto shape = enginetest::shapeOf(t.received);
  EXPECT_EQ(200, shape.status);
  EXPECT_EQ(static_cast<size_t>(1 << 20), shape.body.size());
}

}  // namespace
