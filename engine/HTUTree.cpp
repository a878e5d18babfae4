// URL trees: per tree name, host and port, the realms with their contexts and
// the path templates that lead to them. Trees live in 101 buckets hashed by
// host name and expire 12 hours after their creation.
#include "engine/HTUTree.h"

#include <cstring>

#include "engine/HTList.h"
#include "engine/HTMemory.h"
#include "engine/HTString.h"

namespace {

// The table of bucket lists is allocated by the first HTUTree_new and dropped by
// HTUTree_deleteAll. A tree owns its realms and templates, while a template only points at a realm
// of the same tree, so many paths can lead to one context. Lookups go through HTUTree_find, which
// also removes an expired tree when it meets one; no other code here checks the age.
HTList** gTrees = nullptr;

// Reducing at each step keeps the result in 0..100: "ab" gives 97, then (97 * 3 + 98) % 101 = 86.
// The hash is case-sensitive, as is the strcmp in HTUTree_find, so one host must always be spelled
// the same way.
int bucketOf(const char* host) {
  unsigned int h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(host); *p; p++)
    h = (h * 3 + *p) % HT_UTREE_HASH_SIZE;
  return static_cast<int>(h);
}

HTURealm* findRealm(HTUTree* tree, const char* realm) {
  HTList* cursor = tree->realms;
  HTURealm* entry;
  while ((entry = static_cast<HTURealm*>(HTList_nextObject(&cursor)))) {
    if (strcmp(entry->realm, realm) == 0) return entry;
  }
  return nullptr;
}

// The tree must already be out of its bucket, or the bucket itself about to go, since nothing is
// unlinked here. Templates are freed without touching their realm, which is released once through
// the realms list.
void deleteTree(HTUTree* tree) {
  HTList* cursor = tree->templates;
  HTUTemplate* tmpl;
  while ((tmpl = static_cast<HTUTemplate*>(HTList_nextObject(&cursor)))) {
    HTMemory_free(tmpl->tmplate);
    HTMemory_free(tmpl);
  }
  HTList_delete(tree->templates);
  cursor = tree->realms;
  HTURealm* realm;
  while ((realm = static_cast<HTURealm*>(HTList_nextObject(&cursor)))) {
    // Without a gc the context is left alone and stays the caller's to free.
    if (tree->gc && realm->context) tree->gc(realm->context);
    HTMemory_free(realm->realm);
    HTMemory_free(realm);
  }
  HTList_delete(tree->realms);
  HTMemory_free(tree->name);
  HTMemory_free(tree->host);
  HTMemory_free(tree);
}

}  // namespace

HTUTree* HTUTree_find(const char* name, const char* host, int port) {
  if (!gTrees || !name || !host) return nullptr;
  HTList* bucket = gTrees[bucketOf(host)];
  HTList* cursor = bucket;
  HTUTree* tree;
  while ((tree = static_cast<HTUTree*>(HTList_nextObject(&cursor)))) {
    if (strcmp(tree->name, name) == 0 && strcmp(tree->host, host) == 0 && tree->port == port) {
      // Age counts from creation and use does not renew it: a tree made at 1000 is still returned
      // at 44200 and deleted at 44201. A lookup can therefore free a tree, so pointers from
      // earlier calls should not be kept.
      if (tree->created + HT_UTREE_TIMEOUT < time(nullptr)) {
        HTList_removeObject(bucket, tree);
        deleteTree(tree);
        return nullptr;
      }
      return tree;
    }
  }
  return nullptr;
}

HTUTree* HTUTree_new(const char* name, const char* host, int port, HTUTree_gc* gc) {
  if (!name || !host) return nullptr;
  // A live tree is returned unchanged and the gc passed in is then ignored. An expired one has
  // just been deleted by this call, so a fresh tree follows.
  if (HTUTree* tree = HTUTree_find(name, host, port)) return tree;
  if (!gTrees) {
    gTrees = static_cast<HTList**>(HTMemory_calloc(HT_UTREE_HASH_SIZE, sizeof(HTList*)));
    if (!gTrees) HT_OUTOFMEM("HTUTree_new");
  }
  // The reference makes a newly created list land in the table itself.
  HTList*& bucket = gTrees[bucketOf(host)];
  if (!bucket) bucket = HTList_new();
  HTUTree* tree = static_cast<HTUTree*>(HTMemory_calloc(1, sizeof(HTUTree)));
  if (!tree) HT_OUTOFMEM("HTUTree_new");
  HTSACopy(&tree->name, name);
  HTSACopy(&tree->host, host);
  tree->port = port;
  tree->templates = HTList_new();
  tree->realms = HTList_new();
  tree->created = time(nullptr);
  tree->gc = gc;
  HTList_addObject(bucket, tree);
  return tree;
}

int HTUTree_addNode(HTUTree* tree, const char* realm, const char* path, void* context) {
  if (!tree || !realm) return 0;
  HTURealm* entry = findRealm(tree, realm);
  if (!entry) {
    entry = static_cast<HTURealm*>(HTMemory_calloc(1, sizeof(HTURealm)));
    if (!entry) HT_OUTOFMEM("HTUTree_addNode");
    HTSACopy(&entry->realm, realm);
    HTList_addObject(tree->realms, entry);
  } else if (entry->context != context && entry->context && tree->gc) {
    // The replaced context goes to the gc, but adding the same pointer again must not free it,
    // because the entry keeps using it.
    tree->gc(entry->context);
  }
  entry->context = context;
  if (path) {
    // Paths are not checked for duplicates; each call adds another template, and the newest match
    // is met first.
    HTUTemplate* tmpl = static_cast<HTUTemplate*>(HTMemory_calloc(1, sizeof(HTUTemplate)));
    if (!tmpl) HT_OUTOFMEM("HTUTree_addNode");
    HTSACopy(&tmpl->tmplate, path);
    // Pointing at the shared entry means a context replaced later is seen through the older
    // templates too.
    tmpl->realm = entry;
    HTList_addObject(tree->templates, tmpl);
  }
  return 1;
}

void* HTUTree_findNode(HTUTree* tree, const char* realm, const char* path) {
  if (!tree) return nullptr;
  if (realm) {
    // A known realm settles the search even if its context is null; the path is tried only when
    // the realm is missing or unknown.
    if (HTURealm* entry = findRealm(tree, realm)) return entry->context;
  }
  if (path) {
    HTList* cursor = tree->templates;
    HTUTemplate* tmpl;
    while ((tmpl = static_cast<HTUTemplate*>(HTList_nextObject(&cursor)))) {
      if (HTStrMatch(tmpl->tmplate, path)) return tmpl->realm->context;
    }
  }
  return nullptr;
}

int HTUTree_deleteAll() {
  if (!gTrees) return 0;
  for (int i = 0; i < HT_UTREE_HASH_SIZE; i++) {
    HTList* cursor = gTrees[i];
    HTUTree* tree;
    while ((tree = static_cast<HTUTree*>(HTList_nextObject(&cursor)))) deleteTree(tree);
    HTList_delete(gTrees[i]);
  }
  HTMemory_free(gTrees);
  // With the pointer null, HTUTree_find reports nothing and HTUTree_new can allocate a new table.
  gTrees = nullptr;
  return 1;
}
