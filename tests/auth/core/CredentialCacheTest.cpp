// The credential cache: server keys ignore case, realm keys do not, entries
// apply below their path prefix for their realm extension, and the flushes.
#include <gtest/gtest.h>

#include <string>

#include "auth/AuthUrl.h"
#include "auth/CredentialCache.h"

namespace {

using namespace vantrel::Vexlink;

// Builds an entry as it looks before insertion. The user name is made from the realm so that a
// lookup result shows which entry was found.
AuthCacheEntry fresh(const std::string& realm, const std::string& extension = "") {
  AuthCacheEntry e;
  e.scheme = kSchemeBasic;
  // With an extension the key is realm, two bars, extension, so "a" and "ext" give "a||ext";
  // without one it is the realm alone. The extension is stored separately too, because URL lookups
  // and flushes match on it.
  e.realmKey = realmKeyOf(realm, extension);
  e.realmExtension = extension;
  e.userName = "user-" + realm;
  e.password = "pw";
  // Deliberately not zero, so that the insertion test can see the count being reset.
  e.nonceCount = 9;
  return e;
}

TEST(CredentialCacheInsert, NewEntryTakesPrefixZeroCountAndAClientNonce) {
  CredentialCache cache;
  AuthCacheEntry& e = cache.insertNew("http://h", fresh("r"), "http://h/a/b.txt");
  EXPECT_EQ(e.pathPrefix, "http://h/a");
  EXPECT_EQ(e.nonceCount, 0);
  EXPECT_EQ(e.clientNonce.size(), 28u);
  EXPECT_EQ(e.userName, "user-r");
  // Compares addresses, so the returned reference must be the stored entry itself and not a copy.
  // Changes made through it reach the cache.
  EXPECT_EQ(cache.find("http://h", "r"), &e);
  EXPECT_EQ(cache.size(), 1u);
}

// Both inserts land under one server although the keys differ in case. Realms are compared
// exactly, so "Realm" and "realm" stay two entries and "REALM" finds neither.
TEST(CredentialCacheKeys, ServerKeyIgnoresCaseRealmKeyDoesNot) {
  CredentialCache cache;
  cache.insertNew("http://host", fresh("Realm"), "http://host/");
  cache.insertNew("HTTP://HOST", fresh("realm"), "http://host/");
  EXPECT_EQ(cache.size(), 2u);
  ASSERT_NE(cache.findServer("Http://Host"), nullptr);
  EXPECT_EQ(cache.findServer("Http://Host")->size(), 2u);
  EXPECT_EQ(cache.find("http://HOST", "Realm")->userName, "user-Realm");
  EXPECT_EQ(cache.find("http://host", "realm")->userName, "user-realm");
  EXPECT_EQ(cache.find("http://host", "REALM"), nullptr);
}

TEST(CredentialCacheLookup, FirstEntryWhosePrefixBeginsTheUrlAndWhoseExtensionMatches) {
  CredentialCache cache;
  cache.insertNew("http://h", fresh("b"), "http://h/docs/x.txt");
  cache.insertNew("http://h", fresh("a", "ext"), "http://h/docs/");
  cache.insertNew("http://h", fresh("c"), "http://h/");
  EXPECT_EQ(cache.findForUrl("http://h", "http://h/docs/y", "")->realmKey, "b");
  EXPECT_EQ(cache.findForUrl("http://h", "http://h/docs/y", "ext")->realmKey, "a||ext");
  EXPECT_EQ(cache.findForUrl("http://h", "http://h/other", "")->realmKey, "c");
  EXPECT_EQ(cache.findForUrl("http://h", "http://h/other", "ext"), nullptr);
  EXPECT_EQ(cache.findForUrl("http://elsewhere", "http://h/docs/y", ""), nullptr);
}

TEST(CredentialCacheLookup, CachedCredentialsGiveRealmKeyAndUser) {
  CredentialCache cache;
  cache.insertNew("http://h", fresh("r", "x"), "http://h/a/");
  const char* realm = nullptr;
  const char* user = nullptr;
  ASSERT_TRUE(cache.getCachedCredentials("http://h", "http://h/a/b", "x", &realm, &user));
  EXPECT_STREQ(realm, "r||x");
  EXPECT_STREQ(user, "user-r");
  // Either result may be left out by passing null, which turns the call into a plain yes or no.
  EXPECT_TRUE(cache.getCachedCredentials("http://h", "http://h/a/b", "x", nullptr, nullptr));
  // Cleared first, or the pointers from the successful call would still be set when the miss is
  // checked.
  realm = user = nullptr;
  EXPECT_FALSE(cache.getCachedCredentials("http://h", "http://h/z", "x", &realm, &user));
  EXPECT_EQ(realm, nullptr);
  EXPECT_EQ(user, nullptr);
}

// Lookup and removal have to treat case alike, or an entry could be found but never flushed.
TEST(CredentialCacheFlush, ServerKeyInUpperCaseRemovesTheLowerCaseEntries) {
  CredentialCache cache;
  cache.insertNew("http://host:81", fresh("r"), "http://host:81/");
  cache.insertNew("http://other", fresh("r"), "http://other/");
  cache.flushServer("HTTP://HOST:81");
  EXPECT_EQ(cache.findServer("http://host:81"), nullptr);
  EXPECT_EQ(cache.size(), 1u);
}

// Three entries match: r1 and r2 on the first server and r1 on the second. The other two stay,
// among them the second server's r1 without an extension.
TEST(CredentialCacheFlush, RealmExtensionRemovesEveryMatchingEntryOfEveryServer) {
  CredentialCache cache;
  cache.insertNew("http://a", fresh("r1", "ext"), "http://a/");
  cache.insertNew("http://a", fresh("r2", "ext"), "http://a/");
  cache.insertNew("http://a", fresh("r3", "other"), "http://a/");
  cache.insertNew("http://b", fresh("r1", "ext"), "http://b/");
  cache.insertNew("http://b", fresh("r1"), "http://b/");
  EXPECT_EQ(cache.flushRealmExtension("ext"), 3u);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_NE(cache.find("http://a", "r3||other"), nullptr);
  EXPECT_NE(cache.find("http://b", "r1"), nullptr);
  EXPECT_EQ(cache.flushRealmExtension("EXT"), 0u);
}

// Proxy credentials sit under a fixed key instead of a URL, and they have to go as well.
TEST(CredentialCacheFlush, FlushAllEmptiesTheCache) {
  CredentialCache cache;
  cache.insertNew("http://a", fresh("r"), "http://a/");
  cache.insertNew(std::string(kProxyServerKey), fresh("p"), "http://b/");
  cache.flushAll();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.findServer("http://a"), nullptr);
}

// Setting aside moves the server's whole realm map out to the caller, so lookups find nothing in
// the meantime. Giving it back replaces what has been added since instead of merging, which drops
// "during" and leaves a size of 1.
TEST(CredentialCacheAside, EntriesSetAsideComeBackUnchangedAndAdditionsAreDropped) {
  CredentialCache cache;
  cache.insertNew("http://h", fresh("kept"), "http://h/");
  CredentialCache::RealmMap aside = cache.setAside("http://h");
  EXPECT_EQ(cache.find("http://h", "kept"), nullptr);
  cache.insertNew("http://h", fresh("during"), "http://h/");
  cache.giveBack("http://h", std::move(aside));
  EXPECT_NE(cache.find("http://h", "kept"), nullptr);
  EXPECT_EQ(cache.find("http://h", "during"), nullptr);
  EXPECT_EQ(cache.size(), 1u);
}

// The second call returns false because the entry has gone already. The other realm of the same
// server is untouched.
TEST(CredentialCacheRemove, RemovesOneEntry) {
  CredentialCache cache;
  cache.insertNew("http://h", fresh("a"), "http://h/");
  cache.insertNew("http://h", fresh("b"), "http://h/");
  EXPECT_TRUE(cache.remove("HTTP://h", "a"));
  EXPECT_FALSE(cache.remove("http://h", "a"));
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
