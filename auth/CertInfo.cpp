// The per-connection certificate record: made when an HTTPS connection opens,
// filled by the verify callback with every step OpenSSL reports for the chain
// (the callback lets the handshake finish; checkCertInfo decides), freed with
// the connection.
#include "auth/CertInfo.h"

#include <openssl/err.h>

#include <utility>

#include "auth/CertHostName.h"
#include "hostbridge/KroGen.h"
#include "platform/NoCase.h"

namespace {

using vantrel::Vexlink::certificateCommonName;

// The record rides on the connection as its application data (index 0).
CertInfo* recordOf(X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  return ssl ? static_cast<CertInfo*>(SSL_get_app_data(ssl)) : nullptr;
}

// Answers 1 for every step so that the handshake completes; the decision is
// taken after it, before any application byte.
int collectingVerifyCallback(int, X509_STORE_CTX* store) {
  CertInfo* info = recordOf(store);
  if (!info) return 1;
  try {
    CertErrorEntry entry;
    entry.error = X509_STORE_CTX_get_error(store);
    entry.depth = X509_STORE_CTX_get_error_depth(store);
    if (X509* current = X509_STORE_CTX_get_current_cert(store)) {
      if (X509_up_ref(current) == 1) entry.certificate = X509Ref(current);
    }
    if (entry.depth == 0 && info->commonName.empty()) info->commonName = certificateCommonName(entry.certificate.get());
    info->entries.push_back(std::move(entry));
  } catch (...) {
    // Out of memory: a record without its steps is refused by the check.
    info->entries.clear();
  }
  return 1;
}

}  // namespace

X509Ref::X509Ref(const X509Ref& other) noexcept : cert_(other.cert_) {
  if (cert_ && X509_up_ref(cert_) != 1) cert_ = nullptr;
}

X509Ref& X509Ref::operator=(X509Ref other) noexcept {
  std::swap(cert_, other.cert_);
  return *this;
}

X509Ref::~X509Ref() { X509_free(cert_); }

bool CertErrorEntry::operator==(const CertErrorEntry& other) const {
  if (error != other.error || depth != other.depth) return false;
  if (!certificate || !other.certificate) return !certificate && !other.certificate;
  return X509_cmp(certificate.get(), other.certificate.get()) == 0;
}

bool CertInfo::operator==(const CertInfo& other) const {
  return host == other.host && commonName == other.commonName && port == other.port && entries == other.entries;
}

X509* CertInfo::leaf() const {
  for (const CertErrorEntry& entry : entries)
    if (entry.depth == 0 && entry.certificate) return entry.certificate.get();
  return nullptr;
}

bool CertInfo::hasErrors() const {
  for (const CertErrorEntry& entry : entries)
    if (entry.error != 0) return true;
  return false;
}

CertInfo* newCertInfo(SSL* ssl, const char* url) {
  if (!ssl) return nullptr;
  CertInfo* info = nullptr;
  try {
    info = new CertInfo();
    if (url) {
      vantrel::kro::gen::ParsedUrl parsed(url);
      const char* host = parsed.Host();
      info->host = asciiLowerCopy(host ? host : "");
      info->port = parsed.Port();
    }
  } catch (...) {
    delete info;
    return nullptr;
  }
  SSL_set_verify(ssl, SSL_VERIFY_PEER, collectingVerifyCallback);
  SSL_set_app_data(ssl, info);
  return info;
}

void freeCertInfo(CertInfo* info) { delete info; }
