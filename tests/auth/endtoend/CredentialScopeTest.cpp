// Where cached credentials go, judged from the exact bytes scripted servers
// receive: below the path prefix of the server they were given for, never to
// another port or host, never as Proxy-Authorization to a proxy that names
// the same realm; and what a server's odd challenges end in.
#include <gtest/gtest.h>

#include <string>

#include "auth/AuthHeader.h"
#include "auth/endtoend/AuthHost.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;

// Scripted servers replay fixed responses and keep the received bytes for each connection, which
// the tests then search with holds and carries. Each getOnce uses a new object, so in the
// multi-connection scripts received(n) belongs to the n-th call, while a challenge and its repeat
// share one connection and therefore one string. Credentials are cached by a first challenged
// request; a later server or connection that does not challenge then shows whether they were sent
// unasked. The parameterised suite instead repeats a single odd response and checks that the
// exchange ends.
const std::string kChallenge =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"shared\"\r\nContent-Length: 6\r\n\r\ndenied";
// The realm equals the one in kChallenge on purpose: only the kind of challenge tells the two
// apart.
const std::string kProxyChallenge =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"shared\"\r\n"
    "Content-Length: 6\r\n\r\ndenied";
const std::string kHello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

// A plain substring search: looking for "Authorization" also finds "Proxy-Authorization", so a
// negative check rules out both headers.
bool holds(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Whether the received bytes carry a "Name: value" line (any blanks after
// the colon).
bool carries(const std::string& received, const std::string& name, const std::string& value) {
  // The leading line break ties the name to the start of a line, so "Authorization" does not match
  // inside "Proxy-Authorization". The loop goes on after a mismatch because the bytes may hold
  // several requests.
  for (size_t at = received.find("\r\n" + name + ":"); at != std::string::npos;
       at = received.find("\r\n" + name + ":", at + 1)) {
    // Skips the line break (2), the name and the colon (1): for "Authorization", 13 characters,
    // the value is sought from at + 16.
    size_t v = received.find_first_not_of(' ', at + 3 + name.size());
    // Comparing the line end as well rejects a longer value that merely begins with the expected
    // one.
    if (v != std::string::npos && received.compare(v, value.size() + 2, value + "\r\n") == 0) return true;
  }
  return false;
}

class CredentialScope : public vexlink_test::HostTest {
 protected:
  void SetUp() override {
    vexlink_test::HostTest::SetUp();
    VexlinkFlushAuthHeaders();
    // The origin and proxy users differ, so a header shows which of the two was used.
    host.user = "alice";
    host.password = "wonderland";
    host.proxyUser = "proxyuser";
    host.proxyPassword = "proxypass";
  }

  // A server that challenges once, then accepts on the same connection.
  static peers::FaultScript challengeThenAccept() {
    peers::FaultScript s;
    // The final readEof keeps the server reading until the client closes. Tests that need more
    // connections append them with nextConnection.
    s.readRequest().send(kChallenge).readRequest().send(kHello).readEof();
    return s;
  }

  bool carriesAlice(const std::string& received) {
    return carries(received, "Authorization", vantrel::Vexlink::basicHeaderValue("alice", "wonderland"));
  }
  Host host;
};

TEST_F(CredentialScope, CachedCredentialsGoBelowThePrefixOnly) {
  peers::FaultScript script = challengeThenAccept();
  // These two connections accept without a challenge, so a credential seen there was sent from the
  // cache and not in answer to a 401.
  script.nextConnection().readRequest().send(kHello).readEof();
  script.nextConnection().readRequest().send(kHello).readEof();
  peers::FaultServer origin(script);
  ASSERT_EQ(getOnce(origin.url("/docs/a.txt"), host).code, 200);
  EXPECT_TRUE(carriesAlice(origin.received(0))) << origin.received(0);
  ASSERT_EQ(getOnce(origin.url("/docs/deeper/b.txt"), host).code, 200);
  EXPECT_TRUE(carriesAlice(origin.received(1))) << "below the prefix: sent at once";
  ASSERT_EQ(getOnce(origin.url("/other/c.txt"), host).code, 200);
  // The 200 came without a challenge, so the count of questions below stays at one.
  EXPECT_FALSE(holds(origin.received(2), "Authorization")) << "outside the prefix: not sent";
  EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(CredentialScope, CredentialsNeverGoToAnotherPort) {
  peers::FaultServer origin(challengeThenAccept());
  peers::FaultScript open;
  // The same path on another port, with no challenge, leaves the port as the only reason to
  // withhold the header.
  open.readRequest().send(kHello).readEof();
  peers::FaultServer elsewhere(open);
  ASSERT_EQ(getOnce(origin.url("/docs/a.txt"), host).code, 200);
  ASSERT_EQ(getOnce(elsewhere.url("/docs/a.txt"), host).code, 200);
  // Shows that the request really arrived; without it the negative check below would also pass on
  // empty bytes.
  EXPECT_TRUE(holds(elsewhere.received(0), "GET /docs/a.txt HTTP/1.1"));
  EXPECT_FALSE(holds(elsewhere.received(0), "Authorization"));
}

TEST_F(CredentialScope, CredentialsNeverGoToAnotherHostName) {
  peers::FaultScript script = challengeThenAccept();
  script.nextConnection().readRequest().send(kHello).readEof();
  peers::FaultServer origin(script);
  ASSERT_EQ(getOnce(origin.url("/docs/a.txt"), host).code, 200);
  const std::string otherName = "http://localhost:" + std::to_string(origin.port()) + "/docs/a.txt";
  ASSERT_EQ(getOnce(otherName, host).code, 200);
  // Confirms that the second connection was addressed by the other name, which gives the next
  // check its meaning.
  EXPECT_TRUE(holds(origin.received(1), "Host: localhost:"));
  EXPECT_FALSE(holds(origin.received(1), "Authorization"));
}

TEST_F(CredentialScope, OriginCredentialsNeverBecomeProxyAuthorization) {
  // The origin's credentials are cached for 2130706433 (127.0.0.1 as one
  // number, which goes through a proxy when one is set).
  peers::FaultServer origin(challengeThenAccept());
  const std::string url = "http://2130706433:" + std::to_string(origin.port()) + "/docs/a.txt";
  ASSERT_EQ(getOnce(url, host).code, 200);
  // A proxy that names the very same realm.
  peers::FaultScript proxyScript;
  proxyScript.readRequest().send(kProxyChallenge).readRequest().send(kHello).readEof();
  peers::FaultServer proxy(proxyScript);
  Result r = getOnce(url, host, "127.0.0.1:" + std::to_string(proxy.port()));
  EXPECT_EQ(r.code, 200);
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[1].isProxy, 1u);
  EXPECT_EQ(host.questions[1].server, "HttpProxyServer");
  const std::string seen = proxy.received(0);
  const size_t second = seen.find("GET ", 1);
  ASSERT_NE(second, std::string::npos) << seen;
  EXPECT_FALSE(holds(seen.substr(0, second), "Proxy-Authorization")) << "nothing cached for the proxy";
  EXPECT_TRUE(carriesAlice(seen.substr(0, second))) << "the origin's own credentials go to the origin";
  EXPECT_TRUE(
      carries(seen.substr(second), "Proxy-Authorization", vantrel::Vexlink::basicHeaderValue("proxyuser", "proxypass")))
      << seen;
  EXPECT_FALSE(carries(seen, "Proxy-Authorization", vantrel::Vexlink::basicHeaderValue("alice", "wonderland")));
}

struct OddChallenge {
  const char* name;
  std::string response;
  int code;
};

// Takes the flush and the users from CredentialScope and adds GetParam, which TEST_P needs.
class OddChallenges : public CredentialScope, public ::testing::WithParamInterface<OddChallenge> {};

// Each of these ends as the server's own 401 (or 407), never in a loop.
TEST_P(OddChallenges, EndAsTheChallengeResponse) {
  // Every request on a connection gets the same answer.
  peers::FaultScript script;
  // Ten answers are more than the seven requests that a constantly refused password costs: one
  // bare and one for each of retries 0 to 5.
  for (int i = 0; i < 10; ++i) script.readRequest().send(GetParam().response);
  script.readEof();
  peers::FaultServer server(script);
  Result r = getOnce(server.url("/x"), host);
  ASSERT_TRUE(r.completed) << GetParam().name;
  EXPECT_EQ(r.code, GetParam().code) << GetParam().name;
  // The same count of seven bounds the connections even if each round were to open a new one.
  EXPECT_LE(server.connections(), 7) << GetParam().name;
}

// The header is passed without its line end, which is added here; the length 2 matches the body
// "no".
std::string challenged(int code, const std::string& header) {
  return "HTTP/1.1 " + std::to_string(code) + " No\r\n" + header + "\r\nContent-Length: 2\r\n\r\nno";
}

// The rows range from challenges that offer nothing usable to ones that can be answered but are
// refused again each time. The 407 row comes from a server reached directly, with no proxy set.
// The names become test name suffixes, so they must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OddChallenges,
    ::testing::Values(
        OddChallenge{"NoChallengeHeader", challenged(401, "X-Nothing: here"), 401},
        OddChallenge{"UnknownScheme", challenged(401, "WWW-Authenticate: Negotiate"), 401},
        OddChallenge{"BearerOnly", challenged(401, "WWW-Authenticate: Bearer realm=\"api\""), 401},
        OddChallenge{"DigestWithUnknownAlgorithm",
                     challenged(401, "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512"), 401},
        OddChallenge{"DigestAlwaysStale",
                     challenged(401, "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\", stale=true"),
                     401},
        OddChallenge{"NtlmTokenThatIsNotBase64", challenged(401, "WWW-Authenticate: NTLM %%%%"), 401},
        OddChallenge{"NtlmTokenThatIsNoMessage", challenged(401, "WWW-Authenticate: NTLM AAAA"), 401},
        OddChallenge{"UnterminatedQuotedRealm", challenged(401, "WWW-Authenticate: Basic realm=\"open"), 401},
        OddChallenge{"ProxyChallengeWithoutScheme", challenged(407, "Proxy-Authenticate: realm=\"x\""), 407},
        OddChallenge{"HugeRealm", challenged(401, "WWW-Authenticate: Basic realm=\"" + std::string(20000, 'r') + "\""),
                     401}),
    [](const ::testing::TestParamInfo<OddChallenge>& info) { return std::string(info.param.name); });

}  // namespace
