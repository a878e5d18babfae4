// Linux stand-in for the Security Support Provider Interface's "NTLM"
// package: the negotiate and authenticate messages of MS-NLMP section 2.2.1
// with NTLMv2 responses (section 3.3.2) over OpenSSL libcrypto.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using SECURITY_STATUS = int32_t;

constexpr SECURITY_STATUS SEC_E_OK = 0;
constexpr SECURITY_STATUS SEC_I_CONTINUE_NEEDED = 0x00090312;
constexpr SECURITY_STATUS SEC_E_INSUFFICIENT_MEMORY = static_cast<int32_t>(0x80090300u);
constexpr SECURITY_STATUS SEC_E_INVALID_HANDLE = static_cast<int32_t>(0x80090301u);
constexpr SECURITY_STATUS SEC_E_UNSUPPORTED_FUNCTION = static_cast<int32_t>(0x80090302u);
constexpr SECURITY_STATUS SEC_E_INTERNAL_ERROR = static_cast<int32_t>(0x80090304u);
constexpr SECURITY_STATUS SEC_E_SECPKG_NOT_FOUND = static_cast<int32_t>(0x80090305u);
constexpr SECURITY_STATUS SEC_E_INVALID_TOKEN = static_cast<int32_t>(0x80090308u);
constexpr SECURITY_STATUS SEC_E_NO_CREDENTIALS = static_cast<int32_t>(0x8009030Eu);
constexpr SECURITY_STATUS SEC_E_OUT_OF_SEQUENCE = static_cast<int32_t>(0x80090310u);
constexpr SECURITY_STATUS SEC_E_BUFFER_TOO_SMALL = static_cast<int32_t>(0x80090321u);

constexpr unsigned long SECPKG_CRED_OUTBOUND = 2;
constexpr unsigned long SECBUFFER_VERSION = 0;
constexpr unsigned long SECBUFFER_TOKEN = 2;
constexpr unsigned long SECURITY_NATIVE_DREP = 0x10;
constexpr unsigned long ISC_REQ_REPLAY_DETECT = 0x4;
constexpr unsigned long ISC_REQ_ALLOCATE_MEMORY = 0x100;
constexpr unsigned long ISC_RET_ALLOCATED_MEMORY = 0x100;
constexpr unsigned long SEC_WINNT_AUTH_IDENTITY_ANSI = 1;

struct SecHandle {
  uintptr_t dwLower = 0;
  uintptr_t dwUpper = 0;
};
using CredHandle = SecHandle;
using CtxtHandle = SecHandle;
using TimeStamp = int64_t;

struct SecBuffer {
  unsigned long cbBuffer;
  unsigned long BufferType;
  void* pvBuffer;
};

struct SecBufferDesc {
  unsigned long ulVersion;
  unsigned long cBuffers;
  SecBuffer* pBuffers;
};

// Explicit credentials (UTF-8 texts; a user "DOMAIN\user" with no domain
// splits at the backslash). Linux has no logon session to take them from.
struct SEC_WINNT_AUTH_IDENTITY_A {
  unsigned char* User;
  unsigned long UserLength;
  unsigned char* Domain;
  unsigned long DomainLength;
  unsigned char* Password;
  unsigned long PasswordLength;
  unsigned long Flags;
};

// Package "NTLM" only, outbound use only; authData must be a
// SEC_WINNT_AUTH_IDENTITY_A (null: SEC_E_NO_CREDENTIALS).
SECURITY_STATUS AcquireCredentialsHandleA(const char* principal, const char* package, unsigned long credentialUse,
                                          void* logonId, void* authData, void* getKeyFunction, void* getKeyArgument,
                                          CredHandle* credential, TimeStamp* expiry);

// First call (context null): writes the negotiate message and answers
// SEC_I_CONTINUE_NEEDED. Second call (the context of the first, and the
// server's challenge message as a SECBUFFER_TOKEN input): writes the
// authenticate message and answers SEC_E_OK. With ISC_REQ_ALLOCATE_MEMORY the
// output token is allocated (free it with FreeContextBuffer); otherwise a
// token larger than the caller's buffer gives SEC_E_BUFFER_TOO_SMALL.
SECURITY_STATUS InitializeSecurityContextA(CredHandle* credential, CtxtHandle* context, const char* targetName,
                                           unsigned long contextReq, unsigned long reserved1,
                                           unsigned long targetDataRep, SecBufferDesc* input, unsigned long reserved2,
                                           CtxtHandle* newContext, SecBufferDesc* output, unsigned long* contextAttr,
                                           TimeStamp* expiry);

SECURITY_STATUS DeleteSecurityContext(CtxtHandle* context);
SECURITY_STATUS FreeCredentialsHandle(CredHandle* credential);
SECURITY_STATUS FreeContextBuffer(void* buffer);

// The MS-NLMP building blocks behind the package, byte strings in and out.
namespace ntlm {

constexpr uint32_t NTLMSSP_NEGOTIATE_UNICODE = 0x00000001;
constexpr uint32_t NTLM_NEGOTIATE_OEM = 0x00000002;
constexpr uint32_t NTLMSSP_REQUEST_TARGET = 0x00000004;
constexpr uint32_t NTLMSSP_NEGOTIATE_NTLM = 0x00000200;
constexpr uint32_t NTLMSSP_NEGOTIATE_ALWAYS_SIGN = 0x00008000;
constexpr uint32_t NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000;
constexpr uint32_t NTLMSSP_NEGOTIATE_TARGET_INFO = 0x00800000;
constexpr uint32_t NTLMSSP_NEGOTIATE_VERSION = 0x02000000;
constexpr uint32_t NTLMSSP_NEGOTIATE_128 = 0x20000000;
constexpr uint32_t NTLMSSP_NEGOTIATE_56 = 0x80000000;

// AV pair ids of a target info (MS-NLMP section 2.2.2.1).
constexpr uint16_t MsvAvEOL = 0;
constexpr uint16_t MsvAvNbComputerName = 1;
constexpr uint16_t MsvAvNbDomainName = 2;
constexpr uint16_t MsvAvFlags = 6;
constexpr uint16_t MsvAvTimestamp = 7;
constexpr uint32_t kAvFlagMicPresent = 0x2;

constexpr size_t kChallengeBytes = 8;
constexpr size_t kKeyBytes = 16;

struct Credentials {
  std::string user;  // UTF-8
  std::string domain;
  std::string password;
};

// "DOMAIN\user" with an empty domain becomes domain "DOMAIN", user "user".
Credentials splitUserName(std::string user, std::string domain, std::string password);

// MD4 from a private library context holding the "legacy" and "default"
// providers, HMAC-MD5 from the same context. False when unavailable.
bool md4(std::string_view data, std::string& digest);
bool hmacMd5(std::string_view key, std::string_view data, std::string& mac);

// UTF-16LE bytes of a UTF-8 text; the upper-case form folds letters the way
// the NTOWFv2 user name needs (section 3.3.2).
std::string utf16le(std::string_view utf8);
std::string utf16leUpper(std::string_view utf8);

// NTOWFv2 = HMAC-MD5(MD4(UTF-16LE(password)), UTF-16LE(upper(user) + domain)); empty on failure.
std::string ntowfv2(const Credentials& credentials);

// Windows FILETIME now: 100-nanosecond units since 1601-01-01 UTC.
uint64_t currentFileTime();

// The NEGOTIATE_MESSAGE (type 1): Unicode or OEM, NTLM, extended session
// security, always-sign, 128/56, with the version field; no domain, no workstation.
std::string negotiateMessage();

struct ChallengeMessage {
  uint32_t flags = 0;
  std::string serverChallenge;  // 8 bytes
  std::string targetName;       // raw bytes as sent
  std::string targetInfo;       // the AV pairs, raw
  bool hasTimestamp = false;
  uint64_t timestamp = 0;
};

// Reads a CHALLENGE_MESSAGE (type 2), every length and offset checked
// against the message; false for anything else, or a target info out of
// bounds. The target info is read only when NTLMSSP_NEGOTIATE_TARGET_INFO is
// set; a target name out of bounds is left empty (the answer never uses it).
bool parseChallengeMessage(std::string_view message, ChallengeMessage& out);

struct Ntlmv2Responses {
  std::string ntProofStr;      // 16 bytes
  std::string ntResponse;      // NTProofStr + the blob
  std::string lmResponse;      // LMv2: 24 bytes
  std::string sessionBaseKey;  // 16 bytes
};

// NTLMv2 responses of section 3.3.2 for a response key (NTOWFv2), the
// server and client challenges, the time, and the AV pairs that go into the blob.
bool ntlmv2Responses(std::string_view responseKey, std::string_view serverChallenge, std::string_view clientChallenge,
                     uint64_t time, std::string_view targetInfo, Ntlmv2Responses& out);

struct AuthenticateInput {
  Credentials credentials;
  std::string workstation;
  std::string negotiateMessage;  // the type 1 bytes sent (for the MIC)
  std::string challengeMessage;  // the type 2 bytes received
  std::string clientChallenge;   // 8 bytes
  uint64_t time = 0;             // used when the challenge carries no timestamp
};

// The AUTHENTICATE_MESSAGE (type 3) with NTLMv2 responses. When the server's
// target info carries a timestamp, the LM response is zeros and the message
// carries a MIC (MsvAvFlags 0x2 added to the blob's AV pairs), as section
// 3.1.5.1.2 asks. False when the challenge cannot be read or MD4 is missing.
bool authenticateMessage(const AuthenticateInput& input, std::string& out);

}  // namespace ntlm

}  // namespace platform
