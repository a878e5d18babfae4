// The SSL writer of the "secure_tcp" transport: completes the handshake and
// the certificate check before the first request byte, then writes with
// SSL_write. While the connection must wait, the block's bytes already sent
// are kept as a resume offset and the caller offers the same block again.
#include "engine/ssl/HTSSLWriter.h"

#include <cstring>

#include "engine/HTAlert.h"
#include "engine/HTAnchor.h"
#include "engine/HTBufWrt.h"
#include "engine/HTChannl.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTTunnel.h"
#include "engine/ssl/HTSSL.h"
#include "platform/Sockets.h"

namespace {

// The buffered writer in front of the SSL writer.
constexpr int kSSLBufferSize = 1024;
// New tunnels asked for when TLS cannot start on a proxied connection.
constexpr int kMaxConnectTries = 12;

HTSSLWriter* asSSLWriter(HTStream* me) { return reinterpret_cast<HTSSLWriter*>(me); }

int sslWriterFlush(HTStream*) { return HT_OK; }
// Ending one net's use of the stream keeps the connection's record (see close).
int sslWriterFree(HTStream*) { return HT_OK; }
int sslWriterAbort(HTStream*, HTList*) { return HT_ERROR; }
int sslWriterPutBlock(HTStream* me, const char* b, int l) { return HTSSLWriter_write(me, b, l); }
int sslWriterPutCharacter(HTStream* me, char c) { return HTSSLWriter_write(me, &c, 1); }
int sslWriterPutString(HTStream* me, const char* s) {
  return HTSSLWriter_write(me, s, s ? static_cast<int>(strlen(s)) : 0);
}
// The transport stream ends with its channel: the record is released here.
int sslWriterClose(HTOutputStream* me) {
  HTSSL_free(asSSLWriter(me)->htssl);
  HTMemory_free(me);
  return HT_OK;
}

const HTOutputStreamClass kSSLWriterClass = {{"SocketWriter", sslWriterFlush, sslWriterFree, sslWriterAbort,
                                              sslWriterPutCharacter, sslWriterPutString, sslWriterPutBlock},
                                             sslWriterClose};

void raiseProgress(HTRequest* request, HTAlertOpcode op, long total) {
  HTAlertCallback* cbf = HTAlert_find(op);
  if (cbf) cbf(request, op, HT_MSG_NULL, nullptr, &total, nullptr);
}

const char* addressOf(HTRequest* request) { return HTAnchor_physical(HTRequest_anchor(request)); }

// The connection cannot carry the request: nothing more is sent on it.
int failConnection(HTSSLWriter* me, HTRequest* request) {
  HTHost_setBrokenPipe(me->writer.host, 1);
  HTRequest_addSystemError(request, ERR_FATAL, me->htssl->socketError, 0, "SSLWRITE");
  HTSSL_close(me->htssl);
  return HT_ERROR;
}

// The handshake failed or the certificate was refused: the connection was
// never made, and the reason goes with the request.
int failHandshake(HTSSLWriter* me, HTRequest* request) {
  const char* reason = HTSSL_errorText(me->htssl);
  HTRequest_addError(request, ERR_FATAL, 0, HTERR_SYSTEM, reason, static_cast<int>(strlen(reason)),
                     HTSSL_CONNECT_FAILURE);
  return failConnection(me, request);
}

// The block must be offered again: sent bytes of it are skipped then.
int waitForSocket(HTSSLWriter* me, HTNet* net, int sent) {
  HTHost_register(me->writer.host, net, HTEvent_WRITE);
  me->writer.offset = sent;
  return HT_WOULD_BLOCK;
}

// No record could be had: a proxied request asks for a new tunnel.
int noRecord(HTSSLWriter* me, HTRequest* request) {
  if (HTRequest_proxy(request) && HTRequest_connectTries(request) < kMaxConnectTries) {
    HTRequest_addAfter(request, HTTunnelRetryFilter, nullptr, nullptr, HT_TUNNEL_RETRY, HT_FILTER_MIDDLE, 0);
    HTHost_setCloseNotification(me->writer.host, 1);
    HTRequest_addConnectTry(request);
    return HT_TUNNEL_RETRY;
  }
  return HT_CLOSED;
}

}  // namespace

HTOutputStream* HTSSLWriter_new(HTHost* host, HTChannel* channel, void* param, int) {
  if (!host || !channel) return nullptr;
  if (HTChannel_getChannelOStream(channel)) return nullptr;
  auto* me = static_cast<HTSSLWriter*>(HTMemory_calloc(1, sizeof(HTSSLWriter)));
  if (!me) HT_OUTOFMEM("HTSSLWriter_new");
  me->writer.base.isa = &kSSLWriterClass.base;
  me->writer.host = host;
  me->writer.ch = channel;
  HTOutputStream* buffered = HTBufferedSocketWriter_newTarget(host, channel, param, kSSLBufferSize, &me->writer.base);
  if (!buffered) {
    HTMemory_free(me);
    return nullptr;
  }
  return buffered;
}

int HTSSLWriter_write(HTOutputStream* stream, const char* buf, int len) {
  HTSSLWriter* me = asSSLWriter(stream);
  HTHost* host = me->writer.host;
  HTChannel* channel = HTHost_channel(host);
  if (!channel) return HT_CLOSED;
  HTChannel_setHost(channel, host);
  HTNet* net = HTHost_firstNet(host);
  if (!net) return HT_ERROR;
  HTRequest* request = HTNet_request(net);

  if (!me->htssl) {
    me->htssl = HTSSL_new(channel, addressOf(request));
    if (!me->htssl) return noRecord(me, request);
  }

  // The first offset bytes of this block left before the last wait.
  int sent = me->writer.offset;
  me->writer.offset = 0;

  if (!me->htssl->checked || !HTSSL_isOpen(me->htssl)) {
    int wantWrite = 0;
    int status = HTSSL_connect(me->htssl, &wantWrite);
    if (status == HT_WOULD_BLOCK) return waitForSocket(me, net, sent);
    if (status != HT_OK) return failHandshake(me, request);
  }
  if (!buf || len <= 0 || sent >= len) return HT_OK;

  while (sent < len) {
    int sslError = SSL_ERROR_NONE;
    int n = HTSSL_write(me->htssl, buf + sent, len - sent, &sslError);
    if (n > 0) {
      sent += n;
      HTNet_addBytesWritten(net, n);
      raiseProgress(request, HT_PROG_WRITE, HTNet_bytesWritten(net));
      continue;
    }
    switch (sslError) {
      case SSL_ERROR_WANT_WRITE:
      // Never reported without a client-certificate callback; waiting keeps the block.
      case SSL_ERROR_WANT_X509_LOOKUP:
        return waitForSocket(me, net, sent);
      case SSL_ERROR_WANT_READ: {
        // The block is offered again after the read; it must never look sent.
        waitForSocket(me, net, sent);
        int status = HTHost_read(host, net);
        return status == HT_OK ? HT_WOULD_BLOCK : status;
      }
      case HTSSL_NO_CONNECTION:
        HTHost_setBrokenPipe(host, 1);
        HTSSL_close(me->htssl);
        return HT_ERROR;
      default:
        return failConnection(me, request);
    }
  }
  return HT_OK;
}
