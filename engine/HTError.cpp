// Error records on a request and the fixed table of error elements: the HTTP
// statuses with their reason phrases, the cache warnings and the engine's own
// conditions.
#include "engine/HTError.h"

#include <cstdio>
#include <cstring>

#include "engine/HTList.h"
#include "engine/HTMemory.h"

namespace {

// Builds, frees and describes error records. A record keeps only an element number, which the
// lookup functions use as an index into one constant array to get a code, a message and a class.
// HTError_addSystem turns an operating-system error number into text and passes it through
// HTError_add, which copies it, so HTError_deleteAll can free both kinds of record in the same
// way. The records stay in the caller's list until that call frees them together with the list.
struct ErrorElement {
  int code;
  const char* message;
  const char* type;
};

const ErrorElement kElements[] = {
    {100, "Continue", "information"},
    {101, "Switching Protocols", "information"},
    {200, "OK", "success"},
    {201, "Created", "success"},
    {202, "Accepted", "success"},
    {203, "Non-authoritative Information", "success"},
    {204, "Document Updated", "success"},
    {205, "Reset Content", "success"},
    {206, "Partial Content", "success"},
    {207, "Partial Update OK", "success"},
    {300, "Multiple Choices", "redirection"},
    {301, "Moved Permanently", "redirection"},
    {302, "Found", "redirection"},
    {303, "See Other", "redirection"},
    {304, "Not Modified", "redirection"},
    {305, "Use Proxy", "redirection"},
    {306, "Proxy Redirect", "redirection"},
    {307, "Temporary Redirect", "redirection"},
    {400, "Bad Request", "client_error"},
    {401, "Unauthorized", "client_error"},
    {402, "Payment Required", "client_error"},
    {403, "Forbidden", "client_error"},
    {404, "Not Found", "client_error"},
    {405, "Method Not Allowed", "client_error"},
    {406, "Not Acceptable", "client_error"},
    {407, "Proxy Authentication Required", "client_error"},
    {408, "Request Timeout", "client_error"},
    {409, "Conflict", "client_error"},
    {410, "Gone", "client_error"},
    {411, "Length Required", "client_error"},
    {412, "Precondition Failed", "client_error"},
    {413, "Request Entity Too Large", "client_error"},
    {414, "Request-URI Too Large", "client_error"},
    {415, "Unsupported Media Type", "client_error"},
    {416, "Range Not Satisfiable", "client_error"},
    {417, "Expectation Failed", "client_error"},
    {418, "Reauthentication Required", "client_error"},
    {419, "Proxy Reauthentication Reuired", "client_error"},
    {500, "Internal Server Error", "server_error"},
    {501, "Not Implemented", "server_error"},
    {502, "Bad Gateway", "server_error"},
    {503, "Service Unavailable", "server_error"},
    {504, "Gateway Timeout", "server_error"},
    {505, "HTTP Version not supported", "server_error"},
    {506, "Partial update Not Implemented", "server_error"},
    {10, "Response is Stale", "cache"},
    {11, "Revalidation Failed", "cache"},
    {12, "Disconnected Opeartion", "cache"},
    {13, "Heuristic Expiration", "cache"},
    {14, "Transformation Applied", "cache"},
    {99, "Cache warning", "cache"},
    {0, "Can't locate remote host", "internal"},
    {0, "No host name found", "internal"},
    {0, "No file name found or file not accessible", "internal"},
    {0, "FTP server replies", "internal"},
    {0, "FTP server doesn't reply", "internal"},
    {0, "FTP login failure", "internal"},
    {0, "Server timed out", "internal"},
    {0, "Gopher-server replies", "internal"},
    {0, "Data transfer interrupted", "internal"},
    {0, "Connection establishment interrupted", "internal"},
    {0, "CSO-server replies", "internal"},
    {0, "This is probably a HTTP server 0.9 or less", "internal"},
    {0, "Bad, Incomplete, or Unknown Response", "internal"},
    {0, "Unknown access authentication scheme", "internal"},
    {0, "News-server replies", "internal"},
    {0, "Trying `ftp://' instead of `file://'", "internal"},
    {0, "Too many redirections", "internal"},
    {0, "Method not suited for automatic redirection", "internal"},
    {0, "Premature End Of File", "internal"},
    {0, "Response from WAIS Server too Large - Extra lines ignored", "internal"},
    {0, "WAIS-server doesn't return any data", "internal"},
    {0, "Can't connect to WAIS-server", "internal"},
    {0, "operation failed", "internal"},
    {0, "Wrong or unknown access scheme", "internal"},
    {0, "Access scheme not allowed in this context", "internal"},
    {0, "When you are connected, you can log in", "internal"},
    {0, "This version has expired and will be automatically reloaded", "internal"},
    {0, "Loading new rules must be explicitly acknowledged", "internal"},
    {0, "Automatic proxy redirection must be explicitly acknowledged", "internal"},
};
static_assert(sizeof(kElements) / sizeof(kElements[0]) == HTERR_ELEMENTS, "the error element table has 80 entries");

// The fixed text takes 23 characters, the longest 32-bit number 11 and the terminator 1, so at
// most 35 bytes are used.
constexpr int kErrnoBufferSize = 64;

bool validElement(int element) { return element >= 0 && element < HTERR_ELEMENTS; }

}  // namespace

int HTError_add(HTList* list, int severity, int ignore, int element, const void* par, int length, const char* where) {
  if (!list) return 0;
  HTError* error = static_cast<HTError*>(HTMemory_calloc(1, sizeof(HTError)));
  if (!error) HT_OUTOFMEM("HTError_add");
  error->element = element;
  error->severity = severity;
  error->ignore = ignore;
  error->where = where;
  if (par) {
    size_t size = length > 0 ? static_cast<size_t>(length) : strlen(static_cast<const char*>(par));
    error->par = static_cast<char*>(HTMemory_malloc(size + 1));
    if (!error->par) HT_OUTOFMEM("HTErrorError");
    memcpy(error->par, par, size);
    error->par[size] = '\0';
    error->length = static_cast<int>(size);
  }
  return HTList_addObject(list, error);
}

int HTError_addSystem(HTList* list, int severity, int errornumber, int ignore, const char* syscall) {
  if (!list) return 0;
  char* text = HTErrnoString(errornumber);
  int result = HTError_add(list, severity, ignore, HTERR_SYSTEM, text, 0, syscall ? syscall : "unknown");
  HTMemory_free(text);
  return result;
}

int HTError_deleteAll(HTList* list) {
  if (!list) return 0;
  HTList* cursor = list;
  HTError* error;
  // The loop frees the records but not the list's nodes, so the cursor can still move on. The list
  // variable keeps naming the head for HTList_delete, and the caller must not use its pointer
  // afterwards.
  while ((error = static_cast<HTError*>(HTList_nextObject(&cursor)))) {
    HTMemory_free(error->par);
    HTMemory_free(error);
  }
  HTList_delete(list);
  return 1;
}

// The caller owns the returned buffer and releases it with HTMemory_free. For 10060 it holds
// "WinSock reported error=10060".
char* HTErrnoString(int errornumber) {
  char* text = static_cast<char*>(HTMemory_malloc(kErrnoBufferSize));
  if (!text) HT_OUTOFMEM("HTErrnoString");
  snprintf(text, kErrnoBufferSize, "WinSock reported error=%ld", static_cast<long>(errornumber));
  return text;
}

// A result of 0 does not tell an internal condition from an element outside the table;
// HTError_message does, because it returns null only for the latter.
int HTError_code(int element) { return validElement(element) ? kElements[element].code : 0; }

const char* HTError_message(int element) { return validElement(element) ? kElements[element].message : nullptr; }

const char* HTError_class(int element) { return validElement(element) ? kElements[element].type : nullptr; }
