// Test doubles for the record tests: the fake protocol module, its
// transports, the capture stream and the loopback peer.
#include "FakeEngine.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "engine/HTAnchor.h"
#include "engine/HTMemory.h"
#include "engine/HTProt.h"
#include "engine/HTTCP.h"
#include "engine/HTTrans.h"
#include "platform/Sockets.h"

namespace fake {

namespace {

// Shared by the whole module: config() hands out a reference for tests to change, event reads the
// choices, and connectPair writes the peer's descriptor back into it.
Config gConfig;
// Readers and writers add to the same count, so a channel with both streams counts as 2. newReader
// and newWriter raise it and the close methods lower it; free and abort leave it alone.
int gTcpStreams = 0;
int gTlsStreams = 0;
int gCaptures = 0;

// kWaitMs bounds a wait for something that should happen, in accept and readSome. kPollMs is the
// short step of pumpOnce, which is meant to be called repeatedly.
constexpr int kWaitMs = 2000;
constexpr int kPollMs = 2;

// ---------------------------------------------------------------------------
// Transports: a reader and a writer per channel; the "TLS" writer marks what
// it sends, so the peer sees which transport carried it.

struct Reader {
  // Must stay the first member: asReader casts the engine's stream pointer straight to Reader.
  // Writer follows the same rule.
  HTInputStream base;
  HTHost* host;
  HTChannel* channel;
  bool tls;
  // Bytes in buffer that the target has not yet taken; 0 means the next read goes to the socket.
  int pending;
  char buffer[4096];
};

struct Writer {
  HTOutputStream base;
  HTHost* host;
  HTChannel* channel;
  bool tls;
};

// Returns a reference so that callers can raise or lower the right counter in place.
int& liveCount(bool tls) { return tls ? gTlsStreams : gTcpStreams; }

Reader* asReader(HTInputStream* me) { return reinterpret_cast<Reader*>(me); }
Writer* asWriter(HTStream* me) { return reinterpret_cast<Writer*>(me); }

// The target is looked up through the host on each call and not stored, because the reader belongs
// to the channel and can serve one request after another.
HTStream* headReadStream(Reader* me, HTNet** net) {
  *net = HTHost_getReadNet(me->host);
  return HTNet_readStream(*net);
}

int readerFlush(HTInputStream*) { return HT_OK; }

// Frees the request's target, not the reader, which lives until readerClose. The target is
// detached only if its free returned HT_OK; otherwise it stays set on the net.
int readerFree(HTInputStream* stream) {
  HTNet* net = nullptr;
  HTStream* target = headReadStream(asReader(stream), &net);
  if (target && target->isa->_free(target) == HT_OK) HTNet_setReadStream(net, nullptr);
  return HT_OK;
}

// Unlike readerFree this detaches the target whatever its abort returned.
int readerAbort(HTInputStream* stream, HTList*) {
  HTNet* net = nullptr;
  HTStream* target = headReadStream(asReader(stream), &net);
  if (target) {
    target->isa->abort(target, nullptr);
    HTNet_setReadStream(net, nullptr);
  }
  return HT_ERROR;
}

// Does at most one receive per call and hands the bytes to the target. HT_WOULD_BLOCK is also the
// result after a successful delivery, which sends event back to wait for the next READ.
int readerRead(HTInputStream* stream) {
  Reader* me = asReader(stream);
  HTNet* net = nullptr;
  HTStream* target = headReadStream(me, &net);
  if (!target) return HT_ERROR;
  // Skipped while an earlier block is still waiting. If 300 bytes came in and the target answered
  // HT_WOULD_BLOCK, pending stays 300 and the next call offers the same 300 bytes from the start
  // without touching the socket.
  if (me->pending == 0) {
    long got = platform::socketRecv(HTChannel_socket(me->channel), me->buffer, sizeof me->buffer);
    if (got < 0 && platform::lastSocketError() == platform::WSAEWOULDBLOCK) {
      HTHost_register(me->host, net, HTEvent_READ);
      return HT_WOULD_BLOCK;
    }
    // An orderly end (0) and an error other than would-block are treated alike: the net stops
    // waiting for READ and registers for CLOSE.
    if (got <= 0) {
      HTHost_unregister(me->host, net, HTEvent_READ);
      HTHost_register(me->host, net, HTEvent_CLOSE);
      return HT_CLOSED;
    }
    me->pending = static_cast<int>(got);
  }
  int status = target->isa->put_block(target, me->buffer, me->pending);
  if (status != HT_OK) return status;
  me->pending = 0;
  HTHost_register(me->host, net, HTEvent_READ);
  return HT_WOULD_BLOCK;
}

// The counter is chosen by me->tls, so it has to be lowered before the delete.
int readerClose(HTInputStream* stream) {
  Reader* me = asReader(stream);
  readerFree(stream);
  liveCount(me->tls)--;
  delete me;
  return HT_OK;
}

int readerConsumed(HTInputStream*, size_t) { return HT_OK; }

const HTInputStreamClass kTcpReaderClass = {"FakeTcpReader", readerFlush, readerFree,    readerAbort,
                                            readerRead,      readerClose, readerConsumed};
const HTInputStreamClass kTlsReaderClass = {"FakeTlsReader", readerFlush, readerFree,    readerAbort,
                                            readerRead,      readerClose, readerConsumed};

int writerFlush(HTStream*) { return HT_OK; }
// Does not delete the writer, and neither does abort: it stays usable for the channel's next
// request until writerClose.
int writerFree(HTStream*) { return HT_OK; }
int writerAbort(HTStream*, HTList*) { return HT_ERROR; }

// The mark goes in front of each block, not once per connection: a single character 'a' sent over
// the TLS writer arrives as the five bytes "TLS:a".
int writerBlock(HTStream* stream, const char* data, int length) {
  Writer* me = asWriter(stream);
  std::string text = me->tls ? "TLS:" : "";
  text.append(data, static_cast<size_t>(length));
  SOCKET s = HTChannel_socket(me->channel);
  size_t sent = 0;
  // Partial sends move sent forward: with 60 of 100 bytes taken, the next round offers the
  // remaining 40. A full socket is retried at once without waiting, and the 1000 rounds keep a
  // peer that never reads from hanging the test; text left over then gives HT_ERROR.
  for (int round = 0; sent < text.size() && round < 1000; ++round) {
    long n = platform::socketSend(s, text.data() + sent, text.size() - sent);
    if (n > 0)
      sent += static_cast<size_t>(n);
    else if (platform::lastSocketError() != platform::WSAEWOULDBLOCK)
      return HT_ERROR;
  }
  return sent == text.size() ? HT_OK : HT_ERROR;
}

int writerCharacter(HTStream* stream, char c) { return writerBlock(stream, &c, 1); }
int writerString(HTStream* stream, const char* s) { return writerBlock(stream, s, static_cast<int>(strlen(s))); }

int writerClose(HTOutputStream* stream) {
  Writer* me = asWriter(stream);
  liveCount(me->tls)--;
  delete me;
  return HT_OK;
}

const HTOutputStreamClass kTcpWriterClass = {
    {"FakeTcpWriter", writerFlush, writerFree, writerAbort, writerCharacter, writerString, writerBlock}, writerClose};
const HTOutputStreamClass kTlsWriterClass = {
    {"FakeTlsWriter", writerFlush, writerFree, writerAbort, writerCharacter, writerString, writerBlock}, writerClose};

HTInputStream* newReader(HTHost* host, HTChannel* channel, bool tls) {
  // A channel keeps one reader, so asking again returns it and leaves the live count unchanged.
  // newWriter does the same.
  if (HTInputStream* existing = HTChannel_getChannelIStream(channel)) return existing;
  Reader* me = new Reader{};
  me->base.isa = tls ? &kTlsReaderClass : &kTcpReaderClass;
  me->host = host;
  me->channel = channel;
  me->tls = tls;
  liveCount(tls)++;
  return &me->base;
}

HTOutputStream* newWriter(HTHost* host, HTChannel* channel, bool tls) {
  if (HTOutputStream* existing = HTChannel_getChannelOStream(channel)) return existing;
  Writer* me = new Writer{};
  // Points at the nested stream class. As the first member it shares the address of the whole
  // output class, which also holds the close method.
  me->base.isa = tls ? &kTlsWriterClass.base : &kTcpWriterClass.base;
  me->host = host;
  me->channel = channel;
  me->tls = tls;
  liveCount(tls)++;
  return &me->base;
}

// These four fit the constructor signature that HTTransport_add takes; they fix the tls flag and
// ignore the last two arguments.
HTInputStream* tcpReaderNew(HTHost* h, HTChannel* c, void*, int) { return newReader(h, c, false); }
HTOutputStream* tcpWriterNew(HTHost* h, HTChannel* c, void*, int) { return newWriter(h, c, false); }
HTInputStream* tlsReaderNew(HTHost* h, HTChannel* c, void*, int) { return newReader(h, c, true); }
HTOutputStream* tlsWriterNew(HTHost* h, HTChannel* c, void*, int) { return newWriter(h, c, true); }

// ---------------------------------------------------------------------------
// Streams of the protocol: a marker for the request's input stream, and the
// CONNECT reply sniffer that plays the status parser.

const HTStreamClass kHeadClass = {"FakeHead", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// All its methods are null, so it may only be tested for presence, never written to. It comes from
// HTMemory_calloc because cleanup releases it with HTMemory_free.
HTStream* newHead() {
  HTStream* me = static_cast<HTStream*>(HTMemory_calloc(1, sizeof(HTStream)));
  me->isa = &kHeadClass;
  return me;
}

struct Sniffer {
  HTStream base;
  Context* context;
  // The request's own output stream, or null; snifferFree does not free it.
  HTStream* target;
  std::string head;
};

// Collects the reply across calls because the head may be split. After "HTTP/1.0 200 OK\r\n"
// nothing is decided; once "\r\n" follows, the blank line is complete and result becomes
// HT_LOADED, which event checks after its read. The bytes go on to the target in either case.
int snifferBlock(HTStream* stream, const char* data, int length) {
  Sniffer* me = reinterpret_cast<Sniffer*>(stream);
  me->head.append(data, static_cast<size_t>(length));
  // The whole reply head must be in before the tunnel is taken as open.
  if (me->head.find("\r\n\r\n") != std::string::npos && me->head.find(" 200 ") != std::string::npos)
    me->context->result = HT_LOADED;
  return me->target ? me->target->isa->put_block(me->target, data, length) : HT_OK;
}
int snifferFree(HTStream* stream) {
  delete reinterpret_cast<Sniffer*>(stream);
  return HT_OK;
}
int snifferAbort(HTStream* stream, HTList*) {
  snifferFree(stream);
  return HT_ERROR;
}
int snifferFlush(HTStream*) { return HT_OK; }
int snifferCharacter(HTStream* s, char c) { return snifferBlock(s, &c, 1); }
int snifferString(HTStream* s, const char* t) { return snifferBlock(s, t, static_cast<int>(strlen(t))); }

const HTStreamClass kSnifferClass = {"FakeSniffer",    snifferFlush,  snifferFree, snifferAbort,
                                     snifferCharacter, snifferString, snifferBlock};

// ---------------------------------------------------------------------------
// The protocol.

const char* addressOf(HTRequest* request) { return HTAnchor_physical(HTRequest_anchor(request)); }

// Ends the request, or with HT_RECOVER_PIPE only clears its input stream and keeps context and net
// for another try. After any other status ctx is gone and callers must not touch it. They discard
// the 1 returned here and give their own result through the comma operator.
int cleanup(Context* ctx, int status) {
  HTRequest* request = ctx->request;
  if (HTStream* input = HTRequest_inputStream(request)) {
    HTMemory_free(input);
    HTRequest_setInputStream(request, nullptr);
  }
  if (status != HT_RECOVER_PIPE) {
    // Copied out first because ctx is deleted before the net.
    HTNet* net = ctx->net;
    delete ctx;
    HTNet_delete(net, status);
  }
  return 1;
}

// Gives the net a connected host without any TCP connect: one end of a socket pair becomes the
// host's channel, the other is left in gConfig.lastPeerFd for the test to play the server. Nothing
// here closes that second end.
int connectPair(HTNet* net) {
  HTRequest* request = HTNet_request(net);
  HTHost* host = HTHost_newWParse(request, addressOf(request), 80);
  if (!host) return HT_ERROR;
  HTNet_setHost(net, host);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return HT_ERROR;
  HTNet_increaseSocket();
  HTChannel* channel = HTChannel_new(fds[0], nullptr, 1);
  HTHost_setChannel(host, channel);
  // Creates the reader and writer through the net's transport, so they are counted and marked just
  // as on a real connection.
  HTHost_getInput(host, HTNet_transport(net), nullptr, 0);
  HTHost_getOutput(host, HTNet_transport(net), nullptr, 0);
  // No connect ran that could have set the state, so it is set by hand.
  host->tcpstate = TCP_IN_USE;
  gConfig.lastPeerFd = fds[1];
  // The result goes back to state 0 of event, where HT_PENDING leaves the request waiting.
  return HTHost_addNet(host, net);
}

// Sends "REQ", the address and the method's number as one line, with "?" for a missing address. It
// goes out as one block, so over the TLS writer the peer sees a single "TLS:" before it.
void writeRequest(Context* ctx) {
  HTOutputStream* out = HTChannel_output(HTHost_channel(HTNet_host(ctx->net)));
  const char* address = addressOf(ctx->request);
  std::string line =
      std::string("REQ ") + (address ? address : "?") + " " + std::to_string(HTRequest_method(ctx->request)) + "\n";
  out->isa->put_block(out, line.data(), static_cast<int>(line.size()));
  out->isa->flush(out);
}

// The connection closed while the request was waiting. On a host that is not persistent, or whose
// close was announced, the request ends with HT_ERROR. Otherwise it is marked for flushing and the
// pipe is recovered, or killed if that fails.
int noData(Context* ctx) {
  HTHost* host = HTNet_host(ctx->net);
  if (!HTHost_isPersistent(host) || HTHost_closeNotification(host)) return cleanup(ctx, HT_ERROR), 0;
  HTRequest_setFlush(ctx->request, 1);
  if (!HTHost_recoverPipe(host)) HTHost_killPipe(host);
  return HT_OK;
}

}  // namespace

Config& config() { return gConfig; }

// Both schemes run the same load; only the transport name and the default port differ, so the
// names must match those added just above.
void registerProtocols() {
  HTTransport_add("fake_tcp", HT_TP_SINGLE, tcpReaderNew, tcpWriterNew);
  HTTransport_add("fake_tls", HT_TP_SINGLE, tlsReaderNew, tlsWriterNew);
  HTProtocol_add("http", "fake_tcp", 80, 0, load, nullptr);
  HTProtocol_add("https", "fake_tls", 443, 0, load, nullptr);
}

int liveTcpStreams() { return gTcpStreams; }
int liveTlsStreams() { return gTlsStreams; }

// The context starts in state 0 with result -1 and is owned by the request's run until cleanup
// deletes it. It must be set as event parameter before BEGIN is run, because event finds
// everything through it.
int load(SOCKET socket, HTRequest* request) {
  HTNet* net = HTRequest_net(request);
  Context* ctx = new Context{0, -1, net, request};
  HTNet_setContext(net, ctx);
  HTNet_setEventParam(net, ctx);
  HTNet_setEventCallback(net, event);
  return event(socket, ctx, HTEvent_BEGIN);
}

// State 0 connects, state 1 attaches the streams, state 2 writes the request and reads the reply.
// Events that end or restart the request are handled before the state is looked at, so they work
// in any state.
int event(SOCKET, void* param, HTEventType type) {
  Context* ctx = static_cast<Context*>(param);
  HTNet* net = ctx->net;
  HTRequest* request = ctx->request;
  switch (type) {
    case HTEvent_CLOSE:
      return cleanup(ctx, HT_INTERRUPTED), 0;
    case HTEvent_TIMEOUT:
      return cleanup(ctx, HT_TIMEOUT), 0;
    case HTEvent_END:
      return cleanup(ctx, HT_LOADED), 0;
    case HTEvent_RESET:
      // This status is what keeps ctx alive for the next line. State 0 then makes the next event
      // connect again.
      cleanup(ctx, HT_RECOVER_PIPE);
      ctx->state = 0;
      return 0;
    case HTEvent_BEGIN:
      ctx->result = -1;
      break;
    default:
      break;
  }
  // One event can pass through several states: if the connect succeeds at once, BEGIN goes from 0
  // through 1 to 2 and the request is written before the call returns.
  for (;;) {
    switch (ctx->state) {
      case 0: {
        HTHost* host = HTNet_host(net);
        if (!host) host = gConfig.sharedHost;
        // The net's own host comes first, then the shared one; a socket pair is used only when
        // neither exists. While the connect is pending the state stays 0, so the next event calls
        // this again.
        int status = gConfig.socketpair && !host ? connectPair(net) : HTHost_connect(host, net, addressOf(request));
        if (status == HT_WOULD_BLOCK || status == HT_PENDING) return HT_OK;
        if (status != HT_OK) return cleanup(ctx, status), 0;
        ctx->state = 1;
        break;
      }
      case 1: {
        HTHost* host = HTNet_host(net);
        if (!HTNet_readStream(net)) {
          // For CONNECT the sniffer sits in front of the output stream to see the reply; other
          // methods read straight into the output stream.
          if (HTRequest_method(request) == METHOD_CONNECT) {
            Sniffer* sniffer = new Sniffer{};
            sniffer->base.isa = &kSnifferClass;
            sniffer->context = ctx;
            sniffer->target = HTRequest_outputStream(request);
            HTNet_setReadStream(net, &sniffer->base);
          } else {
            HTNet_setReadStream(net, HTRequest_outputStream(request));
          }
        }
        HTRequest_setOutputConnected(request, 1);
        if (!HTRequest_inputStream(request)) HTRequest_setInputStream(request, newHead());
        if (HTRequest_method(request) == METHOD_CONNECT) {
          // Applies to CONNECT whatever gConfig.persistent says.
          HTNet_setPersistent(net, 1, HT_TP_SINGLE);
          HTHost_setVersion(host, 2);  // as a proxy answering HTTP/1.0 would leave it
        } else if (gConfig.persistent) {
          HTNet_setPersistent(net, 1, gConfig.persistentMode);
        }
        ctx->state = 2;
        // Changes the event in hand, so the next turn of the loop writes the request without
        // waiting for a separate WRITE event.
        type = HTEvent_WRITE;
        break;
      }
      default:
        if (type == HTEvent_WRITE) {
          writeRequest(ctx);
          return HT_OK;
        }
        if (type != HTEvent_READ) return HT_OK;
        int status = HTHost_read(HTNet_host(net), net);
        // Checked before the read status: after delivering the reply the reader returns
        // HT_WOULD_BLOCK, and the test for that below would leave an open tunnel unnoticed.
        if (HTRequest_method(request) == METHOD_CONNECT && ctx->result == HT_LOADED)
          return cleanup(ctx, HT_LOADED), HT_CLOSED;
        if (status == HT_WOULD_BLOCK) return HT_OK;
        if (status == HT_CLOSED) return noData(ctx);
        return cleanup(ctx, status == HT_LOADED ? HT_LOADED : HT_ERROR), 0;
    }
  }
}

// ---------------------------------------------------------------------------
// Capture stream.

namespace {

struct Capture {
  HTStream base;
  // Belongs to the caller and must outlive the stream; the text stays there after the stream is
  // freed.
  std::string* sink;
};

int captureBlock(HTStream* s, const char* data, int length) {
  reinterpret_cast<Capture*>(s)->sink->append(data, static_cast<size_t>(length));
  return HT_OK;
}
int captureCharacter(HTStream* s, char c) { return captureBlock(s, &c, 1); }
int captureString(HTStream* s, const char* t) { return captureBlock(s, t, static_cast<int>(strlen(t))); }
int captureFlush(HTStream*) { return HT_OK; }
// Abort comes through here as well, so gCaptures falls by one however the stream ends.
int captureFree(HTStream* s) {
  delete reinterpret_cast<Capture*>(s);
  gCaptures--;
  return HT_OK;
}
int captureAbort(HTStream* s, HTList*) {
  captureFree(s);
  return HT_ERROR;
}

const HTStreamClass kCaptureClass = {"FakeCapture",    captureFlush,  captureFree, captureAbort,
                                     captureCharacter, captureString, captureBlock};

}  // namespace

HTStream* newCapture(std::string* sink) {
  Capture* me = new Capture{{&kCaptureClass}, sink};
  gCaptures++;
  return &me->base;
}

int liveCaptures() { return gCaptures; }

// ---------------------------------------------------------------------------
// Loopback peer.

Peer::Peer() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 16);
  socklen_t length = sizeof address;
  // The address was bound with port 0, so the system picked a free one and this call reads it
  // back.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
}

Peer::~Peer() { close(listener); }

// Waits up to two seconds and returns -1 if nobody connects. The caller owns the descriptor; the
// destructor closes only the listener.
int Peer::accept() {
  pollfd pfd{listener, POLLIN, 0};
  if (poll(&pfd, 1, kWaitMs) <= 0) return -1;
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) accepted++;
  return fd;
}

// Waits up to two seconds for the first byte, then gathers until 20 ms pass in silence or the
// other side closes. An empty result can mean either a timeout or a close.
std::string readSome(int fd) {
  std::string text;
  pollfd pfd{fd, POLLIN, 0};
  if (poll(&pfd, 1, kWaitMs) <= 0) return text;
  char buffer[4096];
  for (;;) {
    long got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    pollfd more{fd, POLLIN, 0};
    if (poll(&more, 1, 20) <= 0) break;
  }
  return text;
}

void sendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE; the
    // loop then stops and the rest is dropped without a report.
    long n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

// Runs one short step of the event loop for a request. False means only that the net has no
// socket; true is also returned when nothing happened, so it is no sign of progress.
bool pumpOnce(HTRequest* request) {
  HTNet* net = HTRequest_net(request);
  SOCKET s = HTNet_socket(net);
  if (s == INVSOC) return false;
  Context* ctx = static_cast<Context*>(HTNet_context(net));
  // Read before HTNet_execute, which may end the request and delete the context; nothing uses ctx
  // or net after that call.
  bool connecting = ctx && ctx->state == 0;
  // Writability is asked for only while connecting, since an idle connected socket is nearly
  // always writable and would end each poll at once.
  pollfd pfd{s, static_cast<short>(POLLIN | (connecting ? POLLOUT : 0)), 0};
  if (poll(&pfd, 1, kPollMs) <= 0) return true;
  // Any wake-up counts here, errors included, so that event calls HTHost_connect again and learns
  // how the connect ended.
  if (connecting)
    HTNet_execute(net, HTEvent_WRITE);
  else if (pfd.revents & (POLLIN | POLLHUP | POLLERR))
    HTNet_execute(net, HTEvent_READ);
  return true;
}

// Starts as a GET that captures its output; a test sets another method afterwards. The new capture
// raises liveCaptures, and sink must stay valid for as long as that stream lives.
HTRequest* newRequest(const std::string& url, std::string* sink) {
  HTRequest* request = HTRequest_new();
  HTRequest_setAnchor(request, HTAnchor_findAddress(url.c_str()));
  HTRequest_setOutputStream(request, newCapture(sink));
  HTRequest_setMethod(request, METHOD_GET);
  return request;
}

}  // namespace fake
