// NTLM package of the SSPI stand-in: MS-NLMP sections 2.2.1.1-2.2.1.3
// (negotiate, challenge, authenticate messages), 3.3.2 (NTLMv2 responses) and
// 3.1.5.1.2 (MIC), with MD4 and HMAC-MD5 from a private OpenSSL library context.
#include "platform/Sspi.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <locale.h>
#include <time.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/NoCase.h"
#include "platform/Utf.h"

namespace platform {

namespace ntlm {

namespace {

constexpr char kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
constexpr uint32_t kNegotiateType = 1, kChallengeType = 2, kAuthenticateType = 3;
constexpr size_t kNegotiateBytes = 40;      // header with the version field, no payload
constexpr size_t kChallengeMinBytes = 32;   // up to the server challenge
constexpr size_t kChallengeInfoBytes = 48;  // with the target info fields
// 8 signature + 4 type + six 8-byte fields + 4 flags = 64; the version and the optional MIC follow
// it.
constexpr size_t kAuthenticateHeaderBytes = 64;
constexpr size_t kVersionBytes = 8;
constexpr size_t kMicBytes = 16;
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1970-01-01 in FILETIME units

// Version field: 6.1 build 7601, NTLM revision 15 (section 2.2.2.10).
constexpr unsigned char kVersion[kVersionBytes] = {6, 1, 0xb1, 0x1d, 0, 0, 0, 0x0f};

// NTLMSSP_NEGOTIATE_TARGET_INFO is not in this set, so authenticateMessage adds it to the mask
// when it filters the server's flags.
constexpr uint32_t kClientFlags = NTLMSSP_NEGOTIATE_UNICODE | NTLM_NEGOTIATE_OEM | NTLMSSP_REQUEST_TARGET |
                                  NTLMSSP_NEGOTIATE_NTLM | NTLMSSP_NEGOTIATE_ALWAYS_SIGN |
                                  NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY | NTLMSSP_NEGOTIATE_VERSION |
                                  NTLMSSP_NEGOTIATE_128 | NTLMSSP_NEGOTIATE_56;

// The put functions append in little-endian order whatever the host's byte order: 0x1234 becomes
// 34 12.
void put16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xff);
}

// The set functions overwrite bytes that must already exist; the caller sizes the string first.
void set16(std::string& out, size_t at, uint16_t v) {
  out[at] = char(v & 0xff);
  out[at + 1] = char(v >> 8);
}

void set32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xff);
}

uint16_t get16(std::string_view in, size_t at) { return uint16_t(uint8_t(in[at]) | uint8_t(in[at + 1]) << 8); }

uint32_t get32(std::string_view in, size_t at) {
  return uint32_t(uint8_t(in[at])) | uint32_t(uint8_t(in[at + 1])) << 8 | uint32_t(uint8_t(in[at + 2])) << 16 |
         uint32_t(uint8_t(in[at + 3])) << 24;
}

uint64_t get64(std::string_view in, size_t at) { return uint64_t(get32(in, at)) | uint64_t(get32(in, at + 4)) << 32; }

// A (length, maximum length, offset) field of the message that starts at at,
// checked against the message's size.
bool readField(std::string_view msg, size_t at, std::string& out) {
  // The caller guarantees the 8 field bytes at at. The maximum length at at + 2 is not read.
  uint16_t length = get16(msg, at);
  uint32_t offset = get32(msg, at + 4);
  // An empty field is accepted whatever its offset says.
  if (length == 0) {
    out.clear();
    return true;
  }
  // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits
  // and pass the test.
  if (uint64_t(offset) + length > msg.size()) return false;
  out.assign(msg.data() + offset, length);
  return true;
}

// A null md4 or hmac means that the algorithm could not be loaded; md4() and hmacMd5() then return
// false.
struct Crypto {
  OSSL_LIB_CTX* context = nullptr;
  EVP_MD* md4 = nullptr;
  EVP_MAC* hmac = nullptr;
};

// Loaded once for the life of the process; the host's default library
// context is never touched.
const Crypto& crypto() {
  // The static initialiser runs once, even with several threads, so a failed load is also kept for
  // the life of the process.
  static const Crypto c = [] {
    Crypto k;
    k.context = OSSL_LIB_CTX_new();
    if (!k.context) return k;
    // MD4 comes from OpenSSL's legacy provider. Loading a provider explicitly stops the automatic
    // fallback to the default one, so that is loaded by name as well for HMAC.
    if (OSSL_PROVIDER_load(k.context, "legacy")) k.md4 = EVP_MD_fetch(k.context, "MD4", nullptr);
    if (OSSL_PROVIDER_load(k.context, "default")) k.hmac = EVP_MAC_fetch(k.context, "HMAC", nullptr);
    return k;
  }();
  return c;
}

// The AV pairs of a target info, without MsvAvEOL; false when a pair runs
// past the end.
struct AvPair {
  uint16_t id;
  std::string value;
};

// Pairs read before an error stay in the vector, so a caller must not use it after false. An empty
// info gives true and no pairs.
bool readAvPairs(std::string_view info, std::vector<AvPair>& pairs) {
  size_t pos = 0;
  while (pos + 4 <= info.size()) {
    uint16_t id = get16(info, pos), length = get16(info, pos + 2);
    pos += 4;
    // Bytes after the terminator are ignored.
    if (id == MsvAvEOL) return true;
    if (pos + length > info.size()) return false;
    pairs.push_back(AvPair{id, std::string(info.substr(pos, length))});
    pos += length;
  }
  return pos == info.size();  // a list may lack its MsvAvEOL, but not end inside a pair header
}

// Each value must fit the 16-bit length. Those from authenticateMessage do: they are cut from a
// target info whose own length is 16 bits, or are the 4-byte flags.
std::string writeAvPairs(const std::vector<AvPair>& pairs) {
  std::string out;
  for (const AvPair& p : pairs) {
    put16(out, p.id);
    put16(out, uint16_t(p.value.size()));
    out += p.value;
  }
  put32(out, 0);  // MsvAvEOL, length 0
  return out;
}

// A named locale keeps the folding independent of the locale the process has set. If it cannot be
// created, the result is null and utf16leUpper folds only a to z.
locale_t caseLocale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

std::string toBytes(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) put16(out, uint16_t(c));
  return out;
}

}  // namespace

// Splits at the first backslash: "A\B\c" gives domain "A" and user "B\c". With a domain given, the
// user name is left whole, backslash included.
Credentials splitUserName(std::string user, std::string domain, std::string password) {
  size_t slash = user.find('\\');
  if (domain.empty() && slash != std::string::npos) {
    domain = user.substr(0, slash);
    user.erase(0, slash + 1);
  }
  return Credentials{std::move(user), std::move(domain), std::move(password)};
}

bool md4(std::string_view data, std::string& digest) {
  const Crypto& c = crypto();
  if (!c.md4) return false;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, c.md4, nullptr) != 1) return false;
  digest.assign(reinterpret_cast<char*>(out), length);
  // The digest is key material for ntowfv2, so the stack copy is wiped once it has been handed
  // over.
  OPENSSL_cleanse(out, sizeof out);
  return true;
}

bool hmacMd5(std::string_view key, std::string_view data, std::string& mac) {
  const Crypto& c = crypto();
  if (!c.hmac) return false;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(c.hmac);
  if (!ctx) return false;
  // A writable array, because the parameter constructor takes a non-const char pointer; its length
  // argument 0 makes OpenSSL measure the string itself.
  char digestName[] = "MD5";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                         OSSL_PARAM_construct_end()};
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t length = 0;
  // A null key tells EVP_MAC_init that no key is being set, so an empty key is passed as a valid
  // pointer with length 0.
  static const unsigned char kNoKey = 0;
  const unsigned char* k = key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
  bool ok = EVP_MAC_init(ctx, k, key.size(), params) == 1 &&
            EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
            EVP_MAC_final(ctx, out, &length, sizeof out) == 1;
  // Reached on success and failure alike, so the context is freed either way; mac is changed only
  // on success.
  EVP_MAC_CTX_free(ctx);
  if (ok) mac.assign(reinterpret_cast<char*>(out), length);
  return ok;
}

std::string utf16le(std::string_view utf8) { return toBytes(utf8ToUtf16(std::string(utf8))); }

std::string utf16leUpper(std::string_view utf8) {
  std::u16string text = utf8ToUtf16(std::string(utf8));
  locale_t loc = caseLocale();
  // Folds unit by unit and never changes the length. Surrogates are skipped, so characters above
  // U+FFFF stay as they are, and an upper-case form that does not fit one unit is ignored.
  // Example: U+00E9 becomes U+00C9.
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') {
      c = char16_t(c - u'a' + u'A');
    } else if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF) && loc != locale_t(0)) {
      wint_t up = towupper_l(wint_t(c), loc);
      if (up <= 0xFFFF) c = char16_t(up);
    }
  }
  return toBytes(text);
}

std::string ntowfv2(const Credentials& credentials) {
  std::string hash, key;
  std::string password = utf16le(credentials.password);
  bool ok = md4(password, hash) && hmacMd5(hash, utf16leUpper(credentials.user) + utf16le(credentials.domain), key);
  OPENSSL_cleanse(&password[0], password.size());
  if (!hash.empty()) OPENSSL_cleanse(&hash[0], hash.size());
  return ok ? key : std::string();
}

uint64_t currentFileTime() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // One second is 10,000,000 units and one unit is 100 ns, so one second after the Unix epoch
  // gives 116444736010000000.
  return kFileTimeUnixEpoch + uint64_t(now.tv_sec) * 10000000u + uint64_t(now.tv_nsec) / 100u;
}

std::string negotiateMessage() {
  std::string out(kSignature, sizeof kSignature);
  put32(out, kNegotiateType);
  put32(out, kClientFlags);
  for (int field = 0; field < 2; ++field) {  // domain and workstation: empty
    put16(out, 0);
    put16(out, 0);
    // Both empty fields point at offset 40, the end of the message.
    put32(out, uint32_t(kNegotiateBytes));
  }
  out.append(reinterpret_cast<const char*>(kVersion), kVersionBytes);
  return out;
}

// The size test comes first because the reads at fixed offsets up to byte 31 have no check of
// their own. The result is built in a local, so out is untouched on failure.
bool parseChallengeMessage(std::string_view msg, ChallengeMessage& out) {
  if (msg.size() < kChallengeMinBytes || std::memcmp(msg.data(), kSignature, sizeof kSignature) != 0 ||
      get32(msg, 8) != kChallengeType)
    return false;
  ChallengeMessage m;
  // The target name is not used for the answer: one out of bounds (as some
  // servers send) is dropped, never read.
  if (!readField(msg, 12, m.targetName)) m.targetName.clear();
  m.flags = get32(msg, 20);
  m.serverChallenge.assign(msg.data() + 24, kChallengeBytes);
  // The target info fields mean something only when the flag announces them.
  if ((m.flags & NTLMSSP_NEGOTIATE_TARGET_INFO) && msg.size() >= kChallengeInfoBytes &&
      !readField(msg, 40, m.targetInfo))
    return false;
  // Without target info the string is empty, which reads as a valid list of no pairs.
  std::vector<AvPair> pairs;
  if (!readAvPairs(m.targetInfo, pairs)) return false;
  for (const AvPair& p : pairs) {
    if (p.id != MsvAvTimestamp) continue;
    // A timestamp of the wrong length rejects the whole message; if several are sent, the last one
    // counts.
    if (p.value.size() != 8) return false;
    m.hasTimestamp = true;
    m.timestamp = get64(p.value, 0);
  }
  out = std::move(m);
  return true;
}

bool ntlmv2Responses(std::string_view responseKey, std::string_view serverChallenge, std::string_view clientChallenge,
                     uint64_t time, std::string_view targetInfo, Ntlmv2Responses& out) {
  if (serverChallenge.size() != kChallengeBytes || clientChallenge.size() != kChallengeBytes) return false;
  // temp = 01 01 Z(6) time client-challenge Z(4) AV-pairs Z(4)
  std::string temp("\x01\x01", 2);
  temp.append(6, '\0');
  put64(temp, time);
  temp += clientChallenge;
  temp.append(4, '\0');
  temp += targetInfo;
  temp.append(4, '\0');
  Ntlmv2Responses r;
  std::string lm;
  if (!hmacMd5(responseKey, std::string(serverChallenge) + std::string(temp), r.ntProofStr) ||
      !hmacMd5(responseKey, r.ntProofStr, r.sessionBaseKey) ||
      !hmacMd5(responseKey, std::string(serverChallenge) + std::string(clientChallenge), lm))
    return false;
  r.ntResponse = r.ntProofStr + temp;
  r.lmResponse = lm + std::string(clientChallenge);
  out = std::move(r);
  return true;
}

bool authenticateMessage(const AuthenticateInput& in, std::string& out) {
  ChallengeMessage challenge;
  if (!parseChallengeMessage(in.challengeMessage, challenge)) return false;
  std::string key = ntowfv2(in.credentials);
  if (key.empty()) return false;

  bool mic = challenge.hasTimestamp;
  std::string blobInfo = challenge.targetInfo;
  if (mic) {
    std::vector<AvPair> pairs, kept;
    readAvPairs(challenge.targetInfo, pairs);
    uint32_t avFlags = kAvFlagMicPresent;
    for (AvPair& p : pairs) {
      if (p.id == MsvAvFlags && p.value.size() == 4)
        avFlags |= get32(p.value, 0);
      else if (p.id != MsvAvFlags)
        kept.push_back(std::move(p));
    }
    std::string flagValue;
    put32(flagValue, avFlags);
    kept.push_back(AvPair{MsvAvFlags, flagValue});
    blobInfo = writeAvPairs(kept);
  } else if (blobInfo.empty()) {
    blobInfo = writeAvPairs({});
  }

  Ntlmv2Responses responses;
  uint64_t time = challenge.hasTimestamp ? challenge.timestamp : in.time;
  if (!ntlmv2Responses(key, challenge.serverChallenge, in.clientChallenge, time, blobInfo, responses)) {
    OPENSSL_cleanse(&key[0], key.size());
    return false;
  }
  OPENSSL_cleanse(&key[0], key.size());
  if (mic) responses.lmResponse.assign(24, '\0');

  uint32_t flags = (challenge.flags & (kClientFlags | NTLMSSP_NEGOTIATE_TARGET_INFO)) | NTLMSSP_NEGOTIATE_NTLM |
                   NTLMSSP_NEGOTIATE_VERSION;
  bool unicode = (flags & NTLMSSP_NEGOTIATE_UNICODE) != 0;
  if (unicode)
    flags &= ~NTLM_NEGOTIATE_OEM;
  else
    flags |= NTLM_NEGOTIATE_OEM;
  auto text = [unicode](const std::string& s) { return unicode ? utf16le(s) : s; };
  std::string domain = text(in.credentials.domain), user = text(in.credentials.user),
              workstation = text(in.workstation);

  const std::string* payload[] = {&responses.lmResponse, &responses.ntResponse, &domain, &user, &workstation};
  for (const std::string* p : payload)
    if (p->size() > 0xFFFF) return false;

  size_t headerBytes = kAuthenticateHeaderBytes + kVersionBytes + (mic ? kMicBytes : 0);
  std::string msg(kSignature, sizeof kSignature);
  put32(msg, kAuthenticateType);
  msg.resize(headerBytes, '\0');
  // Field order of the header: LM, NT, domain, user, workstation, session key;
  // the payload holds domain, user, workstation, LM, NT.
  const std::string* order[] = {&domain, &user, &workstation, &responses.lmResponse, &responses.ntResponse};
  const size_t fieldAt[] = {28, 36, 44, 12, 20};
  for (size_t i = 0; i < 5; ++i) {
    set16(msg, fieldAt[i], uint16_t(order[i]->size()));
    set16(msg, fieldAt[i] + 2, uint16_t(order[i]->size()));
    set32(msg, fieldAt[i] + 4, uint32_t(msg.size()));
    msg += *order[i];
  }
  set32(msg, 52 + 4, uint32_t(msg.size()));  // no encrypted session key: length 0
  set32(msg, 60, flags);
  std::memcpy(&msg[64], kVersion, kVersionBytes);
  if (mic) {
    // No key exchange, so the exported session key is the session base key.
    std::string mac;
    if (!hmacMd5(responses.sessionBaseKey, in.negotiateMessage + in.challengeMessage + msg, mac)) return false;
    std::memcpy(&msg[kAuthenticateHeaderBytes + kVersionBytes], mac.data(), kMicBytes);
  }
  out = std::move(msg);
  return true;
}

}  // namespace ntlm

namespace {

// Both handle kinds are the same SecHandle type; the tag in dwUpper lets each call reject a handle
// of the wrong kind.
constexpr uintptr_t kCredentialTag = 0x43524544;  // "CRED"
constexpr uintptr_t kContextTag = 0x43545854;     // "CTXT"

struct CredentialRecord {
  ntlm::Credentials credentials;
  ~CredentialRecord() {
    if (!credentials.password.empty()) OPENSSL_cleanse(&credentials.password[0], credentials.password.size());
  }
};

enum class ContextState { AwaitingChallenge, Complete };

// Holds its own copy of the credentials, so the credential handle may be freed between the two
// calls. The negotiate bytes are kept because the MIC covers them exactly as sent.
struct ContextRecord {
  ntlm::Credentials credentials;
  std::string negotiate;
  ContextState state = ContextState::AwaitingChallenge;
  ~ContextRecord() {
    if (!credentials.password.empty()) OPENSSL_cleanse(&credentials.password[0], credentials.password.size());
  }
};

// One mutex guards the counter and both maps. Numbers start at 1 and are not reused, so a zeroed
// or deleted handle finds no record.
struct Handles {
  std::mutex lock;
  uintptr_t next = 1;
  std::map<uintptr_t, std::unique_ptr<CredentialRecord>> credentials;
  std::map<uintptr_t, std::unique_ptr<ContextRecord>> contexts;
};

Handles& handles() {
  static Handles h;
  return h;
}

std::string textOf(const unsigned char* p, unsigned long length) {
  return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
}

SecBuffer* tokenBuffer(SecBufferDesc* desc) {
  if (!desc || !desc->pBuffers) return nullptr;
  for (unsigned long i = 0; i < desc->cBuffers; ++i)
    if ((desc->pBuffers[i].BufferType & 0xFFF) == SECBUFFER_TOKEN) return &desc->pBuffers[i];
  return nullptr;
}

// Either allocates the token's memory or copies into the caller's buffer, where cbBuffer is the
// capacity on entry and the token length on return.
SECURITY_STATUS writeToken(const std::string& token, SecBufferDesc* output, unsigned long contextReq,
                           unsigned long* contextAttr) {
  SecBuffer* out = tokenBuffer(output);
  if (!out) return SEC_E_INVALID_TOKEN;
  if (contextReq & ISC_REQ_ALLOCATE_MEMORY) {
    // Ownership passes to the caller; malloc pairs with the free in FreeContextBuffer.
    void* block = std::malloc(token.size());
    if (!block) return SEC_E_INSUFFICIENT_MEMORY;
    std::memcpy(block, token.data(), token.size());
    out->pvBuffer = block;
    out->cbBuffer = static_cast<unsigned long>(token.size());
    if (contextAttr) *contextAttr |= ISC_RET_ALLOCATED_MEMORY;
    return SEC_E_OK;
  }
  // On failure the caller's cbBuffer keeps its capacity value.
  if (!out->pvBuffer || out->cbBuffer < token.size()) return SEC_E_BUFFER_TOO_SMALL;
  std::memcpy(out->pvBuffer, token.data(), token.size());
  out->cbBuffer = static_cast<unsigned long>(token.size());
  return SEC_E_OK;
}

constexpr TimeStamp kNeverExpires = INT64_MAX;

}  // namespace

SECURITY_STATUS AcquireCredentialsHandleA(const char* /*principal*/, const char* package, unsigned long credentialUse,
                                          void* /*logonId*/, void* authData, void* /*getKeyFunction*/,
                                          void* /*getKeyArgument*/, CredHandle* credential, TimeStamp* expiry) {
  if (!credential) return SEC_E_INVALID_HANDLE;
  if (!package || !equalsNoCase(package, "NTLM")) return SEC_E_SECPKG_NOT_FOUND;
  if (!(credentialUse & SECPKG_CRED_OUTBOUND)) return SEC_E_UNSUPPORTED_FUNCTION;
  if (!authData) return SEC_E_NO_CREDENTIALS;  // no logon session to take them from
  const auto* id = static_cast<const SEC_WINNT_AUTH_IDENTITY_A*>(authData);
  auto record = std::make_unique<CredentialRecord>();
  record->credentials = ntlm::splitUserName(textOf(id->User, id->UserLength), textOf(id->Domain, id->DomainLength),
                                            textOf(id->Password, id->PasswordLength));
  if (record->credentials.user.empty()) return SEC_E_NO_CREDENTIALS;
  Handles& h = handles();
  std::lock_guard<std::mutex> guard(h.lock);
  uintptr_t handle = h.next++;
  h.credentials[handle] = std::move(record);
  credential->dwLower = handle;
  credential->dwUpper = kCredentialTag;
  if (expiry) *expiry = kNeverExpires;
  return SEC_E_OK;
}

SECURITY_STATUS InitializeSecurityContextA(CredHandle* credential, CtxtHandle* context, const char* /*targetName*/,
                                           unsigned long contextReq, unsigned long /*reserved1*/,
                                           unsigned long /*targetDataRep*/, SecBufferDesc* input,
                                           unsigned long /*reserved2*/, CtxtHandle* newContext, SecBufferDesc* output,
                                           unsigned long* contextAttr, TimeStamp* expiry) {
  if (contextAttr) *contextAttr = contextReq & ISC_REQ_REPLAY_DETECT;
  if (expiry) *expiry = kNeverExpires;
  Handles& h = handles();
  std::lock_guard<std::mutex> guard(h.lock);

  if (!context) {
    if (!credential || credential->dwUpper != kCredentialTag || !newContext) return SEC_E_INVALID_HANDLE;
    auto cred = h.credentials.find(credential->dwLower);
    if (cred == h.credentials.end()) return SEC_E_INVALID_HANDLE;
    auto record = std::make_unique<ContextRecord>();
    record->credentials = cred->second->credentials;
    record->negotiate = ntlm::negotiateMessage();
    SECURITY_STATUS written = writeToken(record->negotiate, output, contextReq, contextAttr);
    if (written != SEC_E_OK) return written;
    uintptr_t handle = h.next++;
    h.contexts[handle] = std::move(record);
    newContext->dwLower = handle;
    newContext->dwUpper = kContextTag;
    return SEC_I_CONTINUE_NEEDED;
  }

  if (context->dwUpper != kContextTag) return SEC_E_INVALID_HANDLE;
  auto found = h.contexts.find(context->dwLower);
  if (found == h.contexts.end()) return SEC_E_INVALID_HANDLE;
  ContextRecord& ctx = *found->second;
  if (ctx.state != ContextState::AwaitingChallenge) return SEC_E_OUT_OF_SEQUENCE;
  SecBuffer* in = tokenBuffer(input);
  if (!in || !in->pvBuffer || in->cbBuffer == 0) return SEC_E_INVALID_TOKEN;

  ntlm::AuthenticateInput a;
  a.credentials = ctx.credentials;
  a.negotiateMessage = ctx.negotiate;
  a.challengeMessage.assign(static_cast<const char*>(in->pvBuffer), in->cbBuffer);
  a.clientChallenge.resize(ntlm::kChallengeBytes);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&a.clientChallenge[0]), int(ntlm::kChallengeBytes)) != 1)
    return SEC_E_INTERNAL_ERROR;
  a.time = ntlm::currentFileTime();
  std::string token;
  bool built = ntlm::authenticateMessage(a, token);
  OPENSSL_cleanse(&a.credentials.password[0], a.credentials.password.size());
  if (!built) {
    ntlm::ChallengeMessage check;
    return ntlm::parseChallengeMessage(a.challengeMessage, check) ? SEC_E_INTERNAL_ERROR : SEC_E_INVALID_TOKEN;
  }
  SECURITY_STATUS written = writeToken(token, output, contextReq, contextAttr);
  if (written != SEC_E_OK) return written;
  ctx.state = ContextState::Complete;
  if (newContext) *newContext = *context;
  return SEC_E_OK;
}

SECURITY_STATUS DeleteSecurityContext(CtxtHandle* context) {
  if (!context || context->dwUpper != kContextTag) return SEC_E_INVALID_HANDLE;
  Handles& h = handles();
  std::lock_guard<std::mutex> guard(h.lock);
  // Erasing destroys the record, whose destructor wipes the password. The handle is then cleared,
  // so a second delete gives SEC_E_INVALID_HANDLE, as does any copy of it.
  if (h.contexts.erase(context->dwLower) == 0) return SEC_E_INVALID_HANDLE;
  *context = CtxtHandle();
  return SEC_E_OK;
}

SECURITY_STATUS FreeCredentialsHandle(CredHandle* credential) {
  if (!credential || credential->dwUpper != kCredentialTag) return SEC_E_INVALID_HANDLE;
  Handles& h = handles();
  std::lock_guard<std::mutex> guard(h.lock);
  // Contexts already started are unaffected, as they hold their own copy of the credentials.
  if (h.credentials.erase(credential->dwLower) == 0) return SEC_E_INVALID_HANDLE;
  *credential = CredHandle();
  return SEC_E_OK;
}

// Takes the pvBuffer of a token written with ISC_REQ_ALLOCATE_MEMORY; null is accepted, since free
// ignores it.
SECURITY_STATUS FreeContextBuffer(void* buffer) {
  std::free(buffer);
  return SEC_E_OK;
}

}  // namespace platform
