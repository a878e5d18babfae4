// Responses: what the engine learns from a reply (challenges, cache
// directives, entity metadata, raw headers), owned by the request that made
// it. An anchor may take over the metadata; the response then keeps its hands off.
#include "engine/HTResponse.h"

#include "engine/HTAtom.h"
#include "engine/HTMemory.h"
#include "engine/HTString.h"
#include "engine/HTWWWStr.h"

namespace {

// A record of that exact name (ignoring case, not a prefix match).
HTAssoc* findExact(HTAssocList* list, const char* name) {
  HTList* cursor = list;
  HTAssoc* assoc;
  // The walk advances a local copy of the list pointer, so the caller's list stays where it was.
  // Records without a name are skipped, and the first match wins.
  while ((assoc = static_cast<HTAssoc*>(HTList_nextObject(&cursor))))
    if (assoc->name && strcasecomp(assoc->name, name) == 0) return assoc;
  return nullptr;
}

// The list is made on the first add. A null name is turned away before that, so a refused add
// never leaves an empty list behind.
int addAssoc(HTAssocList** list, const char* name, const char* value) {
  if (!name) return 0;
  if (!*list) *list = HTAssocList_new();
  return HTAssocList_addObject(*list, name, value);
}

// Takes the field's address so that the field ends up null instead of pointing at freed memory.
// HTResponse_delete also comes here with lists that were never made, when *list is null.
void deleteAssoc(HTAssocList** list) {
  HTAssocList_delete(*list);
  *list = nullptr;
}

}  // namespace

// The zeroed block gives a new response cachable 0, which is HT_NO_CACHE, so nothing counts as
// cachable until HTResponse_setCachable is called.
HTResponse* HTResponse_new() {
  HTResponse* me = static_cast<HTResponse*>(HTMemory_calloc(1, sizeof(HTResponse)));
  if (!me) HT_OUTOFMEM("HTResponse_new()");
  me->retry_after = -1;
  // 0 is a real length for an empty body, so unknown needs a value of its own.
  me->content_length = -1;
  me->content_type = HTAtom_for("www/unknown");
  return me;
}

// Frees the strings and lists the response owns. The redirection anchor is only borrowed and is
// left alone.
int HTResponse_delete(HTResponse* me) {
  if (!me) return 0;
  deleteAssoc(&me->challenge);
  HTMemory_free(me->scheme);
  HTMemory_free(me->realm);
  deleteAssoc(&me->cache_control);
  if (!me->cached) {
    // Otherwise an anchor owns these now.
    deleteAssoc(&me->type_parameters);
    HTList_delete(me->content_encoding);
    deleteAssoc(&me->headers);
  }
  // Transfer codings are freed even when cached is set, because they are not part of the metadata
  // an anchor takes over.
  HTList_delete(me->transfer_encoding);
  HTMemory_free(me->reason);
  deleteAssoc(&me->connection);
  deleteAssoc(&me->protocol);
  deleteAssoc(&me->protocol_info);
  deleteAssoc(&me->protocol_request);
  deleteAssoc(&me->byte_ranges);
  deleteAssoc(&me->variants);
  HTMemory_free(me);
  return 1;
}

time_t HTResponse_retryAfter(HTResponse* me) { return me ? me->retry_after : -1; }

int HTResponse_setRetryAfter(HTResponse* me, time_t retry_after) {
  if (!me) return 0;
  me->retry_after = retry_after;
  return 1;
}

int HTResponse_addChallenge(HTResponse* me, const char* token, const char* value) {
  return me ? addAssoc(&me->challenge, token, value) : 0;
}

HTAssocList* HTResponse_challenge(HTResponse* me) { return me ? me->challenge : nullptr; }

int HTResponse_setScheme(HTResponse* me, const char* scheme) {
  if (!me) return 0;
  // HTSACopy stores a private copy and frees the old one; a null scheme clears the field.
  HTSACopy(&me->scheme, scheme);
  return 1;
}

char* HTResponse_scheme(HTResponse* me) { return me ? me->scheme : nullptr; }

int HTResponse_setRealm(HTResponse* me, const char* realm) {
  if (!me) return 0;
  HTSACopy(&me->realm, realm);
  return 1;
}

char* HTResponse_realm(HTResponse* me) { return me ? me->realm : nullptr; }

// With cachable at HT_CACHE_ETAG (2), a "No-Store" directive gives 0, "no-cache" without a value
// gives 0, and "no-cache" with the value "set-cookie" still gives 2.
int HTResponse_isCachable(HTResponse* me) {
  if (!me || me->cachable == HT_NO_CACHE) return 0;
  if (findExact(me->cache_control, "no-store")) return 0;
  HTAssoc* noCache = findExact(me->cache_control, "no-cache");
  // In HTTP, a no-cache that has a value restricts only the header fields it names, so it does not
  // rule out the whole response.
  if (noCache && (!noCache->value || !*noCache->value)) return 0;
  return me->cachable;
}

int HTResponse_setCachable(HTResponse* me, int cachable) {
  if (!me) return 0;
  me->cachable = cachable;
  return 1;
}

// Sets the flag only: the pointers stay, so the getters still return lists that the anchor now
// owns and HTResponse_delete will skip.
int HTResponse_setCached(HTResponse* me, int cached) {
  if (!me) return 0;
  me->cached = cached;
  return 1;
}

int HTResponse_isCached(HTResponse* me) { return me ? me->cached : 0; }

int HTResponse_addCacheControl(HTResponse* me, const char* token, const char* value) {
  return me ? addAssoc(&me->cache_control, token, value) : 0;
}

HTAssocList* HTResponse_cacheControl(HTResponse* me) { return me ? me->cache_control : nullptr; }

char* HTResponse_etag(HTResponse* me) {
  if (!me) return nullptr;
  // Reads the raw headers, so it has to run before HTResponse_handOverHeader detaches them.
  // HTNextField advances only the local pointer.
  char* value = HTAssocList_findObject(me->headers, "etag");
  return value ? HTNextField(&value) : nullptr;
}

long HTResponse_length(HTResponse* me) { return me ? me->content_length : -1; }

int HTResponse_setLength(HTResponse* me, long length) {
  if (!me) return 0;
  me->content_length = length;
  return 1;
}

int HTResponse_setFormat(HTResponse* me, HTAtom* format) {
  if (!me) return 0;
  me->content_type = format;
  return 1;
}

HTAtom* HTResponse_format(HTResponse* me) { return me ? me->content_type : nullptr; }

HTAssocList* HTResponse_formatParam(HTResponse* me) { return me ? me->type_parameters : nullptr; }

int HTResponse_addFormatParam(HTResponse* me, const char* name, const char* value) {
  return me ? addAssoc(&me->type_parameters, name, value) : 0;
}

int HTResponse_addEncoding(HTResponse* me, HTAtom* encoding) {
  // A null atom is refused before the list is made, as addAssoc does with a null name.
  if (!me || !encoding) return 0;
  if (!me->content_encoding) me->content_encoding = HTList_new();
  return HTList_addObject(me->content_encoding, encoding);
}

HTList* HTResponse_encoding(HTResponse* me) { return me ? me->content_encoding : nullptr; }

int HTResponse_addTransfer(HTResponse* me, HTAtom* transfer) {
  if (!me || !transfer) return 0;
  if (!me->transfer_encoding) me->transfer_encoding = HTList_new();
  return HTList_addObject(me->transfer_encoding, transfer);
}

HTList* HTResponse_transfer(HTResponse* me) { return me ? me->transfer_encoding : nullptr; }

int HTResponse_setContentTransferEncoding(HTResponse* me, HTAtom* cte) {
  if (!me) return 0;
  me->cte = cte;
  return 1;
}

HTAtom* HTResponse_contentTransferEncoding(HTResponse* me) { return me ? me->cte : nullptr; }

int HTResponse_addHeader(HTResponse* me, const char* name, const char* value) {
  return me ? addAssoc(&me->headers, name, value) : 0;
}

HTAssocList* HTResponse_header(HTResponse* me) { return me ? me->headers : nullptr; }

// Ownership of the list passes to the caller, and a second call returns null. Type parameters and
// content codings are not detached here; a caller that takes those too must also set the cached
// flag, or HTResponse_delete frees them.
HTAssocList* HTResponse_handOverHeader(HTResponse* me) {
  if (!me) return nullptr;
  HTAssocList* headers = me->headers;
  me->headers = nullptr;
  return headers;
}

int HTResponse_setReason(HTResponse* me, const char* reason) {
  // Unlike the scheme and realm setters, a null or empty reason keeps the earlier text and answers
  // 0.
  if (!me || !reason || !*reason) return 0;
  HTSACopy(&me->reason, reason);
  return 1;
}

char* HTResponse_reason(HTResponse* me) { return me ? me->reason : nullptr; }

int HTResponse_setRedirection(HTResponse* me, HTAnchor* anchor) {
  if (!me) return 0;
  // Stores the pointer without taking ownership, so the anchor must stay valid for as long as the
  // response may be asked for it.
  me->redirection = anchor;
  return 1;
}

HTAnchor* HTResponse_redirection(HTResponse* me) { return me ? me->redirection : nullptr; }
