// The pause between pump rounds that moved nothing: a few microseconds at
// first, doubling up to a few milliseconds, and none at all after a round
// that made progress, so a transfer runs at the network's speed without
// spinning a core while the server is silent.
#pragma once

#include <chrono>

namespace vexlink_cli {

class IdleBackoff {
 public:
  static constexpr std::chrono::microseconds kFirstWait{5};
  static constexpr std::chrono::microseconds kLongestWait{2000};

  // A round made progress: the next idle round waits the shortest time.
  void progressed() { next_ = kFirstWait; }
  // A round moved nothing: waits, and makes the next wait longer.
  void idle();
  std::chrono::microseconds nextWait() const { return next_; }

 private:
  std::chrono::microseconds next_ = kFirstWait;
};

}  // namespace vexlink_cli
