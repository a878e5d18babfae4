// Association lists: an HTList of {name, value} records (heap copies; the
// value may be null). Lookups ignore case over the length of the given name,
// so a stored "Keep-Alive" answers a given "Keep".
#pragma once

#include "engine/HTList.h"

struct HTAssoc {
  char* name;
  char* value;  // may be null
};

// An empty list.
HTAssocList* HTAssocList_new();
// Frees names, values, records and the list; 1, 0 for null.
int HTAssocList_delete(HTAssocList* list);
// Adds {copy of name, copy of value or null} first; name required ("HTAssoc_add").
int HTAssocList_addObject(HTAssocList* list, const char* name, const char* value);
// The first matching record gets the given name and, when value is not null,
// the value; without a match the pair is added. 1, 0 on bad arguments.
int HTAssocList_replaceObject(HTAssocList* list, const char* name, const char* value);
// Value of the first matching record (the newest of equal names) or null.
char* HTAssocList_findObject(HTAssocList* list, const char* name);

inline char* HTAssoc_name(const HTAssoc* assoc) { return assoc ? assoc->name : nullptr; }
inline char* HTAssoc_value(const HTAssoc* assoc) { return assoc ? assoc->value : nullptr; }
