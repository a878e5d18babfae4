// The DNS cache: per host name its IPv4 addresses with a weight per address
// learned from connect times (lower is better). 67 buckets; entries expire
// 1800 seconds after their creation.
#pragma once

#include "engine/HTUtils.h"
#include "platform/Sockets.h"

struct HTdns {
  char* hostname;   // the key, compared exactly
  time_t ntime;     // creation time
  int addrlength;   // bytes per address
  int homes;        // number of addresses
  char** addrlist;  // pointers into one block holding every address
  double* weight;   // one per address, starting at 0.0
};

constexpr int HT_DNS_HASH_SIZE = 67;
constexpr int HT_DNS_TIMEOUT = 1800;  // seconds

// The bucket list of a host name (the table is made on first use).
HTList* HTDNS_bucket(const char* hostname);
// Adds an entry for the resolver's addresses at the head of the bucket
// ("HTDNS_add"); *homes gets the number of addresses.
HTdns* HTDNS_add(HTList* bucket, const platform::HostEntry* entry, const char* hostname, int* homes);
// The live entry of that exact name, or null (an expired one is removed).
HTdns* HTDNS_find(const char* hostname);
// The entry of that exact name, expired or not, or null; removes nothing.
// Entries go when they expire or a connect fails while hosts may still name
// them, so a host's dns pointer is only a hint: code that needs the entry
// finds it again by name.
HTdns* HTDNS_entry(const char* hostname);
// Learns a connect time (ms) for the current address; 1, 0 for null.
int HTDNS_updateWeights(HTdns* dns, int current, uint32_t deltatime);
// Removes the entry of that exact name; 1, 0 for null name or no table.
int HTDNS_delete(const char* hostname);
int HTDNS_deleteAll();
