// The SSL reader of the "secure_tcp" transport: the socket reader's contract
// over SSL_read. No byte is handed on from a connection whose handshake and
// certificate check have not passed; a connection closed by the server, in
// order or not, ends the data, and one that ends without the closure alert
// is recorded as such (HTSSL_TRUNCATED).
#include "engine/ssl/HTSSLReader.h"
#include <cstring>

#include "engine/HTAlert.h"
#include "engine/HTAnchor.h"
#include "engine/HTChannl.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/ssl/HTSSL.h"
#include "platform/Sockets.h"

namespace {

HTSSLReader* asSSLReader(HTInputStream* me) { return reinterpret_cast<HTSSLReader*>(me); }

// The transport stream ends with its channel: only then is the connection's
// record released. Ending one net's use of the stream (_free) keeps it, so
// that the next request on a kept-alive connection goes on in the same TLS
// session.
int sslReaderClose(HTInputStream* me) {
  HTSSL* htssl = asSSLReader(me)->htssl;
  int status = HTReader_close(me);
  if (status == HT_WOULD_BLOCK) return status;
  HTSSL_free(htssl);
  return status;
}

int sslReaderRead(HTInputStream* me) { return HTSSLReader_read(me); }

const HTInputStreamClass kSSLReaderClass = {"SocketReader", HTReader_flush, HTReader_free,    HTReader_abort,
                                            sslReaderRead,  sslReaderClose, HTReader_consumed};

void raiseProgress(HTRequest* request, HTAlertOpcode op, long total) {
  HTAlertCallback* cbf = HTAlert_find(op);
  if (cbf) cbf(request, op, HT_MSG_NULL, nullptr, &total, nullptr);
}

const char* addressOf(HTRequest* request) { return HTAnchor_physical(HTRequest_anchor(request)); }

// The connection ends here: no more reading from it.
int endOfConnection(HTSSLReader* me, HTNet* net) {
  HTHost_unregister(me->reader.host, net, HTEvent_READ);
  HTHost_register(me->reader.host, net, HTEvent_CLOSE);
  HTSSL_close(me->htssl);
  HTSSL_free(me->htssl);
  me->htssl = nullptr;
  return HT_CLOSED;
}

// The server's read ended the connection: in order when it sent the closure
// alert, else recorded as an end that may have cut the data short.
int connectionEnded(HTSSLReader* me, HTNet* net, HTRequest* request, int sslError) {
  if (sslError != SSL_ERROR_ZERO_RETURN) {
    const char* reason = HTSSL_errorText(me->htssl);
    HTRequest_addError(request, ERR_INFO, 0, HTERR_SYSTEM, reason, static_cast<int>(strlen(reason)), HTSSL_TRUNCATED);
  }
  return endOfConnection(me, net);
}

// A handshake or certificate check that failed: the connection is unusable
// and nothing of it reaches the request.
int failConnection(HTSSLReader* me, HTRequest* request) {
  HTHost_setBrokenPipe(me->reader.host, 1);
  HTRequest_addSystemError(request, ERR_FATAL, me->htssl->socketError, 0, "SSLREAD");
  const char* reason = HTSSL_errorText(me->htssl);
  HTRequest_addError(request, ERR_FATAL, 0, HTERR_SYSTEM, reason, static_cast<int>(strlen(reason)),
                     HTSSL_CONNECT_FAILURE);
  HTSSL_close(me->htssl);
  return HT_ERROR;
}

// HT_OK once the connection may carry data, else what read answers.
int ensureChecked(HTSSLReader* me, HTNet* net, HTRequest* request) {
  int wantWrite = 0;
  int status = HTSSL_connect(me->htssl, &wantWrite);
  if (status == HT_OK) return HT_OK;
  if (status == HT_WOULD_BLOCK) {
    HTHost_register(me->reader.host, net, wantWrite ? HTEvent_WRITE : HTEvent_READ);
    return HT_WOULD_BLOCK;
  }
  return failConnection(me, request);
}

}  // namespace

HTInputStream* HTSSLReader_new(HTHost* host, HTChannel* channel, void*, int) {
  if (!host || !channel) return nullptr;
  HTInputStream* existing = HTChannel_getChannelIStream(channel);
  if (existing) return existing;
  auto* me = static_cast<HTSSLReader*>(HTMemory_calloc(1, sizeof(HTSSLReader)));
  if (!me) HT_OUTOFMEM("HTSSLReader_new");
  me->reader.base.isa = &kSSLReaderClass;
  me->reader.ch = channel;
  me->reader.host = host;
  me->reader.read = me->reader.data = me->reader.buffer;
  return &me->reader.base;
}

int HTSSLReader_read(HTInputStream* stream) {
  HTSSLReader* me = asSSLReader(stream);
  HTSocketReader* reader = &me->reader;
  HTHost* host = reader->host;
  HTNet* net = HTHost_getReadNet(host);
  if (!net || !HTNet_readStream(net)) return HT_ERROR;
  HTRequest* request = HTNet_request(net);

  if (!me->htssl) {
    me->htssl = HTSSL_new(reader->ch, addressOf(request));
    if (!me->htssl) {
      HTRequest_addSystemError(request, ERR_FATAL, platform::lastSocketError(), 0, "SSLREAD");
      return HT_ERROR;
    }
  }
  if (!me->htssl->checked || !HTSSL_isOpen(me->htssl)) {
    // A connection that failed before stays failed.
    if (me->htssl->refused) return HT_ERROR;
    if (!HTSSL_isOpen(me->htssl)) return endOfConnection(me, net);
    int status = ensureChecked(me, net, request);
    if (status != HT_OK) return status;
  }

  for (;;) {
    if (reader->b_read <= 0) {
      int sslError = SSL_ERROR_NONE;
      int got = HTSSL_read(me->htssl, reader->buffer, HT_READ_BUFFER_SIZE, &sslError);
      if (got > 0) {
        reader->read = reader->buffer;
        reader->data = reader->buffer + got;
        reader->b_read = got;
        HTNet_addBytesRead(net, got);
        raiseProgress(request, HT_PROG_READ, HTNet_bytesRead(net));
      } else {
        switch (sslError) {
          case SSL_ERROR_WANT_READ:
            HTHost_register(host, net, HTEvent_READ);
            HTHost_forceFlush(host);
            return HT_WOULD_BLOCK;
          case SSL_ERROR_WANT_WRITE:
            return HTHost_forceFlush(host);
          case SSL_ERROR_WANT_X509_LOOKUP:
            return HT_OK;
          default:
            return connectionEnded(me, net, request, sslError);
        }
      }
    }

    int status = HTSocketReader_pushPending(reader, net);
    if (status != HT_OK) return status;

    // Bytes OpenSSL has decrypted already never show on the socket's poll:
    // they are handed on now.
    if (HTSSL_pending(me->htssl) > 0) continue;
    if (!HTNet_preemptive(net)) {
      HTHost_register(host, net, HTEvent_READ);
      return HT_WOULD_BLOCK;
    }
  }
}
