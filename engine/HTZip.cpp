// The deflate transfer coding (RFC 9112 section 7.2): a zlib stream (RFC 1950
// wrapping RFC 1951 data) inflated through zlib into the target, in blocks of
// a named size, taking its input in any split.
#include "engine/HTZip.h"

#include "engine/HTMemory.h"
#include "engine/HTStrmLib.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr int kOutputBytes = 32768;

struct ZlibInflate {
  HTStream base;   // class "ZlibInflate"
  int lastResult;  // of the last write to the target
  HTRequest* request;
  HTStream* target;
  z_stream zstream;
  int ended;      // inflateEnd has run
  int finished;   // the end of the zlib stream was seen
  int pending;    // output bytes the target has not taken yet
  int skipInput;  // bytes of the block offered again that zlib already took
  unsigned char output[kOutputBytes];
};

ZlibInflate* asInflate(HTStream* me) { return reinterpret_cast<ZlibInflate*>(me); }

void endZlib(ZlibInflate* me) {
  if (!me->ended) {
    inflateEnd(&me->zstream);
    me->ended = 1;
  }
}

// Writes the produced bytes; a refusal keeps them for the next call.
int writeOutput(ZlibInflate* me, int produced) {
  if (produced <= 0) return HT_OK;
  int status = (*me->target->isa->put_block)(me->target, reinterpret_cast<char*>(me->output), produced);
  me->lastResult = status;
  me->pending = status == HT_OK ? 0 : produced;
  return status;
}

int inflatePutBlock(HTStream* stream, const char* b, int l) {
  ZlibInflate* me = asInflate(stream);
  if (me->lastResult != HT_OK && me->pending > 0) {
    int status = writeOutput(me, me->pending);
    if (status != HT_OK) return status;
  }
  // After a refusal the caller offers the same block again: zlib has already
  // taken its first bytes.
  if (!b || l < 0) l = 0;
  int skip = me->skipInput < l ? me->skipInput : l;
  me->skipInput = 0;
  if (me->finished) return HT_OK;

  // Even without new input zlib may still hold output of earlier input.
  static Bytef noInput = 0;
  me->zstream.next_in = l - skip > 0 ? reinterpret_cast<Bytef*>(const_cast<char*>(b + skip)) : &noInput;
  me->zstream.avail_in = static_cast<uInt>(l - skip);
  for (;;) {
    me->zstream.next_out = me->output;
    me->zstream.avail_out = kOutputBytes;
    int rc = inflate(&me->zstream, Z_PARTIAL_FLUSH);
    int produced = kOutputBytes - static_cast<int>(me->zstream.avail_out);
    switch (rc) {
      case Z_OK:
      case Z_STREAM_END: {
        if (rc == Z_STREAM_END) me->finished = 1;
        int status = writeOutput(me, produced);
        if (status != HT_OK) {
          me->skipInput = l - static_cast<int>(me->zstream.avail_in);
          return status;
        }
        if (rc == Z_STREAM_END) return status;
        break;
      }
      case Z_BUF_ERROR:
        return HT_OK;
      case Z_MEM_ERROR:
        HT_OUTOFMEM("HTZLibInflate_write");
      default:
        return HT_ERROR;
    }
  }
}

int inflatePutCharacter(HTStream* me, char c) { return inflatePutBlock(me, &c, 1); }
int inflatePutString(HTStream* me, const char* s) {
  return inflatePutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0);
}
int inflateFlush(HTStream* me) {
  HTStream* target = asInflate(me)->target;
  return (*target->isa->flush)(target);
}

int inflateFree(HTStream* stream) {
  ZlibInflate* me = asInflate(stream);
  endZlib(me);
  int status = (*me->target->isa->_free)(me->target);
  if (status == HT_WOULD_BLOCK) return status;
  HTMemory_free(me);
  return status;
}

int inflateAbort(HTStream* stream, HTList*) {
  ZlibInflate* me = asInflate(stream);
  endZlib(me);
  (*me->target->isa->abort)(me->target, nullptr);
  HTMemory_free(me);
  return HT_ERROR;
}

const HTStreamClass kZlibInflateClass = {"ZlibInflate",       inflateFlush,     inflateFree,    inflateAbort,
                                         inflatePutCharacter, inflatePutString, inflatePutBlock};

}  // namespace

HTStream* HTZLib_inflate(HTRequest* request, void*, HTAtom*, HTStream* target) {
  if (!target) return HTErrorStream();
  auto* me = static_cast<ZlibInflate*>(HTMemory_calloc(1, sizeof(ZlibInflate)));
  if (!me) HT_OUTOFMEM("HTZLib_inflate");
  me->base.isa = &kZlibInflateClass;
  me->request = request;
  me->target = target;
  if (inflateInit(&me->zstream) != Z_OK) {
    HTMemory_free(me);
    return HTErrorStream();
  }
  return &me->base;
}
