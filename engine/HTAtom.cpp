// The atom table: interned names in 599 buckets, hashed over the lower-cased
// (unsigned) bytes and compared exactly; and media-type matching of atoms.
#include "engine/HTAtom.h"

#include <cstring>

#include "engine/HTMemory.h"
#include "engine/HTString.h"

namespace {

// Turns equal strings into one shared record, so that callers can compare pointers instead of
// text. HTAtom_for searches a single bucket chain and adds a record only on a miss;
// HTAtom_deleteAll empties the chains, after which earlier atom pointers are invalid. HTMIMEMatch
// just reads atom names and does not touch the table.
HTAtom* gTable[HT_ATOM_HASH_SIZE];
bool gInitialised = false;

// Reducing at each step keeps h below 599, so the product cannot overflow. For "ab" h is 97, then
// 97 * 3 + 98 = 389; "AB" gives the same.
int bucketOf(const char* string) {
  unsigned int h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(string); *p; p++)
    h = (h * 3 + static_cast<unsigned int>(HTAscii_tolower(*p))) % HT_ATOM_HASH_SIZE;
  return static_cast<int>(h);
}

}  // namespace

HTAtom* HTAtom_for(const char* string) {
  if (!string) return nullptr;
  if (!gInitialised) {
    memset(gTable, 0, sizeof(gTable));
    gInitialised = true;
  }
  int bucket = bucketOf(string);
  for (HTAtom* atom = gTable[bucket]; atom; atom = atom->next) {
    if (strcmp(atom->name, string) == 0) return atom;
  }
  HTAtom* atom = static_cast<HTAtom*>(HTMemory_malloc(sizeof(HTAtom)));
  if (!atom) HT_OUTOFMEM("HTAtom_for");
  size_t length = strlen(string);
  atom->name = static_cast<char*>(HTMemory_malloc(length + 1));
  if (!atom->name) HT_OUTOFMEM("HTAtom_for");
  memcpy(atom->name, string, length + 1);
  atom->next = gTable[bucket];
  gTable[bucket] = atom;
  return atom;
}

void HTAtom_deleteAll() {
  if (!gInitialised) return;
  // head refers to the table slot itself, so the loop leaves each bucket null.
  for (HTAtom*& head : gTable) {
    while (head) {
      HTAtom* next = head->next;
      HTMemory_free(head->name);
      HTMemory_free(head);
      head = next;
    }
  }
  gInitialised = false;
}

int HTMIMEMatch(HTAtom* tmplate, HTAtom* actual) {
  const char* t = HTAtom_name(tmplate);
  const char* a = HTAtom_name(actual);
  if (!t || !a) return 0;
  if (strcmp(t, "*") == 0) return 1;
  // From here on only a template with a star can match.
  if (!strchr(t, '*')) return 0;
  const char* tSlash = strchr(t, '/');
  const char* aSlash = strchr(a, '/');
  if (!tSlash || !aSlash) return 0;
  const char* tSub = tSlash + 1;
  const char* aSub = aSlash + 1;
  size_t tMain = static_cast<size_t>(tSlash - t);
  size_t aMain = static_cast<size_t>(aSlash - a);
  bool mainIsStar = tMain > 0 && t[tMain - 1] == '*';
  bool subIsStar = strcmp(tSub, "*") == 0;
  if (mainIsStar && (subIsStar || strcasecomp(tSub, aSub) == 0)) return 1;
  if (subIsStar && tMain == aMain && strncasecomp(t, a, static_cast<int>(tMain)) == 0) return 1;
  return 0;
}
