// Transports: the registry through which a protocol finds the constructors
// of its socket streams ("buffered_tcp", "secure_tcp").
#pragma once

#include "engine/HTUtils.h"

// Connection modes of a host.
constexpr int HT_TP_SINGLE = 0;  // one request per connection at a time
constexpr int HT_TP_PIPELINE = 1;
constexpr int HT_TP_INTERLEAVE = 2;

// Transport stream constructors: (host, channel, parameter, mode) -> stream.
typedef HTInputStream* HTInputStreamConstructor(HTHost* host, HTChannel* channel, void* param, int mode);
typedef HTOutputStream* HTOutputStreamConstructor(HTHost* host, HTChannel* channel, void* param, int mode);

struct HTTransport {
  char* name;  // lower-cased copy
  int mode;
  HTInputStreamConstructor* input_new;
  HTOutputStreamConstructor* output_new;
};

// Adds a transport first; needs a name and one constructor ("HTTransport_add").
int HTTransport_add(const char* name, int mode, HTInputStreamConstructor* input_new,
                    HTOutputStreamConstructor* output_new);
// Exact name; none: element 74 at "HTTransport_find" on the request.
HTTransport* HTTransport_find(HTRequest* request, const char* name);
int HTTransport_delete(const char* name);
int HTTransport_deleteAll();
int HTTransport_mode(HTTransport* transport);
