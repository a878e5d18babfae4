// Links from one anchor to another, with their type and method. The
// destination's parent keeps the list of its sources, so that deleting
// anchors can unlink both ends.
#include "engine/HTLink.h"

#include "engine/HTAnchor.h"
#include "engine/HTMemory.h"

HTLink* HTLink_new() {
  HTLink* link = static_cast<HTLink*>(HTMemory_calloc(1, sizeof(HTLink)));
  if (!link) HT_OUTOFMEM("HTLink_new");
  return link;
}

int HTLink_delete(HTLink* link) {
  HTMemory_free(link);
  return 1;
}

int HTLink_add(HTAnchor* source, HTAnchor* destination, HTAtom* type, HTMethod method) {
  if (!source || !destination) return 0;
  if (!source->mainLink.dest) {
    source->mainLink.dest = destination;
    source->mainLink.type = type;
    source->mainLink.method = method;
    source->mainLink.result = 0;
  } else {
    HTLink* link = HTLink_new();
    link->dest = destination;
    link->type = type;
    link->method = method;
    if (!source->links) source->links = HTList_new();
    HTList_addObject(source->links, link);
  }
  HTParentAnchor* parent = destination->parent;
  if (!parent->sources) parent->sources = HTList_new();
  HTList_addObject(parent->sources, source);
  return 1;
}
