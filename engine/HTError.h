// Error records that engine operations attach to a request: an element of
// the fixed 80-entry table of HTTP statuses and engine conditions, a
// severity, and the place that recorded it.
#pragma once

#include "engine/HTUtils.h"

// Severities.
typedef int HTSeverity;
constexpr int ERR_FATAL = 1;
constexpr int ERR_NON_FATAL = 2;
constexpr int ERR_INFO = 8;

// Error elements: indexes into the element table.
enum : int {
  HTERR_CONTINUE = 0,          // 100
  HTERR_SWITCHING,             // 101
  HTERR_OK,                    // 200
  HTERR_CREATED,               // 201
  HTERR_ACCEPTED,              // 202
  HTERR_NON_AUTHORITATIVE,     // 203
  HTERR_NO_CONTENT,            // 204
  HTERR_RESET,                 // 205
  HTERR_PARTIAL,               // 206
  HTERR_PARTIAL_OK,            // 207
  HTERR_MULTIPLE,              // 300
  HTERR_MOVED,                 // 301
  HTERR_FOUND,                 // 302
  HTERR_SEE_OTHER,             // 303
  HTERR_NOT_MODIFIED,          // 304
  HTERR_USE_PROXY,             // 305
  HTERR_PROXY_REDIRECT,        // 306
  HTERR_TEMP_REDIRECT,         // 307
  HTERR_BAD_REQUEST,           // 400
  HTERR_UNAUTHORIZED,          // 401
  HTERR_PAYMENT_REQUIRED,      // 402
  HTERR_FORBIDDEN,             // 403
  HTERR_NOT_FOUND,             // 404
  HTERR_NOT_ALLOWED,           // 405
  HTERR_NONE_ACCEPTABLE,       // 406
  HTERR_PROXY_UNAUTHORIZED,    // 407
  HTERR_TIMEOUT,               // 408
  HTERR_CONFLICT,              // 409
  HTERR_GONE,                  // 410
  HTERR_LENGTH_REQUIRED,       // 411
  HTERR_PRECON_FAILED,         // 412
  HTERR_TOO_BIG,               // 413
  HTERR_URI_TOO_BIG,           // 414
  HTERR_UNSUPPORTED,           // 415
  HTERR_BAD_RANGE,             // 416
  HTERR_EXPECTATION_FAILED,    // 417
  HTERR_REAUTH,                // 418
  HTERR_PROXY_REAUTH,          // 419
  HTERR_INTERNAL,              // 500
  HTERR_NOT_IMPLEMENTED,       // 501
  HTERR_BAD_GATE,              // 502
  HTERR_DOWN,                  // 503
  HTERR_GATE_TIMEOUT,          // 504
  HTERR_BAD_VERSION,           // 505
  HTERR_NO_PARTIAL_UPDATE,     // 506
  HTERR_STALE,                 // cache warning 10
  HTERR_REVALIDATION_FAILED,   // 11
  HTERR_DISCONNECTED_CACHE,    // 12
  HTERR_HEURISTIC_EXPIRATION,  // 13
  HTERR_TRANSFORMED,           // 14
  HTERR_CACHE,                 // 99
  HTERR_NO_REMOTE_HOST,        // 51 "Can't locate remote host"
  HTERR_NO_HOST,               // 52 "No host name found"
  HTERR_NO_FILE,               // 53
  HTERR_FTP_SERVER,            // 54
  HTERR_FTP_NO_RESPONSE,       // 55
  HTERR_FTP_LOGIN,             // 56
  HTERR_TIME_OUT,              // 57 "Server timed out"
  HTERR_GOPHER_SERVER,         // 58
  HTERR_INTERRUPTED,           // 59 "Data transfer interrupted"
  HTERR_CON_INTR,              // 60
  HTERR_CSO_SERVER,            // 61
  HTERR_HTTP09,                // 62 "This is probably a HTTP server 0.9 or less"
  HTERR_BAD_REPLY,             // 63 "Bad, Incomplete, or Unknown Response"
  HTERR_UNKNOWN_AA,            // 64
  HTERR_NEWS_SERVER,           // 65
  HTERR_FILE_TO_FTP,           // 66
  HTERR_MAX_REDIRECT,          // 67 "Too many redirections"
  HTERR_METHOD_UNKNOWN,        // 68 "Method not suited for automatic redirection"
  HTERR_EOF,                   // 69
  HTERR_WAIS_OVERFLOW,         // 70
  HTERR_WAIS_MODULE,           // 71
  HTERR_WAIS_NO_CONNECT,       // 72
  HTERR_SYSTEM,                // 73 "operation failed" (operating-system errors)
  HTERR_CLASS,                 // 74 "Wrong or unknown access scheme"
  HTERR_ACCESS,                // 75
  HTERR_LOGIN,                 // 76
  HTERR_CACHE_EXPIRED,         // 77
  HTERR_NO_AUTO_RULES,         // 78
  HTERR_NO_AUTO_PROXY,         // 79
  HTERR_ELEMENTS               // 80 entries
};

// One error record.
struct HTError {
  int element;
  int severity;
  int ignore;
  char* par;          // heap copy of the parameter, zero-terminated, or null
  int length;         // parameter length
  const char* where;  // the caller's constant text naming the operation
};

// Adds a record first in the list; the parameter is copied with the given
// length (its string length when 0) ("HTError_add"). 1, 0 for a null list.
int HTError_add(HTList* list, int severity, int ignore, int element, const void* par, int length, const char* where);
// Adds element 73 with "WinSock reported error=N" as parameter and the system
// call (or "unknown") as place.
int HTError_addSystem(HTList* list, int severity, int errornumber, int ignore, const char* syscall);
// Frees every record and the list; 1, 0 for null.
int HTError_deleteAll(HTList* list);

// "WinSock reported error=N" as a heap string ("HTErrnoString").
char* HTErrnoString(int errornumber);

// The element table: code, message and class of an element (0 / null outside 0..79).
int HTError_code(int element);
const char* HTError_message(int element);
const char* HTError_class(int element);

// Record accessors (none values for null).
inline int HTError_element(const HTError* e) { return e ? e->element : -1; }
inline int HTError_severity(const HTError* e) { return e ? e->severity : 0; }
inline const char* HTError_parameter(const HTError* e) { return e ? e->par : nullptr; }
inline const char* HTError_location(const HTError* e) { return e ? e->where : nullptr; }
