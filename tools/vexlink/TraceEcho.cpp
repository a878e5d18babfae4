// Copies the new part of the component's trace log to standard error. The
// stream is read without freezing it for good: str() freezes the buffer, and
// freeze(false) lets the component go on writing to it.
#include "tools/vexlink/TraceEcho.h"

#include <cstdio>
#include <string>

#include "tools/vexlink/Options.h"
#include "tools/vexlink/ServerText.h"

namespace vexlink_cli {

using vantrel::Vexlink::ProtocolComponent;

TraceEcho::TraceEcho(ProtocolComponent& component, int level)
    : component_(component), enabled_(level > kQuietTraceLevel) {
  if (enabled_) {
    component_.setTraceMode(static_cast<ProtocolComponent::TraceMode>(level));
  }
}

void TraceEcho::copyNew() {
  if (!enabled_) return;
  std::ostrstream& log = component_.getTraceLog();
  const std::size_t length = static_cast<std::size_t>(log.pcount());
  if (length <= copied_) return;
  const char* text = log.str();
  if (text != nullptr) {
    // The trace quotes what servers send (status lines, headers).
    const std::string shown = printableServerLines(std::string(text + copied_, length - copied_));
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
  }
  log.freeze(false);
  copied_ = length;
}

}  // namespace vexlink_cli
