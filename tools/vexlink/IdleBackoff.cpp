// The growing pause between idle pump rounds.
#include "tools/vexlink/IdleBackoff.h"

#include <thread>

namespace vexlink_cli {

constexpr std::chrono::microseconds IdleBackoff::kFirstWait;
constexpr std::chrono::microseconds IdleBackoff::kLongestWait;

void IdleBackoff::idle() {
  std::this_thread::sleep_for(next_);
  next_ = next_ * 2 > kLongestWait ? kLongestWait : next_ * 2;
}

}  // namespace vexlink_cli
