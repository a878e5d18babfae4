// The NTLM scheme over HTTP: the two legs of the MS-NLMP handshake through
// the SSPI stand-in, each token carried base64-encoded (RFC 2045) after "NTLM ".
#pragma once

#include <mutex>
#include <string>

#include "platform/Sspi.h"

namespace vantrel {
namespace Vexlink {

// One NTLM handshake at a time: the credentials and security context of the
// leg in progress. The first leg (no server token) starts afresh; the second
// (the server's challenge token) completes the handshake and releases both.
class NtlmSession {
 public:
  NtlmSession() = default;
  NtlmSession(const NtlmSession&) = delete;
  NtlmSession& operator=(const NtlmSession&) = delete;
  ~NtlmSession();

  // The base64 token to send, or empty on any failure (the session is then
  // reset). The user name may be "DOMAIN\user".
  std::string token(const std::string& serverTokenBase64, const std::string& user, const std::string& password);

  // True between a first leg and its second.
  bool inProgress() const;

  void reset();

 private:
  std::string firstLeg(const std::string& user, const std::string& password);
  std::string secondLeg(const std::string& serverTokenBase64);
  void resetLocked();

  mutable std::mutex lock_;
  platform::CredHandle credential_;
  platform::CtxtHandle context_;
  bool haveCredential_ = false;
  bool haveContext_ = false;
};

// The process-wide session of the header builder.
NtlmSession& processNtlmSession();

// processNtlmSession().token(...)
std::string ntlmGetToken(const std::string& serverTokenBase64, const std::string& user, const std::string& password);

}  // namespace Vexlink
}  // namespace vantrel
