// Hosts: one connection to one server (or proxy) endpoint, with its channel,
// connect state, the pipeline of nets whose requests are on the connection,
// the nets waiting for it, persistence and three event records through which
// socket events reach the nets. A new host is made for every net that connects.
#pragma once

#include <netinet/in.h>

#include "engine/HTEvent.h"
#include "engine/HTList.h"
#include "engine/HTTrans.h"

struct HTHost {
  int hash;        // bucket (host-name hash, 67 buckets)
  char* hostname;  // heap string, no port
  uint16_t port;
  time_t ntime;           // creation time
  char* type;             // protocol class that first used the connection ("http")
  int version;            // server's protocol version (2 HTTP/1.0, 3 HTTP/1.1)
  time_t expires;         // when a persistent connection turns cold
  int reqsPerConnection;  // server's announced maximum, 0 unlimited
  int reqsMade;           // requests sent on the current connection
  HTList* pipeline;       // nets on the connection, newest at the head
  HTList* pending;        // nets waiting, newest at the head
  HTNet* doit;            // the net just taken from pending for sending
  HTNet* lock;            // the net opening the connection, or null
  int persistent;
  int mode;                // HT_TP_SINGLE, HT_TP_PIPELINE, HT_TP_INTERLEAVE
  HTTimer* timer;          // idle-connection timer or null
  int do_recover;          // re-open the connection for the pipelined nets
  int recovered;           // times the pipeline was re-sent
  int close_notification;  // the server will close
  int broken_pipe;         // a transport saw a broken write
  HTChannel* channel;
  HTdns* dns;
  int tcpstate;  // TCP_BEGIN ... (HTTCP.h)
  struct sockaddr_in sock_addr;
  int retry;                      // addresses still to try
  int home;                       // index of the address in use
  uint32_t connecttime;           // ms
  HTEvent events[HTEvent_TYPES];  // READ, WRITE/CONNECT, OOB
  int registeredFor;              // event bits registered on the socket
  long remainingRead;             // bytes of the last read that belong to the next net
  int delay;                      // write-flush delay in ms [30]
  int forceWriteFlush;
  int inFlush;
  // Life of the record: a host nobody can reach any more (no net points at
  // it, no request keeps it for a tunnel, no host operation is running on
  // it) closes its channel and is freed at once.
  int netRefs;      // nets whose host this is
  int tunnelHolds;  // requests that keep it as their tunnel connection
  int busy;         // host operations under way (HTHost_hold)
  int orphaned;     // its last user went while it was busy: freed when it is not
};

constexpr int HT_HOST_HASH_SIZE = 67;
constexpr int HT_HOST_TTL = 120;             // s, persistent time-to-live
constexpr int HT_HOST_IDLE_TIMEOUT = 60000;  // ms
constexpr int HT_MAX_PIPELINED = 50;
constexpr int HT_HOST_WRITE_DELAY = 30;  // ms

// Creation.
HTHost* HTHost_new(const char* hostname, uint16_t port);  // always a new record
// Number of live host records.
int HTHost_count();
HTHost* HTHost_newWParse(HTRequest* request, const char* url, uint16_t default_port);
// Connects the net through the host (made when host is null).
int HTHost_connect(HTHost* host, HTNet* net, const char* url);
void HTHost_deleteAll();

// Pipeline and pending lists.
int HTHost_addNet(HTHost* host, HTNet* net);  // 0, or 902 pending
int HTHost_deleteNet(HTHost* host, HTNet* net, int status);
int HTHost_launchPending(HTHost* host);
HTNet* HTHost_nextPendingNet(HTHost* host);
HTHost* HTHost_nextPendingHost();
int HTHost_numberOfNets(HTHost* host);   // pipeline count, -1 for null
HTNet* HTHost_getReadNet(HTHost* host);  // the oldest net of the pipeline
HTNet* HTHost_firstNet(HTHost* host);    // the newest net of the pipeline
void HTHost_killPipe(HTHost* host);
int HTHost_recoverPipe(HTHost* host);
int HTHost_doRecover(HTHost* host);
int HTHost_setMode(HTHost* host, int mode);
int HTHost_mode(HTHost* host);

// Persistence.
int HTHost_setPersistent(HTHost* host, int persistent, int mode);
int HTHost_isPersistent(HTHost* host);
int HTHost_clearChannel(HTHost* host, int status);
int HTHost_setCloseNotification(HTHost* host, int notify);
int HTHost_closeNotification(HTHost* host);
int HTHost_setBrokenPipe(HTHost* host, int broken);
int HTHost_brokenPipe(HTHost* host);
int HTHost_free(HTHost* host, int status);

// Events.
int HTHost_register(HTHost* host, HTNet* net, HTEventType type);
int HTHost_unregister(HTHost* host, HTNet* net, HTEventType type);
void HTHost_setEventTimeout(int millis);  // for hosts made afterwards
int HTHost_eventTimeout();
// The callback of the host's three event records.
int HostEvent(SOCKET socket, void* host, HTEventType type);
// The idle-connection timer's callback.
int HTHost_activeTimeout(HTTimer* timer, void* host, HTEventType type);

// Streams.
HTInputStream* HTHost_getInput(HTHost* host, HTTransport* transport, void* param, int mode);
HTOutputStream* HTHost_getOutput(HTHost* host, HTTransport* transport, void* param, int mode);
int HTHost_read(HTHost* host, HTNet* net);
int HTHost_setConsumed(HTHost* host, size_t bytes);
int HTHost_forceFlush(HTHost* host);
int HTHost_findWriteDelay(HTHost* host, uint32_t lastFlushTime, int buffered);

// Life of the record (null-tolerant). A host is freed, its channel closed,
// when the last net or tunnel holder lets it go (after the host operations
// under way, when that happens inside one). A host that never had a user
// stays until HTHost_deleteAll.
void HTHost_hold(HTHost* host);  // keeps it alive across a call that may end its nets
void HTHost_unhold(HTHost* host);
void HTHost_addNetReference(HTHost* host);  // a net points at it (HTNet_setHost)
void HTHost_removeNetReference(HTHost* host);
// A request keeps the host of its accepted CONNECT for the request re-issued
// through the tunnel (HTRequest_setTunnelHost); the channel stays open meanwhile.
void HTHost_holdTunnel(HTHost* host);
void HTHost_releaseTunnel(HTHost* host);

// Plain fields (null-tolerant).
char* HTHost_name(HTHost* host);
uint16_t HTHost_port(HTHost* host);
char* HTHost_class(HTHost* host);
int HTHost_setClass(HTHost* host, const char* type);  // copies
int HTHost_version(HTHost* host);
int HTHost_setVersion(HTHost* host, int version);
int HTHost_setRemainingRead(HTHost* host, long remaining);
long HTHost_remainingRead(HTHost* host);  // -1 for null
HTChannel* HTHost_channel(HTHost* host);
int HTHost_setChannel(HTHost* host, HTChannel* channel);
struct sockaddr_in* HTHost_getSockAddr(HTHost* host);
int HTHost_setHome(HTHost* host, int home);
int HTHost_home(HTHost* host);
int HTHost_setRetry(HTHost* host, int retry);
int HTHost_decreaseRetry(HTHost* host);  // not below 0
int HTHost_retry(HTHost* host);
