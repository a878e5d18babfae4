// The authenticator's answer to one challenge (RFC 7235 section 4.1): the
// cache entry of the server and realm, the host's interview when new
// credentials are needed, Digest nonce counting and stale nonces (RFC 2617
// section 3.2.1), the two legs of NTLM, and each object's stored headers.
#include "auth/Authenticator.h"

#include <openssl/crypto.h>

#include <vector>

#include "auth/AuthText.h"
#include "auth/AuthUrl.h"
#include "auth/Digest.h"
#include "auth/Md5.h"
#include "auth/Ntlm.h"

namespace vantrel {
namespace Vexlink {

namespace {

// A copy of a secret handed to the host's callback, wiped when it goes.
class SecretCopy {
 public:
  explicit SecretCopy(const std::string& text) : bytes_(text.begin(), text.end()) { bytes_.push_back('\0'); }
  ~SecretCopy() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  SecretCopy(const SecretCopy&) = delete;
  SecretCopy& operator=(const SecretCopy&) = delete;
  char* data() { return bytes_.data(); }

 private:
  std::vector<char> bytes_;
};

void takeSecret(std::string& into, const char* text, unsigned length) {
  if (!into.empty()) OPENSSL_cleanse(&into[0], into.size());
  into.assign(text ? text : "", text ? length : 0);
}

// Asks the host for the entry's user name and password. On entry the
// callback sees copies of the entry's current texts; it may point the
// outputs anywhere, and the bytes are copied before anything else runs.
bool askInterview(InterviewFunction interview, void* userData, const std::string& server, AuthCacheEntry& entry,
                  int retry, bool isProxy) {
  if (interview == nullptr) return false;
  SecretCopy user(entry.userName), password(entry.password);
  char* userText = user.data();
  char* passwordText = password.data();
  unsigned userLength = static_cast<unsigned>(entry.userName.size());
  unsigned passwordLength = static_cast<unsigned>(entry.password.size());
  char answer = interview(server.c_str(), entry.realmKey.c_str(), &userText, &userLength, &passwordText,
                          &passwordLength, static_cast<unsigned>(retry < 0 ? 0 : retry), isProxy ? 1u : 0u, userData);
  if (!answer) return false;
  takeSecret(entry.userName, userText, userLength);
  takeSecret(entry.password, passwordText, passwordLength);
  return true;
}

// Sets a server's entries aside for an answer made without the cache, and
// gives them back (dropping what the answer added) when the answer ends.
class SetAside {
 public:
  SetAside(CredentialCache& cache, const std::string& server, bool active)
      : cache_(cache), server_(server), active_(active) {
    if (active_) entries_ = cache_.setAside(server_);
  }
  ~SetAside() {
    try {
      giveBack();
    } catch (...) {
      // Out of memory while putting a map back: the set-aside entries are
      // lost, which forgets credentials and nothing more.
    }
  }
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;

  void giveBack() {
    if (!active_) return;
    active_ = false;
    cache_.giveBack(server_, std::move(entries_));
  }

 private:
  CredentialCache& cache_;
  std::string server_;
  bool active_;
  CredentialCache::RealmMap entries_;
};

bool hasNtlmToken(const AuthCacheEntry& e) { return e.scheme == kSchemeNtlm && !e.challengeToken.empty(); }

bool isNtlmValue(const std::string& value) { return value.size() > 5 && equalsNoCase(value.substr(0, 5), "NTLM "); }

bool sameProxy(const AuthCacheEntry& e, const AuthContext& context) {
  return equalsNoCase(e.proxyServer, context.proxy);
}

}  // namespace

DavAuthenticator::~DavAuthenticator() = default;

DavAuthenticator::ObjectHeaders& DavAuthenticator::headersOf(const AuthContext& context, const std::string& server) {
  ObjectHeaders& stored = objects_[context.object];
  // A value is applied only to the server or proxy it was made for.
  if (!equalsNoCase(stored.server, server)) {
    stored.headers.erase(std::string(kAuthorizationHeader));
    stored.server = server;
  }
  if (!equalsNoCase(stored.proxy, context.proxy)) {
    stored.headers.erase(std::string(kProxyAuthorizationHeader));
    stored.proxy = context.proxy;
  }
  return stored;
}

bool DavAuthenticator::buildHeader(AuthCacheEntry& entry, const std::string& url, const std::string& method,
                                   bool isProxy, bool widenPrefix, const AuthContext& context, ObjectHeaders& stored,
                                   const std::string& server) {
  AuthRequest request;
  request.isProxy = isProxy;
  if (isProxy && !context.connectUri.empty()) {
    // The 407 answered the CONNECT, not the request inside the tunnel.
    request.method = "CONNECT";
    request.uri = context.connectUri;
  } else {
    request.method = method;
    request.uri = requestUriOf(url);
    if (entry.scheme == kSchemeDigest && entry.qop == kQopAuthInt)
      request.bodyHash = context.bodyHash ? context.bodyHash() : md5Hex("");
  }
  bool built = buildAuthHeader(request, entry, stored.headers);
  if (built) {
    if (isProxy) {
      stored.proxy = context.proxy;
      entry.proxyServer = context.proxy;
    } else {
      stored.server = server;
    }
  }
  if (built && widenPrefix) widenPathPrefix(entry, url);
  return built;
}

bool DavAuthenticator::authenticate(InterviewFunction interview, void* userData, const std::string& responseHeaders,
                                    const std::string& server, const std::string& url,
                                    const std::string& realmExtension, const std::string& method, int retry,
                                    const AuthContext& context) {
  AuthCacheEntry fresh;
  bool isProxy = false;
  if (!parseChallenge(url, responseHeaders, fresh, isProxy, remembered_)) return false;
  const std::string serverKey = isProxy ? std::string(kProxyServerKey) : server;
  if (!isProxy && !realmExtension.empty()) {
    fresh.realmExtension = realmExtension;
    fresh.realmKey = realmKeyOf(fresh.realmKey, realmExtension);
  }
  ObjectHeaders& stored = headersOf(context, server);
  const std::string name(authHeaderName(isProxy));
  const bool alreadyStored = stored.headers.count(name) != 0;

  // The server's answer to our first NTLM leg: the second leg finishes the
  // handshake with the credentials the first leg was made with.
  if (hasNtlmToken(fresh) && alreadyStored && isNtlmValue(stored.headers[name]) && processNtlmSession().inProgress()) {
    if (!buildHeader(fresh, url, method, isProxy, false, context, stored, server)) return false;
    if (context.useCache)
      if (AuthCacheEntry* cached = cache_.find(serverKey, fresh.realmKey)) widenPathPrefix(*cached, url);
    return true;
  }

  cache_.realmsOf(serverKey);
  SetAside aside(cache_, serverKey, !context.useCache);
  AuthCacheEntry* entry = cache_.find(serverKey, fresh.realmKey);
  const bool created = entry == nullptr;
  if (created) {
    if (!askInterview(interview, userData, serverKey, fresh, retry, isProxy)) return false;
    entry = &cache_.insertNew(serverKey, fresh, url);
    entry->proxyServer = isProxy ? context.proxy : std::string();
  }

  bool ask = false;
  if (alreadyStored && !created) {
    if (entry->scheme == kSchemeDigest) {
      adoptDigestChallenge(*entry, fresh);
      if (fresh.stale && (!isProxy || sameProxy(*entry, context)))
        return buildHeader(*entry, url, method, isProxy, false, context, stored, server);
    }
    // Basic, Digest without stale, NTLM without a token: what we sent was
    // refused.
    ask = true;
  }
  // The credentials of one proxy go to another only with the host's word.
  if (isProxy && !created && !sameProxy(*entry, context)) ask = true;
  if (ask && !askInterview(interview, userData, serverKey, *entry, retry, isProxy)) {
    const std::string realmKey = entry->realmKey;
    aside.giveBack();
    cache_.remove(serverKey, realmKey);
    return false;
  }

  if (entry->scheme == kSchemeNtlm) entry->challengeToken.clear();  // a new handshake
  if (alreadyStored) {
    stored.headers.clear();
    return buildHeader(*entry, url, method, isProxy, false, context, stored, server);
  }
  return buildHeader(*entry, url, method, isProxy, true, context, stored, server);
}

bool DavAuthenticator::startTransaction(const std::string& server, const std::string& url,
                                        const std::string& realmExtension, const std::string& method,
                                        const AuthContext& context) {
  ObjectHeaders& stored = objects_[context.object];
  stored.headers.clear();
  stored.server = server;
  stored.proxy = context.proxy;
  if (!context.useCache) return false;
  AuthCacheEntry* entry = cache_.findForUrl(server, url, realmExtension);
  if (entry == nullptr) return false;
  if (entry->scheme == kSchemeNtlm) entry->challengeToken.clear();
  return buildHeader(*entry, url, method, false, false, context, stored, server);
}

std::string DavAuthenticator::applyStoredHeaders(const std::string& transientHeaders, const std::string& server,
                                                 const AuthContext& context) {
  return applyStoredAuthHeaders(transientHeaders, headersOf(context, server).headers);
}

void DavAuthenticator::keepObjects(const std::set<uint64_t>& objects) {
  for (auto it = objects_.begin(); it != objects_.end();) {
    if (objects.count(it->first) == 0)
      it = objects_.erase(it);
    else
      ++it;
  }
}

StoredAuthHeaders DavAuthenticator::storedHeaders(uint64_t object) const {
  auto it = objects_.find(object);
  return it == objects_.end() ? StoredAuthHeaders() : it->second.headers;
}

bool DavAuthenticator::getCachedCredentials(const std::string& server, const std::string& url,
                                            const std::string& realmExtension, const char** realm, const char** user) {
  return cache_.getCachedCredentials(server, url, realmExtension, realm, user);
}

void DavAuthenticator::flushAuthHeaders() {
  cache_.flushAll();
  for (auto& object : objects_) object.second.headers.clear();
}

void DavAuthenticator::flushAuthHeadersForServer(const std::string& server) { cache_.flushServer(server); }

void DavAuthenticator::flushAuthHeadersForRealmExtension(const std::string& extension) {
  cache_.flushRealmExtension(extension);
}

DavAuthenticator& processAuthenticator() {
  static DavAuthenticator authenticator;
  return authenticator;
}

}  // namespace Vexlink
}  // namespace vantrel
