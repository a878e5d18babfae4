// The NTLM package of the SSPI stand-in: the MS-NLMP section 4.2.4 NTLMv2
// values, the layout of the negotiate and authenticate messages, the MIC,
// refusal of malformed challenges, and the SSPI call sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NtlmTestSupport.h"
#include "platform/Sspi.h"

namespace {

using namespace platform;
using namespace ntlmtest;

const ntlm::Credentials kExampleUser{"User", "Domain", "Password"};

// This hash is the HMAC key for both the NT and the LM response, so a mismatch here also explains
// failures in the tests that recompute a proof.
TEST(NtlmV2Values, Ntowfv2MatchesSection424) { EXPECT_EQ(hex(ntlm::ntowfv2(kExampleUser)), kNtowfv2); }

// The spelling of the domain counts: "Domain" and "DOMAIN" give different keys, so code that
// passes a domain on must not change its case.
TEST(NtlmV2Values, Ntowfv2UpperCasesTheUserButNotTheDomain) {
  EXPECT_EQ(ntlm::ntowfv2({"user", "Domain", "Password"}), ntlm::ntowfv2(kExampleUser));
  EXPECT_NE(ntlm::ntowfv2({"User", "DOMAIN", "Password"}), ntlm::ntowfv2(kExampleUser));
}

TEST(NtlmV2Values, ResponsesMatchSection424) {
  ntlm::ChallengeMessage c;
  ASSERT_TRUE(ntlm::parseChallengeMessage(challenge424(), c));
  ntlm::Ntlmv2Responses r;
  ASSERT_TRUE(
      ntlm::ntlmv2Responses(unhex(kNtowfv2), unhex(kServerChallenge), unhex(kClientChallenge), 0, c.targetInfo, r));
  EXPECT_EQ(hex(r.ntProofStr), kNtProofStr);
  EXPECT_EQ(hex(r.lmResponse), kLmv2);
  EXPECT_EQ(hex(r.sessionBaseKey), kSessionBaseKey);
  // NT response = NTProofStr, then the blob: 01 01 Z(6) time client-challenge Z(4) AV pairs Z(4).
  EXPECT_EQ(hex(r.ntResponse.substr(0, 16)), kNtProofStr);
  EXPECT_EQ(hex(r.ntResponse.substr(16, 24)),
            "0101000000000000"
            "0000000000000000" +
                kClientChallenge);
  EXPECT_EQ(r.ntResponse.substr(44, c.targetInfo.size()), c.targetInfo);
  EXPECT_EQ(r.ntResponse.size(), 16 + 28 + c.targetInfo.size() + 4);
}

TEST(NtlmChallenge, Section424MessageIsRead) {
  ntlm::ChallengeMessage c;
  ASSERT_TRUE(ntlm::parseChallengeMessage(challenge424(), c));
  EXPECT_EQ(c.flags, 0xe28a8233u);
  EXPECT_EQ(hex(c.serverChallenge), kServerChallenge);
  EXPECT_EQ(c.targetName, utf16("Server"));
  // The target info is kept as raw bytes in the order received, with the closing MsvAvEOL pair,
  // because it is copied into the NT response and hashed there.
  EXPECT_EQ(c.targetInfo, avPair(2, utf16("Domain")) + avPair(1, utf16("Server")) + avPair(0, ""));
  EXPECT_FALSE(c.hasTimestamp);
}

TEST(NtlmChallenge, TimestampPairIsRead) {
  std::string ts = unhex("0090d336b734c301");
  ntlm::ChallengeMessage c;
  ASSERT_TRUE(ntlm::parseChallengeMessage(challengeMessage(0xe2898215, unhex(kServerChallenge), avPair(7, ts)), c));
  EXPECT_TRUE(c.hasTimestamp);
  // The eight bytes are read as a little-endian number: 00 90 d3 36 b7 34 c3 01 gives
  // 0x01c334b736d39000.
  EXPECT_EQ(c.timestamp, 0x01c334b736d39000ull);
}

struct Broken {
  const char* name;
  std::string message;
};

// Overwrites bytes in a copy of the message. As long as the patch lies inside it, the length stays
// the same and the other offsets remain valid, so a case breaks only the field it names.
std::string patched(std::string m, size_t at, const std::string& bytes) {
  m.replace(at, bytes.size(), bytes);
  return m;
}

class NtlmChallengeRefused : public ::testing::TestWithParam<Broken> {};

// The same message goes through both entry points, to show that authenticateMessage refuses
// whatever the parser refuses and does not answer from a partly read challenge.
TEST_P(NtlmChallengeRefused, IsNotReadAndGetsNoAnswer) {
  ntlm::ChallengeMessage c;
  EXPECT_FALSE(ntlm::parseChallengeMessage(GetParam().message, c));
  ntlm::AuthenticateInput in;
  in.credentials = kExampleUser;
  in.challengeMessage = GetParam().message;
  in.clientChallenge = unhex(kClientChallenge);
  std::string out;
  EXPECT_FALSE(ntlm::authenticateMessage(in, out));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtlmChallengeRefused,
    ::testing::Values(
        Broken{"Empty", ""}, Broken{"ShorterThanTheFixedHeader", challenge424().substr(0, 31)},
        Broken{"WrongSignature", patched(challenge424(), 0, "NTLMSSX")},
        Broken{"NegotiateType", patched(challenge424(), 8, std::string("\x01", 1))},
        Broken{"AuthenticateType", patched(challenge424(), 8, std::string("\x03", 1))},
        Broken{"TargetInfoLongerThanTheMessage", patched(challenge424(), 40, std::string("\x25\x00\x25\x00", 4))},
        Broken{"TargetInfoOffsetPastTheEnd", patched(challenge424(), 44, std::string("\x69\x00\x00\x00", 4))},
        Broken{"AvPairRunsPastTheInfo",
               challengeMessage(0xe2898215, unhex(kServerChallenge), std::string("\x02\x00\xff\x00", 4) + "xx")},
        Broken{"TimestampOfWrongLength", challengeMessage(0xe2898215, unhex(kServerChallenge), avPair(7, "1234"))},
        Broken{"PartialPairHeaderAtTheEnd",
               patched(challengeMessage(0x00800001, unhex(kServerChallenge), avPair(1, "ab")), 40,
                       std::string("\x08\x00\x08\x00", 4))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtlmChallenge, EveryTruncationIsReadWithinItsBounds) {
  std::string full = challenge424();
  for (size_t n = 0; n < full.size(); ++n) {
    std::string cut = full.substr(0, n);  // a copy of its own size, so ASan sees any overread
    ntlm::ChallengeMessage c;
    // Cut inside the fixed part: nothing; before the target info fields: an
    // old-style message without target info; after them: its info is cut.
    bool oldStyle = n >= 32 && n < 48;
    // So 31 bytes are refused, 32 to 47 are accepted although the target info flag is set, and
    // from 48 on the fields are present but point at data ending at 104, which no cut reaches.
    EXPECT_EQ(ntlm::parseChallengeMessage(cut, c), oldStyle) << n;
    if (oldStyle) {
      // The target name would start at byte 56, beyond these cuts. It is dropped and does not make
      // the parser fail.
      EXPECT_TRUE(c.targetInfo.empty() && c.targetName.empty()) << n;
    }
  }
}

TEST(NtlmChallenge, TargetInfoFieldsWithoutTheirFlagAreNotRead) {
  std::string m = patched(challenge424(), 20, std::string("\x33\x82\x0a\xe2", 4));  // flag 0x00800000 cleared
  // Length and offset are set to values that would be refused if they were read, so a successful
  // parse shows that the flag is tested first.
  m = patched(m, 40, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8));
  ntlm::ChallengeMessage c;
  ASSERT_TRUE(ntlm::parseChallengeMessage(m, c));
  EXPECT_EQ(c.targetInfo, "");
}

TEST(NtlmChallenge, TargetNameOutOfBoundsIsDropped) {
  // What squid's ntlm_fake_auth sends: a target name offset of 0xaaaaaaae and
  // no target info flag, "WORKGROUP" where the target info fields would be.
  std::string squid = ntlmtest::unhex(
      "4e544c4d535350000200000009000900aeaaaaaa078208a2518384d8b338b14d0000000000003a00574f524b47524f5550");
  // The patched offsets cover two kinds of overrun. Adding the name's 12 bytes to 0xffffffff wraps
  // round to 11 in 32 bits, so the sum needs a wider type. 0x60 is inside the message, but 96 + 12
  // = 108 is past its 104 bytes.
  for (std::string m : {squid, patched(challenge424(), 16, std::string("\xff\xff\xff\xff", 4)),
                        patched(challenge424(), 16, std::string("\x60\x00\x00\x00", 4))}) {
    ntlm::ChallengeMessage c;
    ASSERT_TRUE(ntlm::parseChallengeMessage(m, c));
    EXPECT_EQ(c.targetName, "");
    ntlm::AuthenticateInput in;
    in.credentials = kExampleUser;
    in.challengeMessage = m;
    in.clientChallenge = unhex(kClientChallenge);
    std::string out;
    // A bad target name is tolerated where bad target info is not: the answer is still built.
    EXPECT_TRUE(ntlm::authenticateMessage(in, out));
  }
}

TEST(NtlmChallenge, OldStyleMessageWithoutTargetInfoIsRead) {
  std::string m = challenge424().substr(0, 32);
  // Length, maximum and offset of the name are cleared, so nothing points past the 32 bytes that
  // are kept.
  m.replace(12, 8, std::string(8, '\0'));  // no target name
  ntlm::ChallengeMessage c;
  ASSERT_TRUE(ntlm::parseChallengeMessage(m, c));
  EXPECT_TRUE(c.targetInfo.empty());
}

TEST(NtlmNegotiate, MessageHasTheVersionAndNoKeyExchange) {
  std::string m = ntlm::negotiateMessage();
  ASSERT_EQ(m.size(), 40u);
  EXPECT_EQ(m.substr(0, 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(le32(m, 8), 1u);
  uint32_t flags = le32(m, 12);
  for (uint32_t f :
       {ntlm::NTLMSSP_NEGOTIATE_UNICODE, ntlm::NTLMSSP_NEGOTIATE_NTLM, ntlm::NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY,
        ntlm::NTLMSSP_NEGOTIATE_VERSION, ntlm::NTLMSSP_REQUEST_TARGET})
    EXPECT_TRUE(flags & f) << std::hex << f;
  EXPECT_FALSE(flags & 0x40000000u) << "key exchange";
  EXPECT_FALSE(flags & 0x30u) << "sign or seal";
  EXPECT_EQ(le16(m, 16), 0u);
  EXPECT_EQ(le16(m, 24), 0u);
  EXPECT_EQ(uint8_t(m[39]), 0x0f) << "NTLM revision";
}

// Reads an AUTHENTICATE_MESSAGE as a server would, every field bounded.
struct Authenticate {
  // The strings hold raw message bytes. Names are UTF-16LE or eight-bit text depending on flags,
  // so compare them with utf16() or with plain text accordingly.
  std::string lm, nt, domain, user, workstation, sessionKey, mic;
  uint32_t flags = 0;
};

Authenticate readAuthenticate(const std::string& m) {
  Authenticate a;
  EXPECT_GE(m.size(), 72u);
  // EXPECT_GE does not leave the function, and ASSERT cannot be used where a value is returned.
  // This line is what stops the fixed offsets below from being read out of a short message.
  if (m.size() < 72) return a;
  EXPECT_EQ(m.substr(0, 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(le32(m, 8), 3u);
  a.lm = field(m, 12);
  a.nt = field(m, 20);
  a.domain = field(m, 28);
  a.user = field(m, 36);
  a.workstation = field(m, 44);
  a.sessionKey = field(m, 52);
  a.flags = le32(m, 60);
  // The offset of the domain name is taken as the start of the payload, which holds as long as
  // that name is written first.
  uint32_t payload = le32(m, 28 + 4);
  // A MIC takes the 16 bytes from 72 to 88, so it exists only if the payload starts at 88 or
  // later. With a payload at 72 those bytes are already names, and mic stays empty.
  if (payload >= 88) a.mic = m.substr(72, 16);
  return a;
}

TEST(NtlmAuthenticate, Section424InputsGiveThePublishedResponsesInAWellFormedMessage) {
  ntlm::AuthenticateInput in;
  in.credentials = kExampleUser;
  in.negotiateMessage = ntlm::negotiateMessage();
  in.challengeMessage = challenge424();
  in.clientChallenge = unhex(kClientChallenge);
  // Time and client challenge are inputs of the message builder, so the published values can be
  // reproduced through the whole path from challenge to finished message.
  in.time = 0;
  std::string m;
  ASSERT_TRUE(ntlm::authenticateMessage(in, m));
  Authenticate a = readAuthenticate(m);
  EXPECT_EQ(hex(a.lm), kLmv2) << "no timestamp: the LMv2 response is sent";
  EXPECT_EQ(hex(a.nt.substr(0, 16)), kNtProofStr);
  EXPECT_EQ(a.domain, utf16("Domain"));
  EXPECT_EQ(a.user, utf16("User"));
  EXPECT_EQ(a.workstation, "");
  EXPECT_EQ(a.sessionKey, "");
  EXPECT_TRUE(a.flags & ntlm::NTLMSSP_NEGOTIATE_UNICODE);
  EXPECT_FALSE(a.flags & ntlm::NTLM_NEGOTIATE_OEM);
  EXPECT_FALSE(a.flags & 0x40000000u) << "no key exchange";
  EXPECT_EQ(le32(m, 28 + 4), 72u) << "payload right after the version field";
  EXPECT_EQ(a.mic, "");
}

TEST(NtlmAuthenticate, TimestampedChallengeGetsZeroLmResponseAndAValidMic) {
  std::string ts = unhex("00e0c7b5a1a7d901");
  std::string pairs = avPair(2, utf16("TESTDOM")) + avPair(1, utf16("HOST")) + avPair(7, ts);
  std::string challenge = challengeMessage(0xe28a8235, unhex("1122334455667788"), pairs);
  ntlm::AuthenticateInput in;
  in.credentials = {"carol", "TESTDOM", "s3cret"};
  in.negotiateMessage = ntlm::negotiateMessage();
  in.challengeMessage = challenge;
  in.clientChallenge = unhex("0102030405060708");
  in.time = 12345;  // ignored: the server's timestamp is used
  std::string m;
  ASSERT_TRUE(ntlm::authenticateMessage(in, m));
  Authenticate a = readAuthenticate(m);
  EXPECT_EQ(a.lm, std::string(24, '\0'));
  ASSERT_EQ(a.mic.size(), 16u);
  EXPECT_EQ(le32(m, 28 + 4), 88u);

  // The blob carries the server's timestamp, the client challenge, and the
  // server's pairs with MsvAvFlags = MIC present before the MsvAvEOL.
  std::string blob = a.nt.substr(16);
  EXPECT_EQ(blob.substr(8, 8), ts);
  EXPECT_EQ(blob.substr(16, 8), unhex("0102030405060708"));
  EXPECT_EQ(blob.substr(28),
            pairs + avPair(6, std::string("\x02\x00\x00\x00", 4)) + avPair(0, "") + std::string(4, '\0'));

  // Recomputed here with OpenSSL's HMAC from NTOWFv2.
  std::string key = ntlm::ntowfv2(in.credentials);
  std::string proof = hmacMd5(key, unhex("1122334455667788") + blob);
  EXPECT_EQ(a.nt.substr(0, 16), proof);
  std::string sessionBaseKey = hmacMd5(key, proof);
  std::string zeroed = m;
  zeroed.replace(72, 16, std::string(16, '\0'));
  EXPECT_EQ(a.mic, hmacMd5(sessionBaseKey, in.negotiateMessage + challenge + zeroed));
}

TEST(NtlmAuthenticate, OemChallengeGetsEightBitNames) {
  // These flags offer OEM text (0x2) and NTLM (0x200) but neither Unicode (0x1) nor target info
  // (0x00800000). The answer must follow the server's choice and send the names as eight-bit text.
  std::string challenge = challengeMessage(0x00000202, unhex(kServerChallenge), "");
  ntlm::AuthenticateInput in;
  in.credentials = kExampleUser;
  in.challengeMessage = challenge;
  in.clientChallenge = unhex(kClientChallenge);
  std::string m;
  ASSERT_TRUE(ntlm::authenticateMessage(in, m));
  Authenticate a = readAuthenticate(m);
  EXPECT_EQ(a.user, "User");
  EXPECT_EQ(a.domain, "Domain");
  EXPECT_TRUE(a.flags & ntlm::NTLM_NEGOTIATE_OEM);
  EXPECT_FALSE(a.flags & ntlm::NTLMSSP_NEGOTIATE_UNICODE);
}

TEST(NtlmCredentials, DomainBackslashUserSplitsAtTheBackslash) {
  ntlm::Credentials c = ntlm::splitUserName("TESTDOM\\carol", "", "pw");
  EXPECT_EQ(c.domain, "TESTDOM");
  EXPECT_EQ(c.user, "carol");
  c = ntlm::splitUserName("plain", "", "pw");
  EXPECT_EQ(c.domain, "");
  EXPECT_EQ(c.user, "plain");
  // A domain given separately wins, and the name is then not split: the backslash stays part of
  // the user.
  c = ntlm::splitUserName("A\\b", "GIVEN", "pw");
  EXPECT_EQ(c.domain, "GIVEN");
  EXPECT_EQ(c.user, "A\\b");
}

// ---- the SSPI calls

struct Identity {
  std::string user, password;
  SEC_WINNT_AUTH_IDENTITY_A id;
  Identity(std::string u, std::string p) : user(std::move(u)), password(std::move(p)) {
    id = {reinterpret_cast<unsigned char*>(&user[0]),
          static_cast<unsigned long>(user.size()),
          nullptr,
          0,
          reinterpret_cast<unsigned char*>(&password[0]),
          static_cast<unsigned long>(password.size()),
          SEC_WINNT_AUTH_IDENTITY_ANSI};
  }
};

SECURITY_STATUS acquire(Identity* identity, CredHandle& cred, const char* package = "NTLM",
                        unsigned long use = SECPKG_CRED_OUTBOUND) {
  TimeStamp expiry;
  return AcquireCredentialsHandleA(nullptr, package, use, nullptr, identity ? &identity->id : nullptr, nullptr, nullptr,
                                   &cred, &expiry);
}

// One InitializeSecurityContextA call into a caller buffer of the given size.
SECURITY_STATUS initialize(CredHandle& cred, CtxtHandle* ctx, const std::string* input, CtxtHandle& newCtx,
                           std::string& token, size_t bufferSize = 4096, unsigned long flags = ISC_REQ_REPLAY_DETECT) {
  std::vector<char> buffer(bufferSize);
  SecBuffer out{static_cast<unsigned long>(buffer.size()), SECBUFFER_TOKEN, buffer.data()};
  SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
  // The input is copied because SecBuffer takes a pointer to writable memory, while the caller's
  // string is const.
  std::string in = input ? *input : std::string();
  SecBuffer inBuf{static_cast<unsigned long>(in.size()), SECBUFFER_TOKEN, in.empty() ? nullptr : &in[0]};
  SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &inBuf};
  unsigned long attributes = 0;
  TimeStamp expiry;
  // A null input gives no descriptor at all, which differs from an empty token: that still sends a
  // descriptor with one buffer of length zero.
  SECURITY_STATUS s = InitializeSecurityContextA(&cred, ctx, nullptr, flags, 0, SECURITY_NATIVE_DREP,
                                                 input ? &inDesc : nullptr, 0, &newCtx, &outDesc, &attributes, &expiry);
  // The size in out is used only for the two success codes. After a failure the token is empty, so
  // a test cannot take leftover buffer contents for a message.
  token.assign(buffer.data(), s == SEC_E_OK || s == SEC_I_CONTINUE_NEEDED ? out.cbBuffer : 0);
  return s;
}

TEST(SspiCredentials, RefusalsOfTheAcquireCall) {
  CredHandle cred;
  Identity who("TESTDOM\\carol", "s3cret"), nobody("", "x");
  EXPECT_EQ(acquire(nullptr, cred), SEC_E_NO_CREDENTIALS);
  EXPECT_EQ(acquire(&nobody, cred), SEC_E_NO_CREDENTIALS);
  EXPECT_EQ(acquire(&who, cred, "Kerberos"), SEC_E_SECPKG_NOT_FOUND);
  EXPECT_EQ(acquire(&who, cred, nullptr), SEC_E_SECPKG_NOT_FOUND);
  EXPECT_EQ(acquire(&who, cred, "NTLM", 1), SEC_E_UNSUPPORTED_FUNCTION);
  // The package name is compared without regard to case. The failed attempts above leave cred
  // unused, and this is the first call to fill it.
  ASSERT_EQ(acquire(&who, cred, "ntlm"), SEC_E_OK);
  EXPECT_EQ(FreeCredentialsHandle(&cred), SEC_E_OK);
  // The handle is dead after the first free, and a second free reports that instead of succeeding
  // again.
  EXPECT_EQ(FreeCredentialsHandle(&cred), SEC_E_INVALID_HANDLE);
}

TEST(SspiExchange, FirstLegContinuesAndSecondLegSucceeds) {
  Identity who("TESTDOM\\carol", "s3cret");
  CredHandle cred;
  ASSERT_EQ(acquire(&who, cred), SEC_E_OK);
  CtxtHandle ctx;
  std::string type1, type3;
  // The first call has no context yet and receives one in ctx. The second call passes ctx both as
  // the context to continue and as the place for the result.
  ASSERT_EQ(initialize(cred, nullptr, nullptr, ctx, type1), SEC_I_CONTINUE_NEEDED);
  EXPECT_EQ(type1, ntlm::negotiateMessage());
  std::string challenge = challenge424();
  ASSERT_EQ(initialize(cred, &ctx, &challenge, ctx, type3), SEC_E_OK);
  Authenticate a = readAuthenticate(type3);
  EXPECT_EQ(a.domain, utf16("TESTDOM"));
  EXPECT_EQ(a.user, utf16("carol"));
  std::string key = ntlm::ntowfv2({"carol", "TESTDOM", "s3cret"});
  EXPECT_EQ(a.nt.substr(0, 16), hmacMd5(key, unhex(kServerChallenge) + a.nt.substr(16)));
  // The example challenge has no timestamp, so a real LMv2 response is sent: 16 bytes of HMAC
  // followed by the eight-byte client challenge it was computed over.
  EXPECT_EQ(a.lm.substr(0, 16), hmacMd5(key, unhex(kServerChallenge) + a.lm.substr(16)));

  std::string again;
  // A finished context takes no further challenge, even the same one. It still has to be deleted
  // by its owner, as the next lines show.
  EXPECT_EQ(initialize(cred, &ctx, &challenge, ctx, again), SEC_E_OUT_OF_SEQUENCE);
  EXPECT_EQ(DeleteSecurityContext(&ctx), SEC_E_OK);
  EXPECT_EQ(DeleteSecurityContext(&ctx), SEC_E_INVALID_HANDLE);
  EXPECT_EQ(FreeCredentialsHandle(&cred), SEC_E_OK);
}

TEST(SspiExchange, ClientChallengeIsFreshEveryTime) {
  Identity who("u", "p");
  CredHandle cred;
  ASSERT_EQ(acquire(&who, cred), SEC_E_OK);
  std::string challenge = challenge424(), seen[2];
  // Both rounds share the credentials and the server's challenge but open a context each, so the
  // value compared below has to be drawn anew per handshake.
  for (std::string& s : seen) {
    CtxtHandle ctx;
    std::string t1, t3;
    ASSERT_EQ(initialize(cred, nullptr, nullptr, ctx, t1), SEC_I_CONTINUE_NEEDED);
    ASSERT_EQ(initialize(cred, &ctx, &challenge, ctx, t3), SEC_E_OK);
    // The client challenge lies 32 bytes into the NT response: 16 bytes of proof, then 8 bytes of
    // blob head and 8 bytes of time.
    s = readAuthenticate(t3).nt.substr(16 + 16, 8);
    DeleteSecurityContext(&ctx);
  }
  EXPECT_NE(seen[0], seen[1]);
  FreeCredentialsHandle(&cred);
}

// A refused token does not use up the context. After garbage, and after a call with no input at
// all, the same context still accepts the valid challenge.
TEST(SspiExchange, BadChallengeTokenLeavesTheContextWaiting) {
  Identity who("u", "p");
  CredHandle cred;
  ASSERT_EQ(acquire(&who, cred), SEC_E_OK);
  CtxtHandle ctx;
  std::string t1, t3, garbage = "not a challenge", challenge = challenge424();
  ASSERT_EQ(initialize(cred, nullptr, nullptr, ctx, t1), SEC_I_CONTINUE_NEEDED);
  EXPECT_EQ(initialize(cred, &ctx, &garbage, ctx, t3), SEC_E_INVALID_TOKEN);
  EXPECT_EQ(initialize(cred, &ctx, nullptr, ctx, t3), SEC_E_INVALID_TOKEN);
  EXPECT_EQ(initialize(cred, &ctx, &challenge, ctx, t3), SEC_E_OK);
  DeleteSecurityContext(&ctx);
  FreeCredentialsHandle(&cred);
}

TEST(SspiExchange, SmallCallerBufferIsRefusedAndAllocatedOutputIsNot) {
  Identity who("u", "p");
  CredHandle cred;
  ASSERT_EQ(acquire(&who, cred), SEC_E_OK);
  CtxtHandle ctx;
  std::string t1, t3;
  EXPECT_EQ(initialize(cred, nullptr, nullptr, ctx, t1, 10), SEC_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(initialize(cred, nullptr, nullptr, ctx, t1), SEC_I_CONTINUE_NEEDED);
  // A server with a realistic target info makes a type 3 beyond 256 bytes.
  std::string pairs = avPair(2, utf16("CORPORATION")) + avPair(1, utf16("WEBSERVER01")) +
                      avPair(4, utf16("corporation.example.com")) +
                      avPair(3, utf16("webserver01.corporation.example.com")) +
                      avPair(5, utf16("corporation.example.com")) + avPair(7, std::string(8, '\x01'));
  std::string challenge = challengeMessage(0xe28a8235, unhex(kServerChallenge), pairs);
  EXPECT_EQ(initialize(cred, &ctx, &challenge, ctx, t3, 256), SEC_E_BUFFER_TOO_SMALL);

  SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
  SecBuffer in{static_cast<unsigned long>(challenge.size()), SECBUFFER_TOKEN, &challenge[0]};
  SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &in};
  unsigned long attributes = 0;
  ASSERT_EQ(InitializeSecurityContextA(&cred, &ctx, nullptr, ISC_REQ_REPLAY_DETECT | ISC_REQ_ALLOCATE_MEMORY, 0,
                                       SECURITY_NATIVE_DREP, &inDesc, 0, &ctx, &outDesc, &attributes, nullptr),
            SEC_E_OK);
  EXPECT_GT(out.cbBuffer, 256u);
  EXPECT_TRUE(attributes & ISC_RET_ALLOCATED_MEMORY);
  EXPECT_EQ(std::memcmp(out.pvBuffer, "NTLMSSP\0\x03", 9), 0);
  FreeContextBuffer(out.pvBuffer);
  DeleteSecurityContext(&ctx);
  FreeCredentialsHandle(&cred);
}

TEST(SspiExchange, ForeignOrFreedHandlesAreRefused) {
  CredHandle bogus;
  // These values did not come from an acquire call, so the handle must be turned down by looking
  // it up and not by following it as a pointer.
  bogus.dwLower = 12345;
  bogus.dwUpper = 1;
  CtxtHandle ctx;
  std::string token;
  EXPECT_EQ(initialize(bogus, nullptr, nullptr, ctx, token), SEC_E_INVALID_HANDLE);
  Identity who("u", "p");
  CredHandle cred;
  ASSERT_EQ(acquire(&who, cred), SEC_E_OK);
  // The copy keeps the handle's values even if the free call clears cred itself, so the refusal
  // below has to come from the handle no longer being known.
  CredHandle copy = cred;
  FreeCredentialsHandle(&cred);
  EXPECT_EQ(initialize(copy, nullptr, nullptr, ctx, token), SEC_E_INVALID_HANDLE);
  // Credential and context handles have the same C type, so the compiler accepts this mix-up and
  // the call has to detect it.
  CtxtHandle notAContext = copy;
  std::string challenge = challenge424();
  EXPECT_EQ(initialize(copy, &notAContext, &challenge, ctx, token), SEC_E_INVALID_HANDLE);
}

}  // namespace
