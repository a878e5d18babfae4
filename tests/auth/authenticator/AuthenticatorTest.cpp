// The authenticator and the default callback's algorithm against a stand-in
// transaction: the interview, the cache by server and realm, path prefixes,
// Digest nonce counts and stale nonces, realm extensions, proxies and
// CONNECT, each object's own stored headers, the flushes and NTLM's two legs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/AuthUrl.h"
#include "auth/Base64.h"
#include "auth/Ntlm.h"
#include "auth/core/NtlmTestSupport.h"
#include "auth/authenticator/AuthenticatorTestSupport.h"

namespace {

using namespace authtest;

const std::string kBasicAlice = "Basic YWxpY2U6d29uZGVybGFuZA==";  // alice:wonderland
const std::string kDigestChallenge = "Digest realm=\"r\", nonce=\"n1\", qop=\"auth\", algorithm=MD5";

// Googletest builds a new fixture for each test, so the cache, the stored headers and the recorded
// interviews start empty. The NTLM session is process-wide and lies outside that, so a test that
// depends on its state has to reset it itself.
class DefaultCallback : public ::testing::Test {
 protected:
  // The address of host travels as the user data and comes back as the last argument of
  // Interviewer::call, which is how the static callback finds the object to record into.
  bool run(bool useCache = true) { return runDefaultAuthentication(auth, t, &host, useCache); }

  // A new transaction of the same object: transient headers cleared, the
  // opening call made.
  bool startAgain(const std::string& url, bool useCache = true) {
    t.address = url;
    // Clearing the transient text first means that whatever a test finds there afterwards was put
    // there by this opening call. The object number stays, so values stored for the object by the
    // last transaction are still present when the call begins.
    t.transient.clear();
    t.retry = -1;
    return run(useCache);
  }

  // The retry count rises before the run, so from the initial -1 the first challenge is seen as
  // retry 0. The transient headers are kept between challenges, as within one real transaction, so
  // a second answer has to replace the first line instead of adding one.
  bool answer(const std::string& headerBlock, bool useCache = true) {
    t.challenged(headerBlock);
    return run(useCache);
  }

  DavAuthenticator auth;
  Interviewer host;
  FakeTransaction t;
};

TEST_F(DefaultCallback, OpeningCallWithNothingCachedChangesNothing) {
  t.transient = "X-A: 1\r\n";
  EXPECT_TRUE(run());
  EXPECT_EQ(t.transient, "X-A: 1\r\n");
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(DefaultCallback, RetryCountsOutsideMinusOneToFiveAreRefusedWithoutInterview) {
  // The counts are set directly, and each comes with a Basic challenge that would otherwise be
  // answered, so the count alone can be the reason for the refusal. Both sides of the range are
  // covered: -2 is just below the opening call, 6 just above the last retry answered.
  for (int retry : {-2, 6, 7, 1000}) {
    t.retry = retry;
    t.response = unauthorized("Basic realm=\"r\"");
    EXPECT_FALSE(run()) << "retry " << retry;
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(auth.cache().size(), 0u);
}

TEST_F(DefaultCallback, FirstChallengeOfNewRealmAsksOnceAndStoresTheHeader) {
  ASSERT_TRUE(run());
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"Basic Realm\"")));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].server, "http://h");
  EXPECT_EQ(host.calls[0].realm, "Basic Realm");
  EXPECT_EQ(host.calls[0].retry, 0u);
  EXPECT_EQ(host.calls[0].isProxy, 0u);
  EXPECT_EQ(host.calls[0].userSeen, "");
  EXPECT_EQ(t.transient, "Authorization: " + kBasicAlice + "\r\n");
  EXPECT_EQ(auth.storedHeaders(t.object).at("Authorization"), kBasicAlice);
}

TEST_F(DefaultCallback, SecondBasicChallengeWhileStoredAsksAgainWithTheCachedTexts) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  // Changing the host's answer separates the two sources: the interview must be shown the cached
  // "alice", recorded before the callback overwrites the pointers, while the header must carry the
  // new "alice2".
  host.user = "alice2";
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].retry, 1u);
  EXPECT_EQ(host.calls[1].userSeen, "alice");
  EXPECT_EQ(host.calls[1].passwordSeen, "wonderland");
  EXPECT_EQ(headerValue(t.transient, "Authorization"), basicHeaderValue("alice2", "wonderland"));
  EXPECT_EQ(linesNamed(t.transient, "Authorization"), 1u);
}

TEST_F(DefaultCallback, RefusalOfTheRepeatedQuestionForgetsTheCredentials) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  host.refuse = true;
  EXPECT_FALSE(answer(unauthorized("Basic realm=\"r\"")));
  EXPECT_EQ(auth.cache().size(), 0u);
  // The next transaction sends nothing at once and asks anew.
  host.refuse = false;
  ASSERT_TRUE(startAgain("http://h/a/c.txt"));
  EXPECT_EQ(headerValue(t.transient, "Authorization"), "");
}

TEST_F(DefaultCallback, AWrongPasswordAnsweredEveryTimeEndsAtRetrySix) {
  int answered = 0;
  // The loop is bounded at ten so that a missing limit fails the test instead of hanging it. Retry
  // 0 through 5 make six answers, and the seventh round arrives with retry 6 and breaks out.
  for (int i = 0; i < 10; ++i) {
    t.challenged(unauthorized("Basic realm=\"r\""));
    if (!run()) break;
    ++answered;
  }
  EXPECT_EQ(answered, 6) << "retries 0..5 are answered, 6 is refused";
  EXPECT_EQ(host.calls.size(), 6u);
}

TEST_F(DefaultCallback, DigestStaleIsAnsweredAtOnceWithTheNewNonceAndCountOne) {
  ASSERT_TRUE(answer(unauthorized(kDigestChallenge)));
  auto first = digestParams(headerValue(t.transient, "Authorization"));
  EXPECT_EQ(first["nonce"], "n1");
  EXPECT_EQ(first["nc"], "00000001");
  ASSERT_TRUE(answer(unauthorized("Digest realm=\"r\", nonce=\"n2\", qop=\"auth\", stale=true")));
  EXPECT_EQ(host.calls.size(), 1u) << "a stale nonce needs no new credentials";
  auto second = digestParams(headerValue(t.transient, "Authorization"));
  EXPECT_EQ(second["nonce"], "n2");
  // nc counts the requests made with one nonce, so it has to restart when the nonce changes;
  // carrying on with 00000002 would not match a server that has seen n2 for the first time.
  EXPECT_EQ(second["nc"], "00000001");
  EXPECT_NE(second["cnonce"], first["cnonce"]) << "a new nonce gets a new client nonce";
  EXPECT_EQ(second["response"], expectedResponse(second, "wonderland", "GET"));
}

// Differs from the stale case in the flag alone: without stale=true a new nonce while a value is
// stored means the credentials were refused, so the interview runs a second time.
TEST_F(DefaultCallback, DigestWithoutStaleWhileStoredAsksAgain) {
  ASSERT_TRUE(answer(unauthorized(kDigestChallenge)));
  ASSERT_TRUE(answer(unauthorized("Digest realm=\"r\", nonce=\"n2\", qop=\"auth\", stale=false")));
  EXPECT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(digestParams(headerValue(t.transient, "Authorization"))["nonce"], "n2");
}

TEST_F(DefaultCallback, DigestAnswerIsTheRequestDigestOfRfc2617) {
  t.method = "PROPFIND";
  t.address = "http://h/dav/x?y=1";
  ASSERT_TRUE(answer(unauthorized("Digest realm=\"r\", nonce=\"abc\", opaque=\"op\", qop=\"auth\"")));
  auto p = digestParams(headerValue(t.transient, "Authorization"));
  EXPECT_EQ(p["scheme"], "Digest");
  EXPECT_EQ(p["username"], "alice");
  EXPECT_EQ(p["uri"], "/dav/x?y=1");
  EXPECT_EQ(p["opaque"], "op");
  EXPECT_EQ(p["qop"], "auth");
  // The challenge names no algorithm, yet the answer is expected to state MD5, the default of the
  // scheme.
  EXPECT_EQ(p["algorithm"], "MD5");
  // The expected digest is rebuilt from the answer's own parameters, since the client nonce
  // differs from run to run and cannot be written down as a constant.
  EXPECT_EQ(p["response"], expectedResponse(p, "wonderland", "PROPFIND"));
}

TEST_F(DefaultCallback, OpeningCallsCountTheDigestNonceOnEachTransaction) {
  ASSERT_TRUE(answer(unauthorized(kDigestChallenge)));
  // The answer to the challenge used count 00000001, so the two following transactions must show 2
  // and 3. The digest is computed again for each, because both nc and uri enter it.
  for (const char* nc : {"00000002", "00000003"}) {
    ASSERT_TRUE(startAgain("http://h/a/next.txt"));
    auto p = digestParams(headerValue(t.transient, "Authorization"));
    EXPECT_EQ(p["nc"], nc);
    EXPECT_EQ(p["nonce"], "n1");
    EXPECT_EQ(p["uri"], "/a/next.txt");
    EXPECT_EQ(p["response"], expectedResponse(p, "wonderland", "GET"));
  }
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(DefaultCallback, NoCacheLeavesTheCacheAsItWasButStoresAndApplies) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"kept\"")));
  ASSERT_EQ(auth.cache().size(), 1u);
  t.object = 2;
  // Object 2 starts its own transaction by hand here, since startAgain would make the opening call
  // with a URL argument and the cache switched on by default.
  t.retry = -1;
  t.transient.clear();
  host.user = "bob";
  ASSERT_TRUE(run(false));
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"other\""), false));
  EXPECT_EQ(headerValue(t.transient, "Authorization"), basicHeaderValue("bob", "wonderland"));
  EXPECT_EQ(auth.storedHeaders(2).count("Authorization"), 1u);
  // The answer for "other" went out and was stored for object 2, but the cache still holds just
  // the entry for "kept" made earlier with the cache on.
  EXPECT_EQ(auth.cache().size(), 1u);
  EXPECT_EQ(auth.cache().findServer("http://h")->count("kept"), 1u);
}

TEST_F(DefaultCallback, NoCacheOpeningCallSendsNothingCached) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  t.transient.clear();
  t.retry = -1;
  // Object and URL are those the cached entry was made for, so the flag alone keeps the header
  // from being sent.
  ASSERT_TRUE(run(false));
  EXPECT_EQ(t.transient, "");
}

TEST_F(DefaultCallback, RealmExtensionJoinsTheRealmKeyAndTheHeaderNamesTheRealm) {
  t.extension = "ext";
  ASSERT_TRUE(answer(unauthorized(kDigestChallenge)));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].realm, "r||ext");
  // The extension belongs to the cache key and to what the interview sees. The header must name
  // the bare realm "r", because the server hashes its own realm text and a digest over "r||ext"
  // would not match.
  EXPECT_EQ(digestParams(headerValue(t.transient, "Authorization"))["realm"], "r");
  auto p = digestParams(headerValue(t.transient, "Authorization"));
  EXPECT_EQ(p["response"], expectedResponse(p, "wonderland", "GET"));
  const CredentialCache::RealmMap* realms = auth.cache().findServer("http://h");
  ASSERT_NE(realms, nullptr);
  ASSERT_EQ(realms->count("r||ext"), 1u);
  EXPECT_EQ(realms->at("r||ext")->realmExtension, "ext");
  // Another extension does not see the entry.
  t.extension = "other";
  ASSERT_TRUE(startAgain("http://h/a/c.txt"));
  EXPECT_EQ(t.transient, "");
}

TEST_F(DefaultCallback, EntryTakesTheUrlUpToItsLastSlashAsPrefix) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  EXPECT_EQ(auth.cache().findServer("http://h")->at("r")->pathPrefix, "http://h/a");
}

TEST_F(DefaultCallback, ShorterSlashEndingUrlOfTheSameEntryReplacesThePrefix) {
  t.address = "http://h/a/b/c.txt";
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  EXPECT_EQ(auth.cache().findServer("http://h")->at("r")->pathPrefix, "http://h/a/b");
  ASSERT_TRUE(startAgain("http://h/a/"));
  EXPECT_EQ(t.transient, "") << "http://h/a/ lies outside the prefix";
  // The opening call sent nothing, so this 401 does not count as a refusal of the cached
  // credentials and they are tried without an interview. Compare the second Basic challenge within
  // one transaction, where a value was already stored and the host is asked again.
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  EXPECT_EQ(host.calls.size(), 1u) << "the cached entry answers";
  // A URL that ends in a slash is taken whole, so the prefix keeps the slash here although one cut
  // from a file URL does not.
  EXPECT_EQ(auth.cache().findServer("http://h")->at("r")->pathPrefix, "http://h/a/");
}

struct PreemptiveCase {
  const char* url;
  bool sent;
};

// WithParamInterface is used because DefaultCallback already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class PreemptiveCredentials : public DefaultCallback, public ::testing::WithParamInterface<PreemptiveCase> {};

TEST_P(PreemptiveCredentials, GoOnlyBelowThePrefixOfTheServerTheyWereGivenFor) {
  t.address = "http://h:8080/a/b.txt";
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  ASSERT_TRUE(startAgain(GetParam().url));
  EXPECT_EQ(headerValue(t.transient, "Authorization") == kBasicAlice, GetParam().sent) << GetParam().url;
  // The count stays at one for the rows that send nothing too: an opening call without matching
  // credentials does not question the host.
  EXPECT_EQ(host.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, PreemptiveCredentials,
                         ::testing::Values(PreemptiveCase{"http://h:8080/a/c.txt", true},
                                           PreemptiveCase{"http://h:8080/a/deeper/d.txt", true},
                                           PreemptiveCase{"http://h:8080/b/c.txt", false},
                                           PreemptiveCase{"http://h:8080/", false},
                                           PreemptiveCase{"http://h:8081/a/c.txt", false},
                                           PreemptiveCase{"http://h/a/c.txt", false},
                                           PreemptiveCase{"http://other:8080/a/c.txt", false},
                                           PreemptiveCase{"https://h:8080/a/c.txt", false},
                                           PreemptiveCase{"http://h:8080.evil/a/c.txt", false}));

// Realm keys are compared by exact letters, unlike server keys, which the flush and lookup tests
// match without regard to case.
TEST_F(DefaultCallback, RealmsDifferingOnlyInLetterCaseAreTwoEntriesEachAsked) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"Realm\"")));
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"realm\"")));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0].realm, "Realm");
  EXPECT_EQ(host.calls[1].realm, "realm");
  EXPECT_EQ(auth.cache().size(), 2u);
}

TEST_F(DefaultCallback, UnknownOrBrokenChallengesAreNotAnswered) {
  for (const char* block :
       {"HTTP/1.1 401 X\r\nWWW-Authenticate: Negotiate\r\n\r\n",
        "HTTP/1.1 401 X\r\nWWW-Authenticate: Bearer realm=\"api\"\r\n\r\n", "HTTP/1.1 401 X\r\n\r\n",
        "HTTP/1.1 401 X\r\nWWW-Authenticate:\r\n\r\n",
        "HTTP/1.1 401 X\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256\r\n\r\n",
        "HTTP/1.1 401 X\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"other\"\r\n\r\n",
        "garbage without any line end", ""}) {
    // Each row gets its own authenticator and transaction, so no row can be refused because of
    // what an earlier one left behind or because the retry count ran up. The shared host shows
    // that none of them reached the interview.
    DavAuthenticator fresh;
    FakeTransaction one;
    one.challenged(block);
    EXPECT_FALSE(runDefaultAuthentication(fresh, one, &host, true)) << block;
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(DefaultCallback, MissingOrRefusingInterviewAnswersFalse) {
  t.interviewFunction = nullptr;
  EXPECT_FALSE(answer(unauthorized("Basic realm=\"r\"")));
  // Restoring the callback makes the second half test the other cause, an interview that runs and
  // returns 0. In both cases the cache must end empty, with no half-made entry for the realm.
  t.interviewFunction = &Interviewer::call;
  host.refuse = true;
  EXPECT_FALSE(answer(unauthorized("Basic realm=\"r\"")));
  EXPECT_EQ(auth.cache().size(), 0u);
  EXPECT_EQ(t.transient, "");
}

char nullTextsInterview(const char*, const char*, char** user, unsigned* userLength, char** password,
                        unsigned* passwordLength, unsigned, unsigned, void*) {
  *user = nullptr;
  *userLength = 40;
  *password = nullptr;
  *passwordLength = 40;
  // Success is reported although both pointers are null and both lengths are 40, so a caller that
  // trusted the lengths would read through null.
  return 1;
}

TEST_F(DefaultCallback, InterviewGivingNullTextsGivesEmptyCredentials) {
  t.interviewFunction = &nullTextsInterview;
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  // Basic joins user and password with a colon, so two empty texts still give a value that is not
  // empty.
  EXPECT_EQ(headerValue(t.transient, "Authorization"), "Basic Og==");
}

TEST_F(DefaultCallback, CredentialsWithALineBreakAreNotSent) {
  // Digest puts the user name into the header line itself, where a CRLF would end the line and
  // turn the rest into a header of its own. The whole answer is expected to fail, not just to lose
  // the break.
  host.user = "eve\r\nX-Injected: 1";
  EXPECT_FALSE(answer(unauthorized("Digest realm=\"r\", nonce=\"n\", qop=\"auth\"")));
  EXPECT_EQ(t.transient.find("X-Injected"), std::string::npos);
}

// ---------------------------------------------------------------- applying

class ApplyingStoredHeaders : public DefaultCallback {
 protected:
  void SetUp() override {
    // Object 1 holds an Authorization value; object 2 both kinds.
    ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
    origin = headerValue(t.transient, "Authorization");
    // Outside the entry's prefix: nothing goes out at once, the 401 is
    // answered from the cache.
    t.object = 2;
    ASSERT_TRUE(startAgain("http://h/z/x"));
    t.proxy = "http://proxy:3128";
    host.user = "proxyuser";
    ASSERT_TRUE(answer(proxyRequired("Basic realm=\"p\"")));
    // host.user is "proxyuser" by now, so this answer equals object 1's value only if it came from
    // the cache entry for "r". The tests rely on that: they expect the same Authorization text for
    // both objects.
    ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
    proxy = headerValue(t.transient, "Proxy-Authorization");
    ASSERT_EQ(auth.storedHeaders(2).size(), 2u);
  }

  std::string apply(uint64_t object, const std::string& transient) {
    AuthContext c;
    c.object = object;
    // A stored proxy value is tied to the proxy it was given for, so object 2 must name the proxy
    // used in SetUp; another address here would drop the value.
    c.proxy = object == 2 ? "http://proxy:3128" : "";
    return auth.applyStoredHeaders(transient, "http://h", c);
  }

  std::string origin, proxy;
};

// Names match without regard to case, and a replaced line is written with the standard spelling.
// Missing lines go to the front with Authorization first and Proxy-Authorization second, so when
// both are missing the proxy line ends up on top.
TEST_F(ApplyingStoredHeaders, ReplaceTheLineInPlaceOrGoInFront) {
  struct Row {
    uint64_t object;
    std::string transient, expected;
  };
  const std::string a = "Authorization: " + origin + "\r\n";
  const std::string p = "Proxy-Authorization: " + proxy + "\r\n";
  for (const Row& row : std::vector<Row>{
           {1, "X-A: 1\r\nAuthorization: old\r\nX-B: 2\r\n", "X-A: 1\r\n" + a + "X-B: 2\r\n"},
           {1, "X-A: 1\r\n", a + "X-A: 1\r\n"},
           {1, "", a},
           {2, "X-A: 1\r\n", p + a + "X-A: 1\r\n"},
           {2, "Proxy-Authorization: old\r\n", a + p},
           {2, "X-A: 1\r\nauthorization: lower\r\nProxy-Authorization: old\r\n", "X-A: 1\r\n" + a + p},
       }) {
    EXPECT_EQ(apply(row.object, row.transient), row.expected) << row.transient;
  }
}

TEST_F(ApplyingStoredHeaders, AnotherObjectGetsNothingOfThem) {
  EXPECT_EQ(apply(3, "X-A: 1\r\n"), "X-A: 1\r\n");
  EXPECT_TRUE(auth.storedHeaders(3).empty());
}

TEST_F(ApplyingStoredHeaders, AValueIsDroppedWhenTheObjectTalksToAnotherServerOrProxy) {
  AuthContext c;
  c.object = 2;
  c.proxy = "http://other-proxy:3128";
  std::string out = auth.applyStoredHeaders("Authorization: x\r\nProxy-Authorization: y\r\n", "http://elsewhere", c);
  // Both lines vanish from the text, even though the caller supplied them, instead of being left
  // with x and y. The stored values go too, so returning to the first server would not bring them
  // back.
  EXPECT_EQ(out, "");
  EXPECT_TRUE(auth.storedHeaders(2).empty());
}

TEST_F(ApplyingStoredHeaders, GoneObjectsAreForgotten) {
  auth.keepObjects({2});
  EXPECT_TRUE(auth.storedHeaders(1).empty());
  EXPECT_EQ(auth.storedHeaders(2).size(), 2u);
}

TEST_F(ApplyingStoredHeaders, OpeningCallOfANewTransactionRemovesBothValues) {
  t.retry = -1;
  t.transient.clear();
  // The URL is outside the entry's prefix, so the opening call has nothing to store again and an
  // empty map proves that both old values were removed.
  t.address = "http://h/elsewhere/x";
  ASSERT_TRUE(run());
  EXPECT_TRUE(auth.storedHeaders(2).empty());
}

// ---------------------------------------------------------------- proxies

TEST_F(DefaultCallback, ProxyChallengeUsesTheProxyKeyAndProxyAuthorization) {
  t.proxy = "http://127.0.0.1:3128";
  ASSERT_TRUE(answer(proxyRequired("Basic realm=\"Proxy Realm\"")));
  ASSERT_EQ(host.calls.size(), 1u);
  // Proxy entries share this one fixed key whatever the proxy's address is, which keeps them apart
  // from the origin servers' entries.
  EXPECT_EQ(host.calls[0].server, "HttpProxyServer");
  EXPECT_EQ(host.calls[0].isProxy, 1u);
  EXPECT_EQ(t.transient, "Proxy-Authorization: " + kBasicAlice + "\r\n");
  EXPECT_EQ(auth.cache().findServer("HttpProxyServer")->count("Proxy Realm"), 1u);
}

TEST_F(DefaultCallback, OriginCredentialsNeverAnswerAProxyChallenge) {
  // Both challenges use the realm name "same", so the server key alone tells the two entries
  // apart.
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"same\"")));
  t.proxy = "http://127.0.0.1:3128";
  host.user = "proxyuser";
  ASSERT_TRUE(answer(proxyRequired("Basic realm=\"same\"")));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].isProxy, 1u);
  EXPECT_EQ(host.calls[1].userSeen, "") << "the proxy entry starts empty";
  EXPECT_EQ(headerValue(t.transient, "Proxy-Authorization"), basicHeaderValue("proxyuser", "wonderland"));
  EXPECT_EQ(headerValue(t.transient, "Authorization"), kBasicAlice);
}

TEST_F(DefaultCallback, ProxyCredentialsNeverGoToTheOrigin) {
  t.proxy = "http://127.0.0.1:3128";
  host.user = "proxyuser";
  ASSERT_TRUE(answer(proxyRequired("Basic realm=\"same\"")));
  ASSERT_TRUE(startAgain("http://h/a/b.txt"));
  // Proxy credentials are not sent ahead of a challenge here, not even to the proxy, and the
  // matching realm name must not make them an Authorization value.
  EXPECT_EQ(t.transient, "");
  host.user = "alice";
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"same\"")));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].isProxy, 0u);
  EXPECT_EQ(headerValue(t.transient, "Authorization"), kBasicAlice);
}

TEST_F(DefaultCallback, ProxyCredentialsGoToAnotherProxyOnlyAfterTheInterview) {
  t.proxy = "http://proxy-a:3128";
  ASSERT_TRUE(answer(proxyRequired("Basic realm=\"Squid\"")));
  ASSERT_TRUE(startAgain("http://h/a/b.txt"));
  ASSERT_TRUE(answer(proxyRequired("Basic realm=\"Squid\"")));
  EXPECT_EQ(host.calls.size(), 1u) << "the same proxy gets its cached credentials";
  ASSERT_TRUE(startAgain("http://h/a/b.txt"));
  // The cache key is the same for both proxies, so the entry would be found for proxy-b as well.
  // The recorded second interview shows that the changed address is noticed, and the refusal then
  // leaves no header.
  t.proxy = "http://proxy-b:3128";
  host.refuse = true;
  EXPECT_FALSE(answer(proxyRequired("Basic realm=\"Squid\"")));
  EXPECT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].isProxy, 1u);
  EXPECT_EQ(headerValue(t.transient, "Proxy-Authorization"), "");
}

// The transaction's own method is still GET and its address still the https URL. A 407 to the
// tunnel request concerns CONNECT and host:port, so the digest must be made over those instead.
TEST_F(DefaultCallback, ConnectChallengeIsAnsweredForMethodConnectAndHostPort) {
  t.address = "https://origin.test:8443/secure/index.html";
  t.proxy = "http://127.0.0.1:3128";
  t.connectUri = "origin.test:8443";
  ASSERT_TRUE(answer(proxyRequired("Digest realm=\"Squid Digest\", nonce=\"xyz\", qop=\"auth\", stale=false")));
  auto p = digestParams(headerValue(t.transient, "Proxy-Authorization"));
  EXPECT_EQ(p["uri"], "origin.test:8443");
  EXPECT_EQ(p["response"], expectedResponse(p, "wonderland", "CONNECT"));
}

// The setup is that of the CONNECT test, but the status is 401: the kind of challenge, not the
// presence of connectUri, decides which method and uri are hashed.
TEST_F(DefaultCallback, OriginChallengeBehindATunnelUsesTheRequestItself) {
  t.address = "https://origin.test:8443/secure/index.html";
  t.proxy = "http://127.0.0.1:3128";
  t.connectUri = "origin.test:8443";
  ASSERT_TRUE(answer(unauthorized(kDigestChallenge)));
  auto p = digestParams(headerValue(t.transient, "Authorization"));
  EXPECT_EQ(p["uri"], "/secure/index.html");
  EXPECT_EQ(p["response"], expectedResponse(p, "wonderland", "GET"));
}

// ---------------------------------------------------------------- auth-int

TEST_F(DefaultCallback, AuthIntIsAnsweredThroughTheRememberedChallengeOverTheBody) {
  t.address = "http://h/int/first";
  t.method = "POST";
  t.body = "name=value&more=1";
  const std::string challenge = "Digest realm=\"int\", nonce=\"n\", qop=\"auth-int\"";
  // The refused challenge is not lost: it is remembered for its URL, and the same challenge below
  // that URL is then answered.
  EXPECT_FALSE(answer(unauthorized(challenge))) << "auth-int alone is not answered as it stands";
  // A later challenge under that URL takes the remembered qop.
  ASSERT_TRUE(startAgain("http://h/int/first/next"));
  ASSERT_TRUE(answer(unauthorized(challenge)));
  auto p = digestParams(headerValue(t.transient, "Authorization"));
  EXPECT_EQ(p["qop"], "auth-int");
  // For auth-int the hash of the body joins the second part of the digest, here
  // POST:/int/first/next: followed by the MD5 of the body.
  EXPECT_EQ(p["response"], expectedResponse(p, "wonderland", "POST", md5Hex(t.body)));
  EXPECT_EQ(t.bodyHashed, 1);
}

TEST_F(DefaultCallback, BodyIsHashedOnlyForAuthInt) {
  t.body = "x";
  ASSERT_TRUE(answer(unauthorized(kDigestChallenge)));
  ASSERT_TRUE(answer(unauthorized("Digest realm=\"r\", nonce=\"n2\", qop=\"auth,auth-int\", stale=true")));
  EXPECT_EQ(digestParams(headerValue(t.transient, "Authorization"))["qop"], "auth");
  // Offered both, the answer picks auth, and the body callback stays uncalled, so a large body is
  // not read for nothing.
  EXPECT_EQ(t.bodyHashed, 0);
}

// ---------------------------------------------------------------- flushes

TEST_F(DefaultCallback, FlushForServerIgnoresLetterCaseAndKeepsStoredHeaders) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  auth.flushAuthHeadersForServer("HTTP://H");
  EXPECT_EQ(auth.cache().size(), 0u);
  // This flush empties the cache only; the value already stored for the object stays, in contrast
  // to flushAuthHeaders.
  EXPECT_EQ(auth.storedHeaders(t.object).size(), 1u);
}

TEST_F(DefaultCallback, FlushAllForgetsEntriesAndStoredHeaders) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  auth.flushAuthHeaders();
  EXPECT_EQ(auth.cache().size(), 0u);
  EXPECT_TRUE(auth.storedHeaders(t.object).empty());
  ASSERT_TRUE(startAgain("http://h/a/c.txt"));
  EXPECT_EQ(t.transient, "");
}

TEST_F(DefaultCallback, FlushForRealmExtensionForgetsEveryEntryMadeUnderIt) {
  t.extension = "e";
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"one\"")));
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"two\"")));
  t.extension.clear();
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"plain\"")));
  ASSERT_EQ(auth.cache().size(), 3u);
  auth.flushAuthHeadersForRealmExtension("e");
  // The entries made under "e" go together, though their realms differ, while the one made after
  // the extension was cleared stays under its bare key "plain".
  EXPECT_EQ(auth.cache().size(), 1u);
  EXPECT_EQ(auth.cache().findServer("http://h")->count("plain"), 1u);
}

TEST_F(DefaultCallback, CachedCredentialsNameTheRealmKeyAndUser) {
  ASSERT_TRUE(answer(unauthorized("Basic realm=\"r\"")));
  const char* realm = nullptr;
  const char* user = nullptr;
  ASSERT_TRUE(auth.getCachedCredentials("http://H", "http://h/a/x", "", &realm, &user));
  EXPECT_STREQ(realm, "r");
  EXPECT_STREQ(user, "alice");
  EXPECT_FALSE(auth.getCachedCredentials("http://h", "http://h/b/x", "", &realm, &user));
}

// ---------------------------------------------------------------- NTLM

std::string ntlmType(const std::string& value) {
  if (value.rfind("NTLM ", 0) != 0) return "no NTLM value";
  // A value that fails to decode becomes an empty string and is then reported as "short" by the
  // length check.
  std::string m = base64Decode(value.substr(5)).value_or(std::string());
  // An NTLM message has an eight-byte signature and then its type as a little-endian 32-bit
  // number, so twelve bytes are needed before the type can be read. The result is "1" for
  // negotiate and "3" for authenticate.
  if (m.size() < 12) return "short";
  return std::to_string(ntlmtest::le32(m, 8));
}

class NtlmAnswers : public DefaultCallback {
 protected:
  void SetUp() override {
    host.user = "TESTDOM\\carol";
    host.password = "s3cret";
    t.address = "http://h/";
  }
  std::string serverToken() { return "NTLM " + base64Encode(ntlmtest::challenge424()); }
};

TEST_F(NtlmAnswers, ChallengeAsksTheInterviewThenSendsTheNegotiateLeg) {
  ASSERT_TRUE(answer(unauthorized("NTLM")));
  ASSERT_EQ(host.calls.size(), 1u);
  // An NTLM challenge carries no realm, so the interview is shown an empty one.
  EXPECT_EQ(host.calls[0].realm, "");
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Authorization")), "1");
}

TEST_F(NtlmAnswers, ServerTokenGetsTheAuthenticateLegWithoutAsking) {
  ASSERT_TRUE(answer(unauthorized("NTLM")));
  ASSERT_TRUE(answer(unauthorized(serverToken())));
  // A value is already stored, which for Basic would mean a refusal and a new interview. A token
  // from the server means the handshake goes on, so the credentials from the first leg are used.
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Authorization")), "3");
  EXPECT_EQ(linesNamed(t.transient, "Authorization"), 1u);
}

TEST_F(NtlmAnswers, RefusedAnswerAsksAgainAndStartsOver) {
  ASSERT_TRUE(answer(unauthorized("NTLM")));
  ASSERT_TRUE(answer(unauthorized(serverToken())));
  // A bare NTLM after the authenticate leg means the credentials were refused, so the host is
  // asked again and the handshake restarts with the first leg.
  ASSERT_TRUE(answer(unauthorized("NTLM")));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].userSeen, "TESTDOM\\carol");
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Authorization")), "1");
  host.refuse = true;
  // The token is still answered although the host now refuses, because that leg needs no
  // interview; the refusal shows at the next bare challenge.
  ASSERT_TRUE(answer(unauthorized(serverToken())));
  EXPECT_FALSE(answer(unauthorized("NTLM")));
}

TEST_F(NtlmAnswers, TokenWithoutAFirstLegStartsANewHandshake) {
  // The session outlives the fixture, so a first leg from an earlier test could otherwise still be
  // pending and the token would be answered with the authenticate leg.
  processNtlmSession().reset();
  ASSERT_TRUE(answer(unauthorized(serverToken())));
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Authorization")), "1");
}

TEST_F(NtlmAnswers, OpeningCallOfTheNextTransactionStartsWithTheNegotiateLeg) {
  ASSERT_TRUE(answer(unauthorized("NTLM")));
  ASSERT_TRUE(answer(unauthorized(serverToken())));
  ASSERT_TRUE(startAgain("http://h/other"));
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Authorization")), "1");
  // The first leg went out with the opening call, so this token arrives as the first challenge, at
  // retry 0, and still gets the authenticate leg.
  ASSERT_TRUE(answer(unauthorized(serverToken())));
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Authorization")), "3");
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(NtlmAnswers, NoCacheKeepsNoCredentials) {
  ASSERT_TRUE(answer(unauthorized("NTLM"), false));
  EXPECT_EQ(auth.cache().size(), 0u);
  ASSERT_TRUE(answer(unauthorized(serverToken()), false));
  // With the cache off the credentials must still last from the first leg to the second, without
  // an entry and without a second interview.
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Authorization")), "3");
  EXPECT_EQ(auth.cache().size(), 0u);
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(NtlmAnswers, ProxyHandshakeAnswersWithProxyAuthorization) {
  t.proxy = "http://127.0.0.1:3128";
  ASSERT_TRUE(answer(proxyRequired("NTLM")));
  ASSERT_TRUE(answer(proxyRequired(serverToken())));
  EXPECT_EQ(ntlmType(headerValue(t.transient, "Proxy-Authorization")), "3");
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].isProxy, 1u);
}

}  // namespace
