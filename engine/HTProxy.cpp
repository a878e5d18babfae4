// The process-wide proxy and gateway lists: per access scheme the address
// (scheme, host and port) that requests of that scheme are sent through. The
// first proxy entry also installs the proxy-credential filters.
#include "engine/HTProxy.h"

#include "engine/HTFilter.h"
#include "engine/HTList.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTParse.h"
#include "engine/HTString.h"

#include <cstring>

namespace {

// Both strings are heap blocks that belong to the entry; deleteEntries frees them together with
// the record.
struct HTProxyEntry {
  char* access;  // lower case
  char* url;     // "scheme://host:port/", simplified
};

// Null means that no proxy has been added yet, and HTProxy_add takes that as the sign that its
// filters still have to be registered.
HTList* proxies = nullptr;
HTList* gateways = nullptr;

// "scheme://host:port/" of an address, simplified.
char* normalise(const char* address) {
  char* url = HTParse(address, "", PARSE_ACCESS | PARSE_HOST | PARSE_PUNCTUATION);
  if (!url) return nullptr;
  size_t length = strlen(url);
  if (length == 0 || url[length - 1] != '/') HTSACat(&url, "/");
  return HTSimplify(&url);
}

// Takes the list's single entry for a scheme and swaps its address, or appends a new entry.
// Returns 0 without touching the list when an argument is null, the address is empty or it can't
// be parsed.
int addEntry(HTList* list, const char* access, const char* address) {
  if (!access || !address || !*address || !list) return 0;
  char* url = normalise(address);
  if (!url) return 0;
  char* scheme = nullptr;
  HTSACopy(&scheme, access);
  for (char* p = scheme; *p; ++p) *p = static_cast<char>(HTAscii_tolower(static_cast<unsigned char>(*p)));

  HTList* cur = list;
  HTProxyEntry* entry;
  while ((entry = static_cast<HTProxyEntry*>(HTList_nextObject(&cur)))) {
    if (strcmp(entry->access, scheme) == 0) {
      // Adding "HTTP" and later "http" ends here: the old address is freed, the new one takes its
      // place, and the spare scheme copy is dropped.
      HTMemory_free(entry->url);
      entry->url = url;
      HTMemory_free(scheme);
      return 1;
    }
  }
  entry = static_cast<HTProxyEntry*>(HTMemory_calloc(1, sizeof(HTProxyEntry)));
  if (!entry) HT_OUTOFMEM("HTProxy_add");
  entry->access = scheme;
  entry->url = url;
  HTList_addObject(list, entry);
  return 1;
}

void deleteEntries(HTList* list) {
  HTList* cur = list;
  HTProxyEntry* entry;
  while ((entry = static_cast<HTProxyEntry*>(HTList_nextObject(&cur)))) {
    HTMemory_free(entry->access);
    HTMemory_free(entry->url);
    HTMemory_free(entry);
  }
  HTList_delete(list);
}

// The result is a fresh copy that the caller must free, so it outlives a later replacement or
// deletion of the entry. An address without a scheme finds nothing.
char* findEntry(HTList* list, const char* url) {
  if (!url || !list) return nullptr;
  char* access = HTParse(url, "", PARSE_ACCESS);
  char* found = nullptr;
  if (access && *access) {
    HTList* cur = list;
    HTProxyEntry* entry;
    while ((entry = static_cast<HTProxyEntry*>(HTList_nextObject(&cur)))) {
      if (strcasecomp(entry->access, access) == 0) {
        HTSACopy(&found, entry->url);
        break;
      }
    }
  }
  HTMemory_free(access);
  return found;
}

}  // namespace

int HTProxy_add(const char* access, const char* proxy) {
  // One test guards both the list and the filters, so further adds don't register the filters a
  // second time.
  if (!proxies) {
    proxies = HTList_new();
    HTNet_addBefore(HTProxyCredentialsFilter, nullptr, nullptr, HT_FILTER_MIDDLE);
    HTNet_addAfter(HTAuthFilter, nullptr, nullptr, -407, HT_FILTER_MIDDLE);
    HTNet_addAfter(HTAuthFilter, nullptr, nullptr, -419, HT_FILTER_MIDDLE);
  }
  return addEntry(proxies, access, proxy);
}

int HTProxy_deleteAll() {
  if (!proxies) return 0;
  deleteEntries(proxies);
  // Back to null, so that the next HTProxy_add builds a list and registers the filters again.
  proxies = nullptr;
  HTNet_deleteBefore(HTProxyCredentialsFilter);
  HTNet_deleteAfterStatus(-407);
  HTNet_deleteAfterStatus(-419);
  return 1;
}

char* HTProxy_find(const char* url) { return findEntry(proxies, url); }

int HTGateway_add(const char* access, const char* gate) {
  if (!gateways) gateways = HTList_new();
  return addEntry(gateways, access, gate);
}

int HTGateway_deleteAll() {
  if (!gateways) return 0;
  deleteEntries(gateways);
  gateways = nullptr;
  return 1;
}

char* HTGateway_find(const char* url) { return findEntry(gateways, url); }
