// Digest answers: the RFC 2617 section 3.5 and RFC 7616 section 3.9.1
// examples, MD5-sess and auth-int against a computation made here with
// OpenSSL's MD5, the parameter list, quoting, nonce counting and stale nonces.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>
#include <string>

#include "auth/AuthHeader.h"
#include "auth/AuthUrl.h"
#include "auth/Digest.h"

namespace {

using namespace vantrel::Vexlink;

// Gives the digest in lower-case hexadecimal, the form in which Digest feeds one hash into the
// next. Upper-case digits would change every outer hash.
std::string h(const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < n; ++i) {
    // The high half goes first, so byte 0x1a becomes "1a". The bytes are unsigned, which keeps the
    // shifted index within 0 to 15.
    hex += kHex[out[i] >> 4];
    hex += kHex[out[i] & 15];
  }
  return hex;
}

// The base entry that most tests here alter. Its nonce count stays at the default, so that the
// first answer is number 1.
AuthCacheEntry rfc2617Entry() {
  AuthCacheEntry e;
  e.scheme = kSchemeDigest;
  e.algorithm = kAlgorithmMd5;
  e.qop = kQopAuth;
  e.realmKey = "testrealm@host.com";
  e.userName = "Mufasa";
  e.password = "Circle Of Life";
  e.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
  e.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
  // Fixed so that responses can be reproduced; left empty, a random one would be made when the
  // header is built.
  e.clientNonce = "0a4f113b";
  return e;
}

// Takes the entry by reference because building an answer advances its nonce count and may fill in
// its client nonce. Failures come back as marker texts that no real header equals, so callers can
// compare or search without a separate check.
std::string buildStored(AuthCacheEntry& e, const std::string& method, const std::string& uri,
                        std::string_view body = {}, bool proxy = false) {
  StoredAuthHeaders stored;
  AuthRequest r;
  r.uri = uri;
  r.method = method;
  r.isProxy = proxy;
  r.body = body;
  if (!buildAuthHeader(r, e, stored)) return "<refused>";
  // The header is looked up under the name for the requested side, so a value stored under the
  // other name shows up as missing.
  auto it = stored.find(std::string(authHeaderName(proxy)));
  return it == stored.end() ? "<missing>" : it->second;
}

// Comparing the whole header also fixes the order of the parameters and the quoting: qop, nc and
// algorithm go without quotes, the others with them.
TEST(DigestRfc2617, Section35ExampleGivesThePublishedResponseAndHeader) {
  AuthCacheEntry e = rfc2617Entry();
  EXPECT_EQ(buildStored(e, "GET", "/dir/index.html"),
            "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
            "uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
            "response=\"6629fae49393a05397450978507c4ef1\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", "
            "algorithm=MD5");
  // The count is raised before it is used, so the entry afterwards holds the number that was sent
  // and not the next one.
  EXPECT_EQ(e.nonceCount, 1);
  EXPECT_EQ(e.nonceCountText, "00000001");
}

// Calls the hash function directly, so nothing counts here and the nonce count text must be set by
// hand. The algorithm is left at the entry's default, which has to act as MD5. The password
// differs from the one in rfc2617Entry by a lower-case "of".
TEST(DigestRfc7616, Section391Md5ExampleGivesThePublishedResponse) {
  AuthCacheEntry e;
  e.scheme = kSchemeDigest;
  e.qop = kQopAuth;
  e.realmKey = "http-auth@example.org";
  e.userName = "Mufasa";
  e.password = "Circle of Life";
  e.nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
  e.nonceCountText = "00000001";
  e.clientNonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
  EXPECT_EQ(digestResponse(e, "GET", "/dir/index.html", {}), "8ca523f5e9506fed4657c9700eebdbec");
}

// The body affects the response under auth-int alone; the row that offers both values has one to
// show that it is ignored.
struct Variant {
  const char* name;
  int32_t algorithm;
  int32_t qop;
  std::string body;
};

class DigestVariants : public ::testing::TestWithParam<Variant> {};

// RFC 2617 section 3.2.2, computed independently: MD5-sess over the
// hexadecimal H(A1) (erratum 1649), auth-int over H(entity-body).
TEST_P(DigestVariants, ResponseMatchesTheRfcFormula) {
  AuthCacheEntry e = rfc2617Entry();
  e.algorithm = GetParam().algorithm;
  e.qop = GetParam().qop;
  // The key carries an extension behind two bars. The realm that is hashed and sent must be the
  // "r" in front of them.
  e.realmKey = "r||ext";
  e.realmExtension = "ext";
  // Starting at 6 makes this answer number 7, which tells a real count from a constant 1.
  e.nonceCount = 6;
  const std::string method = "PUT", uri = "/dav/f.txt?x=1";
  std::string value = buildStored(e, method, uri, GetParam().body);

  std::string ha1 = h("Mufasa:r:Circle Of Life");
  // For MD5-sess the first hash is hashed again with the nonce and client nonce, using its 32
  // hexadecimal digits and not the 16 raw bytes.
  if (GetParam().algorithm == kAlgorithmMd5Sess) ha1 = h(ha1 + ":" + e.nonce + ":0a4f113b");
  // An empty body under auth-int still adds its own hash, that of zero bytes; the part is not left
  // out.
  std::string ha2 =
      GetParam().qop == kQopAuthInt ? h(method + ":" + uri + ":" + h(GetParam().body)) : h(method + ":" + uri);
  std::string word = GetParam().qop == kQopAuthInt ? "auth-int" : "auth";
  // Relies on the numeric order of the qop constants: values below kQopAuth are answered in the
  // older form, without qop, nc or cnonce.
  bool withQop = GetParam().qop >= kQopAuth;
  std::string response =
      withQop ? h(ha1 + ":" + e.nonce + ":00000007:0a4f113b:" + word + ":" + ha2) : h(ha1 + ":" + e.nonce + ":" + ha2);

  EXPECT_NE(value.find("response=\"" + response + "\""), std::string::npos) << value;
  EXPECT_NE(value.find(", realm=\"r\", "), std::string::npos) << value;
  // The extension must not leak into any parameter. The search cannot hit by chance, since the
  // path does not contain "ext" and hexadecimal digits include neither x nor t.
  EXPECT_EQ(value.find("ext"), std::string::npos) << value;
  if (withQop) {
    EXPECT_NE(value.find(", qop=" + word + ", nc=00000007, cnonce=\"0a4f113b\", "), std::string::npos) << value;
  } else {
    EXPECT_EQ(value.find("qop="), std::string::npos) << value;
    EXPECT_EQ(value.find("nc="), std::string::npos) << value;
    EXPECT_EQ(value.find("cnonce="), std::string::npos) << value;
  }
  std::string algorithm = GetParam().algorithm == kAlgorithmMd5Sess ? "MD5-sess" : "MD5";
  // Twelve is the length of ", algorithm=", so the comparison also requires the algorithm to be
  // the last parameter.
  EXPECT_EQ(value.substr(value.size() - algorithm.size() - 12), ", algorithm=" + algorithm) << value;
}

// When both qop values are offered, the answer uses auth and leaves the body out of the hash. The
// binary body gives its length as 8, because it starts with a NUL and would otherwise be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigestVariants,
    ::testing::Values(Variant{"Md5Auth", kAlgorithmMd5, kQopAuth, ""},
                      Variant{"Md5SessAuth", kAlgorithmMd5Sess, kQopAuth, ""},
                      Variant{"Md5AuthIntWithBody", kAlgorithmMd5, kQopAuthInt, "<?xml version=\"1.0\"?><a/>"},
                      Variant{"Md5AuthIntEmptyBody", kAlgorithmMd5, kQopAuthInt, ""},
                      Variant{"Md5SessAuthInt", kAlgorithmMd5Sess, kQopAuthInt, std::string("\0binary\xff", 8)},
                      Variant{"BothOffersAnsweredWithAuth", kAlgorithmMd5, kQopBoth, "ignored body"},
                      Variant{"NoQopRfc2069", kAlgorithmMd5, kQopNone, ""},
                      Variant{"QopDirectiveWithNeitherValue", kAlgorithmMd5, kQopNeither, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty nonce or opaque has to be dropped rather than sent as an empty quoted string.
TEST(DigestHeader, EmptyNonceAndOpaqueAreLeftOut) {
  AuthCacheEntry e = rfc2617Entry();
  e.nonce.clear();
  e.opaque.clear();
  e.qop = kQopNone;
  std::string v = buildStored(e, "GET", "/");
  EXPECT_EQ(v.find("nonce="), std::string::npos) << v;
  EXPECT_EQ(v.find("opaque="), std::string::npos) << v;
  // Searching backwards from position 0 tests for a prefix, and so shows that uri follows realm
  // directly with no stray comma where the nonce was.
  EXPECT_EQ(v.rfind("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", uri=\"/\", response=\"", 0), 0u) << v;
}

TEST(DigestHeader, RealmKeyWithExtensionIsAnsweredWithTheRealmAlone) {
  AuthCacheEntry e = rfc2617Entry();
  e.realmKey = realmKeyOf("r", "x");
  e.realmExtension = "x";
  EXPECT_EQ(e.realmKey, "r||x");
  EXPECT_EQ(realmTextOf(e), "r");
  EXPECT_NE(buildStored(e, "GET", "/").find(", realm=\"r\", "), std::string::npos);
}

// The extension is cut off by comparing with realmExtension and not by looking for bars. With no
// extension "a|b||c" is itself the realm, while "a|b||ext" with extension "ext" gives "a|b".
TEST(DigestHeader, RealmHoldingBarsIsKeptWhole) {
  AuthCacheEntry e = rfc2617Entry();
  e.realmKey = "a|b||c";
  EXPECT_EQ(realmTextOf(e), "a|b||c");
  e.realmKey = realmKeyOf("a|b", "ext");
  e.realmExtension = "ext";
  EXPECT_EQ(realmTextOf(e), "a|b");
}

// Escaping belongs to the header text alone. The hashes take the raw values, because the server
// hashes what it gets after removing the backslashes; hashing the escaped form would give a
// different response.
TEST(DigestHeader, QuotesAndBackslashesInValuesAreEscapedAndHashedUnescaped) {
  AuthCacheEntry e = rfc2617Entry();
  e.userName = "us\"er";
  e.realmKey = "re\\alm";
  e.nonce = "n\"1";
  e.opaque = "o\\\"";
  std::string v = buildStored(e, "GET", "/q\"");
  EXPECT_NE(v.find("username=\"us\\\"er\""), std::string::npos) << v;
  EXPECT_NE(v.find("realm=\"re\\\\alm\""), std::string::npos) << v;
  EXPECT_NE(v.find("nonce=\"n\\\"1\""), std::string::npos) << v;
  EXPECT_NE(v.find("uri=\"/q\\\"\""), std::string::npos) << v;
  EXPECT_NE(v.find("opaque=\"o\\\\\\\"\""), std::string::npos) << v;
  std::string ha1 = h("us\"er:re\\alm:Circle Of Life"), ha2 = h("GET:/q\"");
  EXPECT_NE(v.find(h(ha1 + ":n\"1:00000001:0a4f113b:auth:" + ha2)), std::string::npos) << v;
}

TEST(DigestHeader, QuotedStringEscapesOnlyQuoteAndBackslash) {
  EXPECT_EQ(quotedString(""), "\"\"");
  EXPECT_EQ(quotedString("a b,c=d"), "\"a b,c=d\"");
  EXPECT_EQ(quotedString("\"\\"), "\"\\\"\\\\\"");
}

TEST(DigestNonceCount, CountsUpWithEveryAnswerInEightLowerCaseHexDigits) {
  AuthCacheEntry e = rfc2617Entry();
  std::string first = buildStored(e, "GET", "/");
  EXPECT_NE(first.find("nc=00000001"), std::string::npos);
  // Together with the first answer this makes 26, which is 1a in hexadecimal and so shows both the
  // base and the letter case.
  for (int i = 2; i <= 26; ++i) buildStored(e, "GET", "/");
  EXPECT_EQ(e.nonceCountText, "0000001a");
  // The signed field has to be printed as unsigned 32-bit: one more than 0x7fffffff must give
  // 80000000 and not a minus sign.
  e.nonceCount = 0x7fffffff;
  buildStored(e, "GET", "/");
  EXPECT_EQ(e.nonceCountText, "80000000");
  e.nonceCount = -1;  // 0xffffffff: the 32-bit count wraps
  buildStored(e, "GET", "/");
  EXPECT_EQ(e.nonceCountText, "00000000");
}

// Servers track the count per nonce, so a new nonce must start at 1 again; going on with 3 would
// not fit it.
TEST(DigestStale, NewNonceRestartsTheCountWithAFreshClientNonce) {
  AuthCacheEntry e = rfc2617Entry();
  buildStored(e, "GET", "/");
  buildStored(e, "GET", "/");
  ASSERT_EQ(e.nonceCountText, "00000002");
  AuthCacheEntry fresh;
  fresh.nonce = "newnonce";
  fresh.opaque = "newopaque";
  fresh.stale = true;
  adoptDigestChallenge(e, fresh);
  std::string v = buildStored(e, "GET", "/");
  EXPECT_NE(v.find("nonce=\"newnonce\""), std::string::npos) << v;
  EXPECT_NE(v.find("opaque=\"newopaque\""), std::string::npos) << v;
  EXPECT_NE(v.find("nc=00000001"), std::string::npos) << v;
  EXPECT_NE(e.clientNonce, "0a4f113b");
  // Twenty-one random bytes in base64 take 21 / 3 * 4 = 28 characters, without padding.
  EXPECT_EQ(e.clientNonce.size(), 28u);
}

// While the nonce stays the same the count must go on, since a server may take a repeated count
// for a replayed request.
TEST(DigestStale, SameNonceKeepsCountAndClientNonce) {
  AuthCacheEntry e = rfc2617Entry();
  buildStored(e, "GET", "/");
  AuthCacheEntry fresh;
  fresh.nonce = e.nonce;
  fresh.opaque = e.opaque;
  adoptDigestChallenge(e, fresh);
  EXPECT_EQ(e.nonceCount, 1);
  EXPECT_EQ(e.clientNonce, "0a4f113b");
}

TEST(DigestClientNonce, IsRandomBase64OfTwentyOneBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string c = newClientNonce();
    ASSERT_EQ(c.size(), 28u);
    // The allowed set leaves out the equals sign, as 21 bytes fill whole groups and need no
    // padding.
    EXPECT_EQ(c.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string::npos)
        << c;
    seen.insert(c);
  }
  // The set merges duplicates, so 50 entries mean that no two calls gave the same value.
  EXPECT_EQ(seen.size(), 50u);
}

// The value made during building is written back to the entry, which keeps it in step with the
// cnonce that was sent.
TEST(DigestClientNonce, EntryWithoutOneGetsOneWhenAnswered) {
  AuthCacheEntry e = rfc2617Entry();
  e.clientNonce.clear();
  std::string v = buildStored(e, "GET", "/");
  ASSERT_EQ(e.clientNonce.size(), 28u);
  EXPECT_NE(v.find("cnonce=\"" + e.clientNonce + "\""), std::string::npos) << v;
}

// A CONNECT request has no path, so host and port are both the uri parameter and the uri that is
// hashed. The proxy flag makes the value go under Proxy-Authorization.
TEST(DigestConnect, TunnelChallengeIsAnsweredForConnectAndHostPort) {
  AuthCacheEntry e = rfc2617Entry();
  std::string uri = connectRequestUri("origin.test", 8443);
  ASSERT_EQ(uri, "origin.test:8443");
  std::string v = buildStored(e, "CONNECT", uri, {}, true);
  std::string ha1 = h("Mufasa:testrealm@host.com:Circle Of Life"), ha2 = h("CONNECT:origin.test:8443");
  EXPECT_NE(v.find("uri=\"origin.test:8443\""), std::string::npos) << v;
  EXPECT_NE(v.find(h(ha1 + ":" + e.nonce + ":00000001:0a4f113b:auth:" + ha2)), std::string::npos) << v;
}

struct Refusal {
  const char* name;
  AuthCacheEntry entry;
  std::string method;
  std::string uri;
};

// Changes a new copy of the base entry, so one row cannot affect another. The parameter is a plain
// function pointer, to which the lambdas convert because they capture nothing.
AuthCacheEntry with(void (*change)(AuthCacheEntry&)) {
  AuthCacheEntry e = rfc2617Entry();
  change(e);
  return e;
}

class DigestRefused : public ::testing::TestWithParam<Refusal> {};

// A refusal also removes the old value for the same header, so a stale answer is not sent in place
// of the one that failed. The header for the other side must survive.
TEST_P(DigestRefused, StoresNothingAndDropsTheOldValue) {
  // Copied because the test parameter is const while building needs an entry that it can change.
  AuthCacheEntry e = GetParam().entry;
  StoredAuthHeaders stored{{"Authorization", "Basic old"}, {"Proxy-Authorization", "Basic proxy"}};
  EXPECT_FALSE(buildAuthHeader(GetParam().uri, GetParam().method, e, false, stored));
  EXPECT_EQ(stored.count("Authorization"), 0u);
  EXPECT_EQ(stored.at("Proxy-Authorization"), "Basic proxy");
}

// Carriage return, line feed or NUL in a value makes the whole answer fail instead of being
// stripped or escaped, since a line break would end the header line early. The method is checked
// too, although it enters the hash and not the header text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigestRefused,
    ::testing::Values(
        Refusal{"UnknownAlgorithm", with([](AuthCacheEntry& e) { e.algorithm = kAlgorithmOther; }), "GET", "/"},
        Refusal{"BasicAlgorithmUnderDigest", with([](AuthCacheEntry& e) { e.algorithm = kAlgorithmBasic; }), "GET",
                "/"},
        Refusal{"NoKnownScheme", with([](AuthCacheEntry& e) { e.scheme = kSchemeNone; }), "GET", "/"},
        Refusal{"LineBreakInUserName", with([](AuthCacheEntry& e) { e.userName = "a\r\nX-Evil: 1"; }), "GET", "/"},
        Refusal{"LineFeedInNonce", with([](AuthCacheEntry& e) { e.nonce = "n\nx"; }), "GET", "/"},
        Refusal{"NulInOpaque", with([](AuthCacheEntry& e) { e.opaque = std::string("o\0p", 3); }), "GET", "/"},
        Refusal{"LineBreakInRealm", with([](AuthCacheEntry& e) { e.realmKey = "r\r"; }), "GET", "/"},
        Refusal{"LineBreakInUri", rfc2617Entry(), "GET", "/a\r\nb"},
        Refusal{"LineBreakInMethod", rfc2617Entry(), "GET\n", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
