// The per-connection certificate record of an HTTPS connection and the three
// hooks the SSL transport runs on it: armed when the connection opens, judged
// after the handshake and before any application byte, freed with it.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

// An owned reference to an OpenSSL certificate (copies share it through the
// certificate's reference count).
class X509Ref {
 public:
  X509Ref() = default;
  // Takes over one reference.
  explicit X509Ref(X509* cert) noexcept : cert_(cert) {}
  X509Ref(const X509Ref& other) noexcept;
  X509Ref(X509Ref&& other) noexcept : cert_(other.cert_) { other.cert_ = nullptr; }
  X509Ref& operator=(X509Ref other) noexcept;
  ~X509Ref();

  X509* get() const noexcept { return cert_; }
  explicit operator bool() const noexcept { return cert_ != nullptr; }

 private:
  X509* cert_ = nullptr;
};

// One step of the chain as the verification reported it.
struct CertErrorEntry {
  int32_t error = 0;    // OpenSSL's verification result for this step, 0 for none
  int32_t depth = 0;    // 0 for the server's own certificate
  X509Ref certificate;  // a copy made when the step was reported

  // Same error and depth, and X509_cmp of the certificates is 0.
  bool operator==(const CertErrorEntry& other) const;
  bool operator!=(const CertErrorEntry& other) const { return !(*this == other); }
};

// One per connection: the host the certificate must name and what the
// verification of its chain reported, in the order reported.
struct CertInfo {
  std::string host;        // lower case
  std::string commonName;  // lower case; the leaf's subject CN, empty when it has none
  int32_t port = 0;
  std::vector<CertErrorEntry> entries;

  // Same host, common name and port, and equal entries element by element.
  bool operator==(const CertInfo& other) const;
  bool operator!=(const CertInfo& other) const { return !(*this == other); }

  // The certificate reported first at depth 0 (the server's own), or null.
  X509* leaf() const;
  // Whether any step reported a verification error.
  bool hasErrors() const;
};

// Makes the record for the connection to url (host lower-cased, port), arms
// OpenSSL's peer verification with the collecting verify callback and
// attaches the record to the connection. Null when it cannot be made.
CertInfo* newCertInfo(SSL* ssl, const char* url);
// True lets the connection carry data: the leaf names the host (RFC 6125),
// and the chain verified, or failed in a way the host's certificate-error
// callback accepts now or accepted before. Null is refused.
bool checkCertInfo(CertInfo* info);
// Frees the record and its certificates; null is accepted.
void freeCertInfo(CertInfo* info);

// Writes the certificate as a PEM file into the "Certs" folder of the user's
// application data ("%8.8x." from its subject-name hash, "~" added until the
// name is free). False on any failure.
bool storeCertificatePem(X509* certificate);
