// Timers measured against the millisecond tick count, kept in one list
// sorted by expiry. No operating-system timer is used: a timer runs when it
// is due at creation or when its owner polls and dispatches it.
#pragma once

#include "engine/HTUtils.h"

typedef int HTTimerCallback(HTTimer* timer, void* param, HTEventType type);

struct HTTimer {
  int millis;        // period: the time-out given (relative) or given time minus now (absolute)
  uint32_t expires;  // tick count at which the timer is due
  int relative;
  int repetitive;
  void* param;
  HTTimerCallback* cbf;
};

// Creates a timer, or re-arms the given one (null when the given one is not
// in the list). A timer already due is dispatched at once; when that
// dispatch deletes the timer, null is returned ("HTTimer_new").
HTTimer* HTTimer_new(HTTimer* timer, HTTimerCallback* cbf, void* param, uint32_t millis, int relative, int repetitive);
// Unlinks (when listed) and frees the timer; 1.
int HTTimer_delete(HTTimer* timer);
// Runs the timer now: a repetitive timer is re-armed, a one-shot one unlinked
// (its callback owns it); the callback's result, -1 when not in the list.
int HTTimer_dispatch(HTTimer* timer);
// 1 when the tick count has reached the timer's expiry, else 0 (also for null).
int HTTimer_hasTimerExpired(HTTimer* timer);

inline uint32_t HTTimer_expiresAbsolute(const HTTimer* timer) { return timer ? timer->expires : 0; }
inline int HTTimer_isRelative(const HTTimer* timer) { return timer ? timer->relative : 0; }
inline int HTTimer_repetitive(const HTTimer* timer) { return timer ? timer->repetitive : 0; }

// The list of armed timers, soonest first (null before the first timer).
HTList* HTTimer_list();

// Hooks called when a timer is set and when one is deleted (none by default).
typedef int HTTimerSetCallback(HTTimer* timer);
void HTTimer_registerSetTimerCallback(HTTimerSetCallback* hook);
void HTTimer_registerDeleteTimerCallback(HTTimerSetCallback* hook);

// The engine's millisecond clock (platform::tickCount unless a test replaced
// it). Every engine module reads time in ms through HTTimer_now.
typedef uint32_t HTTickFunction();
uint32_t HTTimer_now();
// Replaces the clock (null restores the tick count); for tests.
void HTTimer_setTickFunction(HTTickFunction* tick);
