// URL trees: information that applies below a path on a server (credentials,
// protocol extensions), found by tree name, host and port and then by realm or
// path template. Trees expire 12 hours after their creation.
#pragma once

#include "engine/HTUtils.h"

// Frees the context of a realm when its tree goes.
typedef int HTUTree_gc(void* context);

struct HTUTree {
  char* name;
  char* host;
  int port;
  HTList* templates;  // HTUTemplate records, newest first
  HTList* realms;     // HTURealm records, newest first
  time_t created;
  HTUTree_gc* gc;
};

struct HTURealm {
  char* realm;
  void* context;
};

struct HTUTemplate {
  char* tmplate;  // path template for HTStrMatch
  HTURealm* realm;
};

constexpr int HT_UTREE_HASH_SIZE = 101;
constexpr int HT_UTREE_TIMEOUT = 43200;  // seconds

// The tree of exactly this name, host and port; an expired tree is deleted
// (its contexts handed to its gc) and null returned.
HTUTree* HTUTree_find(const char* name, const char* host, int port);
// A tree, made when missing ("HTUTree_new"); null when a name or host is missing.
HTUTree* HTUTree_new(const char* name, const char* host, int port, HTUTree_gc* gc);
// Adds a realm with its context and, when path is given, a template for it
// ("HTUTree_addNode"). 1, 0 on bad arguments.
int HTUTree_addNode(HTUTree* tree, const char* realm, const char* path, void* context);
// The context of the named realm, else of the first template matching path,
// else null.
void* HTUTree_findNode(HTUTree* tree, const char* realm, const char* path);
// Frees every tree (handing the contexts to their gc) and the table.
int HTUTree_deleteAll();
