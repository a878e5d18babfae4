// The progress bar on standard error: shown for a transfer that lasts more
// than a second, only when standard error is a terminal and the body is not
// printed on a terminal. It is drawn from the object's callback, which the
// component calls on status changes, on received data and at the interval
// asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "client/VexlinkHttp.h"

namespace vexlink_cli {

class ProgressBar {
 public:
  // wanted: neither -s nor a trace that would share the terminal line.
  explicit ProgressBar(bool wanted);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool enabled() const { return enabled_; }

  // Sets the object's callback; nothing when the bar is not enabled.
  void installOn(vantrel::Vexlink::Http& http);

  // A transaction starts; uploadSize is its body's size (0: none or unknown).
  // shown false keeps the bar away from this transaction (its body goes to
  // the same terminal).
  void begin(std::uint64_t uploadSize, bool shown);
  // The transaction has ended: the last state stays on its own line.
  void end();

 private:
  static void callback(vantrel::Vexlink::ProtocolComponent* component, void* userData);
  void update(bool force);
  std::string line(int columns) const;

  using Clock = std::chrono::steady_clock;

  bool enabled_;
  vantrel::Vexlink::Http* http_ = nullptr;
  std::uint64_t uploadSize_ = 0;
  Clock::time_point started_;
  Clock::time_point lastDrawn_;
  bool drawn_ = false;
  bool running_ = false;
  bool shown_ = false;
};

}  // namespace vexlink_cli
