// Protocols: the registry through which a URL's access scheme finds its load
// callback, transport and default port ("http", "https").
#pragma once

#include "engine/HTUtils.h"

// A protocol's load callback (socket -1 for a client start, request).
typedef int HTProtCallback(SOCKET socket, HTRequest* request);

struct HTProtocol {
  char* name;       // lower-cased copy
  char* transport;  // lower-cased copy
  uint16_t port;    // default port
  int preemptive;
  HTProtCallback* client;
  HTProtCallback* server;
};

// Adds first (the newest registration of a name wins); needs a name and one
// callback ("HTProtocol_add").
int HTProtocol_add(const char* name, const char* transport, uint16_t port, int preemptive, HTProtCallback* client,
                   HTProtCallback* server);
// Exact name; none: element 74 at "HTProtocol_find" on the request.
HTProtocol* HTProtocol_find(HTRequest* request, const char* name);
int HTProtocol_delete(const char* name);
int HTProtocol_deleteAll();
HTProtCallback* HTProtocol_client(HTProtocol* protocol);
HTProtCallback* HTProtocol_server(HTProtocol* protocol);
const char* HTProtocol_name(HTProtocol* protocol);
const char* HTProtocol_transport(HTProtocol* protocol);
uint16_t HTProtocol_id(HTProtocol* protocol);  // default port, 0 for null
int HTProtocol_preemptive(HTProtocol* protocol);
