// The TLS part of the HTTP layer's one-time set-up: registering the
// certificate hooks with the SSL transport, choosing the version-negotiating
// client method and adding "https" on the "secure_tcp" transport (port 443).
#include "auth/CertInfo.h"
#include "client/Setup.h"
#include "engine/ssl/HTSSL.h"
#include "engine/ssl/HTSSLhttps.h"

namespace vantrel {
namespace Vexlink {

namespace {

// The version-negotiating client.
constexpr int kNegotiatingClientMethod = 2;

}  // namespace

void registerCertificateHooks() { setCertificateHooks(newCertInfo, freeCertInfo, checkCertInfo); }

void registerSecureTransport() {
  HTSSL_protMethod(kNegotiatingClientMethod);
  // Not preemptive: the client's pump drives every connection.
  HTSSLhttps_init(0);
}

}  // namespace Vexlink
}  // namespace vantrel
