// The chunked transfer coding (RFC 9112 section 7.1): a decoder that takes its
// input in any split, with 64-bit checked chunk sizes, extensions skipped and
// trailer fields consumed; and an encoder of chunks with lower-case hex sizes.
#include "engine/HTTChunk.h"

#include "engine/HTAlert.h"
#include "engine/HTAnchor.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTString.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// A chunk-size line (size, extensions, CR LF) longer than this is refused.
constexpr int kMaxChunkLineBytes = 4096;
// All trailer lines together may not pass this.
constexpr int64_t kMaxTrailerBytes = 1 << 20;
constexpr int64_t kMaxChunkSize = INT64_MAX;

enum DecoderState : int {
  kSizeStart,   // the first hex digit of a size
  kSizeDigits,  // further hex digits
  kExtension,   // ";name=value" or blanks up to the line end
  kSizeLF,      // the LF after the size line's CR
  kData,        // chunk data
  kDataCR,      // the CR (or LF) after chunk data
  kDataLF,      // the LF after that CR
  kTrailer,     // trailer lines up to an empty one
  kDone,        // the last chunk and its trailer section are in
  kFailed,
};

struct ChunkDecoder {
  HTStream base;  // class "ChunkDecoder"
  HTRequest* request;
  HTStream* target;
  int64_t left;   // data bytes left in the current chunk
  int64_t size;   // the size being read
  int64_t total;  // sizes of the chunks decoded so far
  int lastChunk;
  int trailer;  // the last chunk has a trailer section
  int state;
  int lineBytes;  // bytes of the current size or trailer line
  int64_t trailerBytes;
};

ChunkDecoder* asDecoder(HTStream* me) { return reinterpret_cast<ChunkDecoder*>(me); }

int hexValue(unsigned char c) {
  if (HTAscii_isdigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void reportConsumed(ChunkDecoder* me, int bytes) {
  if (bytes > 0) HTHost_setConsumed(HTNet_host(HTRequest_net(me->request)), static_cast<size_t>(bytes));
}

int fail(ChunkDecoder* me) {
  me->state = kFailed;
  return HT_ERROR;
}

// The end of a size line: a data chunk follows, or the trailer section.
bool endSizeLine(ChunkDecoder* me) {
  if (me->size == 0) {
    me->lastChunk = 1;
    me->state = kTrailer;
    me->lineBytes = 0;
    return true;
  }
  if (me->total > kMaxChunkSize - me->size) return false;
  me->total += me->size;
  me->left = me->size;
  me->state = kData;
  return true;
}

// One framing byte; false for a malformed chunk frame.
bool framing(ChunkDecoder* me, unsigned char c) {
  switch (me->state) {
    case kSizeStart:
    case kSizeDigits: {
      int digit = hexValue(c);
      if (digit >= 0) {
        if (me->size > (kMaxChunkSize - digit) / 16) return false;  // the size overflows
        me->size = me->size * 16 + digit;
        me->state = kSizeDigits;
        return ++me->lineBytes <= kMaxChunkLineBytes;
      }
      if (me->state == kSizeStart) return false;
      if (c == '\r') {
        me->state = kSizeLF;
        return true;
      }
      if (c == '\n') return endSizeLine(me);
      if (c != ';' && c != ' ' && c != '\t') return false;
      me->state = kExtension;
      return ++me->lineBytes <= kMaxChunkLineBytes;
    }
    case kExtension:
      if (c == '\r') {
        me->state = kSizeLF;
        return true;
      }
      if (c == '\n') return endSizeLine(me);
      return ++me->lineBytes <= kMaxChunkLineBytes;
    case kSizeLF:
      return c == '\n' && endSizeLine(me);
    case kDataCR:
      if (c == '\r') {
        me->state = kDataLF;
        return true;
      }
      if (c != '\n') return false;
      [[fallthrough]];
    case kDataLF:
      if (c != '\n') return false;
      me->state = kSizeStart;
      me->size = 0;
      me->lineBytes = 0;
      return true;
    case kTrailer:
      if (++me->trailerBytes > kMaxTrailerBytes) return false;
      if (c == '\n') {
        if (me->lineBytes == 0) me->state = kDone;
        me->lineBytes = 0;
      } else if (c != '\r') {
        me->trailer = 1;
        ++me->lineBytes;
      }
      return true;
    default:
      return false;
  }
}

int decoderPutBlock(HTStream* stream, const char* b, int l) {
  ChunkDecoder* me = asDecoder(stream);
  if (me->state == kFailed) return HT_ERROR;
  if (me->state == kDone) return HT_LOADED;
  int used = 0;
  while (used < l) {
    if (me->state == kData) {
      int piece = l - used;
      if (piece > me->left) piece = static_cast<int>(me->left);
      int status = (*me->target->isa->put_block)(me->target, b + used, piece);
      if (status != HT_OK && status != HT_LOADED) {
        reportConsumed(me, used);
        return status;
      }
      used += piece;
      me->left -= piece;
      if (me->left == 0) me->state = kDataCR;
      continue;
    }
    if (!framing(me, static_cast<unsigned char>(b[used]))) {
      reportConsumed(me, used);
      return fail(me);
    }
    ++used;
    if (me->state == kDone) {
      reportConsumed(me, used);
      HTAlertCallback* cbf = HTAlert_find(HT_PROG_DONE);
      if (cbf) cbf(me->request, HT_PROG_DONE, HT_MSG_NULL, nullptr, nullptr, nullptr);
      return HT_LOADED;
    }
  }
  reportConsumed(me, used);
  return HT_OK;
}

int decoderPutCharacter(HTStream* me, char c) { return decoderPutBlock(me, &c, 1); }
int decoderPutString(HTStream* me, const char* s) {
  return decoderPutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0);
}
int decoderFlush(HTStream* me) {
  HTStream* target = asDecoder(me)->target;
  return (*target->isa->flush)(target);
}

int decoderFree(HTStream* stream) {
  ChunkDecoder* me = asDecoder(stream);
  HTAnchor_setLength(HTRequest_anchor(me->request), static_cast<long>(me->total));
  int status = (*me->target->isa->_free)(me->target);
  if (status == HT_WOULD_BLOCK) return status;
  HTMemory_free(me);
  return status;
}

int decoderAbort(HTStream* stream, HTList* errors) {
  ChunkDecoder* me = asDecoder(stream);
  int status = (*me->target->isa->abort)(me->target, errors);
  HTMemory_free(me);
  return status;
}

const HTStreamClass kChunkDecoderClass = {"ChunkDecoder",      decoderFlush,     decoderFree,    decoderAbort,
                                          decoderPutCharacter, decoderPutString, decoderPutBlock};

// ------------------------------------------------------------------ encoder

struct ChunkEncoder {
  HTStream base;  // class "ChunkEncoder"
  HTRequest* request;
  HTStream* target;
  char* extension;  // chunk extension text or null
  int64_t total;    // data bytes encoded
  int done;
  int lineTaken;  // the size line of the block being offered was taken
};

ChunkEncoder* asEncoder(HTStream* me) { return reinterpret_cast<ChunkEncoder*>(me); }

int encoderPutBlock(HTStream* stream, const char* b, int l) {
  ChunkEncoder* me = asEncoder(stream);
  if (me->done) return HT_LOADED;
  if (l < 0 || (l > 0 && !b)) return HT_ERROR;
  if (!me->lineTaken) {
    char line[48];
    const char* lead = me->total > 0 ? "\r\n" : "";
    int n = snprintf(line, sizeof line, "%s%x", lead, static_cast<unsigned>(l));
    int status;
    if (me->extension) {
      // Size, a space, the extension and the line end.
      size_t room = static_cast<size_t>(n) + strlen(me->extension) + 4;
      auto* full = static_cast<char*>(HTMemory_malloc(room));
      if (!full) HT_OUTOFMEM("HTChunkEncoder");
      snprintf(full, room, "%s %s\r\n", line, me->extension);
      status = (*me->target->isa->put_block)(me->target, full, static_cast<int>(strlen(full)));
      HTMemory_free(full);
    } else {
      snprintf(line + n, sizeof line - static_cast<size_t>(n), "\r\n");
      status = (*me->target->isa->put_block)(me->target, line, static_cast<int>(strlen(line)));
    }
    if (status != HT_OK) return status;
    me->lineTaken = 1;
  }
  if (l > 0) {
    int status = (*me->target->isa->put_block)(me->target, b, l);
    if (status == HT_OK) {
      me->total += l;
      me->lineTaken = 0;
    }
    return status;
  }
  // The last chunk: its size line is out, the empty trailer section follows.
  int status = (*me->target->isa->put_block)(me->target, "\r\n", 2);
  if (status != HT_OK) return status;
  me->lineTaken = 0;
  me->done = 1;
  (*me->target->isa->flush)(me->target);
  return HT_LOADED;
}

int encoderPutCharacter(HTStream* me, char c) { return encoderPutBlock(me, &c, 1); }
int encoderPutString(HTStream* me, const char* s) {
  return encoderPutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0);
}
int encoderFlush(HTStream* me) {
  HTStream* target = asEncoder(me)->target;
  return target ? (*target->isa->flush)(target) : HT_OK;
}

int encoderFree(HTStream* stream) {
  ChunkEncoder* me = asEncoder(stream);
  int status = me->target ? (*me->target->isa->_free)(me->target) : HT_OK;
  HTMemory_free(me->extension);
  HTMemory_free(me);
  return status;
}

int encoderAbort(HTStream* stream, HTList*) {
  ChunkEncoder* me = asEncoder(stream);
  int status = me->target ? (*me->target->isa->_free)(me->target) : HT_ERROR;
  HTMemory_free(me->extension);
  HTMemory_free(me);
  return status;
}

const HTStreamClass kChunkEncoderClass = {"ChunkEncoder",      encoderFlush,     encoderFree,    encoderAbort,
                                          encoderPutCharacter, encoderPutString, encoderPutBlock};

}  // namespace

HTStream* HTChunkDecoder(HTRequest* request, void*, HTAtom*, HTStream* target) {
  HTAnchor_setLength(HTRequest_anchor(request), -1);
  auto* me = static_cast<ChunkDecoder*>(HTMemory_calloc(1, sizeof(ChunkDecoder)));
  if (!me) HT_OUTOFMEM("HTChunkDecoder");
  me->base.isa = &kChunkDecoderClass;
  me->request = request;
  me->target = target ? target : HTErrorStream();
  me->state = kSizeStart;
  return &me->base;
}

HTStream* HTChunkEncoder(HTRequest* request, void* param, HTAtom*, HTStream* target) {
  auto* me = static_cast<ChunkEncoder*>(HTMemory_calloc(1, sizeof(ChunkEncoder)));
  if (!me) HT_OUTOFMEM("HTChunkEncoder");
  me->base.isa = &kChunkEncoderClass;
  me->request = request;
  me->target = target ? target : HTErrorStream();
  if (param) HTSACopy(&me->extension, static_cast<const char*>(param));
  return &me->base;
}
