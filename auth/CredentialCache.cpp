// Credential cache: server keys compared ignoring case, realm keys byte by
// byte, entries matched to URLs by path prefix (RFC 7235 section 2.2,
// RFC 7617 section 2.2 "protection space"), secrets wiped when dropped.
#include "auth/CredentialCache.h"

#include <openssl/crypto.h>

#include "auth/AuthUrl.h"
#include "auth/Digest.h"

namespace vantrel {
namespace Vexlink {

void AuthCacheEntryDeleter::operator()(AuthCacheEntry* entry) const {
  if (!entry) return;
  // A plain memset right before the delete could be optimised away as a dead store;
  // OPENSSL_cleanse is not. RealmMap holds AuthCacheEntryPtr, so erasing, replacing or flushing an
  // entry passes through here.
  if (!entry->password.empty()) OPENSSL_cleanse(&entry->password[0], entry->password.size());
  delete entry;
}

CredentialCache::RealmMap& CredentialCache::realmsOf(const std::string& serverKey) { return servers_[serverKey]; }

// Does not create the server, unlike realmsOf. A map emptied by remove or setAside still gives a
// non-null pointer.
const CredentialCache::RealmMap* CredentialCache::findServer(const std::string& serverKey) const {
  auto it = servers_.find(serverKey);
  return it == servers_.end() ? nullptr : &it->second;
}

// Uses find at both levels, because operator[] would leave an empty realm map behind for a server
// that was only asked about. The cache keeps ownership of the entry.
AuthCacheEntry* CredentialCache::find(const std::string& serverKey, const std::string& realmKey) {
  auto server = servers_.find(serverKey);
  if (server == servers_.end()) return nullptr;
  auto entry = server->second.find(realmKey);
  return entry == server->second.end() ? nullptr : entry->second.get();
}

AuthCacheEntry& CredentialCache::insertNew(const std::string& serverKey, const AuthCacheEntry& fresh,
                                           std::string_view url) {
  AuthCacheEntryPtr entry(new AuthCacheEntry(fresh));
  entry->pathPrefix = pathPrefixCandidate(url);
  entry->nonceCount = 0;
  entry->nonceCountText.clear();
  entry->clientNonce = newClientNonce();
  AuthCacheEntryPtr& slot = servers_[serverKey][entry->realmKey];
  // Frees an entry already held under this realm key, so earlier pointers to it become invalid.
  // The copy is complete by now, so fresh may itself be that entry.
  slot = std::move(entry);
  return *slot;
}

bool CredentialCache::remove(const std::string& serverKey, const std::string& realmKey) {
  auto server = servers_.find(serverKey);
  return server != servers_.end() && server->second.erase(realmKey) != 0;
}

AuthCacheEntry* CredentialCache::findForUrl(const std::string& serverKey, std::string_view url,
                                            std::string_view realmExtension) {
  auto server = servers_.find(serverKey);
  if (server == servers_.end()) return nullptr;
  for (auto& [realmKey, entry] : server->second)
    if (startsWith(url, entry->pathPrefix) && entry->realmExtension == realmExtension) return entry.get();
  return nullptr;
}

bool CredentialCache::getCachedCredentials(const std::string& serverKey, std::string_view url,
                                           std::string_view realmExtension, const char** realm, const char** user) {
  AuthCacheEntry* entry = findForUrl(serverKey, url, realmExtension);
  if (!entry) return false;
  if (realm) *realm = entry->realmKey.c_str();
  if (user) *user = entry->userName.c_str();
  return true;
}

void CredentialCache::flushAll() { servers_.clear(); }

void CredentialCache::flushServer(const std::string& serverKey) { servers_.erase(serverKey); }

size_t CredentialCache::flushRealmExtension(std::string_view extension) {
  size_t removed = 0;
  for (auto& [serverKey, realms] : servers_) {
    for (auto it = realms.begin(); it != realms.end();) {
      if (it->second->realmExtension == extension) {
        // erase returns the next position; incrementing the erased iterator would be undefined.
        it = realms.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
  }
  return removed;
}

CredentialCache::RealmMap CredentialCache::setAside(const std::string& serverKey) {
  RealmMap aside;
  auto server = servers_.find(serverKey);
  // The swap moves the map, not the entries, so pointers to them stay valid while the returned map
  // lives. The server key remains with an empty map, and lookups miss until giveBack.
  if (server != servers_.end()) aside.swap(server->second);
  return aside;
}

// Replaces the whole map, so entries inserted since setAside are destroyed and their passwords
// wiped.
void CredentialCache::giveBack(const std::string& serverKey, RealmMap entries) {
  servers_[serverKey] = std::move(entries);
}

size_t CredentialCache::size() const {
  size_t n = 0;
  for (const auto& [serverKey, realms] : servers_) n += realms.size();
  return n;
}

}  // namespace Vexlink
}  // namespace vantrel
