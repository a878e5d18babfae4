// The pause between idle pump rounds.
#include "tools/vexlink/IdleBackoff.h"

#include <sys/prctl.h>

#include <thread>

namespace vexlink_cli {

namespace {

// The slack asked for short sleeps, in nanoseconds.
constexpr unsigned long kTimerSlackNanoseconds = 1000;

}  // namespace

constexpr std::chrono::microseconds IdleBackoff::kBusyWindow;
constexpr std::chrono::microseconds IdleBackoff::kFirstWait;
constexpr std::chrono::microseconds IdleBackoff::kLongestWait;

std::chrono::microseconds IdleBackoff::waitAt(Clock::time_point now) {
  if (!idleSince_.set) {
    idleSince_.set = true;
    idleSince_.at = now;
  }
  if (now - idleSince_.at < kBusyWindow) return std::chrono::microseconds(0);
  const std::chrono::microseconds wait = next_;
  next_ = next_ * 2 > kLongestWait ? kLongestWait : next_ * 2;
  return wait;
}

void IdleBackoff::idle() {
  const std::chrono::microseconds wait = waitAt(Clock::now());
  if (wait.count() > 0) {
    std::this_thread::sleep_for(wait);
  } else {
    std::this_thread::yield();
  }
}

void IdleBackoff::preciseSleeps() { prctl(PR_SET_TIMERSLACK, kTimerSlackNanoseconds, 0, 0, 0); }

}  // namespace vexlink_cli
