// The socket event list: for each socket the event registered in each class
// (read, write/connect, out-of-band) with a repeating time-out timer, and the
// zero-timeout poll of one socket that the client's pump waits through.
#include "engine/HTEvtLst.h"

#include "engine/HTList.h"
#include "engine/HTMemory.h"
#include "engine/HTTimer.h"
#include "platform/Sockets.h"

namespace {

constexpr int kWriteSlot = HTEvent_WRITE >> 16;  // shared by WRITE and CONNECT

HTList** gTable = nullptr;

int bucketOf(SOCKET s) { return static_cast<int>(static_cast<unsigned int>(s) % HT_EVENT_HASH_SIZE); }

// The slot of an event type, -1 for the engine's own events.
int slotOf(HTEventType type) {
  int slot = HTEvent_INDEX(type);
  return slot < HTEvent_TYPES ? slot : -1;
}

bool isEmpty(const HTSockEvents* record) {
  for (HTEvent* event : record->events)
    if (event) return false;
  return true;
}

void freeRecord(HTSockEvents* record) {
  for (HTTimer*& timer : record->timeouts) {
    if (timer) HTTimer_delete(timer);
    timer = nullptr;
  }
  HTMemory_free(record);
}

}  // namespace

int HTEventInit() {
  HTEvent_setRegisterCallback(HTEventList_register);
  HTEvent_setUnregisterCallback(HTEventList_unregister);
  return 1;
}

int HTEventTerminate() {
  if (gTable) {
    for (int i = 0; i < HT_EVENT_HASH_SIZE; ++i) {
      HTList* bucket = gTable[i];
      if (!bucket) continue;
      HTSockEvents* record;
      while ((record = static_cast<HTSockEvents*>(HTList_removeFirstObject(bucket)))) freeRecord(record);
      HTList_delete(bucket);
    }
    HTMemory_free(gTable);
    gTable = nullptr;
  }
  HTEvent_setRegisterCallback(nullptr);
  HTEvent_setUnregisterCallback(nullptr);
  return 1;
}

HTSockEvents* HTEventList_lookup(SOCKET s, int create) {
  if (s == INVSOC || s < 0) return nullptr;
  if (!gTable) {
    if (!create) return nullptr;
    gTable = static_cast<HTList**>(HTMemory_calloc(HT_EVENT_HASH_SIZE, sizeof(HTList*)));
    if (!gTable) HT_OUTOFMEM("HTEventList_register");
  }
  HTList*& bucket = gTable[bucketOf(s)];
  if (bucket) {
    HTList* cur = bucket;
    HTSockEvents* record;
    while ((record = static_cast<HTSockEvents*>(HTList_nextObject(&cur))))
      if (record->s == s) return record;
  }
  if (!create) return nullptr;
  if (!bucket) bucket = HTList_new();
  HTSockEvents* record = static_cast<HTSockEvents*>(HTMemory_calloc(1, sizeof(HTSockEvents)));
  if (!record) HT_OUTOFMEM("HTEventList_register");
  record->s = s;
  HTList_addObject(bucket, record);
  return record;
}

int HTEventList_register(SOCKET s, HTEventType type, HTEvent* event) {
  int slot = slotOf(type);
  if (s == INVSOC || s < 0 || slot < 0 || !event) return 0;
  HTSockEvents* record = HTEventList_lookup(s, 1);
  record->events[slot] = event;
  if (type == HTEvent_CONNECT) record->connectPending = 1;
  // A zero time-out would make a repeating timer that is due again at once,
  // dispatching itself without end; only positive time-outs arm one.
  if (event->millis > 0) {
    HTTimer* timer = record->timeouts[slot];
    timer = timer ? HTTimer_new(timer, HTEventList_timeout, record, event->millis, 1, 1) : nullptr;
    if (!timer) timer = HTTimer_new(nullptr, HTEventList_timeout, record, event->millis, 1, 1);
    record->timeouts[slot] = timer;
  }
  return 0;
}

int HTEventList_unregister(SOCKET s, HTEventType type) {
  if (s == INVSOC || s < 0) return 0;
  HTSockEvents* record = HTEventList_lookup(s, 0);
  if (!record) return -1;
  int slot = slotOf(type);
  if (slot < 0) return 0;
  record->events[slot] = nullptr;
  if (record->timeouts[slot]) {
    HTTimer_delete(record->timeouts[slot]);
    record->timeouts[slot] = nullptr;
  }
  // CONNECT and WRITE share the slot: once it is empty no connect is watched.
  if (slot == kWriteSlot) record->connectPending = 0;
  if (isEmpty(record)) {
    HTList_removeObject(gTable[bucketOf(s)], record);
    freeRecord(record);
  }
  return 0;
}

int HTEventList_timeout(HTTimer* timer, void* param, HTEventType /*type*/) {
  HTSockEvents* record = static_cast<HTSockEvents*>(param);
  if (!record || !timer) return -1;
  for (int slot = 0; slot < HTEvent_TYPES; ++slot) {
    if (record->timeouts[slot] != timer) continue;
    HTEvent* event = record->events[slot];
    if (!event || !event->cbf) return -1;
    return event->cbf(record->s, event->param, HTEvent_TIMEOUT);
  }
  return -1;
}

int HTEventList_pollSocket(SOCKET s, int* readFlag, int* writeFlag, int* errorFlag) {
  HTSockEvents* record = HTEventList_lookup(s, 0);
  bool connectPending = record && record->connectPending;
  int result = platform::socketPoll(s, readFlag, writeFlag, errorFlag, connectPending);
  if (result <= 0) {
    if (readFlag) *readFlag = 0;
    if (writeFlag) *writeFlag = 0;
    if (errorFlag) *errorFlag = 0;
  }
  return result;
}
