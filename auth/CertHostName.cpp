// The host name check of server certificates (RFC 6125 section 6) through
// OpenSSL's matcher, which reads the real name attributes: a name cut out of
// the one-line subject text could be forged by a "/CN=" inside another
// attribute.
#include "auth/CertHostName.h"

#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

namespace {

std::string withoutBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

bool isIpLiteral(const std::string& host) {
  const std::string bare = withoutBrackets(host);
  unsigned char address[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, bare.c_str(), address) == 1 || inet_pton(AF_INET6, bare.c_str(), address) == 1;
}

bool certificateNamesHost(X509* certificate, const std::string& host) {
  if (!certificate || host.empty() || host.find('\0') != std::string::npos) return false;
  if (isIpLiteral(host)) return X509_check_ip_asc(certificate, withoutBrackets(host).c_str(), 0) == 1;
  return X509_check_host(certificate, host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

std::string certificateCommonName(X509* certificate) {
  if (!certificate) return std::string();
  X509_NAME* subject = X509_get_subject_name(certificate);
  int index = -1;
  for (int next = -1; (next = X509_NAME_get_index_by_NID(subject, NID_commonName, next)) >= 0;) index = next;
  if (index < 0) return std::string();
  ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  unsigned char* utf8 = nullptr;
  int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return std::string();
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  if (text.find('\0') != std::string::npos) return std::string();
  return asciiLowerCopy(std::move(text));
}

}  // namespace Vexlink
}  // namespace vantrel
