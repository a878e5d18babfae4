// The plain socket writer of the "buffered_tcp" transport: sends each block with
// send (never raising SIGPIPE) and, when the socket would block part-way, keeps
// how much of the block left so that the same block offered again resumes there.
#include "engine/HTWriter.h"

#include "engine/HTAlert.h"
#include "engine/HTChannl.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "platform/Sockets.h"

#include <cstring>

namespace {

// The cast holds because base is the first member of HTSocketWriter, so both pointers have the
// same address.
HTSocketWriter* asWriter(HTStream* me) { return reinterpret_cast<HTSocketWriter*>(me); }

// The writer keeps no bytes of its own, so flush and free have nothing to send. Free also leaves
// the record alive for further use; only writerClose releases it.
int writerFlush(HTStream*) { return HT_OK; }
int writerFree(HTStream*) { return HT_OK; }
int writerAbort(HTStream*, HTList*) { return HT_ERROR; }
int writerPutBlock(HTStream* me, const char* b, int l) { return HTSocketWriter_write(me, b, l); }
int writerPutCharacter(HTStream* me, char c) { return HTSocketWriter_write(me, &c, 1); }
int writerPutString(HTStream* me, const char* s) {
  // A null string becomes length 0, which the write answers with HT_OK.
  return HTSocketWriter_write(me, s, s ? static_cast<int>(strlen(s)) : 0);
}
int writerClose(HTOutputStream* me) {
  HTMemory_free(me);
  return HT_OK;
}

const HTOutputStreamClass kSocketWriterClass = {
    {"SocketWriter", writerFlush, writerFree, writerAbort, writerPutCharacter, writerPutString, writerPutBlock},
    writerClose};

void raiseProgress(HTRequest* request, HTAlertOpcode op, long total) {
  HTAlertCallback* cbf = HTAlert_find(op);
  if (cbf) cbf(request, op, HT_MSG_NULL, nullptr, &total, nullptr);
}

}  // namespace

HTOutputStream* HTWriter_new(HTHost* host, HTChannel* channel, void*, int) {
  if (!host || !channel) return nullptr;
  // A channel has one writer, since the resume offset belongs to a single byte stream.
  HTOutputStream* existing = HTChannel_getChannelOStream(channel);
  if (existing) return existing;
  auto* me = static_cast<HTSocketWriter*>(HTMemory_calloc(1, sizeof(HTSocketWriter)));
  if (!me) HT_OUTOFMEM("HTWriter_new");
  me->base.isa = &kSocketWriterClass.base;
  me->host = host;
  me->ch = channel;
  return &me->base;
}

int HTSocketWriter_write(HTOutputStream* stream, const char* buf, int len) {
  HTSocketWriter* me = asWriter(stream);
  HTHost* host = me->host;
  HTNet* net = HTHost_firstNet(host);
  if (!net) return HT_ERROR;
  HTRequest* request = HTNet_request(net);

  // The first offset bytes of this block left before the last would-block.
  int sent = me->offset;
  // The offset is taken once and cleared; only a new would-block sets it again. If 400 of 1000
  // bytes left before, the repeated call starts at buf + 400 with 600 to go. The caller must
  // therefore offer the same block again, not just its rest.
  me->offset = 0;
  if (!buf || len <= 0 || sent >= len) return HT_OK;

  SOCKET soc = HTChannel_socket(me->ch);
  while (sent < len) {
    long n = platform::socketSend(soc, buf + sent, static_cast<size_t>(len - sent));
    if (n > 0) {
      sent += static_cast<int>(n);
      HTNet_addBytesWritten(net, n);
      raiseProgress(request, HT_PROG_WRITE, HTNet_bytesWritten(net));
      continue;
    }
    // A send of 0 bytes sets no error code, so it counts as a would-block instead of reading a
    // stale one.
    int err = n == 0 ? platform::WSAEWOULDBLOCK : platform::lastSocketError();
    if (err == platform::WSAEWOULDBLOCK) {
      // Write interest is registered before returning, so that the host's events can bring the
      // caller back with the block.
      HTHost_register(host, net, HTEvent_WRITE);
      me->offset = sent;
      return HT_WOULD_BLOCK;
    }
    HTHost_setBrokenPipe(host, 1);
    HTRequest_addSystemError(request, ERR_FATAL, err, 0, "NETWRITE");
    return HT_ERROR;
  }
  return HT_OK;
}
