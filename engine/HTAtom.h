// Atoms: interned names compared by pointer. One process-wide table of 599
// buckets hashed over the lower-cased bytes; names are compared exactly, so
// "A" and "a" are two atoms in one bucket. Atoms live until HTAtom_deleteAll.
#pragma once

#include "engine/HTUtils.h"

struct HTAtom {
  HTAtom* next;  // next atom in the same bucket
  char* name;    // heap string
};

constexpr int HT_ATOM_HASH_SIZE = 599;

// The atom of the name, made on first use ("HTAtom_for"); null for null.
HTAtom* HTAtom_for(const char* string);
// The atom's name, null for null.
inline const char* HTAtom_name(const HTAtom* atom) { return atom ? atom->name : nullptr; }
// Frees every atom and marks the table as not initialised.
void HTAtom_deleteAll();

// Media-type match of a template atom ("*", "*/*", "text/*", "main/sub")
// against an actual type atom: 1 or 0.
int HTMIMEMatch(HTAtom* tmplate, HTAtom* actual);
