// The method table: method codes (HTUtils.h) and the names sent on the request
// line, from 0 "INVALID-METHOD" to 32 "SITE CHMOD".
#pragma once

#include "engine/HTUtils.h"

// The code of the name (case-insensitive) among codes 1..32; 0 for none or null.
HTMethod HTMethod_enum(const char* name);
// The name of codes 1..32; "INVALID-METHOD" for every other code.
const char* HTMethod_name(HTMethod method);

// The methods whose requests carry a body: POST, PUT, PROPFIND, PROPPATCH,
// MOVE, LOCK and STOR.
bool HTMethod_hasEntity(HTMethod method);

// The bit of a method in an allowed-methods word (HTAnchor_methods).
inline uint64_t HTMethod_bit(HTMethod method) {
  return (method > 0 && method < HT_METHOD_COUNT) ? (uint64_t{1} << method) : 0;
}
