// Anchors name resources: a parent anchor holds an address and what is known
// about the entity behind it (and may hold the document to send); a child
// anchor names a fragment of a parent. Parent anchors live in one table of
// 599 buckets; every HTAnchor_findAddress makes a new one.
#pragma once

#include "engine/HTLink.h"
#include "engine/HTList.h"

// The part every anchor starts with.
struct HTAnchor {
  HTLink mainLink;         // the first link made from this anchor
  HTList* links;           // further HTLink records, newest first, or null
  HTParentAnchor* parent;  // a parent anchor points at itself
};

struct HTParentAnchor : HTAnchor {
  HTList** children;     // 101 buckets of child anchors, made on the first child
  HTList* sources;       // the anchors that link to this one, or null
  void* document;        // caller-owned; an anchor holding one is never deleted
  char* physical;        // the address actually loaded, or null
  char* address;         // the simplified URL
  HTAssocList* headers;  // raw headers taken over from the last response
  char* title;
  uint64_t methods;      // allowed methods: bit HTMethod_bit(code) per method
  HTAtom* content_type;  // "www/unknown" when not known
  HTAssocList* type_parameters;
  HTList* content_encoding;  // atoms
  HTList* content_language;  // atoms
  long content_length;       // -1 unknown
  HTAtom* transfer;          // content transfer encoding
  time_t date;               // -1 unknown
  time_t expires;            // -1 unknown
  time_t last_modified;      // -1 unknown
  time_t age;                // -1 unknown
  char* etag;
  char* derived_from;
  char* version;
  char* content_base;  // further header-derived strings
  char* content_location;
  int holds;  // requests using this anchor (HTAnchor_hold)
};

struct HTChildAnchor : HTAnchor {
  char* tag;  // heap string or null
};

constexpr int HT_ANCHOR_HASH_SIZE = 599;
constexpr int HT_CHILD_HASH_SIZE = 101;

// A new parent anchor for the simplified address; for an address with a
// fragment, the child of that tag on a new parent made from the address
// without it. Null for a null address.
HTAnchor* HTAnchor_findAddress(const char* address);
// The child of that tag in the parent, made when missing (a null or empty tag
// always makes a new child); null for a null parent.
HTChildAnchor* HTAnchor_findChild(HTParentAnchor* parent, const char* tag);
// Heap copy of the address; for a child "address#tag" ("HTAnchor_address").
char* HTAnchor_address(HTAnchor* anchor);
// The anchor's parent (a parent answers itself); null for null.
HTParentAnchor* HTAnchor_parent(HTAnchor* anchor);
// The embedded main link; null for null.
HTLink* HTAnchor_mainLink(HTAnchor* anchor);
// The further links (newest first) or null.
HTList* HTAnchor_subLinks(HTAnchor* anchor);

// Document (caller-owned).
void HTAnchor_setDocument(HTParentAnchor* me, void* document);
void* HTAnchor_document(HTParentAnchor* me);

// Physical address: the one set, else the address; null for null.
char* HTAnchor_physical(HTParentAnchor* me);
void HTAnchor_setPhysical(HTParentAnchor* me, const char* physical);
void HTAnchor_clearPhysical(HTParentAnchor* me);

// Entity metadata (null-tolerant; getters answer their "none" values).
void HTAnchor_setFormat(HTParentAnchor* me, HTAtom* format);
HTAtom* HTAnchor_format(HTParentAnchor* me);
HTAssocList* HTAnchor_formatParam(HTParentAnchor* me);
int HTAnchor_addFormatParam(HTParentAnchor* me, const char* name, const char* value);
void HTAnchor_setLength(HTParentAnchor* me, long length);
long HTAnchor_length(HTParentAnchor* me);  // -1 for null
void HTAnchor_addEncoding(HTParentAnchor* me, HTAtom* encoding);
HTList* HTAnchor_encoding(HTParentAnchor* me);
void HTAnchor_addLanguage(HTParentAnchor* me, HTAtom* language);
HTList* HTAnchor_language(HTParentAnchor* me);
void HTAnchor_setTransferEncoding(HTParentAnchor* me, HTAtom* transfer);
HTAtom* HTAnchor_transferEncoding(HTParentAnchor* me);
void HTAnchor_setDate(HTParentAnchor* me, time_t date);
time_t HTAnchor_date(HTParentAnchor* me);  // -1 for null
void HTAnchor_setExpires(HTParentAnchor* me, time_t expires);
time_t HTAnchor_expires(HTParentAnchor* me);
void HTAnchor_setLastModified(HTParentAnchor* me, time_t last_modified);
// -1 for null; when unknown, parsed from a raw "last-modified" header and kept.
time_t HTAnchor_lastModified(HTParentAnchor* me);
void HTAnchor_setAge(HTParentAnchor* me, time_t age);
time_t HTAnchor_age(HTParentAnchor* me);
// Copies unless equal.
void HTAnchor_setEtag(HTParentAnchor* me, const char* etag);
// The stored tag when non-empty, else the first field of a raw "etag" header
// (then stored); null when none.
char* HTAnchor_etag(HTParentAnchor* me);
void HTAnchor_setTitle(HTParentAnchor* me, const char* title);
char* HTAnchor_title(HTParentAnchor* me);
void HTAnchor_setDerived(HTParentAnchor* me, const char* derived_from);
char* HTAnchor_derived(HTParentAnchor* me);
void HTAnchor_setVersion(HTParentAnchor* me, const char* version);
char* HTAnchor_version(HTParentAnchor* me);
// Allowed methods; when 0 and raw headers exist, filled from the "allow" header.
uint64_t HTAnchor_methods(HTParentAnchor* me);
void HTAnchor_setMethods(HTParentAnchor* me, uint64_t methods);
// Raw headers (owned by the anchor).
HTAssocList* HTAnchor_header(HTParentAnchor* me);
void HTAnchor_setHeader(HTParentAnchor* me, HTAssocList* headers);

// Forgets everything learned from headers.
void HTAnchor_clearHeader(HTParentAnchor* me);
// Takes over what a response says about the entity (by its cachable state);
// 1 when taken, else 0.
int HTAnchor_update(HTParentAnchor* me, HTResponse* response);

// Requests hold the anchors they use (their anchor and entity anchor): a
// request holds an anchor when it is set on it and releases it when it is
// replaced or the request goes. The last release deletes the anchor as
// HTAnchor_delete does, so an anchor handed to a request must not be used
// after that request lets it go (unless it holds a document: such an anchor
// stays until the caller clears the document and deletes it). A request that
// replaces its anchor holds the new one before it releases the old one.
void HTAnchor_hold(HTAnchor* anchor);
void HTAnchor_release(HTAnchor* anchor);

// Deletes a parent anchor with its children and outgoing links; destination
// parents that no longer have a source, a document or a hold go as well.
// 0 (anchor kept) for null, for an anchor holding a document, one still held
// by a request, or one that other anchors link to; else 1.
int HTAnchor_delete(HTParentAnchor* me);
// Number of parent anchors in the table (for checks that nothing piles up).
int HTAnchor_count();
// Deletes every anchor and the table; the documents go into the list when one
// is given. 0 when there is no table.
int HTAnchor_deleteAll(HTList* documents);
