// Authorization values and their store: Basic (RFC 7617 section 2), header
// names, the folding rule, one store per object, and the merge of stored
// values into the transient request headers (RFC 7235 sections 4.2, 4.4).
#include <gtest/gtest.h>

#include <string>

#include "auth/AuthHeader.h"
#include "auth/Base64.h"

namespace {

using namespace vantrel::Vexlink;

// Sets only the fields a Basic answer is built from; the rest keep their defaults, so these tests
// need no parsed challenge.
AuthCacheEntry basic(const std::string& user, const std::string& password) {
  AuthCacheEntry e;
  e.scheme = kSchemeBasic;
  e.algorithm = kAlgorithmBasic;
  e.qop = kQopNone;
  e.userName = user;
  e.password = password;
  return e;
}

struct BasicCase {
  const char* name;
  std::string user;
  std::string password;
  std::string value;
};

class BasicValue : public ::testing::TestWithParam<BasicCase> {};

// Checks two routes to the same text: the full builder with its store, and basicHeaderValue on its
// own. The builder is asserted first because at() throws when the name is absent.
TEST_P(BasicValue, IsBase64OfUserColonPassword) {
  AuthCacheEntry e = basic(GetParam().user, GetParam().password);
  StoredAuthHeaders stored;
  ASSERT_TRUE(buildAuthHeader("/", "GET", e, false, stored));
  EXPECT_EQ(stored.at("Authorization"), GetParam().value);
  EXPECT_EQ(basicHeaderValue(GetParam().user, GetParam().password), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BasicValue,
    ::testing::Values(BasicCase{"Rfc7617Example", "Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
                      BasicCase{"TestPeerUser", "alice", "wonderland", "Basic YWxpY2U6d29uZGVybGFuZA=="},
                      BasicCase{"OnePaddingCharacter", "ab", "cd", "Basic YWI6Y2Q="},
                      BasicCase{"TwoPaddingCharacters", "ab", "c", "Basic YWI6Yw=="},
                      BasicCase{"NoPadding", "abc", "de", "Basic YWJjOmRl"},
                      BasicCase{"EmptyPasswordKeepsTheColon", "user", "", "Basic dXNlcjo="},
                      BasicCase{"ColonInThePasswordIsFine", "u", "p:w", "Basic dTpwOnc="},
                      BasicCase{"Utf8Text", "J\xc3\xbcrgen", "\xe2\x82\xac", "Basic SsO8cmdlbjrigqw="}),
    [](const auto& info) { return std::string(info.param.name); });

// The receiver splits the decoded text at its first colon, so user "a:b" with password "pw" would
// be read as user "a" and password "b:pw". A colon in the password does no such harm and is
// accepted above.
TEST(BasicValueRefused, UserNameWithColonOrLineBreakIsNotAnswered) {
  // The explicit length 3 keeps the NUL and the "b" after it; built from the bare literal the
  // string would end at "a" and the case would pass for a valid name.
  for (std::string user : {std::string("a:b"), std::string("a\r\nb"), std::string("a\0b", 3)}) {
    AuthCacheEntry e = basic(user, "pw");
    // Starts with an old value, so the emptiness check below proves that a refusal also removes
    // what was stored, rather than leaving stale credentials to be sent.
    StoredAuthHeaders stored{{"Authorization", "Basic old"}};
    EXPECT_FALSE(buildAuthHeader("/", "GET", e, false, stored)) << user;
    EXPECT_TRUE(stored.empty());
  }
}

TEST(AuthHeaderName, ProxyChallengesAreAnsweredWithProxyAuthorization) {
  EXPECT_EQ(authHeaderName(false), "Authorization");
  EXPECT_EQ(authHeaderName(true), "Proxy-Authorization");
  AuthCacheEntry e = basic("a", "b");
  StoredAuthHeaders stored;
  ASSERT_TRUE(buildAuthHeader("/", "GET", e, true, stored));
  // Asserted, not just expected, since the next line dereferences begin().
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.begin()->first, "Proxy-Authorization");
}

// The old entry is spelled "authorization" and read back as "AUTHORIZATION": the store compares
// names without case, so the new value takes the old one's place and the size stays 2. The proxy
// entry must come through untouched.
TEST(AuthHeaderStore, NewValueReplacesTheOldOneOfTheSameName) {
  StoredAuthHeaders stored{{"authorization", "Basic old"}, {"Proxy-Authorization", "Basic proxy"}};
  AuthCacheEntry e = basic("a", "b");
  ASSERT_TRUE(buildAuthHeader("/", "GET", e, false, stored));
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.at("AUTHORIZATION"), "Basic YTpi");
  EXPECT_EQ(stored.at("Proxy-Authorization"), "Basic proxy");
}

// One answer goes to an origin and the other to a proxy, so a store shared between the two would
// hold both names and fail the size and count checks.
TEST(AuthHeaderStore, EachObjectsStoreIsItsOwn) {
  StoredAuthHeaders first, second;
  AuthCacheEntry a = basic("a", "1"), b = basic("b", "2");
  ASSERT_TRUE(buildAuthHeader("/", "GET", a, false, first));
  ASSERT_TRUE(buildAuthHeader("/", "GET", b, true, second));
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 1u);
  EXPECT_EQ(first.count("Proxy-Authorization"), 0u);
  EXPECT_EQ(second.count("Authorization"), 0u);
}

TEST(AuthHeaderStore, UnknownSchemeIsNeverAnswered) {
  AuthCacheEntry e;  // scheme 0: what a challenge naming no known scheme gives
  e.userName = "u";
  e.password = "p";
  // As with a refused user name, the earlier value must go even though no new one is built.
  StoredAuthHeaders stored{{"Authorization", "Digest old"}};
  EXPECT_FALSE(buildAuthHeader("/", "GET", e, false, stored));
  EXPECT_TRUE(stored.empty());
}

struct Fold {
  // Becomes the suffix of the test's name, so it must be unique in the suite and use only letters,
  // digits and underscores.
  const char* name;
  std::string in;
  std::string out;
};

class FoldRule : public ::testing::TestWithParam<Fold> {};

TEST_P(FoldRule, TrimsAndIndentsContinuationLines) { EXPECT_EQ(foldStoredValue(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldRule,
    ::testing::Values(Fold{"Plain", "Basic abc", "Basic abc"}, Fold{"TrimsBothEnds", " \t Basic abc \r\n", "Basic abc"},
                      Fold{"TabAfterBareLineFeed", "a\nb", "a\n\tb"}, Fold{"TabAfterCrLf", "a\r\nb", "a\r\n\tb"},
                      Fold{"NoTabBeforeSpace", "a\n b", "a\n b"}, Fold{"NoTabBeforeTab", "a\n\tb", "a\n\tb"},
                      Fold{"EveryLine", "a\nb\nc", "a\n\tb\n\tc"}, Fold{"OnlyWhiteSpace", " \r\n\t", ""},
                      Fold{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace vantrel::Vexlink;

// One merge: the request's header lines, the store laid over them, and the exact text expected
// back.
struct Apply {
  const char* name;
  std::string transient;
  StoredAuthHeaders stored;
  std::string result;
};

class ApplyStored : public ::testing::TestWithParam<Apply> {};

TEST_P(ApplyStored, PutsTheStoredLinesIntoTheTransientHeaders) {
  EXPECT_EQ(applyStoredAuthHeaders(GetParam().transient, GetParam().stored), GetParam().result);
}

// Two stores for the cases below: this one answers an origin and a proxy at once, the next an
// origin only.
const StoredAuthHeaders kBoth{{"Authorization", "Basic bmV3"}, {"Proxy-Authorization", "Basic cHJveHk="}};
const StoredAuthHeaders kOrigin{{"Authorization", "Basic bmV3"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyStored,
    ::testing::Values(Apply{"MiddleLineReplacedInPlace", "A: 1\r\nAuthorization: Basic b2xk\r\nC: 3\r\n", kOrigin,
                            "A: 1\r\nAuthorization: Basic bmV3\r\nC: 3\r\n"},
                      Apply{"NoAuthorizationLineGetsItInFrontAndProxyInFrontOfThat", "A: 1\r\n", kBoth,
                            "Proxy-Authorization: Basic cHJveHk=\r\nAuthorization: Basic bmV3\r\nA: 1\r\n"},
                      Apply{"OnlyProxyLineIsReplacedNotDoubled", "Proxy-Authorization: Basic b2xk\r\n", kBoth,
                            "Authorization: Basic bmV3\r\nProxy-Authorization: Basic cHJveHk=\r\n"},
                      Apply{"EmptyHeaders", "", kOrigin, "Authorization: Basic bmV3\r\n"},
                      Apply{"NothingStoredDropsTheLines",
                            "Authorization: Basic b2xk\r\nA: 1\r\nProxy-Authorization: x\r\n",
                            {},
                            "A: 1\r\n"},
                      Apply{"NamesMatchIgnoringCaseAndDuplicatesGo", "authorization: a\r\nA: 1\r\nAUTHORIZATION: b\r\n",
                            kOrigin, "Authorization: Basic bmV3\r\nA: 1\r\n"},
                      Apply{"NameInsideAnotherValueIsNotAHeader", "X-Note: see Authorization: docs\r\n", kOrigin,
                            "Authorization: Basic bmV3\r\nX-Note: see Authorization: docs\r\n"},
                      Apply{"LongerNameIsAnotherHeader", "Authorization-Extra: 1\r\n", kOrigin,
                            "Authorization: Basic bmV3\r\nAuthorization-Extra: 1\r\n"},
                      Apply{"LastLineWithoutLineBreak", "A: 1\r\nAuthorization: old", kOrigin,
                            "A: 1\r\nAuthorization: Basic bmV3\r\n"},
                      Apply{"StoredValueWithLineBreakIsNotWritten",
                            "A: 1\r\n",
                            {{"Authorization", "Basic x\r\nEvil: 1"}},
                            "A: 1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
