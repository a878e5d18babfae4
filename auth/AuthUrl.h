// The URL pieces that authentication keys and answers on: the server key of
// the credential cache, the path prefix an entry covers, the realm key, and
// the Digest request URI (RFC 2617 section 3.2.2, "digest-uri").
#pragma once

#include <string>
#include <string_view>

#include "auth/AuthCacheEntry.h"

namespace vantrel {
namespace Vexlink {

// The server key of every credential answering a proxy challenge.
constexpr std::string_view kProxyServerKey = "HttpProxyServer";
// Joins a realm and the transaction's realm extension in a realm key.
constexpr std::string_view kRealmExtensionJoin = "||";

// Scheme and authority: the URL up to the first "/", "?" or "#" after "://"
// (from the start when there is no "://"), without any "user:password@".
std::string serverKeyOf(std::string_view url);

// The request-target of the URL: its path and query from the first "/" after
// "//" (or after the start), without the fragment; "/" when it has no path.
std::string requestUriOf(std::string_view url);

// The request-target of a CONNECT request: "host:port".
std::string connectRequestUri(std::string_view host, unsigned port);

// The path prefix a URL gives an entry: the URL up to its path's last "/"
// (the slash kept only when it ends the path), query and fragment dropped.
std::string pathPrefixCandidate(std::string_view url);

// A new entry takes the candidate; later the prefix changes only to a
// shorter candidate.
void widenPathPrefix(AuthCacheEntry& entry, std::string_view url);

// The realm, or realm + "||" + extension when there is an extension.
std::string realmKeyOf(std::string_view realm, std::string_view extension);

// The realm an answer names: the realm key without its "||" + extension tail.
std::string realmTextOf(const AuthCacheEntry& entry);

}  // namespace Vexlink
}  // namespace vantrel
