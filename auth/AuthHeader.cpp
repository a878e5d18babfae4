// Builds and stores authorization values: the nonce count of RFC 2617
// section 3.2.2 ("%08lx"), Basic of RFC 7617 section 2, Digest, and the two
// NTLM legs; a value is stored only when it can stand in one header line.
#include "auth/AuthHeader.h"

#include <cstdint>
#include <cstdio>

#include "auth/Base64.h"
#include "auth/Digest.h"
#include "auth/Ntlm.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Turns a cache entry into one header value and later merges stored values into the request's
// header text. buildAuthHeader picks a value builder by scheme, folds its result and puts it in
// the caller's StoredAuthHeaders map, which applyStoredAuthHeaders reads afterwards. An empty
// string stands for "no value" between these steps. The entry changes on the way: its nonce count
// goes up, and Digest may give it a client nonce.
constexpr size_t kNonceCountTextBytes = 8;

void countNonce(AuthCacheEntry& e) {
  // Adding in uint32_t keeps the step past 0x7fffffff free of signed overflow; a count of 9
  // becomes 10, with the text "0000000a".
  uint32_t count = static_cast<uint32_t>(e.nonceCount) + 1;
  e.nonceCount = static_cast<int32_t>(count);
  char text[kNonceCountTextBytes + 1];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(count));
  e.nonceCountText = text;
}

std::string ntlmHeaderValue(const AuthRequest& request, const AuthCacheEntry& e) {
  NtlmSession& session = request.ntlm ? *request.ntlm : processNtlmSession();
  std::string token = session.token(e.challengeToken, e.userName, e.password);
  return token.empty() ? std::string() : "NTLM " + token;
}

// Replaces the lines of one header name as applyStoredAuthHeaders describes.
std::string applyOne(std::string_view headers, std::string_view name, const StoredAuthHeaders& stored) {
  std::string line;
  auto it = stored.find(std::string(name));
  if (it != stored.end() && !it->second.empty() && !hasLineBreakOrNul(it->second))
    line = std::string(name) + ": " + it->second + "\r\n";
  std::string out;
  bool placed = false;
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t eol = headers.find('\n', pos);
    // A last line without "\n" ends where the text ends; npos + 1 would wrap to 0 and the loop
    // would never finish.
    size_t next = eol == std::string_view::npos ? headers.size() : eol + 1;
    std::string_view current = headers.substr(pos, next - pos);
    pos = next;
    size_t colon = current.find(':');
    if (colon != std::string_view::npos && equalsNoCase(current.substr(0, colon), name)) {
      if (!placed) out += line;
      placed = true;
      continue;
    }
    out += current;
  }
  return placed ? out : line + out;
}

}  // namespace

// Each pass puts a missing header in front, so when neither name was there Proxy-Authorization
// ends up before Authorization.
std::string applyStoredAuthHeaders(std::string_view transientHeaders, const StoredAuthHeaders& stored) {
  std::string withOrigin = applyOne(transientHeaders, kAuthorizationHeader, stored);
  return applyOne(withOrigin, kProxyAuthorizationHeader, stored);
}

std::string_view authHeaderName(bool isProxy) { return isProxy ? kProxyAuthorizationHeader : kAuthorizationHeader; }

std::string foldStoredValue(std::string_view value) {
  size_t b = 0, e = value.size();
  while (b < e && isAsciiSpace(value[b])) ++b;
  while (e > b && isAsciiSpace(value[e - 1])) --e;
  std::string out;
  // Trimming has removed any outer "\n", so only inner ones are met: "a\nb" becomes "a\n\tb",
  // while "a\n b" stays as it is.
  for (size_t i = b; i < e; ++i) {
    out += value[i];
    if (value[i] == '\n' && !(i + 1 < e && (value[i + 1] == ' ' || value[i + 1] == '\t'))) out += '\t';
  }
  return out;
}

std::string basicHeaderValue(std::string_view user, std::string_view password) {
  if (user.find(':') != std::string_view::npos || hasLineBreakOrNul(user)) return std::string();
  std::string pair(user);
  pair += ':';
  pair += password;
  return "Basic " + base64Encode(pair);
}

bool buildAuthHeader(const AuthRequest& request, AuthCacheEntry& entry, StoredAuthHeaders& stored) {
  std::string name(authHeaderName(request.isProxy));
  // Erased first so that a failed build leaves no earlier answer to be sent again.
  stored.erase(name);
  // Runs before the switch because the Digest value is made from the entry; other schemes and
  // failed builds advance the count too.
  countNonce(entry);
  std::string value;
  switch (entry.scheme) {
    case kSchemeBasic:
      value = basicHeaderValue(entry.userName, entry.password);
      break;
    case kSchemeDigest:
      if (entry.clientNonce.empty()) entry.clientNonce = newClientNonce();
      // DavAuthenticator::buildHeader fills bodyHash only for qop auth-int and leaves body empty,
      // so its other Digest answers take the first call.
      value = request.bodyHash.empty()
                  ? digestHeaderValue(entry, request.method, request.uri, request.body)
                  : digestHeaderValueWithBodyHash(entry, request.method, request.uri, request.bodyHash);
      break;
    case kSchemeNtlm:
      value = ntlmHeaderValue(request, entry);
      break;
    default:
      break;  // a scheme this client does not know is never answered
  }
  value = foldStoredValue(value);
  if (value.empty()) return false;
  stored[name] = std::move(value);
  return true;
}

// Leaves body and bodyHash empty and ntlm null, so an NTLM answer uses the process-wide session.
bool buildAuthHeader(const std::string& uri, const std::string& method, AuthCacheEntry& entry, bool isProxy,
                     StoredAuthHeaders& stored) {
  AuthRequest request;
  request.uri = uri;
  request.method = method;
  request.isProxy = isProxy;
  return buildAuthHeader(request, entry, stored);
}

}  // namespace Vexlink
}  // namespace vantrel
