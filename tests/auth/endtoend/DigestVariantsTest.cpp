// Digest variants that apache does not offer, judged by servers that verify
// them: lighttpd (MD5, and MD5-sess behind a relay that puts that algorithm
// into its challenge) and a verifier of qop auth-int over the request body
// written from RFC 2617. Every test runs in this executable's own process, so
// the remembered challenge starts empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "auth/Md5.h"
#include "auth/endtoend/AuthHost.h"
#include "auth/endtoend/ScriptServer.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;

class DigestVariants : public vexlink_test::HostTest {
 protected:
  void SetUp() override {
    vexlink_test::HostTest::SetUp();
    VexlinkFlushAuthHeaders();
  }
  Host host;
};

class Lighttpd : public DigestVariants {
 protected:
  void SetUp() override {
    DigestVariants::SetUp();
    host.user = light.value("user.digest");
    host.password = light.value("password.digest");
  }
  peers::Peer light = peers::get("lighttpd");
};

TEST_F(Lighttpd, Md5DigestIsAccepted) {
  Result r = getOnce(light.url("http", light.value("url.digest")), host);
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(trimmed(r.body), light.value("body.digest"));
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].realm, light.value("realm.digest"));
}

TEST_F(Lighttpd, Md5SessDigestIsAccepted) {
  ScriptServer relay("challenge_relay.py", {"--target", std::to_string(light.port("http")), "--algorithm", "MD5-sess"});
  CreatedHttp http;
  authenticate(http.get(), host);
  Result r = get(http.get(), relay.url(light.value("url.digest")));
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(trimmed(r.body), light.value("body.digest"));
  const std::string sent = storedFor(http.get()).at("Authorization");
  EXPECT_NE(sent.find("algorithm=MD5-sess"), std::string::npos) << sent;
  // The next transaction answers at once with the session key of that nonce.
  Result again = get(http.get(), relay.url(light.value("url.digest") + "index.html"));
  EXPECT_EQ(again.code, 200);
  EXPECT_NE(storedFor(http.get()).at("Authorization").find("nc=00000002"), std::string::npos);
  EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(Lighttpd, WrongPasswordEndsAsA401Response) {
  host.password = "nope";
  host.answersPerKind = 1;
  Result r = getOnce(light.url("http", light.value("url.digest")), host);
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 401);
}

class AuthInt : public DigestVariants {
 protected:
  void SetUp() override {
    DigestVariants::SetUp();
    host.user = "carol";
    host.password = "int-secret";
    verifier = std::make_unique<ScriptServer>("authint_server.py", std::vector<std::string>{host.user, host.password});
    // A challenge that offers auth-int alone is not answered as it stands:
    // the first transaction ends with the 401 and leaves the challenge
    // remembered for the URLs below it.
    CreatedHttp first;
    authenticate(first.get(), host);
    Result refused = post(first.get(), verifier->url("/upload"), "first");
    ASSERT_TRUE(refused.completed);
    ASSERT_EQ(refused.code, 401);
    ASSERT_TRUE(host.questions.empty());
  }
  std::unique_ptr<ScriptServer> verifier;
};

TEST_F(AuthInt, AnswerHashesTheRequestBodyInMemory) {
  const std::string body = "field=" + std::string(70000, 'x') + "&end=1";
  CreatedHttp http;
  authenticate(http.get(), host);
  Result r = post(http.get(), verifier->url("/upload/part"), body);
  EXPECT_EQ(r.code, 200) << r.body;
  EXPECT_EQ(trimmed(r.body), "verified " + vantrel::Vexlink::md5Hex(body));
  EXPECT_EQ(host.questions.size(), 1u);
  // Later requests below the prefix go out at once, each over its own body.
  Result next = post(http.get(), verifier->url("/upload/part/2"), "another body");
  EXPECT_EQ(next.code, 200) << next.body;
  EXPECT_EQ(trimmed(next.body), "verified " + vantrel::Vexlink::md5Hex("another body"));
  EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(AuthInt, AnswerHashesAnUploadedFile) {
  std::string bytes;
  for (int i = 0; i < 50000; ++i) bytes += static_cast<char>((i * 7919) & 0xff);
  const std::string path = ::testing::TempDir() + peers::uniqueName("authint") + ".bin";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  CreatedHttp http;
  authenticate(http.get(), host);
  http->put(verifier->url("/upload/file").c_str(), Http::FileSpec(path.c_str(), 0), nullptr);
  Result r = resultOf(http.get(), pumpUntilComplete(http.get()));
  EXPECT_EQ(r.code, 200) << r.body;
  EXPECT_EQ(trimmed(r.body), "verified " + vantrel::Vexlink::md5Hex(bytes));
  std::remove(path.c_str());
}

}  // namespace
