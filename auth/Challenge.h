// Reads the challenges of a 401 or 407 response (RFC 7235 sections 2.1 and
// 4.1): Basic (RFC 7617), Digest (RFC 2617 section 3.2.1) and NTLM, and fills
// a fresh credential-cache entry from the one this client answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "auth/AuthCacheEntry.h"

namespace vantrel {
namespace Vexlink {

// At most this many challenge header lines of one response are read.
constexpr size_t kMaxChallengeHeaders = 64;

struct AuthParam {
  std::string name;   // as the server wrote it
  std::string value;  // unquoted, escapes removed
};

struct Challenge {
  std::string scheme;   // as the server wrote it
  std::string token68;  // the token after the scheme ("NTLM TlRM...="), when there is one
  std::vector<AuthParam> params;

  // The value of the parameter (name ignoring case; the last one wins), or null.
  const std::string* param(std::string_view name) const;
};

// Appends the challenges of one WWW-Authenticate or Proxy-Authenticate value,
// in order, to out. False when the value is beyond the tokenizer's limits
// (nothing is appended then).
bool parseChallengeList(std::string_view value, std::vector<Challenge>& out);

// The values of the challenge headers of a raw response header block (a status
// line and "Name: value" lines, folded lines joined): the Proxy-Authenticate
// values when there is one (isProxy := true), else the WWW-Authenticate values.
std::vector<std::string> challengeHeaderValues(std::string_view headers, bool& isProxy);

// The Digest qop directive's offer: "auth", "auth-int", both, or neither.
int32_t qopFromDirective(std::string_view value);

// Fills entry from one challenge: scheme, realm key, and for Digest nonce,
// opaque, domain, stale, algorithm and qop; for NTLM the server's token.
// False (entry untouched) when the scheme is none of the three.
bool entryFromChallenge(const Challenge& challenge, AuthCacheEntry& entry);

// True when the entry's challenge can be answered as it stands: a known
// scheme, an algorithm this client computes, and a qop offer it can take.
bool isUsableChallenge(const AuthCacheEntry& entry);

// The scheme, algorithm and qop of the last challenge read for a URL; a later
// challenge under that URL that cannot be answered as it stands takes them.
struct RememberedChallenge {
  std::string url;
  int32_t scheme = kSchemeNone;
  int32_t algorithm = kAlgorithmMd5;
  int32_t qop = kQopNeither;
};

// The process-wide remembered challenge that the three-argument form uses.
RememberedChallenge& processRememberedChallenge();

// Reads the response header block into a fresh entry and answers whether the
// entry holds a challenge to answer. Of several challenges the first Digest
// that is usable as it stands wins, then NTLM, then Basic, then a Digest that
// is not. A response that names no known scheme is never answered.
bool parseChallenge(const std::string& url, const std::string& responseHeaders, AuthCacheEntry& entry, bool& isProxy,
                    RememberedChallenge& remembered);
bool parseChallenge(const std::string& url, const std::string& responseHeaders, AuthCacheEntry& entry, bool& isProxy);

}  // namespace Vexlink
}  // namespace vantrel
