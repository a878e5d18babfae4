// The pause between pump rounds that moved nothing. A server on a fast network
// answers within tens of microseconds, less than a sleep takes to come back
// (the wake-up and the scheduler's slack): for a short window after progress
// the rounds follow each other at once (yielding the processor to whatever
// else is ready, the server among them), so an answer is taken as it arrives.
// Past the window the pauses grow from a few microseconds to a few
// milliseconds, so that a silent server costs a small fraction of a core.
#pragma once

#include <chrono>

namespace vexlink_cli {

class IdleBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::microseconds kBusyWindow{200};
  static constexpr std::chrono::microseconds kFirstWait{5};
  static constexpr std::chrono::microseconds kLongestWait{8000};

  // A round made progress: the next idle rounds start a new busy window.
  void progressed() {
    idleSince_.reset();
    next_ = kFirstWait;
  }
  // A round moved nothing: waits as long as waitAt(now) says.
  void idle();
  // The wait after an idle round at `now`: none inside the busy window, then
  // kFirstWait, doubling with each idle round up to kLongestWait.
  std::chrono::microseconds waitAt(Clock::time_point now);

  // Makes this process's short sleeps last about what they ask for: Linux
  // lets a sleep run up to 50 microseconds long by default (timer slack).
  static void preciseSleeps();

 private:
  struct Since {
    bool set = false;
    Clock::time_point at;
    void reset() { set = false; }
  };
  Since idleSince_;
  std::chrono::microseconds next_ = kFirstWait;
};

}  // namespace vexlink_cli
