// Proxy authentication through the whole component: squid's 407 with Digest
// and (behind a relay that leaves only that challenge) Basic, for a proxied
// request and for the CONNECT of an https origin; NTLM on a CONNECT, whose
// three legs share one proxy connection, and when a refused CONNECT's
// connection is kept for the answer; tinyproxy's HTTP/1.0 407; a 407 and a
// 401 in one transaction; wrong passwords.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "auth/endtoend/AuthHost.h"
#include "auth/endtoend/ScriptServer.h"
#include "engine/http/EngineDriver.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;
using enginetest::RecordingRelay;

// squid's NTLM helper checks the messages' format only: these pass as any would.
constexpr const char* kNtlmProxyUser = "TESTDOM\\carol";
constexpr const char* kNtlmProxyPassword = "s3cret";
// The base64 text that starts an NTLM negotiate, challenge and authenticate
// message ("NTLMSSP\0" and the message type).
constexpr const char* kNtlmNegotiate = "NTLM TlRMTVNTUAABAAAA";
constexpr const char* kNtlmChallenge = "NTLM TlRMTVNTUAACAAAA";
constexpr const char* kNtlmAuthenticate = "NTLM TlRMTVNTUAADAAAA";
constexpr unsigned char kTlsHandshakeRecord = 0x16;

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The CONNECT heads that start what a client sent on one proxy connection,
// and where the bytes after them (the tunnel's) begin.
struct ConnectHeads {
  std::vector<std::string> heads;
  size_t tunnelStart = 0;
};

ConnectHeads connectHeadsOf(const std::string& upstream) {
  ConnectHeads c;
  while (upstream.compare(c.tunnelStart, 8, "CONNECT ") == 0) {
    const size_t end = upstream.find("\r\n\r\n", c.tunnelStart);
    if (end == std::string::npos) break;
    c.heads.push_back(upstream.substr(c.tunnelStart, end + 4 - c.tunnelStart));
    c.tunnelStart = end + 4;
  }
  return c;
}

// The value of a request head's Proxy-Authorization line, without the
// blanks around it; "" when it has none.
std::string proxyAuthorizationOf(const std::string& head) {
  const std::string name = "\r\nProxy-Authorization:";
  const size_t at = head.find(name);
  if (at == std::string::npos) return "";
  const size_t from = head.find_first_not_of(' ', at + name.size());
  return head.substr(from, head.find("\r\n", from) - from);
}

bool startsTls(const std::string& upstream, const ConnectHeads& c) {
  return c.tunnelStart < upstream.size() && static_cast<unsigned char>(upstream[c.tunnelStart]) == kTlsHandshakeRecord;
}

class Proxies : public vexlink_test::HostTest {
 protected:
  void SetUp() override {
    // Trusted before the first TLS connection of the process.
    setenv("SSL_CERT_FILE", peers::caFile().c_str(), 1);
    vexlink_test::HostTest::SetUp();
    VexlinkFlushAuthHeaders();
  }

  void squidDigestUser() {
    host.proxyUser = squid.value("user.digest");
    host.proxyPassword = squid.value("password.digest");
  }
  void squidBasicUser() {
    host.proxyUser = squid.value("user.basic");
    host.proxyPassword = squid.value("password.basic");
  }
  void squidNtlmUser() {
    host.proxyUser = kNtlmProxyUser;
    host.proxyPassword = kNtlmProxyPassword;
  }
  // The relay's arguments for squid's auth port with only one scheme's
  // challenge left (squid offers Basic, Digest and NTLM, Digest is chosen).
  std::vector<std::string> onlyScheme(const std::string& scheme) const {
    return {"--target", std::to_string(squid.port("auth")), "--keep-scheme", scheme};
  }
  static std::string authorityOf(const RecordingRelay& relay) { return "127.0.0.1:" + std::to_string(relay.port()); }

  std::string squidAuth() const { return "127.0.0.1:" + std::to_string(squid.port("auth")); }
  std::string origin(const std::string& target = "/index.html") const {
    return "http://" + squid.value("origin") + ":" + std::to_string(nginx.port("http")) + target;
  }
  std::string tlsOrigin(const std::string& target = "/index.html") const {
    return "https://" + squid.value("origin") + ":" + std::to_string(nginx.port("tls-origin")) + target;
  }
  std::string body() const { return nginx.value("body.index"); }

  peers::Peer squid = peers::get("squid");
  peers::Peer nginx = peers::get("nginx");
  Host host;
};

TEST_F(Proxies, SquidDigestAnswersAProxiedRequest) {
  squidDigestUser();
  Result r = getOnce(origin(), host, squidAuth());
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(trimmed(r.body), body());
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].server, "HttpProxyServer");
  EXPECT_EQ(host.questions[0].realm, squid.value("realm.digest"));
  EXPECT_EQ(host.questions[0].isProxy, 1u);
}

TEST_F(Proxies, SquidDigestAnswersTheConnectOfAnHttpsOrigin) {
  squidDigestUser();
  Result r = getOnce(tlsOrigin(), host, squidAuth());
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 200) << r.headers;
  EXPECT_EQ(trimmed(r.body), body());
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].isProxy, 1u);
  // squid logs the refused CONNECT, and the tunnel it opened for the
  // authenticated user once that tunnel has closed.
  std::vector<std::string> lines = peers::logLines(
      squid.path("access-log"), "CONNECT " + squid.value("origin") + ":" + std::to_string(nginx.port("tls-origin")), 2);
  bool authenticated = false;
  for (const std::string& line : lines) authenticated |= line.find(" " + host.proxyUser + " ") != std::string::npos;
  EXPECT_TRUE(authenticated) << "no CONNECT logged for " << host.proxyUser;
}

TEST_F(Proxies, SquidBasicAnswersAProxiedRequestAndAConnect) {
  ScriptServer relay("challenge_relay.py", {"--target", std::to_string(squid.port("auth")), "--keep-scheme", "Basic"});
  squidBasicUser();
  Result plain = getOnce(origin(), host, relay.authority());
  EXPECT_EQ(plain.code, 200);
  EXPECT_EQ(trimmed(plain.body), body());
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].realm, squid.value("realm.basic"));
  Result tunnel = getOnce(tlsOrigin(), host, relay.authority());
  EXPECT_EQ(tunnel.code, 200) << tunnel.headers;
  EXPECT_EQ(trimmed(tunnel.body), body());
  EXPECT_EQ(host.questions.size(), 1u) << "the cached proxy entry answers the CONNECT's 407";
}

TEST_F(Proxies, SquidNtlmAnswersTheConnectOfAnHttpsOriginOnOneProxyConnection) {
  // The recorder in front of the relay sees every connection the client opens.
  ScriptServer ntlmOnly("challenge_relay.py", onlyScheme("NTLM"));
  RecordingRelay recorder(ntlmOnly.port());
  squidNtlmUser();
  Result r = getOnce(tlsOrigin("/index.html?" + peers::uniqueName("ntlm-tunnel")), host, authorityOf(recorder));
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 200) << r.headers;
  EXPECT_EQ(r.body, body() + "\n") << "index.html holds one line";
  // Nothing of the proxy's two refusals is in the origin's response.
  EXPECT_EQ(r.headers.find("Proxy-Authenticate"), std::string::npos) << r.headers;
  EXPECT_EQ(r.headers.find("squid"), std::string::npos) << r.headers;
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].isProxy, 1u);

  ASSERT_EQ(recorder.connections(), 1u) << "the handshake needs one proxy connection";
  const std::string up = recorder.upstream(0);
  const ConnectHeads c = connectHeadsOf(up);
  ASSERT_EQ(c.heads.size(), 3u) << up.substr(0, c.tunnelStart);
  const std::string line =
      "CONNECT " + squid.value("origin") + ":" + std::to_string(nginx.port("tls-origin")) + " HTTP/1.1\r\n";
  for (const std::string& head : c.heads) EXPECT_EQ(head.find(line), 0u) << head;
  EXPECT_EQ(c.heads[0].find("Proxy-Authorization"), std::string::npos) << c.heads[0];
  EXPECT_EQ(proxyAuthorizationOf(c.heads[1]).rfind(kNtlmNegotiate, 0), 0u) << c.heads[1];
  EXPECT_EQ(proxyAuthorizationOf(c.heads[2]).rfind(kNtlmAuthenticate, 0), 0u) << c.heads[2];
  EXPECT_TRUE(startsTls(up, c)) << "TLS starts on the tunnel after the third CONNECT";
  EXPECT_EQ(up.find("GET /index.html"), std::string::npos) << "the origin request went through TLS";
  const std::string down = recorder.downstream(0);
  EXPECT_EQ(occurrences(down, "HTTP/1.1 407 "), 2u);
  EXPECT_NE(down.find("Proxy-Authenticate: " + std::string(kNtlmChallenge)), std::string::npos);
  EXPECT_NE(down.find("HTTP/1.1 200 "), std::string::npos);
}

TEST_F(Proxies, WrongNameOriginStaysRefusedThroughAnNtlmTunnel) {
  ScriptServer ntlmOnly("challenge_relay.py", onlyScheme("NTLM"));
  RecordingRelay recorder(ntlmOnly.port());
  squidNtlmUser();
  // The certificate of this port names localhost, not the origin's name.
  const std::string url =
      "https://" + squid.value("origin") + ":" + std::to_string(nginx.port("tls-good")) + "/index.html";
  CreatedHttp http;
  authenticate(http.get(), host);
  http->setProxy(authorityOf(recorder).c_str());
  Result r = get(http.get(), url);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 602);
  EXPECT_STREQ(http->getResponseString(), "Could not connect to server.");
  EXPECT_EQ(r.body, "");
  // The tunnel was opened by the handshake; TLS on it was refused.
  ASSERT_EQ(recorder.connections(), 1u);
  const std::string up = recorder.upstream(0);
  const ConnectHeads c = connectHeadsOf(up);
  EXPECT_EQ(c.heads.size(), 3u) << up.substr(0, c.tunnelStart);
  EXPECT_TRUE(startsTls(up, c));
}

TEST_F(Proxies, RefusedConnectKeepsItsProxyConnectionOnlyWhenTheProxyDoes) {
  struct Case {
    const char* what;
    const char* challengeHeader;  // the relay adds it to squid's 407
    size_t connections;           // proxy connections the transaction used
  };
  const Case cases[] = {
      {"squid keeps the connection", nullptr, 1},
      {"Connection: close", "Connection: close", 2},
      {"Proxy-Connection: close", "Proxy-Connection: close", 2},
  };
  squidBasicUser();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    VexlinkFlushAuthHeaders();
    std::vector<std::string> args = onlyScheme("Basic");
    if (k.challengeHeader != nullptr) args.insert(args.end(), {"--challenge-header", k.challengeHeader});
    ScriptServer basicOnly("challenge_relay.py", args);
    RecordingRelay recorder(basicOnly.port());
    Result r = getOnce(tlsOrigin("/index.html?" + peers::uniqueName("keep")), host, authorityOf(recorder));
    EXPECT_EQ(r.code, 200) << r.headers;
    EXPECT_EQ(r.body, body() + "\n");
    ASSERT_EQ(recorder.connections(), k.connections);
    size_t connects = 0;
    for (size_t i = 0; i < k.connections; ++i) connects += connectHeadsOf(recorder.upstream(i)).heads.size();
    EXPECT_EQ(connects, 2u) << "the refused CONNECT and its answer";
  }
}

TEST_F(Proxies, TinyproxyHttp10RefusalOfAConnectIsAnsweredOnANewConnection) {
  peers::Peer tiny = peers::get("tinyproxy");
  host.proxyUser = tiny.value("user.basic");
  host.proxyPassword = tiny.value("password.basic");
  RecordingRelay recorder(tiny.port("proxy"));
  Result r = getOnce(nginx.url("tls-good", "/index.html"), host, authorityOf(recorder));
  EXPECT_EQ(r.code, 200) << r.headers;
  EXPECT_EQ(r.body, body() + "\n");
  // The refusal says "Connection: close" and its body ends with the connection.
  ASSERT_EQ(recorder.connections(), 2u) << "the answer goes out on a new connection";
  EXPECT_EQ(recorder.downstream(0).find("HTTP/1.0 407 "), 0u) << recorder.downstream(0);
  EXPECT_EQ(connectHeadsOf(recorder.upstream(0)).heads.size(), 1u);
  EXPECT_EQ(connectHeadsOf(recorder.upstream(1)).heads.size(), 1u);
}

TEST_F(Proxies, SquidChallengesEveryTransactionAndTheCacheAnswers) {
  squidDigestUser();
  CreatedHttp http;
  authenticate(http.get(), host);
  http->setProxy(squidAuth().c_str());
  for (int i = 0; i < 3; ++i) {
    Result r = get(http.get(), origin("/index.html?" + peers::uniqueName("again")));
    EXPECT_EQ(r.code, 200) << i;
  }
  EXPECT_EQ(host.questions.size(), 1u);
}

// A proxied request's 407 is that request's response; a CONNECT's 407 is the
// proxy's, not the https URL's: given up, the URL could not be reached.
TEST_F(Proxies, WrongProxyPasswordEndsAsA407ResponseOrAsATunnelThatCouldNotBeMade) {
  squidDigestUser();
  host.proxyPassword = "nope";
  host.answersPerKind = 2;
  Result r = getOnce(origin(), host, squidAuth());
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 407);
  EXPECT_EQ(host.questions.size(), 3u);
  vexlink_test::TraceLevel level(2);
  vexlink_test::TraceCapture trace;
  Result tunnel = getOnce(tlsOrigin(), host, squidAuth());
  ASSERT_TRUE(tunnel.completed);
  EXPECT_EQ(tunnel.code, 602);
  EXPECT_EQ(tunnel.body, "") << "the proxy's page is no body of the https URL";
  EXPECT_NE(trace.text().find("[Http] The proxy refused the tunnel: 407 "), std::string::npos) << trace.text();
  EXPECT_NE(trace.text().find("][ERROR] 602Could not connect to server."), std::string::npos) << trace.text();
}

// A CONNECT to a port the proxy denies: squid's 403 and its error page never
// reach the host as the https URL's response.
TEST_F(Proxies, RefusedConnectEndsAsAConnectionThatCouldNotBeMade) {
  vexlink_test::TraceLevel level(2);
  vexlink_test::TraceCapture trace;
  CreatedHttp http;
  http->setProxy(("127.0.0.1:" + std::to_string(squid.port("open"))).c_str());
  using vantrel::Vexlink::ProtocolComponent;
  std::vector<ProtocolComponent::Status> seen;
  http->setCallback(
      [](ProtocolComponent* object, void* statuses) {
        static_cast<std::vector<ProtocolComponent::Status>*>(statuses)->push_back(object->getStatus());
      },
      &seen, -1);
  Result r = get(http.get(), "https://" + squid.value("origin") + ":25/index.html");
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 602);
  EXPECT_STREQ(http->getResponseString(), "Could not connect to server.");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), ProtocolComponent::TransferringResponseData), 0)
      << "the proxy's reply was shown as a response";
  EXPECT_NE(trace.text().find("[Http] The proxy refused the tunnel: 403 "), std::string::npos) << trace.text();
}

TEST_F(Proxies, ProxyAndOriginChallengesOfOneTransactionAreBothAnswered) {
  peers::Peer apache = peers::get("apache");
  squidDigestUser();
  host.user = apache.value("user.basic");
  host.password = apache.value("password.basic");
  const std::string url = "http://" + squid.value("origin") + ":" + std::to_string(apache.port("http")) + "/basic/";
  Result r = getOnce(url, host, squidAuth());
  EXPECT_EQ(r.code, 200) << r.headers;
  EXPECT_EQ(trimmed(r.body), apache.value("body.basic"));
  EXPECT_EQ(host.asked(true), 1u);
  EXPECT_EQ(host.asked(false), 1u);
}

TEST_F(Proxies, TinyproxyHttp10ChallengeIsAnswered) {
  peers::Peer tiny = peers::get("tinyproxy");
  host.proxyUser = tiny.value("user.basic");
  host.proxyPassword = tiny.value("password.basic");
  const std::string url = "http://2130706433:" + std::to_string(nginx.port("http")) + "/index.html";
  const std::string proxy = "127.0.0.1:" + std::to_string(tiny.port("proxy"));
  Result r = getOnce(url, host, proxy);
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(trimmed(r.body), body());
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].realm, tiny.value("realm.basic"));
  // tinyproxy refuses wrong credentials with a 401 and a WWW-Authenticate
  // challenge of its own; the host has no server user, so that is the end.
  host.proxyPassword = "nope";
  VexlinkFlushAuthHeaders();
  Result wrong = getOnce(url, host, proxy);
  ASSERT_TRUE(wrong.completed);
  EXPECT_EQ(wrong.code, 401);
  EXPECT_NE(wrong.headers.find("Tinyproxy"), std::string::npos) << wrong.headers;
}

}  // namespace
