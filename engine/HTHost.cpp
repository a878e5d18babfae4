// Hosts: one connection to one server or proxy endpoint. A host owns the
// channel, the pipeline of nets whose requests are on the connection and the
// nets waiting for it, the persistence state and the three event records
// through which socket events reach the nets. A new host is made for every
// net that connects; it is freed when nothing can reach it any more.
//
// HTTPS through a proxy (the CONNECT hand-off). The request first goes out
// as a CONNECT on a connection to the proxy. When that net ends with 200, the
// net's host is left on the request as its tunnel host (HTNet_delete) and
// keeps its channel open; the tunnel filter then re-issues the request with
// the tunnel flag set. HTHost_newWParse gives such a request (tunnel flag set,
// method no longer CONNECT) that very host instead of a new one: the
// connection stops being persistent without being closed, forgets the
// proxy's protocol version (the origin request is written as on a direct
// connection to the origin), and its transport streams are rebuilt with the
// transport of "https" on the open socket, so TLS starts on the tunnel.
// HTHost_connect then hangs the net on the host and the request lets it go.
// The CONNECT net must have read the proxy's reply to its end (the blank line)
// before it ends with 200: whatever the proxy sends after that is the origin's.
// A tunnel host that is not taken (the request is deleted, re-issued as a
// CONNECT, or gets another tunnel host) is closed and freed. A CONNECT that
// the proxy refused with a challenge, on a connection the client keeps (an
// NTLM handshake runs on one connection), is sent again by the same net on
// the same host; the hand-off above follows its 200 unchanged.
#include "engine/HTHost.h"

#include <cstring>

#include "engine/HTChannl.h"
#include "engine/HTError.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTParse.h"
#include "engine/HTProt.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"
#include "engine/HTTCP.h"
#include "engine/HTTimer.h"
#include "platform/Sockets.h"

namespace {

constexpr int kHostEventPriority = 20;
constexpr int kDrainBlock = 255;           // bytes per read while draining a closed pipeline
constexpr long kMaxDrainBytes = 1L << 20;  // a peer that keeps sending cannot hold the drain
constexpr unsigned kMaxPort = 65535;
constexpr uint16_t kDefaultProxyPort = 80;

HTList** gHosts = nullptr;  // HT_HOST_HASH_SIZE buckets
int gHostCount = 0;
HTList* gPendingHosts = nullptr;  // hosts waiting for a free socket, newest first
int gEventTimeout = -1;

int hashName(const char* name) {
  unsigned h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = (h * 3 + *p) % HT_HOST_HASH_SIZE;
  return static_cast<int>(h);
}

HTNet* oldestPending(HTHost* host) { return static_cast<HTNet*>(HTList_lastObject(host->pending)); }

int deliver(HTNet* net, HTEventType type) {
  return net && net->event.cbf ? net->event.cbf(HTNet_socket(net), net->event.param, type) : HT_OK;
}

SOCKET socketOf(HTHost* host) { return HTChannel_socket(host->channel); }

// The host's side of a channel that has gone.
void forgetChannel(HTHost* host) {
  host->channel = nullptr;
  host->registeredFor = 0;
  host->expires = 0;
  host->tcpstate = TCP_BEGIN;
  host->reqsMade = 0;
  if (host->persistent) {
    HTNet_decreasePersistentSocket();
    host->persistent = 0;
  }
  host->close_notification = 0;
  host->broken_pipe = 0;
  host->mode = HT_TP_SINGLE;
  // The recovery count stays: it bounds how often a pipeline is re-sent,
  // which a reset here would make endless.
}

bool roomInPipe(HTHost* host) {
  if (host->reqsPerConnection > 0 && host->reqsMade >= host->reqsPerConnection) return false;
  if (host->close_notification || host->broken_pipe) return false;
  switch (host->mode) {
    case HT_TP_SINGLE:
      return HTList_isEmpty(host->pipeline);
    case HT_TP_PIPELINE:
      if (HTList_count(host->pipeline) < HT_MAX_PIPELINED && host->recovered <= 0) return true;
      return HTList_isEmpty(host->pipeline);
    case HT_TP_INTERLEAVE:
      return true;
    default:
      return false;
  }
}

// The nets of the pipeline, oldest first (the caller frees the array).
HTNet** pipelineOldestFirst(HTHost* host, int* count) {
  *count = HTList_count(host->pipeline);
  if (*count == 0) return nullptr;
  HTNet** nets = static_cast<HTNet**>(HTMemory_malloc(sizeof(HTNet*) * *count));
  if (!nets) HT_OUTOFMEM("HostEvent");
  HTList* cursor = host->pipeline;
  int i = *count;
  HTNet* net;
  while ((net = static_cast<HTNet*>(HTList_nextObject(&cursor))) && i > 0) nets[--i] = net;
  return nets;
}

// Reads and drops what is still readable on the socket, without waiting.
void drain(HTHost* host) {
  SOCKET s = socketOf(host);
  if (s == INVSOC) return;
  char buffer[kDrainBlock];
  long total = 0;
  while (total < kMaxDrainBytes) {
    int readable = 1, writable = 0, error = 0;
    if (platform::socketPoll(s, &readable, &writable, &error, false) <= 0 || !readable) break;
    long got = platform::socketRecv(s, buffer, sizeof buffer);
    if (got <= 0) break;
    total += got;
  }
}

// READ, ACCEPT and CLOSE go to the oldest net of the pipeline, and on to the
// next oldest while bytes of the last read belong to it. Each net gets the
// event once. Bytes that no net is there for are dropped with the connection.
int readEvent(HTHost* host, HTEventType type) {
  int count = 0;
  HTNet** nets = pipelineOldestFirst(host, &count);
  int result = HT_OK;
  int next = 0;
  for (;;) {
    if (HTList_isEmpty(host->pipeline)) {
      host->remainingRead = 0;
      drain(host);
      HTHost_clearChannel(host, HT_OK);
      break;
    }
    HTNet* net = nullptr;
    while (next < count && !net) {
      if (HTList_indexOf(host->pipeline, nets[next]) >= 0) net = nets[next];
      next++;
    }
    if (!net) break;
    result = deliver(net, type);
    if (result != HT_OK || host->remainingRead <= 0) break;
  }
  HTMemory_free(nets);
  return result;
}

// Every pending net (newest first), then every pipelined net (oldest first),
// gets the event. Their protocols end them, which takes them off the lists;
// a net whose protocol does not is taken off here, so the walk ends.
void deliverToAll(HTHost* host, HTEventType type) {
  HTNet* net;
  while ((net = static_cast<HTNet*>(HTList_firstObject(host->pending)))) {
    net->registeredFor = 0;
    if (host->lock == net) host->lock = nullptr;
    deliver(net, type);
    if (HTList_firstObject(host->pending) == net) HTList_removeObjectAll(host->pending, net);
  }
  while ((net = static_cast<HTNet*>(HTList_lastObject(host->pipeline)))) {
    net->registeredFor = 0;
    deliver(net, type);
    if (HTList_lastObject(host->pipeline) == net) HTList_removeObjectAll(host->pipeline, net);
  }
}

// Parses the digits of a port; false for none, for trailing garbage up to
// the end of the number is fine (a path may follow), false above 65535.
bool parsePort(const char* text, unsigned* port) {
  if (!HTAscii_isdigit(static_cast<unsigned char>(*text))) return false;
  unsigned value = 0;
  for (; HTAscii_isdigit(static_cast<unsigned char>(*text)); ++text) {
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > kMaxPort) return false;
  }
  *port = value;
  return true;
}

HTHost* noHost(HTRequest* request, char* hostpart) {
  HTRequest_addError(request, ERR_FATAL, 0, HTERR_NO_HOST, nullptr, 0, "HTHost_newWParse");
  HTMemory_free(hostpart);
  return nullptr;
}

void freeHost(HTHost* host) {
  host->busy++;  // nothing below may free it a second time
  if (gHosts) HTList_removeObject(gHosts[host->hash], host);
  if (gPendingHosts) HTList_removeObjectAll(gPendingHosts, host);
  HTList_delete(host->pending);
  host->pending = nullptr;
  if (host->channel) HTHost_clearChannel(host, HT_IGNORE);
  if (host->timer) HTTimer_delete(host->timer);
  HTList_delete(host->pipeline);
  HTMemory_free(host->hostname);
  HTMemory_free(host->type);
  HTMemory_free(host);
  gHostCount--;
}

bool unused(const HTHost* host) { return host->netRefs <= 0 && host->tunnelHolds <= 0; }

// Its last user has gone: freed now, or when the operation under way ends.
void lastUserGone(HTHost* host) {
  if (!unused(host)) return;
  if (host->busy > 0)
    host->orphaned = 1;
  else
    freeHost(host);
}

// The https transport streams replace the plain ones on the open connection.
bool switchToHttps(HTHost* host, HTRequest* request) {
  HTProtocol* protocol = HTProtocol_find(request, "https");
  HTTransport* transport = protocol ? HTTransport_find(request, HTProtocol_transport(protocol)) : nullptr;
  if (!transport) return false;
  HTChannel* channel = host->channel;
  HTChannel_deleteInput(channel, HT_INTERRUPTED);
  HTChannel_deleteOutput(channel, HT_INTERRUPTED);
  if (HTInputStream* in = HTChannel_getChannelIStream(channel)) {
    HTChannel_setInput(channel, nullptr);
    in->isa->close(in);
  }
  if (HTOutputStream* out = HTChannel_getChannelOStream(channel)) {
    HTChannel_setOutput(channel, nullptr);
    HTOutputStream_class(out)->close(out);
  }
  HTHost_getInput(host, transport, nullptr, 0);
  HTHost_getOutput(host, transport, nullptr, 0);
  return true;
}

// Readies the request's tunnel host for the request sent through the tunnel
// (see the top of this file). Null when TLS cannot be set up on it.
HTHost* takeTunnelHost(HTRequest* request) {
  HTHost* host = HTRequest_tunnelHost(request);
  if (host->persistent) {
    HTNet_decreasePersistentSocket();
    host->persistent = 0;
  }
  HTChannel_setHost(host->channel, nullptr);
  host->mode = HT_TP_SINGLE;
  host->version = 0;
  host->reqsMade = 0;
  host->close_notification = 0;
  if (!switchToHttps(host, request)) {
    HTRequest_setTunnelHost(request, nullptr);  // closes it
    return nullptr;
  }
  return host;
}

bool tunnelHostUsable(HTRequest* request) {
  HTHost* host = HTRequest_tunnelHost(request);
  return host && host->channel && HTRequest_tunnel(request) && HTRequest_method(request) != METHOD_CONNECT;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and deletion.

HTHost* HTHost_new(const char* hostname, uint16_t port) {
  if (!hostname) return nullptr;
  if (!gHosts) {
    gHosts = static_cast<HTList**>(HTMemory_calloc(HT_HOST_HASH_SIZE, sizeof(HTList*)));
    if (!gHosts) HT_OUTOFMEM("HTHost_find");
  }
  HTHost* host = static_cast<HTHost*>(HTMemory_calloc(1, sizeof(HTHost)));
  if (!host) HT_OUTOFMEM("HTHost_add");
  host->hash = hashName(hostname);
  HTSACopy(&host->hostname, hostname);
  host->port = port;
  host->ntime = time(nullptr);
  host->delay = HT_HOST_WRITE_DELAY;
  host->tcpstate = TCP_BEGIN;
  host->pipeline = HTList_new();
  host->pending = HTList_new();
  for (HTEvent& event : host->events) {
    event.priority = kHostEventPriority;
    event.millis = gEventTimeout;
    event.cbf = HostEvent;
    event.param = host;
  }
  if (!gHosts[host->hash]) gHosts[host->hash] = HTList_new();
  HTList_addObject(gHosts[host->hash], host);
  gHostCount++;
  return host;
}

int HTHost_count() { return gHostCount; }

HTHost* HTHost_newWParse(HTRequest* request, const char* url, uint16_t default_port) {
  if (!request) return nullptr;
  if (tunnelHostUsable(request)) return takeTunnelHost(request);
  HTRequest_setTunnelHost(request, nullptr);  // a tunnel host this request no longer needs goes

  const char* proxy = HTRequest_proxy(request);
  char* hostpart = HTParse(proxy ? proxy : url, "", PARSE_HOST);
  char* name = hostpart;
  // User information ends at the last "@": a host name holds none.
  if (char* at = name ? strrchr(name, '@') : nullptr) name = at + 1;
  if (!name || !*name) return noHost(request, hostpart);

  unsigned port = default_port;
  if (char* colon = strchr(name, ':')) {
    *colon = '\0';
    if (HTAscii_isdigit(static_cast<unsigned char>(colon[1])) && !parsePort(colon + 1, &port))
      return noHost(request, hostpart);  // a port that does not fit is no address
    if (!*name) return noHost(request, hostpart);
  }
  if (HTRequest_tunnel(request) && proxy) {
    const char* last = strrchr(proxy, ':');
    unsigned proxyPort = 0;
    if (last && HTAscii_isdigit(static_cast<unsigned char>(last[1])) && !parsePort(last + 1, &proxyPort))
      return noHost(request, hostpart);
    port = proxyPort ? proxyPort : kDefaultProxyPort;
  }

  HTHost* host = HTHost_new(name, static_cast<uint16_t>(port));
  HTMemory_free(hostpart);
  host->sock_addr.sin_family = AF_INET;
  host->sock_addr.sin_port = htons(host->port);
  return host;
}

int HTHost_connect(HTHost* host, HTNet* net, const char* url) {
  if (!net) return HT_ERROR;
  HTRequest* request = HTNet_request(net);
  if (!host) {
    host = HTHost_newWParse(request, url, HTProtocol_id(HTNet_protocol(net)));
    if (!host) return HT_ERROR;
    if (!host->lock && !host->channel) {
      host->forceWriteFlush = 1;
      HTNet* first = oldestPending(host);
      host->lock = first ? first : net;
    }
    HTNet_setHost(net, host);
    // The net holds the tunnel host now; the request lets it go.
    if (HTRequest_tunnelHost(request) == host) HTRequest_setTunnelHost(request, nullptr);
  } else if (HTNet_host(net) != host) {
    HTNet_setHost(net, host);
  }

  if (host->lock && host->lock != net) {
    int status = HTHost_addNet(host, net);
    return status == HT_PENDING ? HT_PENDING : HT_ERROR;
  }
  int status = HTDoConnect(net);
  if (status == HT_PENDING) return HT_WOULD_BLOCK;
  if (status == HT_WOULD_BLOCK) {
    host->lock = net;
    return status;
  }
  host->lock = oldestPending(host);
  return status;
}

void HTHost_deleteAll() {
  if (!gHosts) return;
  for (int i = 0; i < HT_HOST_HASH_SIZE; i++) {
    HTHost* host;
    while ((host = static_cast<HTHost*>(HTList_firstObject(gHosts[i])))) {
      HTList_removeObject(gHosts[i], host);
      host->busy++;
      HTList_delete(host->pending);  // nets are gone by now: nothing to launch
      host->pending = nullptr;
      if (host->channel) HTHost_clearChannel(host, HT_OK);
      if (host->timer) HTTimer_delete(host->timer);
      HTList_delete(host->pipeline);
      HTMemory_free(host->hostname);
      HTMemory_free(host->type);
      HTMemory_free(host);
      gHostCount--;
    }
    HTList_delete(gHosts[i]);
  }
  HTMemory_free(gHosts);
  gHosts = nullptr;
  HTList_delete(gPendingHosts);
  gPendingHosts = nullptr;
}

void HTHost_hold(HTHost* host) {
  if (host) host->busy++;
}

void HTHost_unhold(HTHost* host) {
  if (!host) return;
  host->busy--;
  if (host->busy <= 0 && host->orphaned && unused(host)) freeHost(host);
}

void HTHost_addNetReference(HTHost* host) {
  if (!host) return;
  host->netRefs++;
  host->orphaned = 0;
}

void HTHost_removeNetReference(HTHost* host) {
  if (!host) return;
  host->netRefs--;
  lastUserGone(host);
}

void HTHost_holdTunnel(HTHost* host) {
  if (!host) return;
  host->tunnelHolds++;
  host->orphaned = 0;
}

void HTHost_releaseTunnel(HTHost* host) {
  if (!host) return;
  host->tunnelHolds--;
  lastUserGone(host);
}

// ---------------------------------------------------------------------------
// Pipeline and pending lists.

int HTHost_addNet(HTHost* host, HTNet* net) {
  if (!host || !net) return HT_ERROR;
  if (host->channel || HTNet_availableSockets() > 0) {
    if (roomInPipe(host) && (HTList_isEmpty(host->pending) || net == host->doit)) {
      if (host->doit == net) host->doit = nullptr;
      HTList_addObject(host->pipeline, net);
      host->reqsMade++;
      if (host->timer) {
        HTTimer_delete(host->timer);
        host->timer = nullptr;
      }
      return HT_OK;
    }
    HTList_addObject(host->pending, net);
    return HT_PENDING;
  }
  // No socket to be had: wait for one, the net that opens the connection first.
  if (!gPendingHosts) gPendingHosts = HTList_new();
  if (HTList_indexOf(gPendingHosts, host) < 0) HTList_addObject(gPendingHosts, host);
  if (host->lock == net)
    HTList_appendObject(host->pending, net);
  else
    HTList_addObject(host->pending, net);
  return HT_PENDING;
}

int HTHost_deleteNet(HTHost* host, HTNet* net, int status) {
  if (!host || !net) return 0;
  if (HTList_indexOf(host->pipeline, net) >= 0) {
    HTHost_free(host, status);
    HTList_removeObjectAll(host->pipeline, net);
  }
  HTList_removeObjectAll(host->pending, net);
  if (host->doit == net) host->doit = nullptr;
  host->lock = oldestPending(host);
  return 1;
}

int HTHost_launchPending(HTHost* host) {
  if (!host) return 0;
  if (roomInPipe(host)) {
    if (HTNet* net = HTHost_nextPendingNet(host)) return HTNet_execute(net, HTEvent_WRITE);
  }
  if (HTNet_availableSockets() > 0) {
    HTHost* waiting = HTHost_nextPendingHost();
    HTNet* net = HTHost_nextPendingNet(waiting);
    if (waiting && net) {
      HTList_addObject(waiting->pipeline, net);
      waiting->reqsMade++;
      return HTNet_execute(net, HTEvent_WRITE);
    }
  }
  return 1;
}

HTNet* HTHost_nextPendingNet(HTHost* host) {
  if (!host) return nullptr;
  HTNet* net = static_cast<HTNet*>(HTList_removeLastObject(host->pending));
  if (net) host->doit = net;
  return net;
}

HTHost* HTHost_nextPendingHost() { return static_cast<HTHost*>(HTList_removeLastObject(gPendingHosts)); }

int HTHost_numberOfNets(HTHost* host) { return host ? HTList_count(host->pipeline) : -1; }

HTNet* HTHost_getReadNet(HTHost* host) {
  return host ? static_cast<HTNet*>(HTList_lastObject(host->pipeline)) : nullptr;
}

HTNet* HTHost_firstNet(HTHost* host) {
  return host ? static_cast<HTNet*>(HTList_firstObject(host->pipeline)) : nullptr;
}

void HTHost_killPipe(HTHost* host) {
  if (!host) return;
  HTHost_hold(host);
  deliverToAll(host, HTEvent_CLOSE);
  HTHost_unhold(host);
}

int HTHost_recoverPipe(HTHost* host) {
  if (!host) return 0;
  if (host->recovered > 1) return 0;
  if (!HTList_isEmpty(host->pipeline)) {
    HTHost_hold(host);
    host->recovered++;
    SOCKET s = socketOf(host);
    if (s != INVSOC) {
      HTEvent_unregister(s, HTEvent_READ);
      HTEvent_unregister(s, HTEvent_WRITE);
    }
    host->registeredFor = 0;
    host->mode = HT_TP_SINGLE;
    // Newest first to the tail of the pending list: the oldest ends up the
    // lock and is sent first on the new connection.
    HTNet* net;
    while ((net = static_cast<HTNet*>(HTList_removeFirstObject(host->pipeline)))) {
      net->registeredFor = 0;
      HTList_appendObject(host->pending, net);
      host->lock = net;
      deliver(net, HTEvent_RESET);
    }
    if (host->channel) {
      HTChannel_setSemaphore(host->channel, 0);
      HTHost_clearChannel(host, HT_INTERRUPTED);
    }
    host->do_recover = 0;
    HTHost_unhold(host);
    return 1;
  }
  host->do_recover = 0;
  return 1;
}

int HTHost_doRecover(HTHost* host) { return host ? host->do_recover : 0; }

int HTHost_setMode(HTHost* host, int mode) {
  if (!host) return 0;
  HTHost_hold(host);
  if (mode == HT_TP_SINGLE && host->mode > HT_TP_SINGLE && !HTList_isEmpty(host->pipeline)) {
    // The pipelined requests go again, one at a time, on a new connection.
    HTNet* net;
    while ((net = static_cast<HTNet*>(HTList_removeFirstObject(host->pipeline)))) {
      HTList_appendObject(host->pending, net);
      deliver(net, HTEvent_RESET);
    }
    if (host->channel) {
      HTChannel_setSemaphore(host->channel, 0);
      HTHost_clearChannel(host, HT_INTERRUPTED);
    }
  }
  if (!(mode == HT_TP_PIPELINE && host->recovered > 1)) host->mode = mode;
  HTHost_unhold(host);
  return 1;
}

int HTHost_mode(HTHost* host) { return host ? host->mode : HT_TP_SINGLE; }

// ---------------------------------------------------------------------------
// Persistence.

int HTHost_setPersistent(HTHost* host, int persistent, int mode) {
  if (!host) return 0;
  if (!persistent) {
    // The persistent-socket slot goes back here, whether or not a channel is left.
    if (host->persistent) {
      HTNet_decreasePersistentSocket();
      host->persistent = 0;
    }
    return HTHost_clearChannel(host, HT_IGNORE);
  }
  HTHost_setMode(host, mode);
  if (host->persistent) return 1;
  if (HTChannel_socket(host->channel) == INVSOC || HTNet_availablePersistentSockets() <= 0) return 0;
  host->persistent = 1;
  host->expires = time(nullptr) + HT_HOST_TTL;
  HTChannel_setHost(host->channel, host);
  HTNet_increasePersistentSocket();
  return 1;
}

int HTHost_isPersistent(HTHost* host) { return host ? host->persistent : 0; }

int HTHost_clearChannel(HTHost* host, int status) {
  if (!host || !host->channel) return 0;
  HTChannel* channel = host->channel;
  HTChannel_setHost(channel, nullptr);
  SOCKET s = socketOf(host);
  if (s != INVSOC) {
    HTEvent_unregister(s, HTEvent_READ);
    HTEvent_unregister(s, HTEvent_WRITE);
  }
  host->registeredFor = 0;
  // Clearing means closing: a channel left with users would keep its socket
  // open with no host to close it.
  HTChannel_setSemaphore(channel, 0);
  HTChannel_delete(channel, status);
  forgetChannel(host);
  if (!HTList_isEmpty(host->pending)) HTHost_launchPending(host);
  return 1;
}

int HTHost_setCloseNotification(HTHost* host, int notify) {
  if (!host) return 0;
  host->close_notification = notify;
  return 1;
}

int HTHost_closeNotification(HTHost* host) { return host ? host->close_notification : 0; }

int HTHost_setBrokenPipe(HTHost* host, int broken) {
  if (!host) return 0;
  host->broken_pipe = broken;
  return 1;
}

int HTHost_brokenPipe(HTHost* host) { return host ? host->broken_pipe : 0; }

int HTHost_free(HTHost* host, int status) {
  if (!host || !host->channel) return 0;
  HTChannel* channel = host->channel;
  if (host->tunnelHolds > 0) {
    // Kept open for the request that is re-issued through the tunnel.
    if (HTChannel_delete(channel, status)) forgetChannel(host);
    return 1;
  }
  if (!host->persistent) {
    HTChannel_setSemaphore(channel, 0);
    HTHost_clearChannel(host, status);
    return 0;
  }
  int piped = HTList_count(host->pipeline);
  if (host->close_notification) {
    if (piped > 1) {
      host->reqsPerConnection = host->reqsMade - piped;
      host->do_recover = 1;
      if (HTChannel_delete(channel, status)) forgetChannel(host);
    } else {
      HTChannel_setSemaphore(channel, 0);
      HTHost_clearChannel(host, status);
    }
    return 1;
  }
  if (piped <= 1 && host->reqsMade == host->reqsPerConnection) {
    HTChannel_setSemaphore(channel, 0);
    HTHost_clearChannel(host, status);
    return 1;
  }
  if (HTChannel_delete(channel, status)) forgetChannel(host);
  if (piped <= 1 && HTList_isEmpty(host->pending) && !host->timer)
    host->timer = HTTimer_new(nullptr, HTHost_activeTimeout, host, HT_HOST_IDLE_TIMEOUT, 1, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Events.

int HTHost_register(HTHost* host, HTNet* net, HTEventType type) {
  if (!host || !net) return 0;
  SOCKET s = socketOf(host);
  if (type == HTEvent_CLOSE) {
    // Stop watching the socket altogether.
    if (s != INVSOC) {
      HTEvent_unregister(s, HTEvent_READ);
      HTEvent_unregister(s, HTEvent_WRITE);
    }
    host->registeredFor = 0;
    net->registeredFor = 0;
    return 1;
  }
  int index = HTEvent_INDEX(type);
  if (index >= HTEvent_TYPES) return 0;  // engine events are never registered on a socket
  int bit = HTEvent_BITS(type);
  if (net->registeredFor & bit) return 0;
  net->registeredFor |= bit;
  if (host->registeredFor & bit) return 1;
  host->registeredFor |= bit;
  host->events[index].request = HTNet_request(net);
  return HTEvent_register(s, type, &host->events[index]);
}

int HTHost_unregister(HTHost* host, HTNet* net, HTEventType type) {
  if (!host || !net) return 0;
  int bit = HTEvent_BITS(type);
  if (!(net->registeredFor & bit)) return 0;
  net->registeredFor &= ~bit;
  if (!(host->registeredFor & bit)) return 1;
  host->registeredFor &= ~bit;
  SOCKET s = socketOf(host);
  if (type == HTEvent_WRITE) {
    if (HTHost_firstNet(host) == net) HTEvent_unregister(s, HTEvent_WRITE);
  } else if (type == HTEvent_CONNECT) {
    HTEvent_unregister(s, HTEvent_CONNECT);
  }
  return 1;
}

void HTHost_setEventTimeout(int millis) { gEventTimeout = millis; }

int HTHost_eventTimeout() { return gEventTimeout; }

int HostEvent(SOCKET socket, void* param, HTEventType type) {
  HTHost* host = static_cast<HTHost*>(param);
  if (!host) return HT_ERROR;
  int result = HT_OK;
  HTHost_hold(host);
  switch (type) {
    case HTEvent_READ:
    case HTEvent_ACCEPT:
    case HTEvent_CLOSE:
      if (type == HTEvent_ACCEPT || (host->channel && socket == socketOf(host))) result = readEvent(host, type);
      break;
    case HTEvent_WRITE:
    case HTEvent_CONNECT:
      result = deliver(HTHost_firstNet(host), type);
      break;
    case HTEvent_TIMEOUT:
      deliverToAll(host, HTEvent_TIMEOUT);
      break;
    default:
      break;
  }
  HTHost_unhold(host);
  return result;
}

int HTHost_activeTimeout(HTTimer* timer, void* param, HTEventType) {
  HTHost* host = static_cast<HTHost*>(param);
  if (host && host->timer == timer) host->timer = nullptr;
  HTTimer_delete(timer);
  if (!host) return HT_ERROR;
  // An idle connection: drained and closed when no net is on it.
  return HostEvent(socketOf(host), host, HTEvent_CLOSE);
}

// ---------------------------------------------------------------------------
// Streams.

HTInputStream* HTHost_getInput(HTHost* host, HTTransport* transport, void* param, int mode) {
  if (!host || !host->channel || !transport || !transport->input_new) return nullptr;
  HTInputStream* input = transport->input_new(host, host->channel, param, mode);
  if (!input) return nullptr;
  HTChannel_setInput(host->channel, input);
  return HTChannel_input(host->channel);
}

HTOutputStream* HTHost_getOutput(HTHost* host, HTTransport* transport, void* param, int mode) {
  if (!host || !host->channel || !transport || !transport->output_new) return nullptr;
  HTOutputStream* output = transport->output_new(host, host->channel, param, mode);
  if (!output) return nullptr;
  HTChannel_setOutput(host->channel, output);
  return output;
}

int HTHost_read(HTHost* host, HTNet* net) {
  if (!host || !net) return HT_ERROR;
  if (HTHost_getReadNet(host) != net) {
    // Not this net's turn: it reads when the nets before it are done.
    HTHost_register(host, net, HTEvent_READ);
    return HT_WOULD_BLOCK;
  }
  HTInputStream* input = HTChannel_getChannelIStream(host->channel);
  return input ? input->isa->read(input) : HT_CLOSED;
}

int HTHost_setConsumed(HTHost* host, size_t bytes) {
  HTInputStream* input = host ? HTChannel_getChannelIStream(host->channel) : nullptr;
  return input && input->isa->consumed ? input->isa->consumed(input, bytes) : HT_ERROR;
}

int HTHost_forceFlush(HTHost* host) {
  HTNet* net = HTHost_firstNet(host);
  if (!net) return HT_ERROR;
  if (host->inFlush) return HT_OK;
  HTHost_hold(host);
  host->forceWriteFlush = 1;
  host->inFlush = 1;
  int result = deliver(net, HTEvent_FLUSH);
  host->forceWriteFlush = 0;
  host->inFlush = 0;
  HTHost_unhold(host);
  return result;
}

int HTHost_findWriteDelay(HTHost* host, uint32_t, int) {
  if (!host || host->forceWriteFlush) return 0;
  return host->delay;
}

// ---------------------------------------------------------------------------
// Plain fields.

char* HTHost_name(HTHost* host) { return host ? host->hostname : nullptr; }

uint16_t HTHost_port(HTHost* host) { return host ? host->port : 0; }

char* HTHost_class(HTHost* host) { return host ? host->type : nullptr; }

int HTHost_setClass(HTHost* host, const char* type) {
  if (!host) return 0;
  HTSACopy(&host->type, type);
  return 1;
}

int HTHost_version(HTHost* host) { return host ? host->version : 0; }

int HTHost_setVersion(HTHost* host, int version) {
  if (!host) return 0;
  host->version = version;
  return 1;
}

int HTHost_setRemainingRead(HTHost* host, long remaining) {
  if (!host) return 0;
  host->remainingRead = remaining;
  return 1;
}

long HTHost_remainingRead(HTHost* host) { return host ? host->remainingRead : -1; }

HTChannel* HTHost_channel(HTHost* host) { return host ? host->channel : nullptr; }

int HTHost_setChannel(HTHost* host, HTChannel* channel) {
  if (!host) return 0;
  host->channel = channel;
  return 1;
}

struct sockaddr_in* HTHost_getSockAddr(HTHost* host) {
  return host ? &host->sock_addr : nullptr;
}

int HTHost_setHome(HTHost* host, int home) {
  if (!host) return 0;
  host->home = home;
  return 1;
}

int HTHost_home(HTHost* host) { return host ? host->home : 0; }

int HTHost_setRetry(HTHost* host, int retry) {
  if (!host) return 0;
  host->retry = retry;
  return 1;
}

int HTHost_decreaseRetry(HTHost* host) {
  if (!host) return 0;
  if (host->retry > 0) host->retry--;
  return 1;
}

int HTHost_retry(HTHost* host) { return host ? host->retry : 0; }
