// A millisecond stopwatch in seconds and milliseconds, on the monotonic
// clock (immune to changes of the wall clock).
#pragma once

#include <cstdint>

namespace Vantrel {
namespace Kro {

// A time as seconds and milliseconds (0..999).
struct TimeValue {
  int32_t seconds = 0;
  uint32_t milliseconds = 0;
};

// a < b when a's seconds are smaller, or equal with fewer milliseconds.
bool operator<(const TimeValue& a, const TimeValue& b);
bool operator==(const TimeValue& a, const TimeValue& b);
inline bool operator!=(const TimeValue& a, const TimeValue& b) { return !(a == b); }
// Milliseconds carry into seconds.
TimeValue operator+(const TimeValue& a, const TimeValue& b);
// {0, 0} when a < b; otherwise borrows a second when the milliseconds go negative.
TimeValue operator-(const TimeValue& a, const TimeValue& b);

class Timer {
 public:
  using Clock = TimeValue (*)();

  // The monotonic clock, split into seconds and milliseconds.
  static TimeValue monotonicNow();

  // A stopped timer at {0, 0}. Tests pass a clock of their own.
  explicit Timer(Clock clock = monotonicNow);
  virtual ~Timer() = default;

  // Stopped, all times {0, 0}.
  void Reset();
  // Starts a stopped timer; a running one is left alone.
  void Start();
  // Stopped: the accumulated time; running: that plus the time since Start.
  TimeValue Elapsed() const;

 private:
  Clock clock_;
  TimeValue start_;
  TimeValue mark_;  // the second time value: cleared by Start, read by nothing
  TimeValue accumulated_;
  bool stopped_ = true;
};

}  // namespace Kro
}  // namespace Vantrel
