// The credential cache of the authenticator: entries by server key (letter
// case ignored) and realm key (exact), each covering the URLs below its path
// prefix (the protection space of RFC 7235 section 2.2).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "auth/AuthCacheEntry.h"
#include "auth/AuthText.h"

namespace vantrel {
namespace Vexlink {

// Wipes the password of an entry before freeing it.
struct AuthCacheEntryDeleter {
  void operator()(AuthCacheEntry* entry) const;
};
using AuthCacheEntryPtr = std::unique_ptr<AuthCacheEntry, AuthCacheEntryDeleter>;

class CredentialCache {
 public:
  using RealmMap = std::map<std::string, AuthCacheEntryPtr>;      // realm key, byte order
  using ServerMap = std::map<std::string, RealmMap, LessNoCase>;  // server key, case ignored

  // The realm map of a server, made empty when missing.
  RealmMap& realmsOf(const std::string& serverKey);
  const RealmMap* findServer(const std::string& serverKey) const;

  AuthCacheEntry* find(const std::string& serverKey, const std::string& realmKey);

  // Inserts a copy of a freshly read challenge (replacing an entry of the same
  // realm key): path prefix from the URL, nonce count 0, a new client nonce.
  AuthCacheEntry& insertNew(const std::string& serverKey, const AuthCacheEntry& fresh, std::string_view url);

  bool remove(const std::string& serverKey, const std::string& realmKey);

  // The first entry of the server, in realm-key order, whose path prefix
  // begins the URL and whose realm extension equals the given one.
  AuthCacheEntry* findForUrl(const std::string& serverKey, std::string_view url, std::string_view realmExtension);

  // Sets realm and user (each may be null) to that entry's realm key and user
  // name; false, outputs untouched, when there is none. The texts live as
  // long as the entry.
  bool getCachedCredentials(const std::string& serverKey, std::string_view url, std::string_view realmExtension,
                            const char** realm, const char** user);

  // Every entry of every server.
  void flushAll();
  // The server key (case ignored) and its entries.
  void flushServer(const std::string& serverKey);
  // Every entry, of every server, whose realm extension equals the text
  // exactly; the number removed.
  size_t flushRealmExtension(std::string_view extension);

  // For an answer made without the cache: the server's entries are set aside
  // for the call and given back after it (what the call added is dropped).
  RealmMap setAside(const std::string& serverKey);
  void giveBack(const std::string& serverKey, RealmMap entries);

  size_t size() const;

 private:
  ServerMap servers_;
};

}  // namespace Vexlink
}  // namespace vantrel
