// The chunk collector: a stream that appends everything written to it to a
// growable buffer its creator owns. The client captures each raw response
// with one.
#include <cstring>

#include "engine/HTAlert.h"
#include "engine/HTAnchor.h"
#include "engine/HTChunk.h"
#include "engine/HTMemory.h"
#include "engine/HTMethod.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"

namespace {

constexpr int kChunkGrowth = 16384;
constexpr int kLimitedSize = 65536;  // the limit whenever a maximum is asked for
// The room reserved ahead for the anchor's announced length is capped: the
// reservation only saves reallocations, and an announced length is no proof.
constexpr long kMaxReservation = 1L << 20;

struct StreamToChunk {
  HTStream base;
  HTRequest* request;
  HTChunk* chunk;
  long long received;  // bytes put so far, also those refused
  int maxSize;         // 0: no limit
  int giveUp;          // the limit was passed and not confirmed: refuse
  int ignoreLimit;     // the user confirmed going past the limit
  int reserved;        // room for the anchor's length has been reserved
};

StreamToChunk* self(HTStream* me) { return reinterpret_cast<StreamToChunk*>(me); }

void checkLimit(StreamToChunk* me) {
  HTAlertCallback* confirm = HTMethod_hasEntity(HTRequest_method(me->request)) ? HTAlert_find(HT_A_CONFIRM) : nullptr;
  if (confirm && confirm(me->request, HT_A_CONFIRM, HT_MSG_BIG_PUT, nullptr, nullptr, nullptr))
    me->ignoreLimit = 1;
  else
    me->giveUp = 1;
}

void reserveForAnchor(StreamToChunk* me) {
  me->reserved = 1;
  long length = HTAnchor_length(HTRequest_anchor(me->request));
  if (length > 0) HTChunk_ensure(me->chunk, static_cast<int>(length < kMaxReservation ? length : kMaxReservation));
}

int toChunkPutBlock(HTStream* stream, const char* b, int length) {
  StreamToChunk* me = self(stream);
  if (length < 0 || (!b && length > 0)) return HT_ERROR;
  me->received += length;
  if (!me->ignoreLimit && me->maxSize && me->received > me->maxSize)
    checkLimit(me);
  else if (!me->reserved)
    reserveForAnchor(me);
  if (me->giveUp) return HT_ERROR;
  HTChunk_putb(me->chunk, b, length);
  return HT_OK;
}

int toChunkPutCharacter(HTStream* me, char c) { return toChunkPutBlock(me, &c, 1); }
int toChunkPutString(HTStream* me, const char* s) {
  return toChunkPutBlock(me, s, s ? static_cast<int>(std::strlen(s)) : 0);
}
int toChunkFlush(HTStream*) { return HT_OK; }
int toChunkFree(HTStream* me) {
  HTMemory_free(me);
  return HT_OK;
}
int toChunkAbort(HTStream* me, HTList*) {
  HTMemory_free(me);
  return HT_ERROR;
}

const HTStreamClass kStreamToChunkClass = {"StreamToChunk",     toChunkFlush,     toChunkFree,    toChunkAbort,
                                           toChunkPutCharacter, toChunkPutString, toChunkPutBlock};

}  // namespace

HTStream* HTStreamToChunk(HTRequest* request, HTChunk** chunk, int max_size) {
  if (!request || !chunk) return HTErrorStream();
  StreamToChunk* me = static_cast<StreamToChunk*>(HTMemory_calloc(1, sizeof(StreamToChunk)));
  if (!me) HT_OUTOFMEM("HTStreamToChunk");
  me->base.isa = &kStreamToChunkClass;
  me->request = request;
  me->chunk = HTChunk_new(kChunkGrowth);
  me->maxSize = max_size ? kLimitedSize : 0;
  *chunk = me->chunk;
  return &me->base;
}

HTChunk* HTStreamToChunk_chunk(HTStream* stream) {
  if (!stream || stream->isa != &kStreamToChunkClass) return nullptr;
  return self(stream)->chunk;
}
