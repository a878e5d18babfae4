// Loading an anchor with a request, and the temporary anchors behind request
// bodies.
#pragma once

#include "engine/HTUtils.h"

// Sets the request's anchor and loads it; 0 when either is null.
int HTLoadAnchor(HTAnchor* anchor, HTRequest* request);
// A new anchor whose address is a unique temporary "file:" URL ("HTTmpAnchor").
HTParentAnchor* HTTmpAnchor(HTUserProfile* profile);
