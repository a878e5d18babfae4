// The authenticator: answers the 401 and 407 challenges of a transaction
// (RFC 7235 section 4.1) from a credential cache kept by server and realm and
// through the host's interview callback, and keeps each object's own stored
// Authorization and Proxy-Authorization values for its next requests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "auth/AuthHeader.h"
#include "auth/Challenge.h"
#include "auth/CredentialCache.h"

namespace vantrel {
namespace Vexlink {

// The host's interview callback (Http::InterviewCallback): asked for a user
// name and password; answers non-zero after setting the four outputs.
using InterviewFunction = char (*)(const char* server, const char* realm, char** user, unsigned* userLength,
                                   char** password, unsigned* passwordLength, unsigned retry, unsigned isProxy,
                                   void* userData);

// The retry counts the default callbacks act on: -1 at the start of every
// transaction, then one more for each 401 or 407 of it.
constexpr int kFirstAuthRetry = -1;
constexpr int kLastAuthRetry = 5;

// What an answer needs to know about the request beyond its URL and method.
struct AuthContext {
  uint64_t object = 0;     // the transaction object: its stored headers are its own
  bool useCache = true;    // false: credentials last only as long as the call
  std::string proxy;       // server key of the proxy the request went through; "" when direct
  std::string connectUri;  // "host:port" when the request was a CONNECT (https through a proxy)
  // MD5 of the request body as hexadecimal text; asked for only by a qop
  // auth-int answer. Unset: the empty body.
  std::function<std::string()> bodyHash;
};

class IAuthenticator {
 public:
  virtual ~IAuthenticator() = default;

  // Answers the challenge in responseHeaders: true when a header was stored
  // for the object, false when there is nothing to answer with.
  virtual bool authenticate(InterviewFunction interview, void* userData, const std::string& responseHeaders,
                            const std::string& server, const std::string& url, const std::string& realmExtension,
                            const std::string& method, int retry, const AuthContext& context) = 0;
  // The realm key and user name of the entry of the server that covers the
  // URL for the realm extension (each output may be null).
  virtual bool getCachedCredentials(const std::string& server, const std::string& url,
                                    const std::string& realmExtension, const char** realm, const char** user) = 0;
  // Every cached entry and every object's stored headers.
  virtual void flushAuthHeaders() = 0;
  // The entries of one server key (letter case ignored).
  virtual void flushAuthHeadersForServer(const std::string& server) = 0;
  // The entries, of every server, made under this realm extension.
  virtual void flushAuthHeadersForRealmExtension(const std::string& extension) = 0;

  // A new transaction of the object: its stored headers go; with the cache,
  // the entry that covers the URL answers at once with an Authorization
  // value. True when one was stored.
  virtual bool startTransaction(const std::string& server, const std::string& url, const std::string& realmExtension,
                                const std::string& method, const AuthContext& context) = 0;
  // The object's transient request headers with its stored headers applied;
  // a stored value made for another server or proxy is dropped first.
  virtual std::string applyStoredHeaders(const std::string& transientHeaders, const std::string& server,
                                         const AuthContext& context) = 0;
  // Forgets the stored headers of every object not in the set (objects that
  // are gone).
  virtual void keepObjects(const std::set<uint64_t>& objects) = 0;
};

class DavAuthenticator : public IAuthenticator {
 public:
  DavAuthenticator() = default;
  DavAuthenticator(const DavAuthenticator&) = delete;
  DavAuthenticator& operator=(const DavAuthenticator&) = delete;
  ~DavAuthenticator() override;

  bool authenticate(InterviewFunction interview, void* userData, const std::string& responseHeaders,
                    const std::string& server, const std::string& url, const std::string& realmExtension,
                    const std::string& method, int retry, const AuthContext& context) override;
  bool getCachedCredentials(const std::string& server, const std::string& url, const std::string& realmExtension,
                            const char** realm, const char** user) override;
  void flushAuthHeaders() override;
  void flushAuthHeadersForServer(const std::string& server) override;
  void flushAuthHeadersForRealmExtension(const std::string& extension) override;

  bool startTransaction(const std::string& server, const std::string& url, const std::string& realmExtension,
                        const std::string& method, const AuthContext& context) override;
  std::string applyStoredHeaders(const std::string& transientHeaders, const std::string& server,
                                 const AuthContext& context) override;
  void keepObjects(const std::set<uint64_t>& objects) override;

  // For tests and for the hook that keeps an NTLM connection: what is stored
  // for the object now (empty when nothing).
  StoredAuthHeaders storedHeaders(uint64_t object) const;
  const CredentialCache& cache() const { return cache_; }

 private:
  // One object's stored headers and whom each was made for.
  struct ObjectHeaders {
    StoredAuthHeaders headers;
    std::string server;  // the server key the Authorization value answers
    std::string proxy;   // the proxy the Proxy-Authorization value answers
  };

  ObjectHeaders& headersOf(const AuthContext& context, const std::string& server);
  bool buildHeader(AuthCacheEntry& entry, const std::string& url, const std::string& method, bool isProxy,
                   bool widenPrefix, const AuthContext& context, ObjectHeaders& stored, const std::string& server);

  CredentialCache cache_;
  RememberedChallenge remembered_;
  std::map<uint64_t, ObjectHeaders> objects_;
};

// The process-wide authenticator of the exported functions, made on first use.
DavAuthenticator& processAuthenticator();

// The transaction a default callback works on: the Http object's operations
// that the authenticator uses, and what it needs to know about the request.
class AuthTransaction {
 public:
  virtual ~AuthTransaction() = default;
  virtual int retryCount() = 0;
  virtual std::string url() = 0;
  virtual std::string methodName() = 0;
  virtual std::string responseHeaders() = 0;
  virtual std::string realmExtension() = 0;
  virtual InterviewFunction interview() = 0;
  virtual std::string transientHeaders() = 0;
  virtual void setTransientHeaders(const std::string& headers) = 0;
  virtual AuthContext context(bool useCache) = 0;
};

// The default authentication callback: at retry -1 the cached answer for the
// URL, at 0..5 the answer to the challenge, applied to the transient headers.
// False (the caller stops the transaction) for any other retry count or when
// the challenge cannot be answered.
bool runDefaultAuthentication(IAuthenticator& authenticator, AuthTransaction& transaction, void* userData,
                              bool useCache);

}  // namespace Vexlink
}  // namespace vantrel
