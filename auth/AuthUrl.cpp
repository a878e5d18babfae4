// URL pieces of authentication: server keys, path prefixes, realm keys and
// the request URI that a Digest answer hashes (RFC 2617 section 3.2.2).
#include "auth/AuthUrl.h"

#include "auth/AuthText.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Cuts URLs by plain text search, without decoding or normalizing, so the results keep the
// caller's spelling and letter case. split finds where the authority begins and ends, and
// serverKeyOf, requestUriOf and pathPrefixCandidate cut at those offsets. widenPathPrefix carries
// a candidate into a cache entry. realmKeyOf joins a realm with its extension, and realmTextOf
// takes them apart again.
struct UrlParts {
  size_t authorityBegin;  // after "//" (or 0)
  size_t authorityEnd;    // the first "/", "?" or "#" after it, or the end
};

UrlParts split(std::string_view url, std::string_view marker) {
  size_t mark = url.find(marker);
  size_t begin = mark == std::string_view::npos ? 0 : mark + marker.size();
  size_t end = url.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = url.size();
  return UrlParts{begin, end};
}

}  // namespace

std::string serverKeyOf(std::string_view url) {
  UrlParts p = split(url, "://");
  std::string_view authority = url.substr(p.authorityBegin, p.authorityEnd - p.authorityBegin);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(url.substr(0, p.authorityBegin)) + std::string(authority);
}

std::string requestUriOf(std::string_view url) {
  UrlParts p = split(url, "//");
  std::string_view rest = url.substr(p.authorityEnd);
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (rest.empty() || rest[0] != '/') return "/" + std::string(rest);
  return std::string(rest);
}

std::string connectRequestUri(std::string_view host, unsigned port) {
  // Brackets keep the port apart from the address's own colons: "::1" and 443 give "[::1]:443".
  bool ipv6 = host.find(':') != std::string_view::npos && !startsWith(host, "[");
  std::string out = ipv6 ? "[" + std::string(host) + "]" : std::string(host);
  return out + ":" + std::to_string(port);
}

std::string pathPrefixCandidate(std::string_view url) {
  UrlParts p = split(url, "://");
  size_t pathEnd = url.find_first_of("?#", p.authorityEnd);
  if (pathEnd == std::string_view::npos) pathEnd = url.size();
  std::string_view upToPath = url.substr(0, pathEnd);
  if (pathEnd == p.authorityEnd) return std::string(upToPath) + "/";
  if (upToPath.back() == '/') return std::string(upToPath);
  size_t slash = upToPath.rfind('/');
  return std::string(upToPath.substr(0, slash));
}

void widenPathPrefix(AuthCacheEntry& entry, std::string_view url) {
  std::string candidate = pathPrefixCandidate(url);
  if (entry.pathPrefix.empty() || candidate.size() < entry.pathPrefix.size()) entry.pathPrefix = candidate;
}

std::string realmKeyOf(std::string_view realm, std::string_view extension) {
  if (extension.empty()) return std::string(realm);
  return std::string(realm) + std::string(kRealmExtensionJoin) + std::string(extension);
}

std::string realmTextOf(const AuthCacheEntry& entry) {
  if (entry.realmExtension.empty()) return entry.realmKey;
  std::string tail = std::string(kRealmExtensionJoin) + entry.realmExtension;
  // Only the tail is cut, so a realm's own "||" survives: "a||b||x" with extension "x" gives
  // "a||b".
  if (endsWith(entry.realmKey, tail)) return entry.realmKey.substr(0, entry.realmKey.size() - tail.size());
  return entry.realmKey;
}

}  // namespace Vexlink
}  // namespace vantrel
