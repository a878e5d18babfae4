// The HTTP/1.0 and 1.1 client protocol module (RFC 9112): per net an
// event-driven state machine that connects through its host, builds both stream
// stacks, writes the request, reads the response and ends the net. Ordinary
// responses pass unparsed to the request's output stream; only a CONNECT reply
// (RFC 9110 section 9.3.6) is parsed here, to its blank line, before the tunnel opens.
#include "engine/HTTP.h"

#include "engine/HTAlert.h"
#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTChannl.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTFormat.h"
#include "engine/HTHost.h"
#include "engine/HTMIMReq.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTResponse.h"
#include "engine/HTStrmLib.h"
#include "engine/HTString.h"
#include "engine/HTTPReq.h"
#include "engine/HTTimer.h"

#include <cstring>

namespace {

// States of the machine.
enum : int {
  kConnecting = 0,
  kBuildingStreams = 1,
  kTransferring = 2,
  kDone = -1,
  kFailed = -2,
  kNoData = -3,
  kKillPipe = -4,
};

// Body-write delays (ms).
constexpr int kMinimumLag = 20;
constexpr int kRepeatPeriod = 30;
// Retries after which the body waits the longer delay.
constexpr int kRetriesBeforeLongDelay = 3;
int bodyWriteLag = 100;
int bodyWriteMax = 1000;

// The status line is parsed when its line ends or its buffer is full.
constexpr int kStatusLineBytes = 100;
// A proxy's reply head longer than this is refused.
constexpr long kMaxHeadBytes = 1L << 20;
// Status and version numbers are read to at most this many digits.
constexpr int kMaxNumberDigits = 9;

// Phases of the status parser.
enum : int { kStatusLine = 0, kInterimHead = 1, kHead = 2, kBody = 3 };

struct HTTPStatusStream {
  HTStream base;     // class "HTTPStatus"
  HTStream* target;  // what follows the status line (looked at, not kept)
  HTStream* reply;   // the request's output stream, which gets a refusal whole
  HTChunk* held;     // the reply so far, until its head is complete
  int tunnel;        // a 2xx: the reply is dropped, the connection is the tunnel's
  HTRequest* request;
  HTTPContext* http;
  int cr;
  int status;
  char* reason;
  char buffer[kStatusLineBytes + 1];
  int buflen;
  int startLength;
  int phase;
  int lineBytes;  // bytes of the current head line, CR not counted
  long headBytes;
  int pendingResult;
  int pendingNext;
};

void raiseAlert(HTRequest* request, HTAlertOpcode op) {
  HTAlertCallback* cbf = HTAlert_find(op);
  if (cbf) cbf(request, op, HT_MSG_NULL, nullptr, nullptr, nullptr);
}

bool connectionNames(HTRequest* request, const char* token) {
  HTList* cur = HTRequest_connection(request);
  HTAssoc* pair;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur))))
    if (HTAssoc_name(pair) && strcasecomp(HTAssoc_name(pair), token) == 0) return true;
  return false;
}

bool isConnect(HTRequest* request) { return HTRequest_method(request) == METHOD_CONNECT; }

// ------------------------------------------------------------------ status line

int readNumber(const char** cursor) {
  int value = 0, digits = 0;
  const char* p = *cursor;
  while (HTAscii_isdigit(static_cast<unsigned char>(*p))) {
    if (digits++ < kMaxNumberDigits) value = value * 10 + (*p - '0');
    ++p;
  }
  *cursor = p;
  return value;
}

void skipBlanks(const char** cursor) {
  while (**cursor == ' ' || **cursor == '\t') ++*cursor;
}

void addStatusError(HTRequest* request, int severity, int element, const char* reason, const char* where) {
  HTRequest_addError(request, severity, 0, element, reason, reason ? static_cast<int>(strlen(reason)) : 0, where);
}

// The result and next state of a status (element recorded on the request).
void nextState(HTTPStatusStream* me) {
  HTRequest* request = me->request;
  int status = me->status;
  const char* reason = me->reason;
  int element = -1, severity = ERR_INFO, result = -1, next = kDone;
  bool other = false;
  switch (status / 100) {
    case 0:
    case 2:
      switch (status) {
        case 201:
          element = HTERR_CREATED;
          result = 201;
          break;
        case 202:
          element = HTERR_ACCEPTED;
          result = 202;
          break;
        case 203:
          element = HTERR_NON_AUTHORITATIVE;
          result = 200;
          break;
        case 204:
          element = HTERR_NO_CONTENT;
          result = 204;
          break;
        case 205:
          element = HTERR_RESET;
          result = 205;
          break;
        case 206:
          element = HTERR_PARTIAL;
          result = 206;
          break;
        case 207:
          element = HTERR_PARTIAL_OK;
          result = 206;
          break;
        default:
          element = HTERR_OK;
          result = 200;
          break;
      }
      break;
    case 3:
      switch (status) {
        case 301:
          element = HTERR_MOVED;
          result = 301;
          next = kFailed;
          break;
        case 302:
          element = HTERR_FOUND;
          result = 302;
          next = kFailed;
          break;
        case 303:
          element = HTERR_SEE_OTHER;
          severity = ERR_FATAL;
          result = 303;
          next = kFailed;
          break;
        case 304:
          element = HTERR_NOT_MODIFIED;
          result = 304;
          break;
        case 305:
          element = HTERR_USE_PROXY;
          result = 305;
          next = kFailed;
          break;
        case 307:
          element = HTERR_TEMP_REDIRECT;
          result = 307;
          next = kFailed;
          break;
        default:
          element = HTERR_MULTIPLE;
          result = 200;
          break;
      }
      break;
    case 4:
      severity = ERR_FATAL;
      next = kFailed;
      if (status >= 401 && status <= 419) {
        element = status - 382;
        result = -status;
      } else {
        element = HTERR_BAD_REQUEST;
        result = -400;
      }
      break;
    case 5:
      severity = ERR_FATAL;
      next = kFailed;
      switch (status) {
        case 501:
          element = HTERR_NOT_IMPLEMENTED;
          result = -501;
          break;
        case 502:
          element = HTERR_BAD_GATE;
          result = -502;
          break;
        case 503:
          element = HTERR_DOWN;
          result = HTResponse_retryAfter(HTRequest_response(request)) == 0 ? -500 : -503;
          break;
        case 504:
          element = HTERR_GATE_TIMEOUT;
          result = -504;
          break;
        case 505:
          element = HTERR_BAD_VERSION;
          result = -505;
          break;
        case 506:
          element = HTERR_NO_PARTIAL_UPDATE;
          result = -505;
          break;
        default:
          element = HTERR_INTERNAL;
          result = -500;
          break;
      }
      break;
    default:
      other = true;
      break;
  }
  if (other) {
    me->buffer[me->buflen] = '\0';
    addStatusError(request, ERR_FATAL, HTERR_BAD_REPLY, me->buffer, "HTTPNextState");
    result = -status;
    next = kFailed;
  } else {
    addStatusError(request, severity, element, reason, "HTTPNextState");
  }
  me->pendingResult = result;
  me->pendingNext = next;
}

void setResult(HTTPStatusStream* me, int result, int next) {
  if (!me->http) return;
  me->http->result = result;
  me->http->next = next;
}

void applyPending(HTTPStatusStream* me) { setResult(me, me->pendingResult, me->pendingNext); }

HTStream* debugStack(HTRequest* request, const char* format) {
  HTStream* target =
      HTStreamStack(HTAtom_for(format), HTRequest_debugFormat(request), HTRequest_debugStream(request), request);
  return target ? target : HTErrorStream();
}

HTNet* netOf(HTTPStatusStream* me) { return me->http ? me->http->net : nullptr; }

void reportConsumed(HTTPStatusStream* me, int used) {
  if (used > 0) HTHost_setConsumed(HTNet_host(netOf(me)), static_cast<size_t>(used));
}

// What follows the status line goes to a stream that only looks at it: the
// request's output stream already receives the whole reply through the tee.
void chooseTarget(HTTPStatusStream* me) {
  HTRequest* request = me->request;
  HTParentAnchor* anchor = HTRequest_anchor(request);
  HTResponse* response = HTRequest_response(request);
  const char* format = "message/rfc822";
  switch (me->status) {
    case 200:
    case 203:
    case 300:
      HTAnchor_clearHeader(anchor);
      HTResponse_setCachable(response, HT_CACHE_ALL);
      break;
    case 204:
      HTResponse_setCachable(response, HT_CACHE_ALL);
      format = "message/x-rfc822-head";
      break;
    case 206:
      if (HTRequest_reloadMode(request) == HT_RELOAD_VALIDATE_RANGE) {
        HTResponse_setCachable(response, HT_CACHE_ALL);
        format = "message/x-rfc822-partial";
      } else {
        HTAnchor_clearHeader(anchor);
      }
      break;
    case 304:
      HTResponse_setCachable(response, HT_CACHE_NOT_MODIFIED);
      format = "message/x-rfc822-head";
      break;
    default:
      HTResponse_setCachable(response, me->status == 201 ? HT_CACHE_ETAG : HT_NO_CACHE);
      break;
  }
  me->target = debugStack(request, format);
}

// Parses the buffered line; 0 to go on, -1 for a reply that is not HTTP.
int parseStatusLine(HTTPStatusStream* me, bool lineEnded) {
  HTRequest* request = me->request;
  HTNet* net = netOf(me);
  HTHost* host = HTNet_host(net);
  me->buffer[me->buflen] = '\0';
  me->lineBytes = lineEnded ? 0 : 1;

  if (strncasecomp(me->buffer, "http", 4) != 0) {
    addStatusError(request, ERR_INFO, HTERR_HTTP09, me->buffer, "HTTPStatusStream");
    me->target = debugStack(request, "www/unknown");
    if (me->http) me->http->next = kDone;
    (*me->target->isa->put_block)(me->target, me->buffer, me->buflen);
    me->phase = kBody;
    return HT_ERROR;
  }

  const char* cur = me->buffer + 4;
  bool haveVersion = *cur == '/';
  int major = 0, minor = 0;
  if (haveVersion) {
    ++cur;
    major = readNumber(&cur);
    if (*cur == '.') {
      ++cur;
      minor = readNumber(&cur);
    }
    while (*cur && *cur != ' ' && *cur != '\t' && *cur != '\r' && *cur != '\n') ++cur;
  }
  skipBlanks(&cur);
  int number = readNumber(&cur);
  skipBlanks(&cur);
  me->reason = const_cast<char*>(cur);
  char* end = strchr(me->reason, '\r');
  if (!end) end = strchr(me->reason, '\n');
  if (end) *end = '\0';

  if (haveVersion && major >= 2 && major <= 99) {
    me->target = HTErrorStream();
    me->status = 9999;
    nextState(me);
    applyPending(me);
    me->phase = kBody;
    return HT_ERROR;
  }
  if (haveVersion && minor > 0) {
    HTHost_setVersion(host, HTTP_11);
    HTNet_setPersistent(net, 1, HT_TP_PIPELINE);
    me->status = number;
  } else {
    me->status = haveVersion && major > 100 ? 200 : number;
    HTHost_setVersion(host, HTTP_10);
  }

  if (me->status / 100 == 1 && me->status != 101) {
    // An interim response: its head is skipped and the final status line follows.
    if (me->status == 100 && me->http) me->http->result = HT_CONTINUE;
    me->buflen = 0;
    me->phase = kInterimHead;
    return HT_OK;
  }
  if (me->status == 101) {
    addStatusError(request, ERR_INFO, HTERR_SWITCHING, me->reason, "HTTPInformation");
    setResult(me, HT_UPGRADE, kDone);
    me->target = debugStack(request, "message/x-rfc822-upgrade");
    me->phase = kBody;
    return HT_OK;
  }

  HTResponse_setReason(HTRequest_response(request), me->reason);
  chooseTarget(me);
  nextState(me);
  me->phase = kHead;
  return HT_OK;
}

// One byte of a reply head: a line that is empty ends the head (true for the
// final head, which leaves the stream in the body phase).
bool scanHeadByte(HTTPStatusStream* me, char c) {
  if (c == '\n') {
    bool empty = me->lineBytes == 0;
    me->lineBytes = 0;
    if (empty && me->phase == kInterimHead) {
      me->phase = kStatusLine;
    } else if (empty) {
      me->phase = kBody;
      return true;
    }
  } else if (c != '\r') {
    ++me->lineBytes;
  }
  return false;
}

void hold(HTTPStatusStream* me, const char* b, int l) {
  if (l <= 0) return;
  if (!me->held) me->held = HTChunk_new(512);
  HTChunk_putb(me->held, b, l);
}

// The reply of a refused CONNECT goes to the request's output stream whole.
void release(HTTPStatusStream* me) {
  if (me->held && me->reply && HTChunk_size(me->held) > 0)
    (*me->reply->isa->put_block)(me->reply, HTChunk_data(me->held), HTChunk_size(me->held));
  HTChunk_delete(me->held);
  me->held = nullptr;
}

// The head is complete: any 2xx opens the tunnel (RFC 9110 section 9.3.6) and
// the reply is not the origin's; anything else is the client's to read.
void settle(HTTPStatusStream* me) {
  if (me->status / 100 == 2) {
    me->tunnel = 1;
    me->pendingResult = HT_LOADED;
    HTChunk_delete(me->held);
    me->held = nullptr;
  } else {
    // Only a 2xx opens a tunnel: a status the table counts as loaded (other
    // 3xx, 0xx) is a refusal here.
    if (me->pendingResult == HT_LOADED) {
      me->pendingResult = -me->status;
      me->pendingNext = kFailed;
    }
    release(me);
  }
  applyPending(me);
}

// What follows a reply head: the body of a refusal goes on with it; after a
// 2xx nothing may come before the origin's TLS, and bytes that do (whatever
// the proxy means by them) end the tunnel before TLS takes them.
int passOn(HTTPStatusStream* me, const char* b, int l) {
  if (l <= 0) return HT_OK;
  if (me->tunnel) {
    addStatusError(me->request, ERR_FATAL, HTERR_BAD_REPLY, "bytes from the proxy after its reply to CONNECT",
                   HTTP_TUNNEL_FAILURE);
    setResult(me, HT_ERROR, kFailed);
    return HT_ERROR;
  }
  if (!me->reply) return HT_OK;
  return (*me->reply->isa->put_block)(me->reply, b, l);
}

int statusPutBlock(HTStream* stream, const char* b, int l) {
  auto* me = reinterpret_cast<HTTPStatusStream*>(stream);
  if (!b || l <= 0) return HT_OK;
  me->startLength = l;
  if (me->phase == kBody) return passOn(me, b, l);
  // Everything after the final status line is also shown to the target.
  int forwardFrom = me->phase == kHead ? 0 : -1;
  int used = 0;
  while (used < l && me->phase != kBody) {
    char c = b[used++];
    if (me->phase == kStatusLine) {
      me->buffer[me->buflen++] = c;
      bool lineEnded = c == '\n';
      me->cr = c == '\r';
      if (lineEnded || me->buflen >= kStatusLineBytes) {
        int status = parseStatusLine(me, lineEnded);
        if (status != HT_OK) {
          hold(me, b, l);
          release(me);
          reportConsumed(me, used);
          return status;
        }
        if (me->phase == kHead || me->phase == kBody) forwardFrom = used;
      }
      continue;
    }
    if (++me->headBytes > kMaxHeadBytes) {
      addStatusError(me->request, ERR_FATAL, HTERR_BAD_REPLY, "reply head too long", "HTTPStatusStream");
      hold(me, b, l);
      release(me);
      setResult(me, HT_ERROR, kFailed);
      return HT_ERROR;
    }
    if (scanHeadByte(me, c)) break;
  }
  hold(me, b, used);
  if (me->phase == kBody && me->held) settle(me);
  reportConsumed(me, used);
  if (me->target && forwardFrom >= 0 && forwardFrom < l)
    (*me->target->isa->put_block)(me->target, b + forwardFrom, l - forwardFrom);
  return passOn(me, b + used, l - used);
}

int statusPutCharacter(HTStream* me, char c) { return statusPutBlock(me, &c, 1); }
int statusPutString(HTStream* me, const char* s) { return statusPutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0); }

int statusFlush(HTStream* stream) {
  auto* me = reinterpret_cast<HTTPStatusStream*>(stream);
  return me->target ? (*me->target->isa->flush)(me->target) : HT_OK;
}

int statusFree(HTStream* stream) {
  auto* me = reinterpret_cast<HTTPStatusStream*>(stream);
  int status = HT_OK;
  if (me->target) {
    status = (*me->target->isa->_free)(me->target);
    if (status == HT_WOULD_BLOCK) return status;
    me->target = nullptr;
  }
  if (me->reply) (*me->reply->isa->_free)(me->reply);
  HTChunk_delete(me->held);
  HTMemory_free(me);
  return status;
}

int statusAbort(HTStream* stream, HTList*) {
  auto* me = reinterpret_cast<HTTPStatusStream*>(stream);
  if (me->target) (*me->target->isa->abort)(me->target, nullptr);
  if (me->reply) (*me->reply->isa->abort)(me->reply, nullptr);
  HTChunk_delete(me->held);
  HTMemory_free(me);
  return HT_ERROR;
}

const HTStreamClass kHTTPStatusClass = {"HTTPStatus",       statusFlush,     statusFree,    statusAbort,
                                        statusPutCharacter, statusPutString, statusPutBlock};

// ------------------------------------------------------------------ body write

int bodyWriteTimer(HTTimer* timer, void* param, HTEventType) {
  auto* http = static_cast<HTTPContext*>(param);
  HTRequest* request = http->request;
  http->timerUsed = 1;
  HTStream* input = HTRequest_inputStream(request);
  HTPostCallback* post = HTRequest_postCallback(request);
  if (input && post && !isConnect(request) && (*post)(request, input) == HT_OK) {
    if (!http->repeatStarted) {
      http->repeatStarted = 1;
      if (http->timer == timer) http->timer = nullptr;
      if (!HTTimer_repetitive(timer)) HTTimer_delete(timer);
      http->timer = HTTimer_new(nullptr, bodyWriteTimer, http, kRepeatPeriod, 1, 1);
    }
    return HT_OK;
  }
  if (http->timer == timer) http->timer = nullptr;
  HTTimer_delete(timer);
  return HT_OK;
}

void startBodyTimer(HTTPContext* http) {
  int delay = HTRequest_retrys(http->request) > kRetriesBeforeLongDelay ? bodyWriteMax : bodyWriteLag;
  http->timer = HTTimer_new(nullptr, bodyWriteTimer, http, static_cast<uint32_t>(delay), 1, 0);
}

// ------------------------------------------------------------------ cleanup

bool abortsInput(int status) {
  return status == HT_TUNNEL_RETRY || status == HT_TIMEOUT || status == HT_RECOVER_PIPE || status == HT_INTERRUPTED;
}

// The head and body chain ends on the channel's output: it goes before the channel can.
void dropInput(HTRequest* request, int status) {
  HTStream* input = HTRequest_inputStream(request);
  if (!input) return;
  // A stream that cannot finish now is abandoned: the net ends either way.
  if (abortsInput(status) || (*input->isa->_free)(input) == HT_WOULD_BLOCK) (*input->isa->abort)(input, nullptr);
  HTRequest_setInputStream(request, nullptr);
}

int cleanup(HTRequest* request, int status) {
  HTNet* net = HTRequest_net(request);
  auto* http = static_cast<HTTPContext*>(HTNet_context(net));
  if (status == HT_INTERRUPTED) raiseAlert(request, HT_PROG_INTERRUPT);
  if (status == HT_TIMEOUT) raiseAlert(request, HT_PROG_TIMEOUT);

  dropInput(request, status);
  if (http && http->timer) {
    HTTimer_delete(http->timer);
    http->timer = nullptr;
    http->lock = 0;
  }
  if (status != HT_RECOVER_PIPE) {
    // The read stream of a CONNECT is the module's own reply parser.
    HTStream* read = HTNet_readStream(net);
    if (isConnect(request) && read && read != HTRequest_outputStream(request)) {
      HTNet_setReadStream(net, nullptr);
      (*read->isa->_free)(read);
    }
    HTNet_setContext(net, nullptr);
    HTNet_delete(net, status);
    HTMemory_free(http);
  }
  return 1;
}

// A CONNECT net that ends refused with 407 does not keep its proxy
// connection. (One the client keeps for the answer does not end its net: the
// CONNECT is sent again on it, renewStatusParser.)
void dropProxyConnection(HTHost* host, HTNet* net) {
  dropInput(HTNet_request(net), HT_INTERRUPTED);
  HTHost_setPersistent(host, 0, HT_TP_SINGLE);
  HTHost_deleteNet(host, net, HT_CLOSED);
}

// A CONNECT sent again on the connection that carried its refusal (the
// client read the proxy's whole reply and kept the connection, as an NTLM
// handshake needs): its next reply gets a status parser of its own.
void renewStatusParser(HTTPContext* http) {
  HTNet* net = http->net;
  HTStream* read = HTNet_readStream(net);
  if (http->state != kTransferring || !isConnect(http->request) || !read || read->isa != &kHTTPStatusClass) return;
  auto* old = reinterpret_cast<HTTPStatusStream*>(read);
  if (old->phase != kBody || old->tunnel) return;
  HTNet_setReadStream(net, nullptr);
  if ((*read->isa->_free)(read) == HT_WOULD_BLOCK) (*read->isa->abort)(read, nullptr);
  HTNet_setReadStream(net, HTTPStatus_new(http->request));
}

// The proxy's reply to a CONNECT that opened the tunnel is not the origin's
// response: it leaves the capture. (The net's end hands the open connection to
// the request re-issued through the tunnel, HTNet_delete.)
void prepareTunnel(HTRequest* request) {
  HTChunk* capture = HTStreamToChunk_chunk(HTRequest_origOutputStream(request));
  if (capture) HTChunk_clear(capture);
}

// ------------------------------------------------------------------ states

int connecting(HTTPContext* http) {
  HTNet* net = http->net;
  HTRequest* request = http->request;
  int status = HTHost_connect(HTNet_host(net), net, HTAnchor_physical(HTRequest_anchor(request)));
  HTHost* host = HTNet_host(net);
  if (status == HT_OK) {
    const char* type = HTHost_class(host);
    if (!type) {
      if (!HTRequest_proxy(request) && !connectionNames(request, "close"))
        HTRequest_addConnection(request, "Keep-Alive", "");
      HTHost_setClass(host, "http");
    } else if (strcasecomp(type, "http") != 0) {
      HTRequest_addError(request, ERR_FATAL, 0, HTERR_CLASS, nullptr, 0, "HTLoadHTTP");
      http->state = kFailed;
      return 1;
    }
    if (HTNet_preemptive(net)) HTRequest_setFlush(request, 1);
    http->state = kBuildingStreams;
    return 1;
  }
  if (status == HT_PENDING || status == HT_WOULD_BLOCK) return 0;
  if (status == HT_NO_HOST) http->result = HT_NO_HOST;
  http->state = kFailed;
  return 1;
}

void buildStreams(HTTPContext* http) {
  HTNet* net = http->net;
  HTRequest* request = http->request;
  HTHost* host = HTNet_host(net);
  HTStream* read = nullptr;
  if (isConnect(request)) {
    // The status parser holds the proxy's reply until its head is complete.
    read = HTTPStatus_new(request);
    HTNet_setPersistent(net, 1, HT_TP_SINGLE);
  } else {
    read = HTNet_readStream(net);
  }
  if (!read)
    read = HTStreamStack(HTAtom_for("text/x-http"), HTRequest_outputFormat(request), HTRequest_outputStream(request),
                         request);
  HTNet_setReadStream(net, read);
  HTRequest_setOutputConnected(request, 1);

  int version = HTHost_version(host);
  HTStream* output = HTChannel_output(HTHost_channel(host));
  HTStream* head = HTTPRequest_new(request, output, 0, version);
  HTRequest_setInputStream(request, HTMIMERequest_new(request, head, 1));
  http->state = kTransferring;
}

// A write or flush result that ends the net: a failed or closed connection,
// or the SSL writer asking for a new tunnel (its retry filter then re-issues
// the request). True when the machine must run on to its new state.
bool endsOnWriteResult(HTTPContext* http, int status) {
  if (status == HT_ERROR || status == HT_CLOSED) {
    http->state = kNoData;
    return true;
  }
  if (status == HT_TUNNEL_RETRY) {
    http->result = HT_TUNNEL_RETRY;
    http->state = kFailed;
    return true;
  }
  return false;
}

// One event in the transferring state; 1 to run the machine again, 0 to return.
int transferring(HTTPContext* http, HTEventType* type, int* returned) {
  HTNet* net = http->net;
  HTRequest* request = http->request;
  HTHost* host = HTNet_host(net);
  HTStream* input = HTRequest_inputStream(request);
  *returned = HT_OK;
  if (*type == HTEvent_WRITE) {
    int status;
    if (HTRequest_flush(request))
      status = HTHost_forceFlush(host);
    else
      status = input ? (*input->isa->flush)(input) : HT_ERROR;
    if (endsOnWriteResult(http, status)) return 1;
    if (!HTRequest_postCallback(request)) {
      HTHost_launchPending(host);
      return 0;
    }
    if (http->lock) return 0;
    if (!http->timer && !http->timerUsed) {
      startBodyTimer(http);
      HTHost_register(host, net, HTEvent_WRITE);
    }
    http->lock = 1;
    return 0;
  }
  if (*type == HTEvent_READ) {
    http->reading = 1;
    int status = HTHost_read(host, net);
    http->reading = 0;
    if (isConnect(request) && http->result == HT_LOADED) {
      http->state = kDone;
      return 1;
    }
    switch (status) {
      case HT_WOULD_BLOCK:
        return 0;
      case HT_CONTINUE:
        http->lock = 0;
        return 1;
      case HT_LOADED:
        http->state = http->next;
        return 1;
      case HT_CLOSED:
        http->state = kNoData;
        return 1;
      case HT_ERROR:
        http->state = kKillPipe;
        return 1;
      default:
        http->state = kFailed;
        return 1;
    }
  }
  if (*type == HTEvent_FLUSH) {
    *returned = input ? (*input->isa->flush)(input) : HT_ERROR;
    // A forced flush is where a buffered head first meets the transport: a
    // failed write or a request for a new tunnel ends the net as on WRITE,
    // or the caller would flush the same dead connection for ever. A flush
    // the reader forces stays a plain answer: the read goes on with this net.
    if (!http->reading && endsOnWriteResult(http, *returned)) return 1;
    return 0;
  }
  if (*type == HTEvent_BEGIN) return 0;
  http->state = kFailed;
  return 1;
}

}  // namespace

int HTLoadHTTP(SOCKET soc, HTRequest* request) {
  HTNet* net = HTRequest_net(request);
  auto* http = static_cast<HTTPContext*>(HTMemory_calloc(1, sizeof(HTTPContext)));
  if (!http) HT_OUTOFMEM("HTLoadHTTP");
  http->net = net;
  http->request = request;
  HTNet_setContext(net, http);
  HTNet_setEventParam(net, http);
  HTNet_setEventCallback(net, HTTPEvent);
  return HTTPEvent(soc, http, HTEvent_BEGIN);
}

int HTTPEvent(SOCKET, void* param, HTEventType type) {
  auto* http = static_cast<HTTPContext*>(param);
  if (!http) return HT_ERROR;
  HTNet* net = http->net;
  HTRequest* request = http->request;

  switch (type) {
    case HTEvent_BEGIN:
      if (http->timer) {
        HTTimer_delete(http->timer);
        http->timer = nullptr;
      }
      http->lock = 0;
      http->next = http->result = -1;
      renewStatusParser(http);
      break;
    case HTEvent_CLOSE: {
      HTHost* host = HTNet_host(net);
      long length = HTAnchor_length(HTRequest_anchor(request));
      if (HTHost_numberOfNets(host) == 1 && http->result != HT_CONTINUE &&
          (length < 0 || length == HTNet_bytesRead(net))) {
        cleanup(request, http->result);
      } else {
        HTRequest_addError(request, ERR_FATAL, 0, HTERR_INTERRUPTED, nullptr, 0, "HTLoadHTTP");
        cleanup(request, HT_INTERRUPTED);
      }
      return HT_OK;
    }
    case HTEvent_TIMEOUT:
      HTRequest_addError(request, ERR_FATAL, 0, HTERR_TIME_OUT, nullptr, 0, "HTLoadHTTP");
      cleanup(request, HT_TIMEOUT);
      return HT_OK;
    case HTEvent_END:
      cleanup(request, http->result);
      return HT_OK;
    case HTEvent_RESET:
      cleanup(request, HT_RECOVER_PIPE);
      http->state = kConnecting;
      return HT_OK;
    case HTEvent_OOB:
      return HT_OK;
    default:
      break;
  }

  for (;;) {
    HTHost* host = HTNet_host(net);
    switch (http->state) {
      case kConnecting:
        if (!connecting(http)) return HT_OK;
        break;
      case kBuildingStreams:
        buildStreams(http);
        type = HTEvent_WRITE;
        break;
      case kTransferring: {
        int returned = HT_OK;
        if (!transferring(http, &type, &returned)) return returned;
        break;
      }
      case kKillPipe:
        if (!host) return HT_ERROR;
        HTHost_killPipe(host);
        return HT_OK;
      case kNoData:
        // A CONNECT is never sent again: its connection was fresh, or kept
        // for the answer to a refusal only after it was found still open.
        if (!HTHost_isPersistent(host) || HTHost_closeNotification(host) || isConnect(request)) {
          http->state = kDone;
          break;
        }
        HTRequest_setFlush(request, 1);
        if (HTHost_recoverPipe(host)) return HT_OK;
        HTRequest_addError(request, ERR_FATAL, 0, HTERR_BAD_REPLY, nullptr, 0, "HTTPEvent");
        http->state = kKillPipe;
        break;
      case kFailed:
        if (isConnect(request) && http->result == -407) dropProxyConnection(host, net);
        cleanup(request, http->result);
        return HT_OK;
      case kDone:
      default:
        if (isConnect(request)) {
          if (http->result == -407)
            dropProxyConnection(host, net);
          else if (http->result == HT_LOADED)
            prepareTunnel(request);
        }
        cleanup(request, http->result);
        return HT_CLOSED;
    }
  }
}

int HTTP_setBodyWriteDelay(int lag, int max) {
  if (lag < kMinimumLag || max < lag) return 0;
  bodyWriteLag = lag;
  bodyWriteMax = max;
  return 1;
}

HTStream* HTTPStatus_new(HTRequest* request) {
  if (!request) return HTErrorStream();
  auto* me = static_cast<HTTPStatusStream*>(HTMemory_calloc(1, sizeof(HTTPStatusStream)));
  if (!me) HT_OUTOFMEM("HTTPStatus_new");
  me->base.isa = &kHTTPStatusClass;
  me->request = request;
  me->http = static_cast<HTTPContext*>(HTNet_context(HTRequest_net(request)));
  me->phase = kStatusLine;
  me->pendingResult = -1;
  me->pendingNext = kFailed;
  me->reply = HTStreamStack(HTAtom_for("message/x-rfc822-head"), HTRequest_outputFormat(request),
                            HTRequest_outputStream(request), request);
  if (me->http) me->http->next = kFailed;
  return &me->base;
}
