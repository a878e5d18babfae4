// The socket reader of the "buffered_tcp" transport: one recv of at most 32,768
// bytes per READ event, handed to the read stream of the net whose response is
// being read. A reset or an orderly shutdown by the peer is the end of the data.
#include "engine/HTReader.h"

#include "engine/HTAlert.h"
#include "engine/HTChannl.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "platform/Sockets.h"

namespace {

int readerRead(HTInputStream* me) { return HTSocketReader_read(me); }

const HTInputStreamClass kSocketReaderClass = {"SocketReader", HTReader_flush, HTReader_free,    HTReader_abort,
                                               readerRead,     HTReader_close, HTReader_consumed};

// The cast holds because base is the first member of HTSocketReader.
HTSocketReader* asReader(HTInputStream* me) { return reinterpret_cast<HTSocketReader*>(me); }

// The reader keeps no target stream of its own. It asks the host each time, since the net whose
// response is being read can change between calls.
HTStream* readStreamOf(HTSocketReader* me, HTNet** netOut) {
  HTNet* net = HTHost_getReadNet(me->host);
  if (netOut) *netOut = net;
  return net ? HTNet_readStream(net) : nullptr;
}

bool isEndOfData(int wsaError) {
  return wsaError == platform::WSAECONNRESET || wsaError == platform::WSAECONNABORTED ||
         wsaError == platform::WSAESHUTDOWN;
}

// Swaps the net's interest from READ to CLOSE, and HT_CLOSED tells the caller that no more data
// will come.
int endOfData(HTHost* host, HTNet* net) {
  HTHost_unregister(host, net, HTEvent_READ);
  HTHost_register(host, net, HTEvent_CLOSE);
  return HT_CLOSED;
}

void raiseProgress(HTRequest* request, HTAlertOpcode op, long total) {
  HTAlertCallback* cbf = HTAlert_find(op);
  // The callback gets the address of a local value, which is valid only during the call.
  if (cbf) cbf(request, op, HT_MSG_NULL, nullptr, &total, nullptr);
}

}  // namespace

HTInputStream* HTReader_new(HTHost* host, HTChannel* channel, void*, int) {
  if (!host || !channel) return nullptr;
  // Reusing the channel's reader keeps bytes it has buffered but not yet handed on; a second
  // reader would not have them.
  HTInputStream* existing = HTChannel_getChannelIStream(channel);
  if (existing) return existing;
  auto* me = static_cast<HTSocketReader*>(HTMemory_calloc(1, sizeof(HTSocketReader)));
  if (!me) HT_OUTOFMEM("HTReader_new");
  me->base.isa = &kSocketReaderClass;
  me->ch = channel;
  me->host = host;
  // Both pointers start at the buffer and calloc leaves b_read at 0, so the first read goes to the
  // socket.
  me->read = me->data = me->buffer;
  return &me->base;
}

int HTReader_flush(HTInputStream* me) {
  HTStream* target = readStreamOf(asReader(me), nullptr);
  return target ? (*target->isa->flush)(target) : HT_OK;
}

// Ends the net's read stream but not the reader itself. The net lets go of the stream only on
// HT_OK; after any other result it stays set and can be freed again later.
int HTReader_free(HTInputStream* me) {
  HTNet* net = nullptr;
  HTStream* target = readStreamOf(asReader(me), &net);
  if (!target) return HT_OK;
  int status = (*target->isa->_free)(target);
  if (status == HT_OK) HTNet_setReadStream(net, nullptr);
  return status;
}

int HTReader_abort(HTInputStream* me, HTList*) {
  HTNet* net = nullptr;
  HTStream* target = readStreamOf(asReader(me), &net);
  if (target && (*target->isa->abort)(target, nullptr) != HT_IGNORE) HTNet_setReadStream(net, nullptr);
  return HT_ERROR;
}

// HT_WOULD_BLOCK leaves both the stream and the reader alive so that close can be repeated. Any
// other outcome frees the reader, and the caller must not use it afterwards.
int HTReader_close(HTInputStream* me) {
  HTNet* net = nullptr;
  HTStream* target = readStreamOf(asReader(me), &net);
  if (target) {
    int status = (*target->isa->_free)(target);
    if (status == HT_WOULD_BLOCK) return HT_WOULD_BLOCK;
    HTNet_setReadStream(net, nullptr);
  }
  HTMemory_free(me);
  return HT_OK;
}

int HTReader_consumed(HTInputStream* stream, size_t bytes) {
  HTSocketReader* me = asReader(stream);
  size_t pending = me->b_read > 0 ? static_cast<size_t>(me->b_read) : 0;
  // The count is capped at what is pending, so b_read can't go negative. With 1000 bytes pending,
  // a report of 300 moves read on by 300 and leaves 700, which the host is told too.
  if (bytes > pending) bytes = pending;
  me->read += bytes;
  me->b_read -= static_cast<int>(bytes);
  HTHost_setRemainingRead(me->host, me->b_read);
  return HT_OK;
}

int HTSocketReader_pushPending(HTSocketReader* me, HTNet* net) {
  HTStream* target = HTNet_readStream(net);
  if (!target) return HT_ERROR;
  if (me->b_read <= 0) return HT_OK;
  int status = (*target->isa->put_block)(target, me->read, me->b_read);
  if (status == HT_WOULD_BLOCK || status == HT_PAUSE) {
    // The bytes the stream has not reported as consumed are offered again.
    HTHost_unregister(me->host, net, HTEvent_READ);
    return status;
  }
  // Errors and other results leave the buffer as it stands; what follows is for HT_OK alone.
  if (status != HT_OK) return status;
  // Everything was handed on: nothing of this read is left for another net.
  me->read = me->data;
  me->b_read = 0;
  if (HTHost_remainingRead(me->host) > 0) HTHost_setRemainingRead(me->host, 0);
  return HT_OK;
}

int HTSocketReader_read(HTInputStream* stream) {
  HTSocketReader* me = asReader(stream);
  HTHost* host = me->host;
  HTNet* net = HTHost_getReadNet(host);
  if (!net || !HTNet_readStream(net)) return HT_ERROR;
  HTRequest* request = HTNet_request(net);
  SOCKET soc = HTChannel_socket(me->ch);

  for (;;) {
    // Bytes left from an earlier call go out before another recv. Reading first would overwrite
    // them, as recv fills the buffer from its start.
    if (me->b_read <= 0) {
      long got = platform::socketRecv(soc, me->buffer, HT_READ_BUFFER_SIZE);
      if (got < 0) {
        int err = platform::lastSocketError();
        // Nothing has arrived yet: ask for the next READ event and give control back to the event
        // loop.
        if (err == platform::WSAEWOULDBLOCK) {
          HTHost_register(host, net, HTEvent_READ);
          return HT_WOULD_BLOCK;
        }
        if (isEndOfData(err)) return endOfData(host, net);
        HTRequest_addSystemError(request, ERR_FATAL, err, 0, "NETREAD");
        return HT_ERROR;
      }
      if (got == 0) return endOfData(host, net);
      me->read = me->buffer;
      me->data = me->buffer + got;
      me->b_read = static_cast<int>(got);
      HTNet_addBytesRead(net, got);
      raiseProgress(request, HT_PROG_READ, HTNet_bytesRead(net));
    }

    int status = HTSocketReader_pushPending(me, net);
    if (status != HT_OK) return status;

    // A net that isn't preemptive handles one buffer per event, then waits for the next READ. A
    // preemptive one loops until the socket or the stream returns something other than success.
    if (!HTNet_preemptive(net)) {
      HTHost_register(host, net, HTEvent_READ);
      return HT_WOULD_BLOCK;
    }
  }
}
