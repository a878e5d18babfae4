// Event records and the two process-wide registry hooks through which hosts
// and nets register socket events; the socket event list installs the hooks.
#include "engine/HTEvent.h"

#include "engine/HTMemory.h"

namespace {

// Allocates event records and forwards registrations to the hooks held in these two shared
// pointers, so HTEventInit must run before HTEvent_register can reach the socket event list.
HTEvent_registerCallback* gRegister = nullptr;
HTEvent_unregisterCallback* gUnregister = nullptr;

}  // namespace

HTEvent* HTEvent_new(HTEventCallback* cbf, void* param, int priority, int millis) {
  if (!cbf) return nullptr;
  HTEvent* event = static_cast<HTEvent*>(HTMemory_calloc(1, sizeof(HTEvent)));
  if (!event) HT_OUTOFMEM("HTEvent_new");
  event->cbf = cbf;
  event->param = param;
  event->priority = priority;
  event->millis = millis;
  return event;
}

// This neither unregisters the event nor frees param. The socket event list keeps the bare
// pointer, so the event must be unregistered first.
int HTEvent_delete(HTEvent* event) {
  if (!event) return 0;
  HTMemory_free(event);
  return 1;
}

// Unlike HTEvent_new, this accepts a null callback; HTEventList_timeout then returns -1 without
// delivering the time-out.
int HTEvent_setCallback(HTEvent* event, HTEventCallback* cbf) {
  if (!event) return 0;
  event->cbf = cbf;
  return 1;
}

int HTEvent_setParam(HTEvent* event, void* param) {
  if (!event) return 0;
  event->param = param;
  return 1;
}

int HTEvent_setPriority(HTEvent* event, int priority) {
  if (!event) return 0;
  event->priority = priority;
  return 1;
}

int HTEvent_setTimeout(HTEvent* event, int millis) {
  if (!event) return 0;
  event->millis = millis;
  return 1;
}

void HTEvent_setRegisterCallback(HTEvent_registerCallback* hook) { gRegister = hook; }

void HTEvent_setUnregisterCallback(HTEvent_unregisterCallback* hook) { gUnregister = hook; }

int HTEvent_isCallbacksRegistered() { return gRegister && gUnregister ? 1 : 0; }

// After HTEventTerminate has cleared the hooks, this returns -1 again and the event is stored
// nowhere.
int HTEvent_register(SOCKET socket, HTEventType type, HTEvent* event) {
  return gRegister ? gRegister(socket, type, event) : -1;
}

int HTEvent_unregister(SOCKET socket, HTEventType type) { return gUnregister ? gUnregister(socket, type) : -1; }
