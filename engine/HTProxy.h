// The process-wide proxy and gateway lists: per access scheme the address
// (scheme, host and port) that requests of that scheme go through.
#pragma once

#include "engine/HTUtils.h"

int HTProxy_add(const char* access, const char* proxy);
int HTProxy_deleteAll();
// Heap copy of the proxy for the address's scheme, or null.
char* HTProxy_find(const char* url);
int HTGateway_add(const char* access, const char* gate);
int HTGateway_deleteAll();
char* HTGateway_find(const char* url);
