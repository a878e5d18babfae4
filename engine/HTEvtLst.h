// The socket event list: per socket the registered event of each class with
// a repeating time-out timer, installed as the event registry; and the
// zero-timeout poll of one socket through which the client's pump waits.
#pragma once

#include "engine/HTEvent.h"

// One socket's registrations.
struct HTSockEvents {
  SOCKET s;
  HTEvent* events[HTEvent_TYPES];  // read, write, out-of-band
  HTTimer* timeouts[HTEvent_TYPES];
  int connectPending;  // a CONNECT is registered: POLLERR means a failed connect
};

constexpr int HT_EVENT_HASH_SIZE = 67;

// Installs the event-list hooks as the event registry; 1.
int HTEventInit();
// Removes every socket record and uninstalls the hooks; 1.
int HTEventTerminate();
// Stores the event in its type's slot (arming the time-out); 0.
int HTEventList_register(SOCKET s, HTEventType type, HTEvent* event);
// Clears the type's slot; 0, -1 when the socket has no record.
int HTEventList_unregister(SOCKET s, HTEventType type);
// The socket's record, made when missing and create is set.
HTSockEvents* HTEventList_lookup(SOCKET s, int create);
// The time-out timers' callback: delivers TIMEOUT to the slot's event.
int HTEventList_timeout(HTTimer* timer, void* param, HTEventType type);
// Zero-timeout poll of one socket for the flags that are non-zero on entry;
// each flag becomes 1 when ready, else 0. The number of ready sockets (0 or
// 1), -1 on an invalid socket (all flags then 0).
int HTEventList_pollSocket(SOCKET s, int* readFlag, int* writeFlag, int* errorFlag);
