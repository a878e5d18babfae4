// The certificate-error callback of vexlink: accept (-k) or refuse a failing
// chain, reading the server certificate's subject and issuer for messages.
#include "tools/vexlink/CertificatePolicy.h"

#include <cstdio>

#include "client/VexlinkHttp.h"

namespace vexlink_cli {

namespace {

using Http = vantrel::Vexlink::Http;

// The component keeps one callback for the process; so does vexlink.
CertificatePolicy* gPolicy = nullptr;

std::string propertyText(const Http::CertificateEntry* entry, Http::CertificatePropertyId id) {
  if (entry == nullptr) return "";
  for (const Http::CertificateProperty& property : entry->properties) {
    if (property.id == id) return property.text;
  }
  return "";
}

}  // namespace

CertificatePolicy::CertificatePolicy(bool acceptFailingChains, bool verbose)
    : acceptFailingChains_(acceptFailingChains), verbose_(verbose) {}

void CertificatePolicy::install() {
  gPolicy = this;
  Http::setCertificateErrorCallback(
      [](const Http::CertificateErrorInfo* info, unsigned char* accept) {
        if (gPolicy == nullptr || accept == nullptr) return;
        const Http::CertificateEntry* server = info != nullptr ? info->certificate : nullptr;
        const std::string subject = propertyText(server, Http::CertificateSubject);
        if (gPolicy->acceptFailingChains_) {
          if (gPolicy->verbose_) {
            std::fprintf(stderr,
                         "vexlink: accepting a certificate chain that failed verification (-k): %s, issued by %s\n",
                         subject.c_str(), propertyText(server, Http::CertificateIssuer).c_str());
          }
          *accept = 1;
        } else {
          gPolicy->refusedSubject_ = subject.empty() ? "(no subject)" : subject;
          *accept = 0;
        }
      },
      0);
}

}  // namespace vexlink_cli
