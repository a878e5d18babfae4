// Parent and child anchors with their metadata, the anchor table (599
// buckets over the simplified address) and the deletion rules. An anchor is
// freed only when nothing refers to it any more: no document, no request
// holding it and no other anchor linking to it.
#include "engine/HTAnchor.h"

#include <cstdio>
#include <cstring>

#include "engine/HTAssoc.h"
#include "engine/HTAtom.h"
#include "engine/HTMemory.h"
#include "engine/HTMethod.h"
#include "engine/HTParse.h"
#include "engine/HTResponse.h"
#include "engine/HTString.h"
#include "engine/HTWWWStr.h"

namespace {

// Made by the first newParent and given up by HTAnchor_deleteAll; null means that no anchor is
// listed. Children are not in this table but in a smaller one inside their parent.
HTList** gAnchors = nullptr;  // HT_ANCHOR_HASH_SIZE buckets of parent anchors

// Reducing at each step keeps h below size, so the product cannot overflow for the small table
// sizes used here. With size 599, "ab" gives 97 * 3 + 98 = 389, and "abc" gives (389 * 3 + 99) %
// 599 = 68. Reading unsigned bytes keeps characters above 127 from counting as negative; an empty
// text gives 0.
int hashOf(const char* text, int size) {
  unsigned int h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
    h = (h * 3 + *p) % static_cast<unsigned int>(size);
  return static_cast<int>(h);
}

// Adds a record without searching for an equal address, so two calls with the same address give
// two separate anchors in one bucket.
HTParentAnchor* newParent(const char* address) {
  if (!gAnchors) {
    gAnchors = static_cast<HTList**>(HTMemory_calloc(HT_ANCHOR_HASH_SIZE, sizeof(HTList*)));
    if (!gAnchors) HT_OUTOFMEM("HTAnchor_findAddress");
  }
  HTParentAnchor* me = static_cast<HTParentAnchor*>(HTMemory_calloc(1, sizeof(HTParentAnchor)));
  if (!me) HT_OUTOFMEM("HTParentAnchor_new");
  // A parent is its own parent. Code holding a plain HTAnchor can therefore follow the parent
  // field without asking which kind it has, and HTAnchor_address tells children apart by this
  // comparison.
  me->parent = me;
  HTSACopy(&me->address, address);
  // Simplified before hashing, because freeParent finds the bucket again from the stored address.
  // Changing the address later would leave the record in a bucket where it is not looked for.
  HTSimplify(&me->address);
  me->content_type = HTAtom_for("www/unknown");
  // -1 marks a length or time as unknown; zero would be a real value.
  me->content_length = -1;
  me->date = me->expires = me->last_modified = me->age = -1;
  // A reference, so that a list made on the next line is stored in the table itself.
  HTList*& bucket = gAnchors[hashOf(me->address, HT_ANCHOR_HASH_SIZE)];
  if (!bucket) bucket = HTList_new();
  HTList_addObject(bucket, me);
  return me;
}

void freeAtomList(HTList*& list) {
  HTList_delete(list);  // atoms live in the atom table
  list = nullptr;
}

// Nulling the pointer makes a second call harmless and lets getters such as HTAnchor_etag see that
// the value has to be read again.
void freeString(char*& text) {
  HTMemory_free(text);
  text = nullptr;
}

// Everything learned from headers, except the content type.
void clearHeaderFields(HTParentAnchor* me) {
  // Zero also stands for "not yet read", so HTAnchor_methods will consult the next header list.
  me->methods = 0;
  freeAtomList(me->content_encoding);
  freeAtomList(me->content_language);
  freeString(me->title);
  freeString(me->etag);
  freeString(me->derived_from);
  freeString(me->version);
  freeString(me->content_base);
  freeString(me->content_location);
  me->content_length = -1;
  HTAssocList_delete(me->type_parameters);
  me->type_parameters = nullptr;
  // An atom, owned by the atom table like those in the lists above, so it is only forgotten.
  me->transfer = nullptr;
  me->date = me->expires = me->last_modified = me->age = -1;
  HTAssocList_delete(me->headers);
  me->headers = nullptr;
}

// A heap copy of a raw header value, or null.
char* headerCopy(HTParentAnchor* me, const char* name) {
  // Callers check that headers is set before they come here. They parse the copy, which leaves the
  // stored list untouched, and free it themselves.
  char* value = HTAssocList_findObject(me->headers, name);
  if (!value) return nullptr;
  char* copy = nullptr;
  HTSACopy(&copy, value);
  return copy;
}

// Declared early because deletion is recursive: unlink may call HTAnchor_delete, which removes the
// outgoing links of the next anchor through this function.
void removeOutgoingLinks(HTAnchor* source);

// Drops one link from source to destination; a destination parent left
// without document is deleted in turn (if nothing else keeps it).
void unlink(HTAnchor* source, HTAnchor* destination) {
  // Links to a child are recorded with its parent, so the parent's sources decide whether the
  // whole family may go.
  HTParentAnchor* parent = destination->parent;
  // The source must leave the list before the deletion is tried, since HTAnchor_delete refuses
  // while sources remain.
  if (parent->sources) HTList_removeObject(parent->sources, source);
  // The parent may be freed by this call; neither it nor the destination may be used afterwards.
  if (!parent->document) HTAnchor_delete(parent);
}

void removeOutgoingLinks(HTAnchor* source) {
  if (HTAnchor* destination = source->mainLink.dest) {
    // Cleared before unlinking, so that a recursive deletion that comes back to this source finds
    // no main link to remove twice.
    memset(&source->mainLink, 0, sizeof(source->mainLink));
    unlink(source, destination);
  }
  if (source->links) {
    HTLink* link;
    // Each link is taken off the list before its destination is unlinked. No cursor is kept across
    // the recursion, so nested calls cannot leave this loop on a stale position.
    while ((link = static_cast<HTLink*>(HTList_removeFirstObject(source->links)))) {
      // Read before the link record is freed on the next line.
      HTAnchor* destination = link->dest;
      HTLink_delete(link);
      if (destination) unlink(source, destination);
    }
  }
}

// Only the links go; the children and their tags stay until freeChildren. A second run finds
// nothing left and does no harm.
void removeChildrenLinks(HTParentAnchor* me) {
  if (!me->children) return;
  for (int i = 0; i < HT_CHILD_HASH_SIZE; i++) {
    HTList* cursor = me->children[i];
    HTChildAnchor* child;
    while ((child = static_cast<HTChildAnchor*>(HTList_nextObject(&cursor)))) removeOutgoingLinks(child);
  }
}

// Frees the records without telling the destinations. Their sources lists must already be up to
// date, or be about to disappear as in HTAnchor_deleteAll.
void freeLinkList(HTList* links) {
  HTList* cursor = links;
  HTLink* link;
  while ((link = static_cast<HTLink*>(HTList_nextObject(&cursor)))) HTLink_delete(link);
  HTList_delete(links);
}

void freeChildren(HTParentAnchor* me) {
  if (!me->children) return;
  for (int i = 0; i < HT_CHILD_HASH_SIZE; i++) {
    HTList* cursor = me->children[i];
    HTChildAnchor* child;
    while ((child = static_cast<HTChildAnchor*>(HTList_nextObject(&cursor)))) {
      // The main link is part of the child record, so only the list of further links needs
      // freeing.
      freeLinkList(child->links);
      HTMemory_free(child->tag);
      HTMemory_free(child);
    }
    HTList_delete(me->children[i]);
  }
  HTMemory_free(me->children);
  me->children = nullptr;
}

// Frees the record and everything it owns (links must already be unlinked
// unless the whole table goes).
void freeParent(HTParentAnchor* me) {
  freeChildren(me);
  freeLinkList(me->links);
  // Only the list goes; the anchors it names belong to others.
  HTList_delete(me->sources);
  freeString(me->physical);
  clearHeaderFields(me);
  // The address is still needed here to find the bucket, which is why it is freed last. While
  // HTAnchor_deleteAll runs, gAnchors is null and this step is skipped, so the list being walked
  // is not altered.
  if (gAnchors && me->address) {
    HTList* bucket = gAnchors[hashOf(me->address, HT_ANCHOR_HASH_SIZE)];
    HTList_removeObject(bucket, me);
  }
  freeString(me->address);
  HTMemory_free(me);
}

}  // namespace

// ---------------------------------------------------------------------------
// Finding and naming anchors.

HTAnchor* HTAnchor_findAddress(const char* address) {
  if (!address) return nullptr;
  char* tag = HTParse(address, "", PARSE_ANCHOR);
  if (tag && *tag) {
    char* view = HTParse(address, "", PARSE_VIEW);
    HTParentAnchor* parent = newParent(view);
    HTMemory_free(view);
    HTChildAnchor* child = HTAnchor_findChild(parent, tag);
    HTMemory_free(tag);
    return child;
  }
  HTMemory_free(tag);
  return newParent(address);
}

// Named children are shared: the same tag, compared with case, gives the same child. A null or
// empty tag is never searched for, so each such call adds another child to bucket 0.
HTChildAnchor* HTAnchor_findChild(HTParentAnchor* parent, const char* tag) {
  if (!parent) return nullptr;
  if (!parent->children) {
    parent->children = static_cast<HTList**>(HTMemory_calloc(HT_CHILD_HASH_SIZE, sizeof(HTList*)));
    if (!parent->children) HT_OUTOFMEM("HTAnchor_findChild");
  }
  const bool named = tag && *tag;
  HTList*& bucket = parent->children[named ? hashOf(tag, HT_CHILD_HASH_SIZE) : 0];
  if (!bucket) bucket = HTList_new();
  if (named) {
    HTList* cursor = bucket;
    HTChildAnchor* child;
    while ((child = static_cast<HTChildAnchor*>(HTList_nextObject(&cursor)))) {
      // Bucket 0 can hold unnamed children beside named ones, hence the test for a null tag.
      if (child->tag && strcmp(child->tag, tag) == 0) return child;
    }
  }
  HTChildAnchor* child = static_cast<HTChildAnchor*>(HTMemory_calloc(1, sizeof(HTChildAnchor)));
  if (!child) HT_OUTOFMEM("HTChildAnchor_new");
  child->parent = parent;
  if (tag) HTSACopy(&child->tag, tag);
  HTList_addObject(bucket, child);
  return child;
}

// Builds a new string that the caller frees with HTMemory_free.
char* HTAnchor_address(HTAnchor* anchor) {
  if (!anchor) return nullptr;
  HTParentAnchor* parent = anchor->parent;
  // The cast is valid because only a parent equals its own parent field; anything else is a child.
  const char* tag = (anchor != parent) ? static_cast<HTChildAnchor*>(anchor)->tag : nullptr;
  const char* address = parent->address ? parent->address : "";
  size_t size = strlen(address) + (tag && *tag ? strlen(tag) + 1 : 0) + 1;
  char* result = static_cast<char*>(HTMemory_malloc(size));
  if (!result) HT_OUTOFMEM("HTAnchor_address");
  if (tag && *tag)
    snprintf(result, size, "%s#%s", address, tag);
  else
    snprintf(result, size, "%s", address);
  return result;
}

HTParentAnchor* HTAnchor_parent(HTAnchor* anchor) { return anchor ? anchor->parent : nullptr; }

HTLink* HTAnchor_mainLink(HTAnchor* anchor) { return anchor ? &anchor->mainLink : nullptr; }

HTList* HTAnchor_subLinks(HTAnchor* anchor) { return anchor ? anchor->links : nullptr; }

// ---------------------------------------------------------------------------
// Document, physical address and metadata.

void HTAnchor_setDocument(HTParentAnchor* me, void* document) {
  // The anchor does not own the document: an earlier one is not freed. While one is set,
  // HTAnchor_delete refuses; setting null lifts that bar but deletes nothing by itself.
  if (me) me->document = document;
}

void* HTAnchor_document(HTParentAnchor* me) { return me ? me->document : nullptr; }

char* HTAnchor_physical(HTParentAnchor* me) {
  if (!me) return nullptr;
  // Falls back to the address until a physical one is set, and again after HTAnchor_clearPhysical.
  // Either pointer remains the anchor's property.
  return me->physical ? me->physical : me->address;
}

void HTAnchor_setPhysical(HTParentAnchor* me, const char* physical) {
  if (me && physical) HTSACopy(&me->physical, physical);
}

void HTAnchor_clearPhysical(HTParentAnchor* me) {
  if (me) freeString(me->physical);
}

void HTAnchor_setFormat(HTParentAnchor* me, HTAtom* format) {
  // Null is ignored, so the former type stays.
  if (me && format) me->content_type = format;
}

HTAtom* HTAnchor_format(HTParentAnchor* me) { return me ? me->content_type : nullptr; }

HTAssocList* HTAnchor_formatParam(HTParentAnchor* me) { return me ? me->type_parameters : nullptr; }

int HTAnchor_addFormatParam(HTParentAnchor* me, const char* name, const char* value) {
  if (!me || !name) return 0;
  // Made on demand; a null list means that no parameter was recorded.
  if (!me->type_parameters) me->type_parameters = HTAssocList_new();
  return HTAssocList_replaceObject(me->type_parameters, name, value);
}

void HTAnchor_setLength(HTParentAnchor* me, long length) {
  if (me) me->content_length = length;
}

long HTAnchor_length(HTParentAnchor* me) { return me ? me->content_length : -1; }

void HTAnchor_addEncoding(HTParentAnchor* me, HTAtom* encoding) {
  if (!me || !encoding) return;
  // Created with the first encoding. Repeated encodings are added again, not merged.
  if (!me->content_encoding) me->content_encoding = HTList_new();
  HTList_addObject(me->content_encoding, encoding);
}

HTList* HTAnchor_encoding(HTParentAnchor* me) { return me ? me->content_encoding : nullptr; }

void HTAnchor_addLanguage(HTParentAnchor* me, HTAtom* language) {
  if (!me || !language) return;
  if (!me->content_language) me->content_language = HTList_new();
  HTList_addObject(me->content_language, language);
}

HTList* HTAnchor_language(HTParentAnchor* me) { return me ? me->content_language : nullptr; }

void HTAnchor_setTransferEncoding(HTParentAnchor* me, HTAtom* transfer) {
  // Null is accepted here, unlike in HTAnchor_setFormat, and clears the coding.
  if (me) me->transfer = transfer;
}

HTAtom* HTAnchor_transferEncoding(HTParentAnchor* me) { return me ? me->transfer : nullptr; }

void HTAnchor_setDate(HTParentAnchor* me, time_t date) {
  if (me) me->date = date;
}

time_t HTAnchor_date(HTParentAnchor* me) { return me ? me->date : -1; }

void HTAnchor_setExpires(HTParentAnchor* me, time_t expires) {
  if (me) me->expires = expires;
}

time_t HTAnchor_expires(HTParentAnchor* me) { return me ? me->expires : -1; }

void HTAnchor_setLastModified(HTParentAnchor* me, time_t last_modified) {
  if (me) me->last_modified = last_modified;
}

time_t HTAnchor_lastModified(HTParentAnchor* me) {
  if (!me) return -1;
  // Parsed from the raw header on first use and then kept. A value set explicitly wins, and a
  // result of -1 is not remembered as an answer, so the next call tries again.
  if (me->last_modified == -1 && me->headers) {
    if (char* value = HTAssocList_findObject(me->headers, "last-modified"))
      me->last_modified = HTParseTime(value, nullptr, 1);
  }
  return me->last_modified;
}

void HTAnchor_setAge(HTParentAnchor* me, time_t age) {
  if (me) me->age = age;
}

time_t HTAnchor_age(HTParentAnchor* me) { return me ? me->age : -1; }

void HTAnchor_setEtag(HTParentAnchor* me, const char* etag) {
  if (!me || !etag) return;
  // Returning early for an equal value also covers a caller passing the anchor's own string, which
  // HTSACopy would otherwise be replacing while reading it.
  if (me->etag && strcmp(me->etag, etag) == 0) return;
  HTSACopy(&me->etag, etag);
}

char* HTAnchor_etag(HTParentAnchor* me) {
  if (!me) return nullptr;
  if (!me->etag && me->headers) {
    if (char* copy = headerCopy(me, "etag")) {
      char* cursor = copy;
      // Only the first field of the header is taken.
      if (char* field = HTNextField(&cursor)) HTSACopy(&me->etag, field);
      HTMemory_free(copy);
    }
  }
  // An empty tag counts as none, though once stored it still prevents another look at the headers.
  return (me->etag && *me->etag) ? me->etag : nullptr;
}

void HTAnchor_setTitle(HTParentAnchor* me, const char* title) {
  if (me && title) HTSACopy(&me->title, title);
}

char* HTAnchor_title(HTParentAnchor* me) { return me ? me->title : nullptr; }

void HTAnchor_setDerived(HTParentAnchor* me, const char* derived_from) {
  if (me && derived_from) HTSACopy(&me->derived_from, derived_from);
}

char* HTAnchor_derived(HTParentAnchor* me) { return me ? me->derived_from : nullptr; }

void HTAnchor_setVersion(HTParentAnchor* me, const char* version) {
  if (me && version) HTSACopy(&me->version, version);
}

char* HTAnchor_version(HTParentAnchor* me) { return me ? me->version : nullptr; }

uint64_t HTAnchor_methods(HTParentAnchor* me) {
  if (!me) return 0;
  // Each method named in the header adds its bit to the mask. If the mask remains 0, the header is
  // read again at the next call.
  if (me->methods == 0 && me->headers) {
    if (char* copy = headerCopy(me, "allow")) {
      char* cursor = copy;
      while (char* field = HTNextField(&cursor)) me->methods |= HTMethod_bit(HTMethod_enum(field));
      HTMemory_free(copy);
    }
  }
  return me->methods;
}

void HTAnchor_setMethods(HTParentAnchor* me, uint64_t methods) {
  if (me) me->methods = methods;
}

HTAssocList* HTAnchor_header(HTParentAnchor* me) { return me ? me->headers : nullptr; }

void HTAnchor_setHeader(HTParentAnchor* me, HTAssocList* headers) {
  // The anchor takes the list over and deletes the old one. Passing the list it already has must
  // change nothing, or that list would be deleted and then kept.
  if (!me || me->headers == headers) return;
  HTAssocList_delete(me->headers);
  me->headers = headers;
}

// Address, physical address, document, links and holds survive; only what headers supplied is
// reset, here including the content type.
void HTAnchor_clearHeader(HTParentAnchor* me) {
  if (!me) return;
  clearHeaderFields(me);
  me->content_type = HTAtom_for("www/unknown");
}

// Takes over what the response's cachability allows; 1 means the anchor may stand for the
// response, 0 that it was left unchanged.
int HTAnchor_update(HTParentAnchor* me, HTResponse* response) {
  if (!me || !response) return 0;
  switch (HTResponse_isCachable(response)) {
    case HT_CACHE_ETAG: {
      char* etag = HTResponse_etag(response);
      if (!etag) return 0;
      HTAnchor_setEtag(me, etag);
      return 1;
    }
    case HT_CACHE_NOT_MODIFIED:
      // The stored metadata still holds, so success is reported without touching it.
      return 1;
    case HT_CACHE_ALL: {
      if (char* etag = HTResponse_etag(response)) HTAnchor_setEtag(me, etag);
      me->content_length = response->content_length;
      if (response->content_type) me->content_type = response->content_type;
      // The lists change owner; the response keeps no pointer to them.
      HTAssocList_delete(me->type_parameters);
      me->type_parameters = response->type_parameters;
      response->type_parameters = nullptr;
      // Moved in the same way as the parameters: free the old list, take the new one, and clear
      // the response's pointer so that the list has one owner.
      HTList_delete(me->content_encoding);
      me->content_encoding = response->content_encoding;
      response->content_encoding = nullptr;
      HTAssocList_delete(me->headers);
      me->headers = HTResponse_handOverHeader(response);
      HTResponse_setCached(response, 1);
      // Without a Date header the current time takes its place.
      if (!HTAssocList_findObject(me->headers, "date")) me->date = time(nullptr);
      return 1;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Holding and deleting.

void HTAnchor_hold(HTAnchor* anchor) {
  // Counted on the parent, so holding a child keeps its parent and all its siblings too.
  if (anchor) anchor->parent->holds++;
}

void HTAnchor_release(HTAnchor* anchor) {
  if (!anchor) return;
  HTParentAnchor* parent = anchor->parent;
  // The count stops at 0, so a surplus release cannot make it negative.
  if (parent->holds > 0) parent->holds--;
  // Giving up the last hold also tries to delete the parent. The caller must treat the anchor as
  // gone unless something else is known to keep it.
  if (parent->holds == 0) HTAnchor_delete(parent);
}

int HTAnchor_delete(HTParentAnchor* me) {
  // A document or a hold refuses the deletion before anything is changed.
  if (!me || me->document || me->holds > 0) return 0;
  // Held while its links go, so that a link back to it cannot delete it
  // from inside this call.
  me->holds++;
  // Comes before the check of the sources because the anchor may link to itself. An anchor that
  // turns out to have other sources stays, but without its outgoing links.
  removeOutgoingLinks(me);
  if (!HTList_isEmpty(me->sources)) {
    // A child such as "#toc" that links to its own page is listed in the page's sources. Removing
    // that link can empty the list; the hold makes the nested HTAnchor_delete return 0.
    removeChildrenLinks(me);  // links back from its own children may go here
    if (!HTList_isEmpty(me->sources)) {
      // Undone on this path as well, or the surviving anchor could never be deleted later.
      me->holds--;
      return 0;  // other anchors still link to it: it stays
    }
  }
  // Needed when the sources were empty from the start: other anchors may still list these children
  // as sources and must drop them before the records are freed.
  removeChildrenLinks(me);
  me->holds--;
  freeParent(me);
  return 1;
}

int HTAnchor_count() {
  int count = 0;
  if (gAnchors) {
    // Counts parents only; children are not in this table.
    for (int i = 0; i < HT_ANCHOR_HASH_SIZE; i++) count += HTList_count(gAnchors[i]);
  }
  return count;
}

// Frees every anchor regardless of holds, documents and links, so no anchor pointer may be used
// afterwards. The next newParent starts a fresh table.
int HTAnchor_deleteAll(HTList* documents) {
  if (!gAnchors) return 0;
  HTList** table = gAnchors;
  gAnchors = nullptr;  // every record goes: no bucket needs updating
  for (int i = 0; i < HT_ANCHOR_HASH_SIZE; i++) {
    HTList* cursor = table[i];
    HTParentAnchor* me;
    while ((me = static_cast<HTParentAnchor*>(HTList_nextObject(&cursor)))) {
      // The documents are not freed here. They are handed to the caller through the list; without
      // one, the anchors' pointers to them are simply dropped.
      if (documents && me->document) HTList_addObject(documents, me->document);
      freeParent(me);
    }
    HTList_delete(table[i]);
  }
  HTMemory_free(table);
  return 1;
}
