// One credential-cache entry per server key and realm key: what a 401 or 407
// challenge told us (RFC 7235 section 2, RFC 2617 section 3.2.1) and the
// credentials and Digest counters that answer it.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {
namespace Vexlink {

enum AuthScheme : int32_t {
  kSchemeNone = 0,
  kSchemeBasic = 1,
  kSchemeDigest = 2,
  kSchemeNtlm = 3,
};

enum AuthAlgorithm : int32_t {
  kAlgorithmMd5 = 0,
  kAlgorithmMd5Sess = 1,
  kAlgorithmOther = 2,  // a Digest algorithm this client cannot compute
  kAlgorithmBasic = 3,  // set with Basic (and NTLM), which have no algorithm
};

enum AuthQop : int32_t {
  kQopNeither = 0,  // a qop directive that offers neither "auth" nor "auth-int"
  kQopNone = 1,     // no qop directive (RFC 2069 answer)
  kQopAuth = 2,
  kQopAuthInt = 3,
  kQopBoth = 4,
};

struct AuthCacheEntry {
  std::string realmKey;  // realm, or realm + "||" + realm extension
  int32_t scheme = kSchemeNone;
  int32_t algorithm = kAlgorithmMd5;
  bool stale = false;
  std::string challengeToken;  // the server's NTLM token (base64) of the second leg
  std::string pathPrefix;
  std::string realmExtension;
  std::string userName;
  std::string password;
  std::string domain;  // the Digest domain directive: kept, not used
  std::string nonce;
  std::string opaque;
  int32_t qop = kQopNeither;
  int32_t nonceCount = 0;
  std::string nonceCountText;  // eight lower-case hexadecimal digits
  std::string clientNonce;
  // For a proxy challenge: the proxy (its server key) the credentials were
  // last given to. Every proxy shares one server key, so this keeps one
  // proxy's credentials from going to another without the host's word.
  std::string proxyServer;
};

}  // namespace Vexlink
}  // namespace vantrel
