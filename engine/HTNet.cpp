// Nets: one attempt to carry out a request over a connection. A net ties the
// request to its host, protocol and transport, lives in the 599-bucket net
// table from its start to its end, and runs the after-filters when it ends.
// Also the process-wide counters that limit the number of open sockets.
#include "engine/HTNet.h"

#include "engine/HTAnchor.h"
#include "engine/HTChannl.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTParse.h"
#include "engine/HTProt.h"
#include "engine/HTReq.h"
#include "engine/HTTrans.h"

namespace {

HTList** gNets = nullptr;  // HT_NET_HASH_SIZE buckets
int gNetCount = 0;
unsigned gNetSerial = 0;

int gActiveSockets = 0;
int gPersistentSockets = 0;

constexpr int kPersistentReserve = 2;  // sockets kept free of persistent connections

void tableAdd(HTNet* net) {
  if (!gNets) {
    gNets = static_cast<HTList**>(HTMemory_calloc(HT_NET_HASH_SIZE, sizeof(HTList*)));
    if (!gNets) HT_OUTOFMEM("create_object");
  }
  net->hash = static_cast<int>(gNetSerial++ % HT_NET_HASH_SIZE);
  if (!gNets[net->hash]) gNets[net->hash] = HTList_new();
  HTList_addObject(gNets[net->hash], net);
  gNetCount++;
}

bool tableRemove(HTNet* net) {
  if (!gNets || !HTList_removeObject(gNets[net->hash], net)) return false;
  gNetCount--;
  return true;
}

// Hosts count the nets that point at them: a host that no net (and no
// tunnel) uses any more is freed.
void attachHost(HTNet* net, HTHost* host) {
  HTHost* old = net->host;
  if (old == host) return;
  HTHost_addNetReference(host);
  net->host = host;
  HTHost_removeNetReference(old);
}

// Takes the net out of the table and off its request and host, and frees it.
// Clearing the request's net also clears its connected flag, so a request
// whose connection has ended is never taken for a connected one.
void freeNet(HTNet* net) {
  tableRemove(net);
  HTRequest* request = net->request;
  if (request && HTRequest_net(request) == net) HTRequest_setNet(request, nullptr);
  attachHost(net, nullptr);
  HTMemory_free(net);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle.

HTNet* HTNet_new() {
  HTNet* net = static_cast<HTNet*>(HTMemory_calloc(1, sizeof(HTNet)));
  if (!net) HT_OUTOFMEM("HTNet_new");
  tableAdd(net);
  return net;
}

int HTNet_newClient(HTRequest* request) {
  if (!request) return 0;
  int status = HTNet_executeBeforeAll(request);
  if (status != HT_OK) {
    // A before-filter decided the request. The after-filters run now: the
    // 1 ms timer meant for this would never be dispatched.
    HTNet_executeAfterAll(request, status);
    return 1;
  }

  const char* address = HTAnchor_physical(HTRequest_anchor(request));
  const char* proxy = HTRequest_proxy(request);
  // The CONNECT goes to the proxy's scheme; the request sent through the
  // tunnel keeps its own.
  bool viaProxy =
      proxy && (HTRequest_savedMethod(request) == METHOD_INVALID || HTRequest_method(request) == METHOD_CONNECT);
  char* scheme = HTParse(viaProxy ? proxy : address, "", PARSE_ACCESS);
  HTProtocol* protocol = HTProtocol_find(request, scheme);
  if (protocol && !HTProtocol_client(protocol)) {
    HTRequest_addError(request, ERR_FATAL, 0, HTERR_CLASS, scheme, 0, "HTNet_newClient");
    protocol = nullptr;
  }
  HTMemory_free(scheme);
  if (!protocol) return 0;
  HTTransport* transport = HTTransport_find(request, HTProtocol_transport(protocol));
  if (!transport) return 0;

  HTNet* net = HTNet_new();
  net->preemptive = HTProtocol_preemptive(protocol) || HTRequest_preemptive(request);
  net->event.priority = HTRequest_priority(request);
  net->protocol = protocol;
  net->transport = transport;
  net->request = request;
  HTRequest_setNet(request, net);
  HTRequest_addRetry(request);
  HTProtocol_client(protocol)(INVSOC, request);
  return 1;
}

int HTNet_delete(HTNet* net, int status) {
  if (!net) return 0;
  HTHost* host = net->host;
  HTRequest* request = net->request;
  if (host) {
    HTHost_unregister(host, net, HTEvent_READ);
    HTHost_unregister(host, net, HTEvent_WRITE);
  }
  if (status == HT_RECOVER_PIPE) {
    // Kept for the re-send on a new connection: only the net's own reading
    // state goes. The host keeps its channel, which the recovery closes.
    net->readStream = nullptr;
    net->bytesRead = net->headerBytesRead = 0;
    net->bytesWritten = net->headerBytesWritten = 0;
    return 1;
  }

  if (host) {
    HTHost_hold(host);  // the host must outlive the calls below
    // A CONNECT that the proxy accepted leaves its open connection to the
    // request: the request re-issued through the tunnel runs on it.
    if (request && HTRequest_method(request) == METHOD_CONNECT && status == HT_LOADED && HTHost_channel(host))
      HTRequest_setTunnelHost(request, host);
    HTHost_deleteNet(host, net, status);
    if (HTHost_doRecover(host)) HTHost_recoverPipe(host);
  }
  tableRemove(net);
  if (host) HTHost_launchPending(host);
  freeNet(net);
  if (host) HTHost_unhold(host);  // frees a host that nothing uses any more

  if (request && status != HT_IGNORE) HTNet_executeAfterAll(request, status);
  return 1;
}

int HTNet_kill(HTNet* net) {
  if (!net) return 0;
  if (net->event.cbf) {
    net->event.cbf(HTNet_socket(net), net->event.param, HTEvent_CLOSE);
    return 1;
  }
  // No protocol to ask: take it off its host and free it, without filters.
  return HTNet_delete(net, HT_IGNORE);
}

int HTNet_killAll() {
  if (!gNets) return 0;
  for (int i = 0; i < HT_NET_HASH_SIZE; i++) {
    HTNet* net;
    while ((net = static_cast<HTNet*>(HTList_firstObject(gNets[i])))) {
      HTNet_kill(net);
      // A protocol that ignored the CLOSE must not stop the loop.
      if (HTList_firstObject(gNets[i]) == net) HTNet_delete(net, HT_IGNORE);
    }
  }
  return 1;
}

int HTNet_execute(HTNet* net, HTEventType type) {
  if (!net || !net->event.cbf || !net->request) return 0;
  net->event.cbf(HTNet_socket(net), net->event.param, type);
  return 1;
}

int HTNet_count() { return gNetCount; }

// ---------------------------------------------------------------------------
// Plain fields.

SOCKET HTNet_socket(HTNet* net) { return net ? HTChannel_socket(HTHost_channel(net->host)) : INVSOC; }

HTEvent* HTNet_event(HTNet* net) { return net ? &net->event : nullptr; }

int HTNet_setEventCallback(HTNet* net, HTEventCallback* cbf) {
  if (!net) return 0;
  net->event.cbf = cbf;
  return 1;
}

HTEventCallback* HTNet_eventCallback(HTNet* net) { return net ? net->event.cbf : nullptr; }

int HTNet_setEventParam(HTNet* net, void* param) {
  if (!net) return 0;
  net->event.param = param;
  return 1;
}

void* HTNet_eventParam(HTNet* net) { return net ? net->event.param : nullptr; }

int HTNet_setEventPriority(HTNet* net, int priority) {
  if (!net) return 0;
  net->event.priority = priority;
  return 1;
}

int HTNet_setContext(HTNet* net, void* context) {
  if (!net) return 0;
  net->context = context;
  return 1;
}

void* HTNet_context(HTNet* net) { return net ? net->context : nullptr; }

int HTNet_setHost(HTNet* net, HTHost* host) {
  if (!net || !host) return 0;
  attachHost(net, host);
  return 1;
}

HTHost* HTNet_host(HTNet* net) { return net ? net->host : nullptr; }

int HTNet_setReadStream(HTNet* net, HTStream* stream) {
  if (!net) return 0;
  net->readStream = stream;
  return 1;
}

HTStream* HTNet_readStream(HTNet* net) { return net ? net->readStream : nullptr; }

HTRequest* HTNet_request(HTNet* net) { return net ? net->request : nullptr; }

HTProtocol* HTNet_protocol(HTNet* net) { return net ? net->protocol : nullptr; }

HTTransport* HTNet_transport(HTNet* net) { return net ? net->transport : nullptr; }

int HTNet_preemptive(HTNet* net) { return net ? net->preemptive : 0; }

int HTNet_setPersistent(HTNet* net, int persistent, int mode) {
  return net ? HTHost_setPersistent(net->host, persistent, mode) : 0;
}

// ---------------------------------------------------------------------------
// Byte counters.

long HTNet_bytesRead(HTNet* net) { return net ? net->bytesRead : 0; }

int HTNet_addBytesRead(HTNet* net, long bytes) {
  if (!net) return 0;
  net->bytesRead += bytes;
  return 1;
}

long HTNet_headerBytesRead(HTNet* net) { return net ? net->headerBytesRead : 0; }

int HTNet_setHeaderBytesRead(HTNet* net, long bytes) {
  if (!net) return 0;
  net->headerBytesRead = bytes;
  return 1;
}

long HTNet_bytesWritten(HTNet* net) { return net ? net->bytesWritten : 0; }

int HTNet_addBytesWritten(HTNet* net, long bytes) {
  if (!net) return 0;
  net->bytesWritten += bytes;
  return 1;
}

long HTNet_headerBytesWritten(HTNet* net) { return net ? net->headerBytesWritten : 0; }

int HTNet_setHeaderBytesWritten(HTNet* net, long bytes) {
  if (!net) return 0;
  net->headerBytesWritten = bytes;
  return 1;
}

// ---------------------------------------------------------------------------
// Socket counters.

void HTNet_increaseSocket() { gActiveSockets++; }

void HTNet_decreaseSocket() {
  if (gActiveSockets > 0) gActiveSockets--;
}

int HTNet_availableSockets() {
  int available = HT_MAX_SOCKETS - gActiveSockets;
  return available > 0 ? available : 0;
}

void HTNet_increasePersistentSocket() { gPersistentSockets++; }

void HTNet_decreasePersistentSocket() {
  if (gPersistentSockets > 0) gPersistentSockets--;
}

int HTNet_availablePersistentSockets() {
  int available = HT_MAX_SOCKETS - gPersistentSockets - kPersistentReserve;
  return available > 0 ? available : 0;
}

int HTNet_activeSockets() { return gActiveSockets; }

int HTNet_persistentSockets() { return gPersistentSockets; }
