// Reading 401 and 407 challenges: real servers' header blocks (apache,
// squid, lighttpd, tinyproxy, the NTLM verifier, RFC examples), the choice
// among several challenges, the remembered challenge, and malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/Challenge.h"

namespace {

using namespace vantrel::Vexlink;

// What one header block should leave in the entry. The rows fill this by position, so reordering
// or inserting a field silently shifts the values of neighbours that share a type.
struct Expect {
  int32_t scheme;
  // Compared with realmKey, which equals the bare realm here because no realm extension is set.
  std::string realm;
  std::string nonce;
  std::string opaque;
  // An absent qop directive is kQopNone; a directive that offers no known value is a different
  // result, kQopNeither.
  int32_t qop;
  int32_t algorithm;
  bool stale;
  // The data after the scheme name, compared as the text the server sent, without base64 decoding.
  std::string token;
  std::string domain;
  // True when the challenge came from Proxy-Authenticate rather than WWW-Authenticate; the status
  // code is not what decides it, as several rows have no status line.
  bool proxy;
};

// The headers are one raw block, line ends included, so that folding, bare line feeds and a
// missing last line end can be expressed.
struct Case {
  const char* name;
  std::string headers;
  Expect expect;
};

// The two openings stop after a complete header line and without the blank line, so that a row can
// append its challenge lines directly.
const std::string kStatus401 = "HTTP/1.1 401 Unauthorized\r\nDate: Fri, 26 Dec 2025 10:00:00 GMT\r\n";
const std::string kStatus407 = "HTTP/1.1 407 Proxy Authentication Required\r\nServer: squid/5.7\r\n";
// Holds the blank line that ends the block; challenge lines have to come before it, since what
// follows the blank line is not read.
const std::string kEnd = "Content-Length: 0\r\n\r\n";

// Shared by two tables below: responses as servers send them, and small blocks that each isolate a
// point of syntax.
class ChallengeRead : public ::testing::TestWithParam<Case> {};

// Every row must be answerable on its own. The remembered challenge is new for each row, so a
// result cannot depend on which row ran earlier.
TEST_P(ChallengeRead, FillsTheEntryFromTheChosenChallenge) {
  const Expect& x = GetParam().expect;
  RememberedChallenge remembered;
  AuthCacheEntry e;
  // Starts as the opposite of the expected value, so the check further down passes only if the
  // parser really writes the flag.
  bool proxy = !x.proxy;
  EXPECT_TRUE(parseChallenge("http://127.0.0.1:8080/a/b", GetParam().headers, e, proxy, remembered));
  EXPECT_EQ(e.scheme, x.scheme);
  EXPECT_EQ(e.realmKey, x.realm);
  EXPECT_EQ(e.nonce, x.nonce);
  EXPECT_EQ(e.opaque, x.opaque);
  EXPECT_EQ(e.qop, x.qop);
  EXPECT_EQ(e.algorithm, x.algorithm);
  EXPECT_EQ(e.stale, x.stale);
  EXPECT_EQ(e.challengeToken, x.token);
  EXPECT_EQ(e.domain, x.domain);
  EXPECT_EQ(proxy, x.proxy);
  // A challenge carries no credentials and answers nothing yet, so the user name stays empty and
  // the count stays at zero until a header is built.
  EXPECT_EQ(e.userName, "");
  EXPECT_EQ(e.nonceCount, 0);
}

// Has an equals sign in the middle, which must not end the value or be taken for another
// parameter.
const char* kApacheNonce = "oX3qAxyEBgA=b2d9e0b1a2f0c4b6d6c86b8fdbd1e1c2b7d4d54e";
const char* kSquidNonce = "ZWCYUgAAAAAQAAAA6p3YAAAAAAAJAAAA";
// The adjacent literals join into a single token with no blank between them; the parser must hand
// it back unchanged, including the final equals sign.
const char* kNtlmType2 =
    "TlRMTVNTUAACAAAADAAMADgAAAAzgoriASNFZ4mrze8AAAAAAAAAACQAJABEAAAABgBwFwAAAA9TAGUAcgB2AGUAcgACAAwARABvAG0AYQBp"
    "AG4AAQAMAFMAZQByAHYAZQByAAAAAAA=";

// The choice goes by scheme and not by position: Digest is taken before NTLM, and NTLM before
// Basic. Negotiate and other unknown schemes are passed over together with their parameters, so
// realm "apps" does not reach the Basic challenge behind it. A Digest challenge with an algorithm
// that cannot be answered is passed over as well, which is why the second RFC 7616 line is chosen.
// Digest without an algorithm counts as MD5, while Basic and NTLM entries carry kAlgorithmBasic.
INSTANTIATE_TEST_SUITE_P(
    RealServers, ChallengeRead,
    ::testing::Values(
        Case{"ApacheBasic",
             kStatus401 +
                 "Server: Apache/2.4.62 (Debian)\r\nWWW-Authenticate: Basic realm=\"Basic Realm\"\r\n"
                 "Content-Type: text/html; charset=iso-8859-1\r\n" +
                 kEnd,
             {kSchemeBasic, "Basic Realm", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"ApacheDigest",
             kStatus401 + "WWW-Authenticate: Digest realm=\"Digest Realm\", nonce=\"" + kApacheNonce +
                 "\", algorithm=MD5, domain=\"/digest/\", qop=\"auth\"\r\n" + kEnd,
             {kSchemeDigest, "Digest Realm", kApacheNonce, "", kQopAuth, kAlgorithmMd5, false, "", "/digest/", false}},
        Case{"SquidOffersBasicDigestAndNtlmInThreeHeaders",
             kStatus407 +
                 "Mime-Version: 1.0\r\nX-Squid-Error: ERR_CACHE_ACCESS_DENIED 0\r\n"
                 "Proxy-Authenticate: Basic realm=\"Squid Proxy\"\r\n"
                 "Proxy-Authenticate: Digest realm=\"Squid Digest\", nonce=\"" +
                 kSquidNonce + "\", qop=\"auth\", stale=false\r\nProxy-Authenticate: NTLM\r\n" + kEnd,
             {kSchemeDigest, "Squid Digest", kSquidNonce, "", kQopAuth, kAlgorithmMd5, false, "", "", true}},
        Case{"SquidStaleNonce",
             kStatus407 +
                 "Proxy-Authenticate: Digest realm=\"Squid Digest\", nonce=\"new\", qop=\"auth\", stale=true\r\n" +
                 kEnd,
             {kSchemeDigest, "Squid Digest", "new", "", kQopAuth, kAlgorithmMd5, true, "", "", true}},
        Case{"LighttpdDigest",
             kStatus401 +
                 "WWW-Authenticate: Digest realm=\"Digest Realm\", charset=\"UTF-8\", algorithm=MD5, "
                 "nonce=\"6763a4f0:8a3b1c9d2e4f5a6b7c8d9e0f1a2b3c4d\", qop=\"auth\"\r\n" +
                 kEnd,
             {kSchemeDigest, "Digest Realm", "6763a4f0:8a3b1c9d2e4f5a6b7c8d9e0f1a2b3c4d", "", kQopAuth, kAlgorithmMd5,
              false, "", "", false}},
        Case{"TinyproxyHttp10Status",
             "HTTP/1.0 407 Proxy Authentication Required\r\nServer: tinyproxy/1.11.1\r\nContent-Type: text/html\r\n"
             "Proxy-Authenticate: Basic realm=\"Tinyproxy\"\r\nConnection: close\r\n\r\n",
             {kSchemeBasic, "Tinyproxy", "", "", kQopNone, kAlgorithmBasic, false, "", "", true}},
        Case{"NtlmVerifierFirstLeg",
             kStatus401 + "WWW-Authenticate: NTLM\r\n" + kEnd,
             {kSchemeNtlm, "", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"NtlmVerifierSecondLegCarriesTheToken",
             kStatus401 + "WWW-Authenticate: NTLM " + kNtlmType2 + "\r\n" + kEnd,
             {kSchemeNtlm, "", "", "", kQopNone, kAlgorithmBasic, false, kNtlmType2, "", false}},
        Case{"NtlmProxyMode",
             kStatus407 + "Proxy-Authenticate: NTLM\r\n" + kEnd,
             {kSchemeNtlm, "", "", "", kQopNone, kAlgorithmBasic, false, "", "", true}},
        Case{"IisNegotiateAndNtlm",
             kStatus401 + "WWW-Authenticate: Negotiate\r\nWWW-Authenticate: NTLM\r\n" + kEnd,
             {kSchemeNtlm, "", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"NtlmPreferredToBasic",
             kStatus401 + "WWW-Authenticate: Basic realm=\"x\"\r\nWWW-Authenticate: NTLM\r\n" + kEnd,
             {kSchemeNtlm, "", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"Rfc7616TakesTheMd5ChallengeAfterSha256",
             kStatus401 +
                 "WWW-Authenticate: Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                 "algorithm=SHA-256, nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                 "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"\r\n"
                 "WWW-Authenticate: Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                 "algorithm=MD5, nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                 "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"\r\n" +
                 kEnd,
             {kSchemeDigest, "http-auth@example.org", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
              "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS", kQopBoth, kAlgorithmMd5, false, "", "", false}},
        Case{"Rfc7235UnknownSchemeParametersAreSkipped",
             kStatus401 +
                 "WWW-Authenticate: Newauth realm=\"apps\", type=1, title=\"Login to \\\"apps\\\"\", "
                 "Basic realm=\"simple\"\r\n" +
                 kEnd,
             {kSchemeBasic, "simple", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"UnknownSchemeAfterBasicDoesNotChangeItsRealm",
             kStatus401 + "WWW-Authenticate: Basic realm=\"b\", Bearer realm=\"api\", scope=\"x\"\r\n" + kEnd,
             {kSchemeBasic, "b", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Parameters belong to the scheme named last before them: in the row with Digest first, nonce "x"
// and opaque "o" come after Basic and must not replace nonce "n". A scheme word counts only as a
// token at the start of a challenge, so "Digest" inside quotes changes nothing. Names, schemes and
// the algorithm value ignore case. A missing or cut-off value is tolerated: "realm=" gives an
// empty realm and an unclosed quote runs to the end of the input. If a parameter is repeated, the
// later value replaces the earlier one.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ChallengeRead,
    ::testing::Values(
        Case{"DigestMd5SessWithBothQops",
             "WWW-Authenticate: Digest realm=\"r\", qop=\"auth,auth-int\", nonce=\"n\", algorithm=MD5-sess\r\n",
             {kSchemeDigest, "r", "n", "", kQopBoth, kAlgorithmMd5Sess, false, "", "", false}},
        Case{"BasicFirstDigestLaterGivesDigest",
             "WWW-Authenticate: Basic realm=\"b\"\r\nWWW-Authenticate: Digest realm=\"d\", nonce=\"n\"\r\n",
             {kSchemeDigest, "d", "n", "", kQopNone, kAlgorithmMd5, false, "", "", false}},
        Case{"DigestFirstBasicLaterIgnoresWhatFollowsBasic",
             "WWW-Authenticate: Digest realm=\"d\", nonce=\"n\", Basic realm=\"b\", nonce=\"x\", opaque=\"o\"\r\n",
             {kSchemeDigest, "d", "n", "", kQopNone, kAlgorithmMd5, false, "", "", false}},
        Case{"BackslashBeforeQuoteKeepsTheQuote",
             "WWW-Authenticate: Basic realm=\"say \\\"hi\\\"\"\r\n",
             {kSchemeBasic, "say \"hi\"", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"RealmKeywordAsTheLastTokenLeavesTheRealmEmpty",
             "WWW-Authenticate: Basic realm\r\n",
             {kSchemeBasic, "", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"RealmWithoutValueAtTheEnd",
             "WWW-Authenticate: Basic realm=\r\n",
             {kSchemeBasic, "", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"SchemeAndParameterNamesIgnoreCase",
             "www-authenticate: dIgEsT REALM=\"r\", NONCE=\"n\", Opaque=\"o\", ALGORITHM=md5-SESS, QOP=\"auth\", "
             "STALE=TRUE\r\n",
             {kSchemeDigest, "r", "n", "o", kQopAuth, kAlgorithmMd5Sess, true, "", "", false}},
        Case{"UnquotedValuesAndBlanksAroundEquals",
             "WWW-Authenticate: Digest realm = r , nonce=abc/def==, qop=auth\r\n",
             {kSchemeDigest, "r", "abc/def==", "", kQopAuth, kAlgorithmMd5, false, "", "", false}},
        Case{"UnquotedDomainWithSlashesStaysWhole",
             "WWW-Authenticate: Digest realm=\"r\", domain=/digest/, nonce=\"n\"\r\n",
             {kSchemeDigest, "r", "n", "", kQopNone, kAlgorithmMd5, false, "", "/digest/", false}},
        Case{"FoldedChallengeLine",
             "WWW-Authenticate: Digest realm=\"r\",\r\n  nonce=\"n\",\r\n\tqop=\"auth\"\r\n",
             {kSchemeDigest, "r", "n", "", kQopAuth, kAlgorithmMd5, false, "", "", false}},
        Case{"BareLineFeeds",
             "HTTP/1.1 401 x\nWWW-Authenticate: Basic realm=\"lf\"\nX: y\n\n",
             {kSchemeBasic, "lf", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"UnterminatedQuotedRealmStillCounts",
             "WWW-Authenticate: Basic realm=\"abc",
             {kSchemeBasic, "abc", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"SeveralChallengesInOneHeader",
             "WWW-Authenticate: Negotiate abc==, Basic realm=\"one\", Digest realm=\"two\"\r\n",
             {kSchemeDigest, "two", "", "", kQopNone, kAlgorithmMd5, false, "", "", false}},
        Case{"ProxyHeadersWinOverOriginHeaders",
             "WWW-Authenticate: Basic realm=\"origin\"\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n",
             {kSchemeBasic, "proxy", "", "", kQopNone, kAlgorithmBasic, false, "", "", true}},
        Case{"SchemeWordsInOtherHeadersAreIgnored",
             "X-Note: digest realm=\"fake\"\r\nSet-Cookie: mode=basic\r\nWWW-Authenticate: Basic realm=\"real\"\r\n",
             {kSchemeBasic, "real", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"QuotedSchemeWordIsNoScheme",
             "WWW-Authenticate: Basic realm=\"x\", title=\"Digest\"\r\n",
             {kSchemeBasic, "x", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"UnknownAlgorithmDigestGivesWayToBasic",
             "WWW-Authenticate: Digest realm=\"d\", algorithm=SHA-256, nonce=\"n\"\r\nWWW-Authenticate: Basic "
             "realm=\"b\"\r\n",
             {kSchemeBasic, "b", "", "", kQopNone, kAlgorithmBasic, false, "", "", false}},
        Case{"LastDuplicateParameterWins",
             "WWW-Authenticate: Digest realm=\"a\", realm=\"b\"\r\n",
             {kSchemeDigest, "b", "", "", kQopNone, kAlgorithmMd5, false, "", "", false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks that must yield no answerable challenge, whether the syntax is broken or the offer is
// merely one that cannot be met.
struct Malformed {
  const char* name;
  std::string headers;
};

class ChallengeRefused : public ::testing::TestWithParam<Malformed> {};

// The return value alone is checked, because the entry may already be partly filled when the
// answer is false. An empty remembered challenge matters here: with a matching one, the row that
// offers only auth-int could be accepted.
TEST_P(ChallengeRefused, GivesNoChallengeToAnswer) {
  RememberedChallenge remembered;
  AuthCacheEntry e;
  bool proxy = true;
  EXPECT_FALSE(parseChallenge("http://h/x", GetParam().headers, e, proxy, remembered));
}

// The challenge before the commas is valid by itself, so the refusal must come from the long run
// of empty list elements. The row guards against accepting what was read before a limit was hit.
std::string manyCommas() { return "WWW-Authenticate: Basic realm=\"x\"" + std::string(20000, ',') + "\r\n"; }

// The rows fall into three groups. Some have no usable scheme: none at all, a quoted one, an
// unknown one, or one outside a challenge header or after the blank line. Some break the header
// line itself, with a blank before the colon, a NUL or a lone carriage return in the value. The
// rest are well formed but offer nothing that can be answered, or exceed a size limit. The NUL is
// appended as a character because a literal passed as a C string would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChallengeRefused,
    ::testing::Values(
        Malformed{"Empty", ""},
        Malformed{"NoChallengeHeader", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"},
        Malformed{"EmptyValue", "WWW-Authenticate:\r\n"}, Malformed{"OnlyCommas", "WWW-Authenticate: ,,, ,\r\n"},
        Malformed{"OnlySeparators", "WWW-Authenticate: ===;;//\\\\\r\n"},
        Malformed{"QuotedSchemeName", "WWW-Authenticate: \"Basic\" realm=\"x\"\r\n"},
        Malformed{"ParametersWithoutScheme", "WWW-Authenticate: realm=\"x\", nonce=\"y\"\r\n"},
        Malformed{"UnknownSchemeOnly", "WWW-Authenticate: Bearer realm=\"api\", error=\"invalid_token\"\r\n"},
        Malformed{"NegotiateOnly", "WWW-Authenticate: Negotiate\r\n"},
        Malformed{"SchemeWordOutsideChallengeHeaders", "X-Auth: Basic realm=\"x\"\r\n"},
        Malformed{"NoColon", "WWW-Authenticate Basic realm=\"x\"\r\n"},
        Malformed{"SpaceBeforeColon", "WWW-Authenticate : Basic realm=\"x\"\r\n"},
        Malformed{"AfterTheEndOfTheBlock", "HTTP/1.1 401 x\r\n\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"},
        Malformed{"NulInTheValue", std::string("WWW-Authenticate: Basic realm=\"a") + '\0' + "b\"\r\n"},
        Malformed{"BareCarriageReturnInTheValue", "WWW-Authenticate: Basic realm=\"a\rb\"\r\n"},
        Malformed{"OnlyAuthIntOffered", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"\r\n"},
        Malformed{"QopOffersNeither", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"token\"\r\n"},
        Malformed{"UnknownAlgorithmOnly", "WWW-Authenticate: Digest realm=\"r\", algorithm=SHA-512-256\r\n"},
        Malformed{"TooManyTokens", manyCommas()},
        Malformed{"OverlongRealm", "WWW-Authenticate: Basic realm=\"" + std::string(20000, 'r') + "\"\r\n"},
        Malformed{"BinaryGarbage", std::string("WWW-Authenticate: \x01\xff\x7f\x80 \x1b[0m\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// The value is split at commas, blanks around a token are dropped and whole tokens are compared,
// so "authx" does not count as "auth". Unknown tokens are skipped and repeats add nothing. Unlike
// the directive's name, its values are case-sensitive: "AUTH" gives kQopNeither.
TEST(ChallengeQop, OffersAreReadAsAListOfTokens) {
  struct {
    const char* value;
    int32_t qop;
  } cases[] = {{"auth", kQopAuth},
               {"auth-int", kQopAuthInt},
               {"auth,auth-int", kQopBoth},
               {"auth-int, auth", kQopBoth},
               {" auth , auth-int ", kQopBoth},
               {"", kQopNeither},
               {"token", kQopNeither},
               {"authx", kQopNeither},
               {"auth-int,auth-int", kQopAuthInt},
               {"AUTH", kQopNeither},
               {"x,auth", kQopAuth}};
  // The value is printed in quotes so that blanks and the empty string can be seen in a failure
  // message.
  for (const auto& c : cases) EXPECT_EQ(qopFromDirective(c.value), c.qop) << "\"" << c.value << "\"";
}

// After a scheme, text such as "abc+/==" is a token68, while "nonce=a/b=" is a parameter, because
// a value follows its first equals sign. A comma may separate either parameters or challenges:
// "charset" is followed by an equals sign and stays with Basic, whereas "NTLM" starts a new
// challenge.
TEST(ChallengeList, KeepsEachChallengeWithItsParametersAndToken68) {
  std::vector<Challenge> list;
  ASSERT_TRUE(parseChallengeList(
      "Negotiate abc+/==, Basic realm=\"x\", charset=UTF-8, NTLM TlRM/+==, Digest nonce=a/b=, realm=\"r\"", list));
  // The exact count has to hold before the elements are indexed; otherwise the lines below would
  // read past the end of the vector.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].scheme, "Negotiate");
  EXPECT_EQ(list[0].token68, "abc+/==");
  EXPECT_EQ(list[1].scheme, "Basic");
  ASSERT_EQ(list[1].params.size(), 2u);
  EXPECT_EQ(list[1].params[1].name, "charset");
  EXPECT_EQ(list[1].params[1].value, "UTF-8");
  EXPECT_EQ(list[2].token68, "TlRM/+==");
  // A token68 takes the place of parameters, so none may be made out of its trailing equals signs.
  EXPECT_EQ(list[2].params.size(), 0u);
  // The lookup by name ignores case and returns a pointer, which is null when the parameter is
  // absent, so callers must test it before reading.
  EXPECT_EQ(*list[3].param("NONCE"), "a/b=");
  EXPECT_EQ(*list[3].param("realm"), "r");
  EXPECT_EQ(list[3].param("opaque"), nullptr);
}

// A name with an equals sign but no value at the end of the input is kept with an empty value and
// is no error. The realm therefore still counts as a second parameter after the nonce.
TEST(ChallengeList, ParameterWithoutValueAtTheEndEndsTheList) {
  std::vector<Challenge> list;
  ASSERT_TRUE(parseChallengeList("Digest nonce=\"n\", realm =", list));
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].params.size(), 2u);
  EXPECT_EQ(list[0].params[1].value, "");
}

// Failure leaves the caller's list as it was: the "Basic" that was read before the limit was
// reached must not remain in it.
TEST(ChallengeList, ValueBeyondTheLimitsAppendsNothing) {
  std::vector<Challenge> list;
  EXPECT_FALSE(parseChallengeList("Basic " + std::string(30000, ','), list));
  EXPECT_TRUE(list.empty());
}

TEST(ChallengeHeaders, AtMostTheLimitOfChallengeLinesAreRead) {
  std::string block;
  // Ten lines more than the limit, each valid, so the count can stop at the limit for no other
  // reason.
  for (size_t i = 0; i < kMaxChallengeHeaders + 10; ++i) block += "WWW-Authenticate: Basic realm=\"r\"\r\n";
  bool proxy = true;
  // Surplus lines are dropped rather than making the whole block fail. The flag starts as true and
  // must be set to false, as these are origin headers.
  EXPECT_EQ(challengeHeaderValues(block, proxy).size(), kMaxChallengeHeaders);
  EXPECT_FALSE(proxy);
}

// The remembered challenge: a later challenge under the same URL that cannot
// be answered as it stands takes the scheme, algorithm and qop last read.
TEST(RememberedChallengeTest, UsableChallengeIsRemembered) {
  // Starts empty, so that what it holds afterwards must come from this one call.
  RememberedChallenge r;
  AuthCacheEntry e;
  bool proxy;
  ASSERT_TRUE(parseChallenge("http://h/dir/", "WWW-Authenticate: Digest realm=\"r\", qop=\"auth\"\r\n", e, proxy, r));
  EXPECT_EQ(r.url, "http://h/dir/");
  EXPECT_EQ(r.scheme, kSchemeDigest);
  // The header names no algorithm; what is remembered is the MD5 default that the entry received,
  // not an absence.
  EXPECT_EQ(r.algorithm, kAlgorithmMd5);
  EXPECT_EQ(r.qop, kQopAuth);
}

TEST(RememberedChallengeTest, AuthIntOnlyUnderTheRememberedUrlTakesTheRememberedQop) {
  // Filled in the order url, scheme, algorithm, qop. MD5-sess is chosen because the header below
  // names no algorithm: finding it in the entry proves that it came from memory and not from the
  // MD5 default.
  RememberedChallenge r{"http://h/dir/", kSchemeDigest, kAlgorithmMd5Sess, kQopAuthInt};
  AuthCacheEntry e;
  bool proxy;
  EXPECT_TRUE(parseChallenge("http://h/dir/file",
                             "WWW-Authenticate: Digest realm=\"r2\", nonce=\"n2\", qop=\"auth-int\"\r\n", e, proxy, r));
  EXPECT_EQ(e.qop, kQopAuthInt);
  EXPECT_EQ(e.algorithm, kAlgorithmMd5Sess);
  // Realm and nonce still come from the new challenge; an answer built from remembered ones would
  // not match what the server just sent.
  EXPECT_EQ(e.realmKey, "r2");
  EXPECT_EQ(e.nonce, "n2");
  // The remembered URL moves to the one just read, so the memory now covers that narrower path and
  // no longer the whole directory.
  EXPECT_EQ(r.url, "http://h/dir/file");
}

// The remembered URL is on another host, so nothing is borrowed and the call fails. The memory is
// overwritten all the same: a false result does not mean that it is unchanged.
TEST(RememberedChallengeTest, UnusableChallengeElsewhereIsRefusedAndRemembered) {
  RememberedChallenge r{"http://h/dir/", kSchemeDigest, kAlgorithmMd5, kQopAuth};
  AuthCacheEntry e;
  bool proxy;
  EXPECT_FALSE(
      parseChallenge("http://other/", "WWW-Authenticate: Digest realm=\"r\", qop=\"auth-int\"\r\n", e, proxy, r));
  EXPECT_EQ(r.url, "http://other/");
  EXPECT_EQ(r.qop, kQopAuthInt);
}

// The URL does lie under the remembered one, yet the memory must not stand in for a scheme the
// server did not offer. Otherwise a Bearer challenge would be answered with Digest.
TEST(RememberedChallengeTest, ResponseWithoutKnownSchemeIsNeverAnswered) {
  RememberedChallenge r{"http://h/", kSchemeDigest, kAlgorithmMd5, kQopAuth};
  AuthCacheEntry e;
  bool proxy;
  EXPECT_FALSE(parseChallenge("http://h/x", "WWW-Authenticate: Bearer realm=\"r\"\r\n", e, proxy, r));
  EXPECT_EQ(e.scheme, kSchemeNone);
}

TEST(RememberedChallengeTest, FirstUnusableChallengeOfTheProcessIsNotAnswered) {
  // The empty remembered challenge has every URL under it but names no scheme.
  RememberedChallenge r;
  AuthCacheEntry e;
  bool proxy;
  EXPECT_FALSE(parseChallenge("http://h/x", "WWW-Authenticate: Digest realm=\"r\", qop=\"auth-int\"\r\n", e, proxy, r));
  // The entry is filled although the call returned false, so callers have to go by the return
  // value and not by whether a scheme is set.
  EXPECT_EQ(e.scheme, kSchemeDigest);
  EXPECT_EQ(e.qop, kQopAuthInt);
}

// Without a RememberedChallenge argument the call writes to the object that
// processRememberedChallenge returns. That state outlives the test, which is why the other tests
// here pass an object of their own.
TEST(RememberedChallengeTest, ThreeArgumentFormUsesTheProcessWideMemory) {
  AuthCacheEntry e;
  bool proxy;
  // No other test uses this URL, so finding it in the shared object shows that this call stored
  // it.
  ASSERT_TRUE(parseChallenge("http://process-wide/", "WWW-Authenticate: Basic realm=\"p\"\r\n", e, proxy));
  EXPECT_EQ(processRememberedChallenge().url, "http://process-wide/");
  EXPECT_EQ(processRememberedChallenge().scheme, kSchemeBasic);
}

}  // namespace
