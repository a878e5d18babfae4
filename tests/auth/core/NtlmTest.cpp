// NTLM over HTTP: the two legs of ntlmGetToken with base64 tokens, their
// failures (empty token, session reset), and NTLM values in the header store.
#include <gtest/gtest.h>

#include <string>

#include "NtlmTestSupport.h"
#include "auth/AuthHeader.h"
#include "auth/Base64.h"
#include "auth/Ntlm.h"
#include "platform/Sspi.h"

namespace {

using namespace vantrel::Vexlink;
using namespace ntlmtest;

std::string type2() { return base64Encode(challenge424()); }

TEST(NtlmToken, FirstLegGivesTheNegotiateMessageInBase64) {
  NtlmSession session;
  std::string t = session.token("", "TESTDOM\\carol", "s3cret");
  ASSERT_FALSE(t.empty());
  // A failed decode becomes an empty string, which cannot equal the negotiate message, so the
  // check fails without touching an empty optional.
  EXPECT_EQ(base64Decode(t).value_or(""), platform::ntlm::negotiateMessage());
  EXPECT_TRUE(session.inProgress());
}

TEST(NtlmToken, SecondLegGivesTheAuthenticateMessageAndEndsTheHandshake) {
  // Both legs must go through the same session object, because the second continues the handshake
  // that the first one opened.
  NtlmSession session;
  ASSERT_FALSE(session.token("", "TESTDOM\\carol", "s3cret").empty());
  std::string t = session.token(type2(), "TESTDOM\\carol", "s3cret");
  ASSERT_FALSE(t.empty());
  std::string m = base64Decode(t).value_or("");
  // The fixed part with the version field takes 72 bytes, so the field headers read below lie
  // inside the message.
  ASSERT_GE(m.size(), 72u);
  EXPECT_EQ(le32(m, 8), 3u);
  EXPECT_EQ(field(m, 28), utf16("TESTDOM"));
  EXPECT_EQ(field(m, 36), utf16("carol"));
  std::string nt = field(m, 20);
  std::string key = platform::ntlm::ntowfv2({"carol", "TESTDOM", "s3cret"});
  // The client challenge is new in each handshake, so no constant can be expected here. The proof
  // is recomputed from the blob that was sent: it is the HMAC-MD5, keyed with NTOWFv2, of the
  // server challenge followed by the bytes after the first 16.
  EXPECT_EQ(nt.substr(0, 16), hmacMd5(key, unhex(kServerChallenge) + nt.substr(16)));
  EXPECT_FALSE(session.inProgress());
}

struct Failure {
  const char* name;
  bool firstLegFirst;
  std::string serverToken;
  std::string user;
};

class NtlmTokenFails : public ::testing::TestWithParam<Failure> {};

// A failure must leave nothing behind: the token is empty, no handshake is in progress, and a
// first leg works straight away on the same session.
TEST_P(NtlmTokenFails, GivesAnEmptyTokenAndResetsTheSession) {
  NtlmSession session;
  if (GetParam().firstLegFirst) {
    ASSERT_FALSE(session.token("", "u", "p").empty());
  }
  EXPECT_EQ(session.token(GetParam().serverToken, GetParam().user, "p"), "");
  EXPECT_FALSE(session.inProgress());
  // A new handshake can start at once.
  EXPECT_FALSE(session.token("", "u", "p").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtlmTokenFails,
    ::testing::Values(Failure{"SecondLegWithoutFirst", false, type2(), "u"},
                      Failure{"TokenNotBase64", true, "TlRM TVNT*", "u"},
                      Failure{"TokenDecodesToNothing", true, "====", "u"},
                      Failure{"TokenIsANegotiateMessage", true, base64Encode(platform::ntlm::negotiateMessage()), "u"},
                      Failure{"TokenIsTruncated", true, base64Encode(challenge424().substr(0, 60)), "u"},
                      Failure{"FirstLegWithoutUser", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtlmToken, ProcessWideFunctionRunsOneHandshakeAtATime) {
  std::string first = ntlmGetToken("", "DOM\\a", "1");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(processNtlmSession().inProgress());
  // A second handshake started before the first ended replaces it.
  ASSERT_FALSE(ntlmGetToken("", "DOM\\b", "2").empty());
  // The names passed to the second leg have no effect, as the credentials were fixed by the first
  // leg. The user must therefore be b, from the handshake that replaced the one for a.
  std::string m = base64Decode(ntlmGetToken(type2(), "ignored", "ignored")).value_or("");
  ASSERT_GE(m.size(), 72u);
  EXPECT_EQ(field(m, 36), utf16("b"));
  EXPECT_FALSE(processNtlmSession().inProgress());
}

TEST(NtlmHeader, TwoLegsAreStoredAsNtlmValues) {
  AuthCacheEntry e;
  e.scheme = kSchemeNtlm;
  e.algorithm = kAlgorithmBasic;
  e.qop = kQopNone;
  e.userName = "TESTDOM\\carol";
  e.password = "s3cret";
  NtlmSession session;
  StoredAuthHeaders stored;
  AuthRequest r;
  r.uri = "/";
  r.method = "GET";
  r.ntlm = &session;
  ASSERT_TRUE(buildAuthHeader(r, e, stored));
  EXPECT_EQ(stored.at("Authorization"), "NTLM " + base64Encode(platform::ntlm::negotiateMessage()));
  // The entry's challengeToken selects the leg: while it is empty the negotiate message is built,
  // and once it holds the server's message the answer is. The request points at the same session
  // both times.
  e.challengeToken = type2();
  ASSERT_TRUE(buildAuthHeader(r, e, stored));
  const std::string& v = stored.at("Authorization");
  ASSERT_EQ(v.rfind("NTLM ", 0), 0u);
  // If decoding fails, twelve zero bytes take its place, so le32 at offset 8 stays in bounds and
  // reads type 0, which fails the check.
  EXPECT_EQ(le32(base64Decode(v.substr(5)).value_or(std::string(12, '\0')), 8), 3u);
}

TEST(NtlmHeader, FailedLegStoresNothing) {
  AuthCacheEntry e;
  e.scheme = kSchemeNtlm;
  e.userName = "u";
  e.password = "p";
  e.challengeToken = type2();  // no first leg ran on this session
  NtlmSession session;
  // An older value is put in first to show that a failed leg also removes it, so it cannot be sent
  // with the next request.
  StoredAuthHeaders stored{{"Authorization", "NTLM old"}};
  AuthRequest r;
  r.ntlm = &session;
  EXPECT_FALSE(buildAuthHeader(r, e, stored));
  EXPECT_TRUE(stored.empty());
}

}  // namespace
