// Responses: what the engine learns from a reply (challenges, cache
// directives, entity metadata, raw headers). A response belongs to its
// request, which deletes it.
#pragma once

#include "engine/HTAssoc.h"
#include "engine/HTList.h"

// Cachable states.
constexpr int HT_NO_CACHE = 0;
constexpr int HT_CACHE_ALL = 1;
constexpr int HT_CACHE_ETAG = 2;
constexpr int HT_CACHE_NOT_MODIFIED = 3;

struct HTResponse {
  time_t retry_after;      // -1 when the reply carried none
  HTAssocList* challenge;  // authentication scheme and parameters
  char* scheme;            // the challenge's scheme
  char* realm;
  int cachable;  // HT_NO_CACHE ... HT_CACHE_NOT_MODIFIED
  int cached;    // metadata handed over to an anchor
  HTAssocList* cache_control;
  long content_length;   // -1 unknown
  HTAtom* content_type;  // "www/unknown"
  HTAssocList* type_parameters;
  HTList* content_encoding;   // atoms
  HTList* transfer_encoding;  // atoms
  HTAtom* cte;                // content transfer encoding
  HTAssocList* headers;       // every raw header of the reply
  char* reason;
  HTAnchor* redirection;    // the Location anchor, or null
  HTAssocList* connection;  // further lists filled by a MIME parser
  HTAssocList* protocol;
  HTAssocList* protocol_info;
  HTAssocList* protocol_request;
  HTAssocList* byte_ranges;
  HTAssocList* variants;
};

HTResponse* HTResponse_new();  // "HTResponse_new()" on out of memory
int HTResponse_delete(HTResponse* response);

time_t HTResponse_retryAfter(HTResponse* response);  // -1 for null
int HTResponse_setRetryAfter(HTResponse* response, time_t retry_after);
int HTResponse_addChallenge(HTResponse* response, const char* token, const char* value);
HTAssocList* HTResponse_challenge(HTResponse* response);
int HTResponse_setScheme(HTResponse* response, const char* scheme);
char* HTResponse_scheme(HTResponse* response);
int HTResponse_setRealm(HTResponse* response, const char* realm);
char* HTResponse_realm(HTResponse* response);
// 0 when not cachable, or "no-store", or "no-cache" with an empty value;
// else the cachable state.
int HTResponse_isCachable(HTResponse* response);
int HTResponse_setCachable(HTResponse* response, int cachable);
int HTResponse_setCached(HTResponse* response, int cached);
int HTResponse_isCached(HTResponse* response);
int HTResponse_addCacheControl(HTResponse* response, const char* token, const char* value);
HTAssocList* HTResponse_cacheControl(HTResponse* response);
// First field of the "etag" raw header, or null.
char* HTResponse_etag(HTResponse* response);
long HTResponse_length(HTResponse* response);  // -1 for null
int HTResponse_setLength(HTResponse* response, long length);
int HTResponse_setFormat(HTResponse* response, HTAtom* format);
HTAtom* HTResponse_format(HTResponse* response);
HTAssocList* HTResponse_formatParam(HTResponse* response);
int HTResponse_addFormatParam(HTResponse* response, const char* name, const char* value);
int HTResponse_addEncoding(HTResponse* response, HTAtom* encoding);
HTList* HTResponse_encoding(HTResponse* response);
int HTResponse_addTransfer(HTResponse* response, HTAtom* transfer);
HTList* HTResponse_transfer(HTResponse* response);
int HTResponse_setContentTransferEncoding(HTResponse* response, HTAtom* cte);
HTAtom* HTResponse_contentTransferEncoding(HTResponse* response);
int HTResponse_addHeader(HTResponse* response, const char* name, const char* value);
HTAssocList* HTResponse_header(HTResponse* response);
// Detaches and returns the raw headers (and the type parameters go with them).
HTAssocList* HTResponse_handOverHeader(HTResponse* response);
int HTResponse_setReason(HTResponse* response, const char* reason);  // copies non-empty
char* HTResponse_reason(HTResponse* response);
int HTResponse_setRedirection(HTResponse* response, HTAnchor* anchor);
HTAnchor* HTResponse_redirection(HTResponse* response);
