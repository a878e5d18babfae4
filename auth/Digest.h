// HTTP Digest access authentication answers (RFC 2617 section 3.2.2 with the
// errata to its MD5-sess rule, RFC 7616 section 3.4): the hashes, the client
// nonce and the Authorization value.
#pragma once

#include <string>
#include <string_view>

#include "auth/AuthCacheEntry.h"

namespace vantrel {
namespace Vexlink {

// Random bytes behind one client nonce (the nonce is their base64 text).
constexpr size_t kClientNonceBytes = 21;

// A fresh client nonce from OpenSSL's random generator; empty only if the
// generator fails.
std::string newClientNonce();

// A quoted-string of the text: '"' and '\' escaped with a backslash.
std::string quotedString(std::string_view text);

// H(A1): MD5 of user:realm:password; for MD5-sess, MD5 of that hexadecimal
// hash followed by :nonce:cnonce (RFC 2617 section 3.2.2.2, erratum 1649).
std::string digestHa1(const AuthCacheEntry& entry);

// H(A2): MD5 of method:uri, for qop auth-int method:uri:H(entity-body).
std::string digestHa2(const AuthCacheEntry& entry, std::string_view method, std::string_view uri,
                      std::string_view body);

// The request-digest (RFC 2617 section 3.2.2.1) for the entry's current
// nonce, nonce-count text and client nonce.
std::string digestResponse(const AuthCacheEntry& entry, std::string_view method, std::string_view uri,
                           std::string_view body);

// The header value "Digest username=..., response=..." for the entry as it
// stands (nonce count and client nonce already set). Empty when the entry
// cannot be answered: an algorithm other than MD5 and MD5-sess, or a line
// break or NUL in a value that the header would carry.
std::string digestHeaderValue(const AuthCacheEntry& entry, std::string_view method, std::string_view uri,
                              std::string_view body);

// The same with H(entity-body) given as its hexadecimal text, for a body the
// caller hashed as it read it (a file); read only for qop auth-int.
std::string digestHeaderValueWithBodyHash(const AuthCacheEntry& entry, std::string_view method, std::string_view uri,
                                          std::string_view bodyHash);

// A new challenge for a cached entry: a changed nonce resets the nonce count
// and the client nonce (a fresh one is made for the next answer); a changed
// opaque is taken.
void adoptDigestChallenge(AuthCacheEntry& cached, const AuthCacheEntry& fresh);

}  // namespace Vexlink
}  // namespace vantrel
