// The basic streams: the black hole, the error stream, the non-freeing
// wrapper, the chunk collector the client captures responses with, and the
// tee that feeds two streams.
#pragma once

#include "engine/HTStream.h"

// One static instance; every operation answers 0 (abort -1).
HTStream* HTBlackHole();
// The black hole as a converter (request, param, input, output, output stream).
HTStream* HTBlackHoleConverter(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                               HTStream* output_stream);
// One static instance; every operation answers -1 (_free 0).
HTStream* HTErrorStream();
// Forwards writes to the target; its _free frees nothing (class "NoFreeStream").
// A null target gives the error stream ("HTNoFree").
HTStream* HTNoFree(HTStream* target);
// Frees a NoFreeStream record itself (never its target), for the one that
// made it; 0 and nothing done for any other stream.
int HTNoFree_delete(HTStream* stream);
// Collects everything written into a new chunk stored in *chunk (the caller
// owns it); max 0 for no limit, else 65,536 bytes. Null request: the error
// stream ("HTStreamToChunk").
HTStream* HTStreamToChunk(HTRequest* request, HTChunk** chunk, int max_size);
// The chunk of a StreamToChunk stream; null for any other stream.
HTChunk* HTStreamToChunk_chunk(HTStream* stream);

// Combines the results of the tee's two branches.
typedef int HTComparison(int result1, int result2);
// Applies every operation to s1 then s2 ("HTTee"); null streams become the
// black hole, a null resolver the default one.
HTStream* HTTee(HTStream* s1, HTStream* s2, HTComparison* resolver);
