// Whether a server certificate names the host of the URL (RFC 6125 section 6):
// subjectAltName entries first, the subject's CN only when there are none,
// wildcards only as the whole left-most label; IP literals against IP entries.
#pragma once

#include <openssl/x509.h>

#include <string>

namespace vantrel {
namespace Vexlink {

// True when host is an IPv4 or IPv6 address literal (IPv6 with or without
// its brackets).
bool isIpLiteral(const std::string& host);
// True when the certificate names the host; false for an empty host or a
// null certificate.
bool certificateNamesHost(X509* certificate, const std::string& host);
// The subject's common name as UTF-8 in lower case (the last CN attribute of
// the subject, as a name match would read it); empty when there is none or it
// holds a NUL byte.
std::string certificateCommonName(X509* certificate);

}  // namespace Vexlink
}  // namespace vantrel
