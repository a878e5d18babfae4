// URL pieces of authentication: server keys, Digest request URIs, CONNECT
// targets, path prefixes and their widening, realm keys.
#include <gtest/gtest.h>

#include <string>

#include "auth/AuthUrl.h"

namespace {

using namespace vantrel::Vexlink;

// Input and expected output for the three URL suites below. It has no name field, so gtest numbers
// the cases and the URL is printed on failure.
struct Piece {
  std::string url;
  std::string expected;
};

class ServerKey : public ::testing::TestWithParam<Piece> {};
TEST_P(ServerKey, IsSchemeAndAuthorityWithoutUserInformation) {
  EXPECT_EQ(serverKeyOf(GetParam().url), GetParam().expected) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerKey,
    ::testing::Values(Piece{"http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080"},
                      Piece{"https://Host.Example/x?y", "https://Host.Example"}, Piece{"http://host", "http://host"},
                      Piece{"http://host?q=/x", "http://host"}, Piece{"http://host#f/g", "http://host"},
                      Piece{"http://user:pw@host/x", "http://host"}, Piece{"http://a@b@host:81/", "http://host:81"},
                      Piece{"host/path", "host"}, Piece{"", ""}));

class RequestUri : public ::testing::TestWithParam<Piece> {};
TEST_P(RequestUri, IsPathAndQueryWithoutFragment) {
  EXPECT_EQ(requestUriOf(GetParam().url), GetParam().expected) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(Cases, RequestUri,
                         ::testing::Values(Piece{"http://h/dir/index.html", "/dir/index.html"},
                                           Piece{"http://h:81/a?b=c/d", "/a?b=c/d"}, Piece{"http://h", "/"},
                                           Piece{"http://h?x=1", "/?x=1"}, Piece{"http://h/a#frag", "/a"},
                                           Piece{"http://user:pw@h/p", "/p"}, Piece{"/local/x", "/local/x"},
                                           Piece{"", "/"}));

class PathPrefix : public ::testing::TestWithParam<Piece> {};
TEST_P(PathPrefix, IsTheUrlUpToItsPathsLastSlash) {
  EXPECT_EQ(pathPrefixCandidate(GetParam().url), GetParam().expected) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(Cases, PathPrefix,
                         ::testing::Values(Piece{"http://h/a/b.txt", "http://h/a"}, Piece{"http://h/a/", "http://h/a/"},
                                           Piece{"http://h/b.txt", "http://h"}, Piece{"http://h/", "http://h/"},
                                           Piece{"http://h", "http://h/"}, Piece{"http://h/a/b?x=/y", "http://h/a"},
                                           Piece{"http://h/a/#x/y", "http://h/a/"}));

TEST(PathPrefixWidening, ShorterCandidateReplacesLongerDoesNot) {
  AuthCacheEntry e;
  widenPathPrefix(e, "http://h/a/b.txt");
  EXPECT_EQ(e.pathPrefix, "http://h/a");
  widenPathPrefix(e, "http://h/a/b/c/d.txt");
  EXPECT_EQ(e.pathPrefix, "http://h/a");
  widenPathPrefix(e, "http://h/");
  EXPECT_EQ(e.pathPrefix, "http://h/");
  widenPathPrefix(e, "http://h/z/");
  EXPECT_EQ(e.pathPrefix, "http://h/");
}

TEST(ConnectTarget, IsHostColonPort) {
  EXPECT_EQ(connectRequestUri("origin.test", 443), "origin.test:443");
  EXPECT_EQ(connectRequestUri("2130706433", 18443), "2130706433:18443");
  // An IPv6 address needs brackets to keep its colons apart from the port's; one that already has
  // them isn't wrapped twice.
  EXPECT_EQ(connectRequestUri("::1", 8443), "[::1]:8443");
  EXPECT_EQ(connectRequestUri("[::1]", 1), "[::1]:1");
}

TEST(RealmKey, JoinsTheExtensionWithTwoBars) {
  EXPECT_EQ(realmKeyOf("r", ""), "r");
  EXPECT_EQ(realmKeyOf("r", "ext"), "r||ext");
  AuthCacheEntry e;
  e.realmKey = "r||ext";
  e.realmExtension = "ext";
  EXPECT_EQ(realmTextOf(e), "r");
  // The extension is cut off only when it matches the end of the key; otherwise the whole key is
  // returned.
  e.realmExtension = "other";
  EXPECT_EQ(realmTextOf(e), "r||ext");
}

}  // namespace
