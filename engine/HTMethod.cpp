// The method table: the names sent on the request line for each method code.
#include "engine/HTMethod.h"

#include "engine/HTString.h"

namespace {

const char* const kMethodNames[] = {
    "INVALID-METHOD", "GET",   "HEAD",      "POST", "PUT",  "PATCH",  "DELETE",  "TRACE", "OPTIONS", "PROPFIND",
    "PROPPATCH",      "MKCOL", "COPY",      "MOVE", "LOCK", "UNLOCK", "CONNECT", "CWD",   "PWD",     "NLST",
    "LIST",           "RMD",   "MKD",       "RETR", "STOR", "DELE",   "PASV",    "RNFR",  "RNTO",    "TYPE",
    "NOOP",           "SYST",  "SITE CHMOD"};
static_assert(sizeof(kMethodNames) / sizeof(kMethodNames[0]) == HT_METHOD_COUNT, "the method table has 33 entries");

}  // namespace

HTMethod HTMethod_enum(const char* name) {
  if (!name) return METHOD_INVALID;
  for (int code = 1; code < HT_METHOD_COUNT; code++) {
    if (strcasecomp(name, kMethodNames[code]) == 0) return code;
  }
  return METHOD_INVALID;
}

const char* HTMethod_name(HTMethod method) {
  // The range test guards the index: -1 or 33 falls back to entry 0 instead of reading outside the
  // table.
  return (method > 0 && method < HT_METHOD_COUNT) ? kMethodNames[method] : kMethodNames[0];
}

bool HTMethod_hasEntity(HTMethod method) {
  switch (method) {
    case METHOD_POST:
    case METHOD_PUT:
    case METHOD_PROPFIND:
    case METHOD_PROPPATCH:
    case METHOD_MOVE:
    case METHOD_LOCK:
    case METHOD_STOR:
      return true;
    default:
      return false;
  }
}
