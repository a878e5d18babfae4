// vexlink end to end with authentication: -u answers apache's Basic and Digest challenges
// and a refused password leaves the server's 401; -x sends requests through tinyproxy, whose
// 407 --proxy-user answers; --noproxy '*' goes direct even with -x. The origin behind the proxy
// is nginx reached as 2130706433 (127.0.0.1 as one number), which is never sent direct.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "peers/Peers.h"
#include "tools/CliRunner.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

class VexlinkAuthentication : public testing::Test {
 protected:
  void SetUp() override {
    apache_ = std::make_unique<peers::Peer>(peers::get("apache"));
    tinyproxy_ = std::make_unique<peers::Peer>(peers::get("tinyproxy"));
    nginx_ = std::make_unique<peers::Peer>(peers::get("nginx"));
  }
  std::string url(const std::string& key) const {
    return "http://127.0.0.1:" + std::to_string(apache_->port("http")) + apache_->value(key);
  }
  std::string credentials(const std::string& kind) const {
    return apache_->value("user." + kind) + ":" + apache_->value("password." + kind);
  }
  // tinyproxy's port "proxy" asks for Basic credentials, "open" asks for none.
  std::string proxy(const std::string& port) const { return "127.0.0.1:" + std::to_string(tinyproxy_->port(port)); }
  std::string proxyCredentials() const {
    return tinyproxy_->value("user.basic") + ":" + tinyproxy_->value("password.basic");
  }
  std::string originBehindProxy() const {
    return "http://2130706433:" + std::to_string(nginx_->port("http")) + "/index.html";
  }

  std::unique_ptr<peers::Peer> apache_;
  std::unique_ptr<peers::Peer> tinyproxy_;
  std::unique_ptr<peers::Peer> nginx_;
};

class VexlinkServerAuthentication : public VexlinkAuthentication, public testing::WithParamInterface<const char*> {};

TEST_P(VexlinkServerAuthentication, RightPasswordGetsThePage) {
  const std::string kind = GetParam();
  const cli::Result r = cli::run({"-u", credentials(kind), url("url." + kind)});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, apache_->value("body." + kind) + "\n");
}

// The answered challenge is redone on the same object: only the final response is printed.
TEST_P(VexlinkServerAuthentication, IncludeShowsOnlyTheFinalResponse) {
  const std::string kind = GetParam();
  const cli::Result r = cli::run({"-i", "-u", credentials(kind), url("url." + kind)});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(r.out, testing::EndsWith("\r\n\r\n" + apache_->value("body." + kind) + "\n"));
  EXPECT_THAT(r.out, testing::Not(HasSubstr("401")));
}

TEST_P(VexlinkServerAuthentication, RefusedPasswordLeavesThe401) {
  const std::string kind = GetParam();
  const std::string wrong = apache_->value("user." + kind) + ":not-the-password";
  const cli::Result r = cli::run({"-i", "-u", wrong, url("url." + kind)});
  EXPECT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 401 ")) << cli::describe(r);
  const cli::Result failed = cli::run({"-f", "-u", wrong, url("url." + kind)});
  EXPECT_EQ(failed.exitStatus, 22) << cli::describe(failed);
}

INSTANTIATE_TEST_SUITE_P(Schemes, VexlinkServerAuthentication, testing::Values("basic", "digest"));

TEST_F(VexlinkAuthentication, WithoutUserTheChallengeIsTheResponse) {
  const cli::Result r = cli::run({"-i", url("url.basic")});
  EXPECT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 401 "));
  EXPECT_THAT(r.out, HasSubstr("WWW-Authenticate: Basic realm=\"Basic Realm\""));
}

TEST_F(VexlinkAuthentication, ProxyUserAnswersTheProxysChallenge) {
  const cli::Result r = cli::run({"-i", "-x", proxy("proxy"), "--proxy-user", proxyCredentials(), originBehindProxy()});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(r.out, testing::EndsWith("\r\n\r\nhello\n"));
  EXPECT_THAT(r.out, testing::Not(HasSubstr("407")));
}

TEST_F(VexlinkAuthentication, ProxyWithoutProxyUserGives407) {
  const cli::Result r = cli::run({"-i", "-x", proxy("proxy"), originBehindProxy()});
  EXPECT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.0 407 "));
}

TEST_F(VexlinkAuthentication, ServerUserIsNotOfferedToTheProxy) {
  const cli::Result r = cli::run({"-i", "-x", proxy("proxy"), "-u", proxyCredentials(), originBehindProxy()});
  EXPECT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.0 407 "));
}

// Without credentials the authenticating proxy would answer 407: the page proves the
// request went direct.
TEST_F(VexlinkAuthentication, NoProxyGoesDirectEvenWithAProxyGiven) {
  const cli::Result r = cli::run({"-x", proxy("proxy"), "--noproxy", "*", originBehindProxy()});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "hello\n");
}

}  // namespace
