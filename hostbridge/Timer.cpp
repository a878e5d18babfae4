// The stopwatch and the arithmetic of its time values.
#include "hostbridge/Timer.h"

#include <ctime>

namespace Vantrel {
namespace Kro {

namespace {

constexpr int64_t kMillisecondsPerSecond = 1000;

TimeValue make(int64_t seconds, int64_t milliseconds) {
  return TimeValue{static_cast<int32_t>(seconds), static_cast<uint32_t>(milliseconds)};
}

}  // namespace

bool operator<(const TimeValue& a, const TimeValue& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.milliseconds < b.milliseconds);
}

bool operator==(const TimeValue& a, const TimeValue& b) {
  return a.seconds == b.seconds && a.milliseconds == b.milliseconds;
}

TimeValue operator+(const TimeValue& a, const TimeValue& b) {
  // Widened to 64 bits before adding. {1, 700} + {2, 600} gives 1300 ms, hence {4, 300}.
  const int64_t milliseconds = int64_t{a.milliseconds} + b.milliseconds;
  return make(int64_t{a.seconds} + b.seconds + milliseconds / kMillisecondsPerSecond,
              milliseconds % kMillisecondsPerSecond);
}

TimeValue operator-(const TimeValue& a, const TimeValue& b) {
  // Besides giving zero for a negative difference, this guarantees that the borrow below cannot
  // take seconds under 0.
  if (a < b) return TimeValue{};
  int64_t milliseconds = int64_t{a.milliseconds} - b.milliseconds;
  int64_t seconds = int64_t{a.seconds} - b.seconds;
  // {5, 200} - {3, 700} starts as 2 s and -500 ms, and becomes {1, 500}.
  if (milliseconds < 0) {
    milliseconds += kMillisecondsPerSecond;
    --seconds;
  }
  return make(seconds, milliseconds);
}

TimeValue Timer::monotonicNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Integer division drops the part below a millisecond, so the result stays within 0..999.
  return make(now.tv_sec, now.tv_nsec / 1000000);
}

// A null clock falls back to the monotonic one, so clock_ can be called unchecked.
Timer::Timer(Clock clock) : clock_(clock ? clock : monotonicNow) { Reset(); }

void Timer::Reset() {
  start_ = mark_ = accumulated_ = TimeValue{};
  stopped_ = true;
}

void Timer::Start() {
  // A second Start must not move start_, or the time already running would be lost.
  if (!stopped_) return;
  start_ = clock_();
  mark_ = TimeValue{};
  stopped_ = false;
}

TimeValue Timer::Elapsed() const {
  if (stopped_) return accumulated_;
  return accumulated_ + (clock_() - start_);
}

}  // namespace Kro
}  // namespace Vantrel
