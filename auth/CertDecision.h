// The decision on a server certificate after the handshake: the name check,
// the chain result, the process-wide list of chains the host accepted, and
// the question put to the host's certificate-error callback.
#pragma once

#include <cstddef>
#include <vector>

#include "auth/CertErrorInfo.h"
#include "auth/CertInfo.h"

namespace vantrel {
namespace Vexlink {

// OpenSSL's verification results that decide whether the deepest certificate
// is stored (X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY).
constexpr int kVerifySelfSignedInChain = 19;
constexpr int kVerifyNoLocalIssuer = 20;

// The per-certificate entries the callback is shown: one per depth from 0 to
// the greatest depth recorded, linked by depth; a depth is filled from the
// first step recorded for it, and stays without properties when none was.
std::vector<CertificateEntry> buildCertificateEntries(const CertInfo& info);

// Asks the host's callback about the record's chain (accept preset to 1); an
// accepted record joins the accepted list and, when its chain reported both
// 19 and 20, the first certificate recorded at the greatest depth is stored. False without a callback, on a
// refusal, or when anything fails on the way.
bool askHostAboutChain(const CertInfo& info);

// Records of the chains accepted so far in this process.
size_t acceptedCertificateCount();
bool isAcceptedCertificate(const CertInfo& info);

}  // namespace Vexlink
}  // namespace vantrel
