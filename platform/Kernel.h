// Kernel services the component relies on: the millisecond tick count,
// sleeping, and the re-entrant critical section.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// Milliseconds from the monotonic clock, wrapping at 2^32 like the Windows
// tick count. Compare two ticks only by their signed difference
// (tickDiff), never with < or >.
uint32_t tickCount();

// Signed difference later - earlier of two tick counts, correct across the wrap.
inline int32_t tickDiff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

// Sleeps for the given milliseconds; an interrupted sleep goes on for the rest.
void sleepMs(uint32_t ms);

// Re-entrant critical section.
using CriticalSection = std::recursive_mutex;

}  // namespace platform
