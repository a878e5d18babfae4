// NTLM over HTTP: the negotiate leg (continue needed) and the authenticate
// leg (success) of MS-NLMP section 3.1.5 through the SSPI stand-in, with the
// tokens base64-coded as RFC 2045 section 6.8 describes.
#include "auth/Ntlm.h"

#include <openssl/crypto.h>

#include "auth/Base64.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Produces the client's two tokens of an NTLM handshake. An empty server token selects the first
// leg, which leaves a credential and a context in the session; the second leg needs both, so the
// legs must run in order on the same session. Both get their token through step, and an empty
// result makes the session release what it holds. Callers of ntlmGetToken share one session, so a
// new first leg discards a handshake still in progress. The public methods take the lock, and the
// private ones expect it to be held.
constexpr unsigned long kRequestFlags = platform::ISC_REQ_REPLAY_DETECT | platform::ISC_REQ_ALLOCATE_MEMORY;

// Runs one InitializeSecurityContextA call and takes its output token.
platform::SECURITY_STATUS step(platform::CredHandle* credential, platform::CtxtHandle* context,
                               platform::SecBufferDesc* input, platform::CtxtHandle* newContext, std::string& token) {
  platform::SecBuffer out{0, platform::SECBUFFER_TOKEN, nullptr};
  platform::SecBufferDesc outDesc{platform::SECBUFFER_VERSION, 1, &out};
  unsigned long attributes = 0;
  platform::TimeStamp expiry = 0;
  platform::SECURITY_STATUS status = platform::InitializeSecurityContextA(credential, context, nullptr, kRequestFlags,
                                                                          0, platform::SECURITY_NATIVE_DREP, input, 0,
                                                                          newContext, &outDesc, &attributes, &expiry);
  if (out.pvBuffer) {
    token.assign(static_cast<const char*>(out.pvBuffer), out.cbBuffer);
    platform::FreeContextBuffer(out.pvBuffer);
  }
  return status;
}

}  // namespace

NtlmSession::~NtlmSession() { reset(); }

bool NtlmSession::inProgress() const {
  std::lock_guard<std::mutex> guard(lock_);
  return haveContext_;
}

void NtlmSession::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  resetLocked();
}

// The caller must hold lock_; the mutex is not recursive, so calling reset() from a leg would
// deadlock. The flags tell which handles are live, and clearing them makes a repeated call
// harmless.
void NtlmSession::resetLocked() {
  if (haveContext_) platform::DeleteSecurityContext(&context_);
  if (haveCredential_) platform::FreeCredentialsHandle(&credential_);
  haveContext_ = haveCredential_ = false;
}

std::string NtlmSession::token(const std::string& serverTokenBase64, const std::string& user,
                               const std::string& password) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string out = serverTokenBase64.empty() ? firstLeg(user, password) : secondLeg(serverTokenBase64);
  if (out.empty()) resetLocked();
  return out;
}

std::string NtlmSession::firstLeg(const std::string& user, const std::string& password) {
  resetLocked();
  std::string u = user, p = password;
  platform::SEC_WINNT_AUTH_IDENTITY_A identity{reinterpret_cast<unsigned char*>(&u[0]),
                                               static_cast<unsigned long>(u.size()),
                                               nullptr,
                                               0,
                                               reinterpret_cast<unsigned char*>(&p[0]),
                                               static_cast<unsigned long>(p.size()),
                                               platform::SEC_WINNT_AUTH_IDENTITY_ANSI};
  platform::TimeStamp expiry = 0;
  platform::SECURITY_STATUS acquired = platform::AcquireCredentialsHandleA(
      nullptr, "NTLM", platform::SECPKG_CRED_OUTBOUND, nullptr, &identity, nullptr, nullptr, &credential_, &expiry);
  OPENSSL_cleanse(&p[0], p.size());
  if (acquired != platform::SEC_E_OK) return std::string();
  haveCredential_ = true;

  std::string token;
  platform::SECURITY_STATUS status = step(&credential_, nullptr, nullptr, &context_, token);
  if (status != platform::SEC_I_CONTINUE_NEEDED) return std::string();
  haveContext_ = true;
  return base64Encode(token);
}

std::string NtlmSession::secondLeg(const std::string& serverTokenBase64) {
  if (!haveContext_) return std::string();
  std::optional<std::string> challenge = base64Decode(serverTokenBase64);
  if (!challenge || challenge->empty()) return std::string();
  platform::SecBuffer in{static_cast<unsigned long>(challenge->size()), platform::SECBUFFER_TOKEN, &(*challenge)[0]};
  platform::SecBufferDesc inDesc{platform::SECBUFFER_VERSION, 1, &in};
  std::string token;
  // The same context is passed as input and output, so the handshake advances in place.
  platform::SECURITY_STATUS status = step(&credential_, &context_, &inDesc, &context_, token);
  if (status != platform::SEC_E_OK) return std::string();
  resetLocked();  // the handshake is complete
  return base64Encode(token);
}

NtlmSession& processNtlmSession() {
  // Constructed on the first call, which the language makes thread-safe; its destructor releases
  // remaining handles at exit.
  static NtlmSession session;
  return session;
}

std::string ntlmGetToken(const std::string& serverTokenBase64, const std::string& user, const std::string& password) {
  return processNtlmSession().token(serverTokenBase64, user, password);
}

}  // namespace Vexlink
}  // namespace vantrel
