// Association lists of name and value strings. A lookup matches a stored name
// that starts, ignoring case, with the given name.
#include "engine/HTAssoc.h"

#include <cstring>

#include "engine/HTMemory.h"
#include "engine/HTString.h"

namespace {

// Keeps name and value pairs as heap records in an HTList and owns both strings of each record.
// Replacing and finding share one linear search that stops at the first record the prefix test
// accepts, so list order decides between several candidates. Replacing falls back to adding when
// the search finds nothing.
bool matches(const HTAssoc* assoc, const char* name) {
  return assoc->name && strncasecomp(assoc->name, name, static_cast<int>(strlen(name))) == 0;
}

HTAssoc* findRecord(HTAssocList* list, const char* name) {
  HTList* cursor = list;
  HTAssoc* assoc;
  while ((assoc = static_cast<HTAssoc*>(HTList_nextObject(&cursor)))) {
    if (matches(assoc, name)) return assoc;
  }
  return nullptr;
}

}  // namespace

HTAssocList* HTAssocList_new() { return HTList_new(); }

int HTAssocList_delete(HTAssocList* list) {
  if (!list) return 0;
  HTList* cursor = list;
  HTAssoc* assoc;
  while ((assoc = static_cast<HTAssoc*>(HTList_nextObject(&cursor)))) {
    // Records are freed before the list, because the list is the only way to reach them.
    HTMemory_free(assoc->name);
    HTMemory_free(assoc->value);
    HTMemory_free(assoc);
  }
  HTList_delete(list);
  return 1;
}

int HTAssocList_addObject(HTAssocList* list, const char* name, const char* value) {
  if (!list || !name) return 0;
  // Zeroed memory keeps value null when the caller gives none.
  HTAssoc* assoc = static_cast<HTAssoc*>(HTMemory_calloc(1, sizeof(HTAssoc)));
  if (!assoc) HT_OUTOFMEM("HTAssoc_add");
  HTSACopy(&assoc->name, name);
  if (value) HTSACopy(&assoc->value, value);
  return HTList_addObject(list, assoc);
}

int HTAssocList_replaceObject(HTAssocList* list, const char* name, const char* value) {
  if (!list || !name) return 0;
  HTAssoc* assoc = findRecord(list, name);
  if (!assoc) return HTAssocList_addObject(list, name, value);
  // The record is renamed too: replacing with "Keep" turns a stored "Keep-Alive" into "Keep".
  HTSACopy(&assoc->name, name);
  if (value) HTSACopy(&assoc->value, value);
  return 1;
}

char* HTAssocList_findObject(HTAssocList* list, const char* name) {
  if (!list || !name) return nullptr;
  HTAssoc* assoc = findRecord(list, name);
  // Null means either no match or a match stored without a value.
  return assoc ? assoc->value : nullptr;
}
