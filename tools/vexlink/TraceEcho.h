// Copies the component's trace log to standard error as it grows (-v,
// --trace). The log is one in-memory stream for the whole process that only
// ever grows; this remembers how much of it has been copied.
#pragma once

#include <cstddef>

#include "client/VexlinkHttp.h"

namespace vexlink_cli {

class TraceEcho {
 public:
  // Sets the trace level through the object (the level is process-wide);
  // nothing is copied at the quiet level.
  TraceEcho(vantrel::Vexlink::ProtocolComponent& component, int level);

  // Writes what the log gained since the last call.
  void copyNew();

 private:
  vantrel::Vexlink::ProtocolComponent& component_;
  bool enabled_;
  std::size_t copied_ = 0;
};

}  // namespace vexlink_cli
