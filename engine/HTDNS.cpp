// The DNS cache: the IPv4 addresses of each host name, with a weight per
// address learned from connect times so that the fastest address is tried
// first. Entries expire 1800 seconds after their creation.
#include "engine/HTDNS.h"

#include <cstring>

#include "engine/HTList.h"
#include "engine/HTMemory.h"

namespace {

// Connect times are smoothed exponentially: the new sample counts for
// 1 - e^(-1/3), the old weight for e^(-1/3); other addresses slowly recover.
constexpr double kSampleShare = 0.283468689426;
constexpr double kHistoryShare = 0.716531310574;
constexpr double kRecovery = 0.9;

HTList** gTable = nullptr;

// Each byte is folded in as h * 3 + byte modulo 67, so the result is a valid index into gTable.
// For "ab", 97 leaves 30, then 30 * 3 + 98 = 188 leaves 54. Letter case counts, as it does in the
// strcmp of findIn.
int hashOf(const char* name) {
  unsigned int h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = (h * 3 + *p) % HT_DNS_HASH_SIZE;
  return static_cast<int>(h);
}

// All addresses share one block that addrlist[0] points to, so it is freed before the array that
// holds the pointer. A listed entry must be taken out of its bucket first.
void freeEntry(HTdns* dns) {
  if (!dns) return;
  HTMemory_free(dns->hostname);
  if (dns->addrlist) HTMemory_free(dns->addrlist[0]);
  HTMemory_free(dns->addrlist);
  HTMemory_free(dns->weight);
  HTMemory_free(dns);
}

// The comparison is strict: an entry aged exactly 1800 seconds is still live, one aged 1801 is
// not.
bool expired(const HTdns* dns, time_t now) { return dns->ntime + HT_DNS_TIMEOUT < now; }

// The entry of that exact name in the bucket, or null; expired entries met
// on the way are removed when purge is set.
HTdns* findIn(HTList* bucket, const char* name, bool purge) {
  HTList* cur = bucket;
  HTdns* dns;
  while ((dns = static_cast<HTdns*>(HTList_nextObject(&cur)))) {
    if (std::strcmp(dns->hostname, name) != 0) continue;
    // Only the entry with the matching name is tested for age. The return right after the removal
    // keeps cur from being advanced through a list that has just changed.
    if (purge && expired(dns, time(nullptr))) {
      HTList_removeObject(bucket, dns);
      freeEntry(dns);
      return nullptr;
    }
    return dns;
  }
  return nullptr;
}

}  // namespace

HTList* HTDNS_bucket(const char* hostname) {
  if (!hostname) return nullptr;
  if (!gTable) {
    gTable = static_cast<HTList**>(HTMemory_calloc(HT_DNS_HASH_SIZE, sizeof(HTList*)));
    if (!gTable) HT_OUTOFMEM("HTDNS_bucket");
  }
  HTList*& bucket = gTable[hashOf(hostname)];
  if (!bucket) bucket = HTList_new();
  return bucket;
}

// An existing entry of the same name is not looked for; the new one goes to the head and is met
// first. A bucket passed in must be the one for hostname, or later lookups will search another
// list.
HTdns* HTDNS_add(HTList* bucket, const platform::HostEntry* entry, const char* hostname, int* homes) {
  if (homes) *homes = 0;
  if (!entry || !hostname || entry->addresses.empty()) return nullptr;
  if (!bucket) bucket = HTDNS_bucket(hostname);
  const int count = static_cast<int>(entry->addresses.size());
  const int length = static_cast<int>(sizeof(in_addr));

  HTdns* dns = static_cast<HTdns*>(HTMemory_calloc(1, sizeof(HTdns)));
  if (!dns) HT_OUTOFMEM("HTDNS_add");
  dns->addrlist = static_cast<char**>(HTMemory_calloc(count, sizeof(char*)));
  char* block = static_cast<char*>(HTMemory_calloc(count, length));
  dns->weight = static_cast<double*>(HTMemory_calloc(count, sizeof(double)));
  dns->hostname = static_cast<char*>(HTMemory_malloc(std::strlen(hostname) + 1));
  if (!dns->addrlist || !block || !dns->weight || !dns->hostname) HT_OUTOFMEM("HTDNS_add");
  std::strcpy(dns->hostname, hostname);
  dns->ntime = time(nullptr);
  dns->addrlength = length;
  dns->homes = count;
  for (int i = 0; i < count; ++i) {
    // Address i starts i * length bytes into the block: with 4-byte addresses the third begins at
    // offset 8.
    dns->addrlist[i] = block + i * length;
    std::memcpy(dns->addrlist[i], &entry->addresses[i], length);
  }
  HTList_addObject(bucket, dns);
  if (homes) *homes = count;
  return dns;
}

HTdns* HTDNS_find(const char* hostname) {
  if (!hostname || !gTable) return nullptr;
  HTList* bucket = gTable[hashOf(hostname)];
  return bucket ? findIn(bucket, hostname, true) : nullptr;
}

HTdns* HTDNS_entry(const char* hostname) {
  if (!hostname || !gTable) return nullptr;
  HTList* bucket = gTable[hashOf(hostname)];
  return bucket ? findIn(bucket, hostname, false) : nullptr;
}

int HTDNS_updateWeights(HTdns* dns, int current, uint32_t deltatime) {
  if (!dns || current < 0 || current >= dns->homes) return 0;
  for (int i = 0; i < dns->homes; ++i) {
    if (i == current) {
      // From 0.0, a first sample of 100 ms gives about 28.3 and a second about 48.7, while another
      // address at 50 drops to 45 in one call.
      double w = kSampleShare * static_cast<double>(deltatime) + kHistoryShare * dns->weight[i];
      dns->weight[i] = w < 0.0 ? 0.0 : w;
    } else {
      dns->weight[i] *= kRecovery;
    }
  }
  return 1;
}

int HTDNS_delete(const char* hostname) {
  if (!hostname || !gTable) return 0;
  HTList* bucket = gTable[hashOf(hostname)];
  // With purge off, an expired entry is returned too, so it is unlinked and freed once, here. The
  // result is 1 even when the name was not cached.
  if (HTdns* dns = bucket ? findIn(bucket, hostname, false) : nullptr) {
    HTList_removeObject(bucket, dns);
    freeEntry(dns);
  }
  return 1;
}

int HTDNS_deleteAll() {
  if (!gTable) return 0;
  for (int i = 0; i < HT_DNS_HASH_SIZE; ++i) {
    HTList* bucket = gTable[i];
    if (!bucket) continue;
    HTdns* dns;
    while ((dns = static_cast<HTdns*>(HTList_removeFirstObject(bucket)))) freeEntry(dns);
    HTList_delete(bucket);
  }
  HTMemory_free(gTable);
  // Lookups now return null, and the next HTDNS_bucket call builds a fresh table.
  gTable = nullptr;
  return 1;
}
