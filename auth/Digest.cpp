// Digest answers of RFC 2617 section 3.2.2: H(A1) (MD5 and MD5-sess over the
// hexadecimal H(A1), as the RFC's errata fix), H(A2) for auth and auth-int,
// the request-digest, and the parameter list of the Authorization value.
#include "auth/Digest.h"

#include <openssl/rand.h>

#include "auth/AuthText.h"
#include "auth/AuthUrl.h"
#include "auth/Base64.h"
#include "auth/Md5.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Any other value selects the older form of the answer, with no qop, nc or cnonce in either the
// hash or the header.
bool answersWithQop(int32_t qop) { return qop == kQopAuth || qop == kQopAuthInt || qop == kQopBoth; }

// A challenge offering both is answered with "auth".
const char* qopWord(int32_t qop) { return qop == kQopAuthInt ? "auth-int" : "auth"; }

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (std::string_view p : parts) {
    // A flag rather than out.empty() decides on the colon, so empty parts keep their place: "",
    // "r", "p" gives ":r:p".
    if (!first) out += ':';
    out += p;
    first = false;
  }
  return out;
}

// H(A2) with H(entity-body) given (used only for qop auth-int).
std::string ha2WithBodyHash(const AuthCacheEntry& e, std::string_view method, std::string_view uri,
                            std::string_view bodyHash) {
  // Only a pure auth-int offer hashes the body. kQopBoth falls through to method:uri, which must
  // agree with qopWord answering "auth" for it.
  if (e.qop == kQopAuthInt) return md5Hex(join({method, uri, bodyHash}));
  return md5Hex(join({method, uri}));
}

}  // namespace

std::string newClientNonce() {
  unsigned char bytes[kClientNonceBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
  // 21 bytes divide evenly by three, so the base64 text is 28 characters with no "=" padding.
  return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string quotedString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Only these two characters are escaped, so a"b becomes "a\"b". Line breaks pass through
    // unchanged, which is why digestHeaderValueWithBodyHash checks its values first.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string digestHa1(const AuthCacheEntry& e) {
  std::string ha1 = md5Hex(join({e.userName, realmTextOf(e), e.password}));
  // The second hash takes the hexadecimal text of the first, not its 16 raw bytes. It also ties
  // the result to the nonce and client nonce, so both must be set before this is called.
  if (e.algorithm == kAlgorithmMd5Sess) ha1 = md5Hex(join({ha1, e.nonce, e.clientNonce}));
  return ha1;
}

namespace {

// The request-digest with H(entity-body) given.
std::string responseWithBodyHash(const AuthCacheEntry& e, std::string_view method, std::string_view uri,
                                 std::string_view bodyHash) {
  std::string ha1 = digestHa1(e), ha2 = ha2WithBodyHash(e, method, uri, bodyHash);
  if (answersWithQop(e.qop)) return md5Hex(join({ha1, e.nonce, e.nonceCountText, e.clientNonce, qopWord(e.qop), ha2}));
  return md5Hex(join({ha1, e.nonce, ha2}));
}

}  // namespace

std::string digestHa2(const AuthCacheEntry& e, std::string_view method, std::string_view uri, std::string_view body) {
  return e.qop == kQopAuthInt ? ha2WithBodyHash(e, method, uri, md5Hex(body)) : ha2WithBodyHash(e, method, uri, "");
}

std::string digestResponse(const AuthCacheEntry& e, std::string_view method, std::string_view uri,
                           std::string_view body) {
  return e.qop == kQopAuthInt ? responseWithBodyHash(e, method, uri, md5Hex(body))
                              : responseWithBodyHash(e, method, uri, "");
}

std::string digestHeaderValue(const AuthCacheEntry& e, std::string_view method, std::string_view uri,
                              std::string_view body) {
  return e.qop == kQopAuthInt ? digestHeaderValueWithBodyHash(e, method, uri, md5Hex(body))
                              : digestHeaderValueWithBodyHash(e, method, uri, "");
}

std::string digestHeaderValueWithBodyHash(const AuthCacheEntry& e, std::string_view method, std::string_view uri,
                                          std::string_view bodyHash) {
  if (e.algorithm != kAlgorithmMd5 && e.algorithm != kAlgorithmMd5Sess) return std::string();
  std::string realm = realmTextOf(e);
  for (std::string_view v : {std::string_view(e.userName), std::string_view(realm), std::string_view(e.nonce), uri,
                             method, std::string_view(e.clientNonce), std::string_view(e.opaque)})
    if (hasLineBreakOrNul(v)) return std::string();
  bool qop = answersWithQop(e.qop);
  if (qop && e.clientNonce.empty()) return std::string();

  std::string out = "Digest username=" + quotedString(e.userName);
  out += ", realm=" + quotedString(realm);
  if (!e.nonce.empty()) out += ", nonce=" + quotedString(e.nonce);
  out += ", uri=" + quotedString(uri);
  if (qop) {
    // RFC 7616 section 3.4: qop, nc and algorithm are never quoted.
    out += std::string(", qop=") + qopWord(e.qop);
    out += ", nc=" + e.nonceCountText;
    out += ", cnonce=" + quotedString(e.clientNonce);
  }
  out += ", response=" + quotedString(responseWithBodyHash(e, method, uri, bodyHash));
  if (!e.opaque.empty()) out += ", opaque=" + quotedString(e.opaque);
  out += e.algorithm == kAlgorithmMd5Sess ? ", algorithm=MD5-sess" : ", algorithm=MD5";
  return out;
}

void adoptDigestChallenge(AuthCacheEntry& cached, const AuthCacheEntry& fresh) {
  // The count belongs to one nonce. When the server repeats the nonce, count and client nonce are
  // kept so numbering can continue; a new nonce starts again from 0.
  if (cached.nonce != fresh.nonce) {
    cached.nonce = fresh.nonce;
    cached.nonceCount = 0;
    cached.nonceCountText.clear();
    cached.clientNonce.clear();
  }
  if (cached.opaque != fresh.opaque) cached.opaque = fresh.opaque;
}

}  // namespace Vexlink
}  // namespace vantrel
