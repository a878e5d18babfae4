// The decision on a server certificate after the handshake. A leaf that does
// not name the host (RFC 6125 section 6) is refused whatever the host says; a
// chain with verification errors is refused unless the host's
// certificate-error callback accepts it now or accepted the same chain for the
// same host and port earlier in this process.
#include "auth/CertDecision.h"

#include <algorithm>

#include "auth/CertHostName.h"
#include "auth/CertProperties.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Accepted chains, kept for the life of the process (never freed, so that no
// certificate outlives OpenSSL's own clean-up at exit).
std::vector<CertInfo>* gAccepted = nullptr;

CertificateErrorCallback gCallback = nullptr;
unsigned long gUserData = 0;

bool reported(const CertInfo& info, int error) {
  return std::any_of(info.entries.begin(), info.entries.end(),
                     [error](const CertErrorEntry& e) { return e.error == error; });
}

int greatestDepth(const CertInfo& info) {
  int depth = 0;
  for (const CertErrorEntry& entry : info.entries) depth = std::max(depth, static_cast<int>(entry.depth));
  return depth;
}

void rememberAccepted(const CertInfo& info) {
  if (!gAccepted) gAccepted = new std::vector<CertInfo>();
  gAccepted->push_back(info);
}

// The first certificate recorded at the greatest depth.
X509* deepestCertificate(const CertInfo& info) {
  const int depth = greatestDepth(info);
  for (const CertErrorEntry& entry : info.entries)
    if (entry.depth == depth) return entry.certificate.get();
  return nullptr;
}

}  // namespace

void storeCertificateErrorCallback(CertificateErrorCallback callback, unsigned long userData) {
  gCallback = callback;
  gUserData = userData;
}

CertificateErrorCallback certificateErrorCallback() { return gCallback; }
unsigned long certificateErrorUserData() { return gUserData; }

std::vector<CertificateEntry> buildCertificateEntries(const CertInfo& info) {
  std::vector<CertificateEntry> entries(static_cast<size_t>(greatestDepth(info)) + 1);
  std::vector<bool> filled(entries.size(), false);
  for (const CertErrorEntry& step : info.entries) {
    if (step.depth < 0) continue;
    const size_t depth = static_cast<size_t>(step.depth);
    if (filled[depth] || !step.certificate) continue;
    fillCertificateProperties(step.certificate.get(), entries[depth].properties);
    filled[depth] = true;
  }
  for (size_t depth = 0; depth < entries.size(); ++depth) {
    entries[depth].smallerDepth = depth > 0 ? &entries[depth - 1] : nullptr;
    entries[depth].greaterDepth = depth + 1 < entries.size() ? &entries[depth + 1] : nullptr;
  }
  return entries;
}

bool askHostAboutChain(const CertInfo& info) {
  CertificateErrorCallback callback = gCallback;
  if (!callback) return false;
  unsigned char accept = 1;
  try {
    std::vector<CertificateEntry> entries = buildCertificateEntries(info);
    CertificateErrorInfo question;
    question.size = kCertificateErrorInfoSize;
    question.userData = gUserData;
    question.reserved = 0;
    question.certificate = &entries.front();
    callback(&question, &accept);
  } catch (...) {
    return false;
  }
  if (!accept) return false;
  rememberAccepted(info);
  if (reported(info, kVerifySelfSignedInChain) && reported(info, kVerifyNoLocalIssuer)) {
    // The answer is not used: a certificate that cannot be stored changes nothing.
    storeCertificatePem(deepestCertificate(info));
  }
  return true;
}

size_t acceptedCertificateCount() { return gAccepted ? gAccepted->size() : 0; }

bool isAcceptedCertificate(const CertInfo& info) {
  return gAccepted && std::find(gAccepted->begin(), gAccepted->end(), info) != gAccepted->end();
}

}  // namespace Vexlink
}  // namespace vantrel

bool checkCertInfo(CertInfo* info) {
  using namespace vantrel::Vexlink;
  if (!info) return false;
  try {
    if (!certificateNamesHost(info->leaf(), info->host)) return false;
    if (!info->hasErrors()) return true;
    if (!certificateErrorCallback()) return false;
    if (isAcceptedCertificate(*info)) return true;
    return askHostAboutChain(*info);
  } catch (...) {
    return false;
  }
}
