// Links between anchors: a destination, a link type and the method that led
// from the source to the destination.
#pragma once

#include "engine/HTUtils.h"

struct HTLink {
  HTAnchor* dest;  // destination anchor
  HTAtom* type;    // link type, null = untyped
  HTMethod method;
  int result;
};

// A zero-filled link ("HTLink_new").
HTLink* HTLink_new();
// Frees the link; 1.
int HTLink_delete(HTLink* link);
// Links source to destination: the source's main link when it has none, else
// a new link first in its links list; the source is added to the sources of
// the destination's parent. 1, 0 when either anchor is null.
int HTLink_add(HTAnchor* source, HTAnchor* destination, HTAtom* type, HTMethod method);

inline HTAnchor* HTLink_destination(const HTLink* link) { return link ? link->dest : nullptr; }
inline HTAtom* HTLink_type(const HTLink* link) { return link ? link->type : nullptr; }
inline HTMethod HTLink_method(const HTLink* link) { return link ? link->method : METHOD_INVALID; }
inline int HTLink_result(const HTLink* link) { return link ? link->result : 0; }
