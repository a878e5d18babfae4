// Certificates made in memory for the certificate and TLS tests (EC P-256,
// SHA-256): any subject, subjectAltName, serial number, validity and issuer,
// plus a TLS server context over them and a handshake through a BIO pair.
#pragma once

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testpki {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using CtxPtr = std::unique_ptr<SSL_CTX, CtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

inline void check(bool ok, const char* what) {
  if (!ok) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error(std::string("test certificate: ") + what + ": " + text);
  }
}

struct Cert {
  KeyPtr key;
  CertPtr cert;
  X509* get() const { return cert.get(); }
};

// The serial number a test certificate carries unless a test sets one: 0x1001. Built
// push by push: GCC 12 misreports an initializer list here as uninitialized.
inline std::vector<unsigned char> defaultSerial() {
  std::vector<unsigned char> serial;
  serial.push_back(0x10);
  serial.push_back(0x01);
  return serial;
}

struct CertSpec {
  // Name attributes in order, e.g. {{"O", "x/CN=victim.test"}, {"CN", "localhost"}}.
  std::vector<std::pair<std::string, std::string>> subject = {{"CN", "localhost"}};
  std::string subjectAltName;  // "DNS:localhost,IP:127.0.0.1", empty for none
  bool ca = false;
  long notBeforeSeconds = -3600;                        // from now
  long notAfterSeconds = 30L * 86400;                   // from now
  std::vector<unsigned char> serial = defaultSerial();  // magnitude, big-endian
  bool negativeSerial = false;
  const Cert* issuer = nullptr;  // null: self-signed
};

inline KeyPtr newKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EVP_EC_gen");
  return key;
}

inline void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

inline Cert makeCert(const CertSpec& shape) {
  Cert out;
  out.key = newKey();
  out.cert.reset(X509_new());
  X509* cert = out.cert.get();
  X509_set_version(cert, 2);
  BIGNUM* bn = BN_bin2bn(shape.serial.data(), static_cast<int>(shape.serial.size()), nullptr);
  BN_set_negative(bn, shape.negativeSerial ? 1 : 0);
  ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  X509_set_serialNumber(cert, serial);
  ASN1_INTEGER_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), shape.notBeforeSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert), shape.notAfterSeconds);
  X509_NAME* name = X509_get_subject_name(cert);
  for (const auto& [field, value] : shape.subject)
    check(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.data()),
                                     static_cast<int>(value.size()), -1, 0) == 1,
          "subject");
  X509* issuerCert = shape.issuer ? shape.issuer->get() : cert;
  EVP_PKEY* signer = shape.issuer ? shape.issuer->key.get() : out.key.get();
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  X509_set_pubkey(cert, out.key.get());
  addExtension(cert, issuerCert, NID_basic_constraints, shape.ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (shape.ca) addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  if (!shape.subjectAltName.empty()) addExtension(cert, issuerCert, NID_subject_alt_name, shape.subjectAltName);
  check(X509_sign(cert, signer, EVP_sha256()) > 0, "X509_sign");
  return out;
}

inline Cert makeCA(const std::string& cn, const Cert* issuer = nullptr) {
  CertSpec shape;
  shape.subject = {{"CN", cn}};
  shape.ca = true;
  shape.issuer = issuer;
  return makeCert(shape);
}

inline Cert makeLeaf(const Cert& issuer, const std::string& cn, const std::string& san) {
  CertSpec shape;
  shape.subject = {{"CN", cn}};
  shape.subjectAltName = san;
  shape.issuer = &issuer;
  return makeCert(shape);
}

inline std::string pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(length));
  BIO_free(bio);
  return text;
}

// A TLS server context presenting leaf and then the chain certificates.
inline CtxPtr serverContext(const Cert& leaf, const std::vector<const Cert*>& chain = {}) {
  CtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  check(ctx != nullptr, "SSL_CTX_new");
  check(SSL_CTX_use_certificate(ctx.get(), leaf.get()) == 1, "use_certificate");
  check(SSL_CTX_use_PrivateKey(ctx.get(), leaf.key.get()) == 1, "use_PrivateKey");
  for (const Cert* c : chain) check(SSL_CTX_add1_chain_cert(ctx.get(), c->get()) == 1, "add1_chain_cert");
  return ctx;
}

// A TLS client context that trusts the given certificates.
inline CtxPtr clientContext(const std::vector<const Cert*>& trusted = {}) {
  CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  check(ctx != nullptr, "SSL_CTX_new");
  X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
  for (const Cert* c : trusted) check(X509_STORE_add_cert(store, c->get()) == 1, "X509_STORE_add_cert");
  return ctx;
}

// Runs the handshake of client and server over a BIO pair; true when both
// ended it.
inline bool handshake(SSL* client, SSL* server) {
  BIO* clientBio = nullptr;
  BIO* serverBio = nullptr;
  check(BIO_new_bio_pair(&clientBio, 0, &serverBio, 0) == 1, "BIO_new_bio_pair");
  SSL_set_bio(client, clientBio, clientBio);
  SSL_set_bio(server, serverBio, serverBio);
  SSL_set_connect_state(client);
  SSL_set_accept_state(server);
  for (int round = 0; round < 64; ++round) {
    int c = SSL_do_handshake(client);
    int s = SSL_do_handshake(server);
    if (c == 1 && s == 1) return true;
    int ce = c == 1 ? SSL_ERROR_NONE : SSL_get_error(client, c);
    int se = s == 1 ? SSL_ERROR_NONE : SSL_get_error(server, s);
    bool cw = ce == SSL_ERROR_NONE || ce == SSL_ERROR_WANT_READ || ce == SSL_ERROR_WANT_WRITE;
    bool sw = se == SSL_ERROR_NONE || se == SSL_ERROR_WANT_READ || se == SSL_ERROR_WANT_WRITE;
    if (!cw || !sw) return false;
  }
  return false;
}

}  // namespace testpki
