// Timers against the millisecond tick count, kept in one list sorted by
// expiry. Nothing walks the list: a timer runs when it is due at creation or
// when its owner polls it and dispatches it.
#include "engine/HTTimer.h"

#include "engine/HTList.h"
#include "engine/HTMemory.h"
#include "platform/Kernel.h"

namespace {

HTList* gTimers = nullptr;
HTTickFunction* gTick = nullptr;
HTTimerSetCallback* gSetHook = nullptr;
HTTimerSetCallback* gDeleteHook = nullptr;

// The timers being dispatched from inside HTTimer_new, innermost first, so
// that HTTimer_new can tell whether the callback deleted its timer.
struct Dispatching {
  HTTimer* timer;
  bool deleted;
  Dispatching* outer;
};
Dispatching* gDispatching = nullptr;

// Ticks are compared by their signed difference, so expiries that straddle
// the 2^32 wrap keep their order.
bool dueAt(uint32_t expires, uint32_t now) { return platform::tickDiff(now, expires) >= 0; }

bool isListed(HTTimer* timer) { return gTimers && HTList_indexOf(gTimers, timer) >= 0; }

// Puts the timer before the first listed timer that expires at the same
// time or later.
void insertSorted(HTTimer* timer) {
  HTList* prev = gTimers;
  while (prev->next) {
    const HTTimer* next = static_cast<const HTTimer*>(prev->next->object);
    if (platform::tickDiff(next->expires, timer->expires) >= 0) break;
    prev = prev->next;
  }
  HTList_addObject(prev, timer);  // adding after a node puts the object right behind it
}

void arm(HTTimer* timer, uint32_t expires) {
  if (!gTimers) gTimers = HTList_new();
  HTList_removeObject(gTimers, timer);
  timer->expires = expires;
  insertSorted(timer);
  if (gSetHook) gSetHook(timer);
}

}  // namespace

uint32_t HTTimer_now() { return gTick ? gTick() : platform::tickCount(); }

void HTTimer_setTickFunction(HTTickFunction* tick) { gTick = tick; }

void HTTimer_registerSetTimerCallback(HTTimerSetCallback* hook) { gSetHook = hook; }

void HTTimer_registerDeleteTimerCallback(HTTimerSetCallback* hook) { gDeleteHook = hook; }

HTTimer* HTTimer_new(HTTimer* timer, HTTimerCallback* cbf, void* param, uint32_t millis, int relative, int repetitive) {
  uint32_t now = HTTimer_now();
  uint32_t expires = relative ? now + millis : millis;
  int period = relative ? static_cast<int>(millis) : static_cast<int>(millis - now);
  if (timer) {
    if (!isListed(timer)) return nullptr;
  } else {
    timer = static_cast<HTTimer*>(HTMemory_calloc(1, sizeof(HTTimer)));
    if (!timer) HT_OUTOFMEM("HTTimer_new");
  }
  timer->cbf = cbf;
  timer->param = param;
  timer->millis = period;
  timer->relative = relative;
  timer->repetitive = repetitive;
  arm(timer, expires);

  if (!dueAt(expires, now)) return timer;
  // Due already: run it now. A one-shot callback may delete its timer, and
  // then the caller must not get the freed record back.
  Dispatching mark{timer, false, gDispatching};
  gDispatching = &mark;
  HTTimer_dispatch(timer);
  gDispatching = mark.outer;
  return mark.deleted ? nullptr : timer;
}

int HTTimer_delete(HTTimer* timer) {
  if (!timer) return 0;
  if (gTimers) HTList_removeObject(gTimers, timer);
  for (Dispatching* d = gDispatching; d; d = d->outer)
    if (d->timer == timer) d->deleted = true;
  if (gDeleteHook) gDeleteHook(timer);
  HTMemory_free(timer);
  return 1;
}

int HTTimer_dispatch(HTTimer* timer) {
  if (!timer || !isListed(timer)) return -1;
  if (timer->repetitive) {
    // The next run is a period after this one. It is only re-armed here, not
    // run again, so a period of 0 cannot make the timer call itself forever.
    arm(timer, HTTimer_now() + static_cast<uint32_t>(timer->millis));
  } else {
    HTList_removeObject(gTimers, timer);  // the callback owns it now
  }
  return timer->cbf ? timer->cbf(timer, timer->param, HTEvent_TIMEOUT) : 0;
}

int HTTimer_hasTimerExpired(HTTimer* timer) { return timer && dueAt(timer->expires, HTTimer_now()) ? 1 : 0; }

HTList* HTTimer_list() { return gTimers; }
