// The chunked transfer coding (RFC 9112 section 7.1): a decoder and an
// encoder stream.
#pragma once

#include "engine/HTUtils.h"

// ("HTChunkDecoder").
HTStream* HTChunkDecoder(HTRequest* request, void* param, HTAtom* coding, HTStream* target);
// ("HTChunkEncoder").
HTStream* HTChunkEncoder(HTRequest* request, void* param, HTAtom* coding, HTStream* target);
