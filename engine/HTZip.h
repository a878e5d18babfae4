// The deflate transfer coding (RFC 9112 section 7.2, a zlib stream of
// RFC 1950): an inflating stream.
#pragma once

#include "engine/HTUtils.h"

// ("HTZLib_inflate"); the error stream when zlib cannot be set up.
HTStream* HTZLib_inflate(HTRequest* request, void* param, HTAtom* coding, HTStream* target);
