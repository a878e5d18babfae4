// The buffered socket writer: coalesces header pieces and body blocks into
// large writes to its target (the socket or SSL writer), growing its buffer up
// to a named limit and flushing at once or after a delay the host chooses.
#include "engine/HTBufWrt.h"

#include "engine/HTChannl.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTTimer.h"
#include "engine/HTWriter.h"
#include "platform/Sockets.h"

#include <cstring>

namespace {

// Used when the socket reports no send-buffer size.
constexpr int kFallbackBufferSize = 1024;

HTBufferedSocketWriter* asBuffered(HTStream* me) { return reinterpret_cast<HTBufferedSocketWriter*>(me); }

int buffered(const HTBufferedSocketWriter* me) { return static_cast<int>(me->read - me->data); }

void deleteTimer(HTBufferedSocketWriter* me) {
  if (me->timer) {
    HTTimer_delete(me->timer);
    me->timer = nullptr;
  }
}

// Writes every buffered byte to the target in one block. -901 keeps the bytes
// (the target resumes within the same block when it is offered again).
int writeOut(HTBufferedSocketWriter* me) {
  int count = buffered(me);
  if (count <= 0) return HT_OK;
  me->lastFlushTime = HTTimer_now();
  HTStream* target = me->target;
  int status = (*target->isa->put_block)(target, me->data, count);
  if (status == HT_OK) {
    me->read = me->data;
    return HT_OK;
  }
  if (status == HT_WOULD_BLOCK) return status;
  // The request goes out again through a new tunnel: this connection never
  // carries the buffered bytes, and closing it must not offer them again.
  if (status == HT_TUNNEL_RETRY) {
    me->read = me->data;
    return status;
  }
  return HT_ERROR;
}

// Grows the buffer so that a block of length bytes fits behind the buffered ones.
bool grow(HTBufferedSocketWriter* me, int length) {
  int used = buffered(me);
  long size = static_cast<long>(me->growth) * me->expansion + length + me->allocated - (length % me->growth);
  auto* data = static_cast<char*>(HTMemory_realloc(me->data, static_cast<size_t>(size)));
  if (!data) HT_OUTOFMEM("HTBufferWriter_addBuffer");
  me->data = data;
  me->read = data + used;
  me->allocated = static_cast<int>(size);
  me->expansion *= 2;
  return true;
}

int bufferedPutBlock(HTStream* stream, const char* b, int l) {
  HTBufferedSocketWriter* me = asBuffered(stream);
  if (l < 0 || l > HT_MAX_BUFFERED_BYTES) return HT_ERROR;
  if (!b || l == 0) return HT_OK;
  while (me->allocated - buffered(me) < l) {
    if (buffered(me) + l <= HT_MAX_BUFFERED_BYTES && grow(me, l)) break;
    if (buffered(me) == 0) return HT_ERROR;
    int status = writeOut(me);
    if (status != HT_OK) return status;
  }
  memcpy(me->read, b, static_cast<size_t>(l));
  me->read += l;
  if (buffered(me) <= me->growth) return HT_OK;
  int status = writeOut(me);
  return status == HT_WOULD_BLOCK ? HT_OK : status;
}

int bufferedPutCharacter(HTStream* me, char c) { return bufferedPutBlock(me, &c, 1); }
int bufferedPutString(HTStream* me, const char* s) {
  return bufferedPutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0);
}

int bufferedFlush(HTStream* me) { return HTBufferWriter_flush(me); }

int bufferedFree(HTStream* stream) {
  HTBufferedSocketWriter* me = asBuffered(stream);
  int status = HTBufferWriter_flush(stream);
  (*me->target->isa->_free)(me->target);
  return status;
}

int bufferedAbort(HTStream* stream, HTList* errors) {
  HTBufferedSocketWriter* me = asBuffered(stream);
  deleteTimer(me);
  (*me->target->isa->abort)(me->target, errors);
  return HT_ERROR;
}

int bufferedClose(HTOutputStream* stream) {
  HTBufferedSocketWriter* me = asBuffered(stream);
  deleteTimer(me);
  if (me->target) (*HTOutputStream_class(me->target)->close)(me->target);
  HTMemory_free(me->data);
  HTMemory_free(me);
  return HT_OK;
}

const HTOutputStreamClass kBufferedWriterClass = {{"BufferedSocketWriter", bufferedFlush, bufferedFree, bufferedAbort,
                                                   bufferedPutCharacter, bufferedPutString, bufferedPutBlock},
                                                  bufferedClose};

}  // namespace

HTBufferedSocketWriter* HTBufferWriter_new(int size, HTHost* host, HTChannel* channel) {
  if (!host || !channel || HTChannel_getChannelOStream(channel)) return nullptr;
  if (size <= 0) {
    int sndbuf = 0;
    if (platform::socketGetSendBuffer(HTChannel_socket(channel), &sndbuf) != 0) sndbuf = 0;
    size = sndbuf > 0 ? sndbuf : kFallbackBufferSize;
  }
  auto* me = static_cast<HTBufferedSocketWriter*>(HTMemory_calloc(1, sizeof(HTBufferedSocketWriter)));
  if (!me) HT_OUTOFMEM("HTBufferWriter_new");
  me->data = static_cast<char*>(HTMemory_malloc(static_cast<size_t>(size)));
  if (!me->data) HT_OUTOFMEM("HTBufferWriter_new");
  me->base.isa = &kBufferedWriterClass.base;
  me->host = host;
  me->allocated = me->growth = size;
  me->expansion = 1;
  me->read = me->data;
  me->lastFlushTime = HTTimer_now();
  return me;
}

HTOutputStream* HTBufferedSocketWriter_new(HTHost* host, HTChannel* channel, void* param, int mode) {
  HTBufferedSocketWriter* me = HTBufferWriter_new(mode, host, channel);
  if (!me) return nullptr;
  me->target = HTWriter_new(host, channel, param, 0);
  if (!me->target) {
    HTMemory_free(me->data);
    HTMemory_free(me);
    return nullptr;
  }
  return &me->base;
}

HTOutputStream* HTBufferedSocketWriter_newTarget(HTHost* host, HTChannel* channel, void*, int size,
                                                 HTOutputStream* target) {
  if (!target) return nullptr;
  HTBufferedSocketWriter* me = HTBufferWriter_new(size, host, channel);
  if (!me) return nullptr;
  me->target = target;
  return &me->base;
}

int HTBufferWriter_timer(HTTimer* timer, void* param, HTEventType) {
  auto* me = static_cast<HTBufferedSocketWriter*>(param);
  // A one-shot timer belongs to its callback once it has been dispatched.
  if (me->timer == timer) me->timer = nullptr;
  HTTimer_delete(timer);
  return writeOut(me);
}

int HTBufferWriter_flush(HTOutputStream* stream) {
  HTBufferedSocketWriter* me = asBuffered(stream);
  int count = buffered(me);
  if (count <= 0) return HT_OK;
  int delay = HTHost_findWriteDelay(me->host, me->lastFlushTime, count);
  if (delay <= 0) {
    // Written now (or failed): a delayed flush still armed has nothing left to do.
    deleteTimer(me);
    return writeOut(me);
  }
  if (!me->timer) {
    me->timer = HTTimer_new(nullptr, HTBufferWriter_timer, me, static_cast<uint32_t>(delay), 1, 0);
    HTHost_unregister(me->host, HTHost_firstNet(me->host), HTEvent_WRITE);
  } else if (HTTimer_hasTimerExpired(me->timer)) {
    HTTimer_dispatch(me->timer);
  }
  return HT_OK;
}
