// NTLMv2 through the whole component against the gss-ntlmssp verifier: the
// interview gives the DOMAIN\user credentials, the handshake runs on the
// challenged connection, as a 401 and as a proxy's 407; a wrong password ends
// as the challenge response.
#include <gtest/gtest.h>

#include <string>

#include "auth/endtoend/AuthHost.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;

class Ntlm : public vexlink_test::HostTest {
 protected:
  void SetUp() override {
    vexlink_test::HostTest::SetUp();
    VexlinkFlushAuthHeaders();
    const std::string user = ntlm.value("domain.ntlm") + "\\" + ntlm.value("user.ntlm");
    host.user = host.proxyUser = user;
    host.password = host.proxyPassword = ntlm.value("password.ntlm");
  }
  peers::Peer ntlm = peers::get("ntlm");
  Host host;
};

TEST_F(Ntlm, HandshakeIsAcceptedByTheVerifier) {
  Result r = getOnce(ntlm.url("http", "/"), host);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 200) << r.body;
  EXPECT_EQ(trimmed(r.body), ntlm.value("body.ok"));
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].isProxy, 0u);
}

TEST_F(Ntlm, EveryTransactionOfAnObjectIsAuthenticated) {
  CreatedHttp http;
  authenticate(http.get(), host);
  for (const char* path : {"/one", "/two", "/three"}) {
    Result r = get(http.get(), ntlm.url("http", path));
    EXPECT_EQ(r.code, 200) << path << ": " << r.body;
  }
  EXPECT_EQ(host.questions.size(), 1u) << "the cached credentials start each later handshake";
}

TEST_F(Ntlm, ProxyHandshakeIsAcceptedByTheVerifier) {
  // The verifier plays the proxy and answers itself: the origin name is only
  // written into the request line, never looked up.
  Result r = getOnce("http://origin.test/", host, "127.0.0.1:" + std::to_string(ntlm.port("proxy")));
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 200) << r.body;
  EXPECT_EQ(trimmed(r.body), ntlm.value("body.ok"));
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].isProxy, 1u);
  EXPECT_EQ(host.questions[0].server, "HttpProxyServer");
}

TEST_F(Ntlm, WrongPasswordEndsAsA401Response) {
  host.password = "not-s3cret";
  host.answersPerKind = 1;
  Result r = getOnce(ntlm.url("http", "/"), host);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 401);
  EXPECT_NE(r.body.find("denied"), std::string::npos) << r.body;
  EXPECT_EQ(host.questions.size(), 2u) << "asked again once the answer was refused";
}

TEST_F(Ntlm, WrongProxyPasswordEndsAsA407Response) {
  host.proxyPassword = "not-s3cret";
  Result r = getOnce("http://origin.test/", host, "127.0.0.1:" + std::to_string(ntlm.port("proxy")));
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 407);
}

TEST_F(Ntlm, NoCacheHandshakeKeepsNoCredentials) {
  Result r = getOnce(ntlm.url("http", "/"), host, "", Callback::NoCache);
  EXPECT_EQ(r.code, 200) << r.body;
  EXPECT_EQ(vantrel::Vexlink::processAuthenticator().cache().size(), 0u);
}

}  // namespace
