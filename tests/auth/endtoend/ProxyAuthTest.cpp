// Proxy authentication through the whole component: squid's 407 with Digest
// and (behind a relay that leaves only that challenge) Basic, for a proxied
// request and for the CONNECT of an https origin; tinyproxy's HTTP/1.0 407;
// a 407 and a 401 in one transaction; wrong passwords.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "auth/endtoend/AuthHost.h"
#include "auth/endtoend/ScriptServer.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;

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
  std::vector<std::string> lines =
      peers::logLines(squid.path("access-log"),
                      "CONNECT " + squid.value("origin") + ":" + std::to_string(nginx.port("tls-origin")), 2);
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

TEST_F(Proxies, WrongProxyPasswordEndsAsA407Response) {
  squidDigestUser();
  host.proxyPassword = "nope";
  host.answersPerKind = 2;
  Result r = getOnce(origin(), host, squidAuth());
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 407);
  EXPECT_EQ(host.questions.size(), 3u);
  Result tunnel = getOnce(tlsOrigin(), host, squidAuth());
  ASSERT_TRUE(tunnel.completed);
  EXPECT_EQ(tunnel.code, 407);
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
