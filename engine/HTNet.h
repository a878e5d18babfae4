// Nets: one attempt to carry out a request over a connection, tying it to its
// host, protocol and transport and carrying the event record through which
// socket events reach the protocol. Also the before- and after-filters run
// around every start and end, and the process-wide socket counters.
#pragma once

#include "engine/HTEvent.h"
#include "engine/HTList.h"

// Filters: a before-filter runs when a request starts, an after-filter when
// its net ends; 0 lets the request go on, non-zero stops the run.
typedef int HTNetBefore(HTRequest* request, void* param, int mode);
typedef int HTNetAfter(HTRequest* request, HTResponse* response, void* param, int status);

struct HTBeforeFilter {
  HTNetBefore* before;
  char* tmplate;  // URL template (HTStrMatch) or null
  int order;      // 0..0xFFFF
  void* param;
};

struct HTAfterFilter {
  HTNetAfter* after;
  char* tmplate;
  int order;
  void* param;
  int status;  // HT_ALL (1): every status
};

struct HTNet {
  int hash;  // bucket in the net table
  HTRequest* request;
  HTHost* host;  // set by HTHost_connect
  HTProtocol* protocol;
  HTTransport* transport;
  long bytesRead;
  long headerBytesRead;
  long bytesWritten;
  long headerBytesWritten;
  int preemptive;
  HTEvent event;         // priority, time-out, callback, parameter, request
  HTStream* readStream;  // the host's input stream delivers this net's bytes here
  void* context;         // the protocol's per-net context
  int registeredFor;     // event bits (low 16 bits) registered on the host
};

constexpr int HT_NET_HASH_SIZE = 599;
constexpr int HT_MAX_SOCKETS = 25;

// Filter lists.
int HTNetCall_addBefore(HTList* list, HTNetBefore* before, const char* tmplate, void* param, HTFilterOrder order);
int HTNetCall_deleteBefore(HTList* list, HTNetBefore* before);
int HTNetCall_deleteBeforeAll(HTList* list);
int HTNetCall_executeBefore(HTList* list, HTRequest* request);
int HTNetCall_addAfter(HTList* list, HTNetAfter* after, const char* tmplate, void* param, int status,
                       HTFilterOrder order);
int HTNetCall_deleteAfter(HTList* list, HTNetAfter* after);
int HTNetCall_deleteAfterStatus(HTList* list, int status);
int HTNetCall_deleteAfterAll(HTList* list);
int HTNetCall_executeAfter(HTList* list, HTRequest* request, int status);

// Global filters.
int HTNet_addBefore(HTNetBefore* before, const char* tmplate, void* param, HTFilterOrder order);
int HTNet_deleteBefore(HTNetBefore* before);
HTList* HTNet_before();
int HTNet_addAfter(HTNetAfter* after, const char* tmplate, void* param, int status, HTFilterOrder order);
int HTNet_deleteAfter(HTNetAfter* after);
int HTNet_deleteAfterStatus(int status);
HTList* HTNet_after();
// Frees every global before- or after-filter and its list; 1, 0 without a list.
int HTNet_deleteBeforeAll();
int HTNet_deleteAfterAll();
// The request's filters, then (unless overridden) the global ones.
int HTNet_executeBeforeAll(HTRequest* request);
int HTNet_executeAfterAll(HTRequest* request, int status);

// Nets.
HTNet* HTNet_new();
int HTNet_newClient(HTRequest* request);
int HTNet_delete(HTNet* net, int status);
int HTNet_kill(HTNet* net);
int HTNet_killAll();
int HTNet_execute(HTNet* net, HTEventType type);
int HTNet_count();

SOCKET HTNet_socket(HTNet* net);  // -1 when the host has no channel
HTEvent* HTNet_event(HTNet* net);
int HTNet_setEventCallback(HTNet* net, HTEventCallback* cbf);
HTEventCallback* HTNet_eventCallback(HTNet* net);
int HTNet_setEventParam(HTNet* net, void* param);
void* HTNet_eventParam(HTNet* net);
int HTNet_setEventPriority(HTNet* net, int priority);
int HTNet_setContext(HTNet* net, void* context);
void* HTNet_context(HTNet* net);
int HTNet_setHost(HTNet* net, HTHost* host);  // both required
HTHost* HTNet_host(HTNet* net);
int HTNet_setReadStream(HTNet* net, HTStream* stream);
HTStream* HTNet_readStream(HTNet* net);
HTRequest* HTNet_request(HTNet* net);
HTProtocol* HTNet_protocol(HTNet* net);
HTTransport* HTNet_transport(HTNet* net);
int HTNet_preemptive(HTNet* net);
int HTNet_setPersistent(HTNet* net, int persistent, int mode);

// Byte counters (0 / no effect for null).
long HTNet_bytesRead(HTNet* net);
int HTNet_addBytesRead(HTNet* net, long bytes);
long HTNet_headerBytesRead(HTNet* net);
int HTNet_setHeaderBytesRead(HTNet* net, long bytes);
long HTNet_bytesWritten(HTNet* net);
int HTNet_addBytesWritten(HTNet* net, long bytes);
long HTNet_headerBytesWritten(HTNet* net);
int HTNet_setHeaderBytesWritten(HTNet* net, long bytes);

// Socket counters (never below 0; limit 25).
void HTNet_increaseSocket();
void HTNet_decreaseSocket();
int HTNet_availableSockets();
void HTNet_increasePersistentSocket();
void HTNet_decreasePersistentSocket();
int HTNet_availablePersistentSockets();
int HTNet_activeSockets();
int HTNet_persistentSockets();
