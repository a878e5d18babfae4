// Event records: a callback with its parameter, priority and time-out, handed
// to the socket event registry through two process-wide hooks (installed by
// the socket event list, HTEvtLst.h). The engine owns no loop.
#pragma once

#include "engine/HTUtils.h"

typedef int HTEventCallback(SOCKET socket, void* param, HTEventType type);

struct HTEvent {
  int priority;  // 20 for hosts; a net copies its request's priority
  int millis;    // time-out in ms; negative: none
  HTEventCallback* cbf;
  void* param;
  HTRequest* request;  // the request the event serves (set by HTHost_register)
};

// Registry hooks.
typedef int HTEvent_registerCallback(SOCKET socket, HTEventType type, HTEvent* event);
typedef int HTEvent_unregisterCallback(SOCKET socket, HTEventType type);

// A new event; null for a null callback ("HTEvent_new").
HTEvent* HTEvent_new(HTEventCallback* cbf, void* param, int priority, int millis);
int HTEvent_delete(HTEvent* event);  // 0 for null
int HTEvent_setCallback(HTEvent* event, HTEventCallback* cbf);
int HTEvent_setParam(HTEvent* event, void* param);
int HTEvent_setPriority(HTEvent* event, int priority);
int HTEvent_setTimeout(HTEvent* event, int millis);

void HTEvent_setRegisterCallback(HTEvent_registerCallback* hook);
void HTEvent_setUnregisterCallback(HTEvent_unregisterCallback* hook);
// 1 when both hooks are installed.
int HTEvent_isCallbacksRegistered();
// Through the hooks; -1 when none is installed.
int HTEvent_register(SOCKET socket, HTEventType type, HTEvent* event);
int HTEvent_unregister(SOCKET socket, HTEventType type);
