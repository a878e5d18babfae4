// Basic and Digest through the whole component against apache: the interview,
// cached credentials sent at once below the path prefix, Digest nonce counts
// that AuthDigestNcCheck verifies, WebDAV methods under Digest, realm
// extensions, the flushes, and a wrong password ending as a 401 response.
#include <gtest/gtest.h>

#include <string>

#include "auth/AuthHeader.h"
#include "auth/endtoend/AuthHost.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;

class Apache : public vexlink_test::HostTest {
 protected:
  void SetUp() override {
    vexlink_test::HostTest::SetUp();
    VexlinkFlushAuthHeaders();
    host.user = apache.value("user.basic");
    host.password = apache.value("password.basic");
  }

  // Host::interview reads these strings when it is called, so the switch takes effect as long as
  // it comes before the request that is challenged.
  void useDigestUser() {
    host.user = apache.value("user.digest");
    host.password = apache.value("password.digest");
  }

  // Scheme, address and port without a trailing slash, the exact form in which the interview
  // receives the server.
  std::string server() const { return "http://127.0.0.1:" + std::to_string(apache.port("http")); }

  // The access-log lines of a request line, waiting for at least count.
  std::vector<std::string> logged(const std::string& requestLine, size_t count) {
    // The quotes enclose the whole request line, so a target that merely begins with the same text
    // does not match.
    return peers::logLines(apache.path("access-log"), "\"" + requestLine + "\"", count);
  }

  // Initialised before SetUp runs, which already reads the user and password from it.
  peers::Peer apache = peers::get("apache");
  Host host;
};

TEST_F(Apache, BasicChallengeIsAnsweredThroughTheInterview) {
  Result r = getOnce(apache.url("http", "/basic/"), host);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(trimmed(r.body), apache.value("body.basic"));
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].server, server());
  EXPECT_EQ(host.questions[0].realm, apache.value("realm.basic"));
  EXPECT_EQ(host.questions[0].retry, 0u);
  EXPECT_EQ(host.questions[0].isProxy, 0u);
}

TEST_F(Apache, CachedBasicCredentialsGoAtOnceBelowThePrefix) {
  ASSERT_EQ(getOnce(apache.url("http", "/basic/"), host).code, 200);
  // The unique query gives this request a log line of its own, while the path still lies below
  // /basic/, where the first GET was authenticated.
  const std::string target = "/basic/index.html?" + peers::uniqueName("once");
  Result r = getOnce(apache.url("http", target), host);
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(host.questions.size(), 1u);
  std::vector<std::string> lines = logged("GET " + target + " HTTP/1.1", 1);
  ASSERT_EQ(lines.size(), 1u) << "one request, sent with its credentials";
  // The quote closes the logged request line, so the number after it is the status and not part of
  // the target.
  EXPECT_NE(lines[0].find("\" 200 "), std::string::npos) << lines[0];
}

TEST_F(Apache, ChallengedRequestIsRedoneOnItsOwnConnection) {
  const std::string target = "/basic/?" + peers::uniqueName("redo");
  ASSERT_EQ(getOnce(apache.url("http", target), host).code, 200);
  // The refused request and its repeat have the same request line, so one search finds both, in
  // log order.
  std::vector<std::string> lines = logged("GET " + target + " HTTP/1.1", 2);
  ASSERT_EQ(lines.size(), 2u);
  // "%a:%{remote}p %k": the same client port, the second request on it.
  EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), lines[1].substr(0, lines[1].find(' ')));
  EXPECT_NE(lines[0].find("\" 401 "), std::string::npos);
  EXPECT_NE(lines[1].find("\" 200 "), std::string::npos);
}

TEST_F(Apache, WrongPasswordEndsAsA401ResponseAfterTheLastRetry) {
  host.password = "not-the-password";
  const std::string target = "/basic/?" + peers::uniqueName("wrong");
  Result r = getOnce(apache.url("http", target), host);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 401);
  // The first request goes out bare and its 401 brings question 0. Each of the six answers sends
  // one more request, which makes the seven log lines expected below; the seventh 401 is handed to
  // the caller.
  ASSERT_EQ(host.questions.size(), 6u) << "asked at retries 0 to 5";
  for (unsigned i = 0; i < host.questions.size(); ++i) EXPECT_EQ(host.questions[i].retry, i);
  EXPECT_EQ(logged("GET " + target + " HTTP/1.1", 7).size(), 7u);
}

TEST_F(Apache, WrongPasswordRefusedByTheHostEndsAtOnce) {
  host.password = "not-the-password";
  host.answersPerKind = 1;
  Result r = getOnce(apache.url("http", "/basic/"), host);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 401);
  // The interview records a question before it checks the limit: the first is answered, the second
  // makes the count 2, which exceeds 1, and is refused but still counted.
  EXPECT_EQ(host.questions.size(), 2u);
  // The refused credentials are forgotten: the next transaction asks anew.
  host.answersPerKind = 1000;
  // The two earlier questions stay recorded, so the limit had to rise together with the password;
  // otherwise the third question would be refused as well.
  host.password = apache.value("password.basic");
  EXPECT_EQ(getOnce(apache.url("http", "/basic/"), host).code, 200);
  EXPECT_EQ(host.questions.size(), 3u);
}

TEST_F(Apache, DigestNonceCountsRiseAcrossTransactions) {
  useDigestUser();
  CreatedHttp http;
  authenticate(http.get(), host);
  Result first = get(http.get(), apache.url("http", "/digest/"));
  EXPECT_EQ(first.code, 200);
  EXPECT_EQ(trimmed(first.body), apache.value("body.digest"));
  EXPECT_EQ(host.questions.size(), 1u);
  // The challenged request above used count 1 of the nonce, so the next three on the same object
  // must carry 2, 3 and 4.
  for (const char* nc : {"nc=00000002", "nc=00000003", "nc=00000004"}) {
    const std::string target = "/digest/index.html?" + peers::uniqueName("nc");
    Result r = get(http.get(), apache.url("http", target));
    EXPECT_EQ(r.code, 200) << nc;
    // If no header is stored, at() throws and the test fails here.
    EXPECT_NE(storedFor(http.get()).at("Authorization").find(nc), std::string::npos) << nc;
    EXPECT_EQ(logged("GET " + target + " HTTP/1.1", 1).size(), 1u) << "answered at once";
  }
  // A new object of the same process shares the cache and goes on counting.
  Result other = getOnce(apache.url("http", "/digest/index.html"), host);
  EXPECT_EQ(other.code, 200);
  EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(Apache, DigestCoversWebDavMethodsAndRequestBodies) {
  useDigestUser();
  // A unique name means the file does not exist yet, so PUT answers 201 for a new resource. The
  // order of the three requests matters: PROPFIND needs the file, and DELETE removes it again.
  const std::string name = apache.value("url.dav-digest") + peers::uniqueName("put") + ".txt";
  CreatedHttp http;
  authenticate(http.get(), host);
  http->put(apache.url("http", name).c_str(), "dav body", 8, nullptr);
  Result put = resultOf(http.get(), pumpUntilComplete(http.get()));
  EXPECT_EQ(put.code, 201);
  http->method(Http::PROPFIND, apache.url("http", name).c_str(), "Depth: 0\r\n", "", 0);
  Result found = resultOf(http.get(), pumpUntilComplete(http.get()));
  EXPECT_EQ(found.code, 207);
  http->del(apache.url("http", name).c_str(), nullptr);
  EXPECT_EQ(resultOf(http.get(), pumpUntilComplete(http.get())).code, 204);
  // The method is part of what a Digest response hashes, so each request needs a newly computed
  // answer, yet the user is asked just once.
  EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(Apache, WrongDigestPasswordEndsAsA401Response) {
  useDigestUser();
  host.password = "nope";
  // Two answers are given and refused by the server; the third question is recorded and declined,
  // hence three below.
  host.answersPerKind = 2;
  Result r = getOnce(apache.url("http", "/digest/"), host);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 401);
  EXPECT_EQ(host.questions.size(), 3u);
}

TEST_F(Apache, NoCacheCallbackAsksInEveryTransaction) {
  // The empty proxy argument leaves the proxy unset and is there to reach the callback parameter.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(getOnce(apache.url("http", "/basic/"), host, "", Callback::NoCache).code, 200);
  EXPECT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(vantrel::Vexlink::processAuthenticator().cache().size(), 0u);
}

TEST_F(Apache, RealmExtensionKeepsCredentialsApart) {
  CreatedHttp http;
  authenticate(http.get(), host);
  http->setRealmExtension("tenant-a");
  EXPECT_EQ(get(http.get(), apache.url("http", "/basic/")).code, 200);
  ASSERT_EQ(host.questions.size(), 1u);
  // The interview sees the extended realm, with the extension appended after two bars.
  EXPECT_EQ(host.questions[0].realm, apache.value("realm.basic") + "||tenant-a");
  EXPECT_EQ(get(http.get(), apache.url("http", "/basic/index.html")).code, 200);
  EXPECT_EQ(host.questions.size(), 1u);
  // Without the extension the entry does not apply.
  EXPECT_EQ(getOnce(apache.url("http", "/basic/index.html"), host).code, 200);
  EXPECT_EQ(host.questions.size(), 2u);
  VexlinkFlushAuthHeadersForRealmExtension("tenant-a");
  // Two entries existed, one with the extension and one without; the flush removes the first and
  // must leave the other.
  EXPECT_EQ(vantrel::Vexlink::processAuthenticator().cache().size(), 1u);
}

TEST_F(Apache, FlushesMakeTheNextTransactionAsk) {
  ASSERT_EQ(getOnce(apache.url("http", "/basic/"), host).code, 200);
  VexlinkFlushAuthHeaders();
  ASSERT_EQ(getOnce(apache.url("http", "/basic/"), host).code, 200);
  EXPECT_EQ(host.questions.size(), 2u);
  std::string upper = server();
  // Only the scheme contains letters here, so this checks that the flush ignores case in it. The
  // cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  VexlinkFlushAuthHeadersForServer(upper.c_str());
  ASSERT_EQ(getOnce(apache.url("http", "/basic/"), host).code, 200);
  EXPECT_EQ(host.questions.size(), 3u);
}

TEST_F(Apache, AnotherHostNameOfTheSameServerIsAskedAnew) {
  ASSERT_EQ(getOnce(apache.url("http", "/basic/"), host).code, 200);
  ASSERT_EQ(getOnce(apache.url("http", "/basic/", "localhost"), host).code, 200);
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[1].server, "http://localhost:" + std::to_string(apache.port("http")));
}

TEST_F(Apache, TwoObjectsAtOnceKeepTheirOwnCredentials) {
  // One object authenticates at apache while another, pumped in the same
  // rounds, fetches an open page: the second never carries the first's value.
  useDigestUser();
  CreatedHttp a, b;
  authenticate(a.get(), host);
  Host other;
  authenticate(b.get(), other);
  const std::string target = "/index.html?" + peers::uniqueName("open");
  a->get(apache.url("http", "/digest/").c_str(), nullptr);
  b->get(apache.url("http", target).c_str(), nullptr);
  // Http::pump takes no object, so waiting for the first also moves the second forward.
  ASSERT_TRUE(pumpUntilComplete(a.get()));
  ASSERT_TRUE(pumpUntilComplete(b.get()));
  EXPECT_EQ(a->getResponseCode(), 200);
  EXPECT_EQ(b->getResponseCode(), 200);
  EXPECT_TRUE(storedFor(b.get()).empty());
  EXPECT_EQ(storedFor(a.get()).count("Authorization"), 1u);
  // This host has a blank user and would refuse, but an open page must not lead to a question at
  // all.
  EXPECT_TRUE(other.questions.empty());
}

}  // namespace
