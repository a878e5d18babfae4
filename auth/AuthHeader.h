// Authorization and Proxy-Authorization values (RFC 7235 sections 4.2 and
// 4.4): Basic (RFC 7617 section 2), Digest (RFC 2617 section 3.2.2) and NTLM
// (MS-NLMP over HTTP), stored in a map of authorization headers.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "auth/AuthCacheEntry.h"
#include "auth/AuthText.h"

namespace vantrel {
namespace Vexlink {

class NtlmSession;

constexpr std::string_view kAuthorizationHeader = "Authorization";
constexpr std::string_view kProxyAuthorizationHeader = "Proxy-Authorization";

// Stored authorization headers, name -> value: at most "Authorization" and
// "Proxy-Authorization". Each object keeps its own map.
using StoredAuthHeaders = std::map<std::string, std::string, LessNoCase>;

// "Proxy-Authorization" for a proxy challenge, else "Authorization".
std::string_view authHeaderName(bool isProxy);

// A value as stored: white space trimmed at both ends, and a tab put after
// every "\n" that no space or tab follows.
std::string foldStoredValue(std::string_view value);

// "Basic " + base64(user ":" password). Empty when the user name holds a
// colon (RFC 7617 section 2), a line break or a NUL.
std::string basicHeaderValue(std::string_view user, std::string_view password);

// What one answer is made for.
struct AuthRequest {
  std::string uri;     // the request-target as the request line carries it
  std::string method;  // "CONNECT" with uri "host:port" for a tunnel's 407
  bool isProxy = false;
  std::string_view body;        // the entity body, hashed for qop auth-int
  std::string bodyHash;         // or its MD5 as hexadecimal text (wins when not empty)
  NtlmSession* ntlm = nullptr;  // null: the process-wide session
};

// Builds the value for the entry's scheme and stores it under the header
// name, replacing the previous value. The nonce count goes up by one and a
// client nonce is made when the entry has none. False, and nothing stored
// under that name, when no answer can be made: no known scheme, an unknown
// Digest algorithm, a value that cannot stand in a header line, or a failed
// NTLM leg.
bool buildAuthHeader(const AuthRequest& request, AuthCacheEntry& entry, StoredAuthHeaders& stored);

bool buildAuthHeader(const std::string& uri, const std::string& method, AuthCacheEntry& entry, bool isProxy,
                     StoredAuthHeaders& stored);

// The transient request headers ("Name: value\r\n" lines) with the stored
// headers applied: every "Authorization" line (name matched ignoring case) is
// dropped and the stored one takes the place of the first (or goes in front
// when there was none); then the same for "Proxy-Authorization". A name with
// no stored value loses its lines. Other lines keep their text and order.
std::string applyStoredAuthHeaders(std::string_view transientHeaders, const StoredAuthHeaders& stored);

}  // namespace Vexlink
}  // namespace vantrel
