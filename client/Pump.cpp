// The process-wide pump, the per-object pump, the request-body writer and the
// blocking wait. The pump destroys the objects handed to deleteSoon and
// answers the number of live objects.
#include <mutex>

#include "client/HttpImplInternals.h"
#include "client/LiveObjects.h"
#include "client/ProtocolComponentImpl.h"
#include "client/Setup.h"
#include "client/TraceLog.h"

namespace vantrel {
namespace Vexlink {

const int HttpImpl::msecsToSleep = 5;
const unsigned long HttpImpl::sixtiethsOfASecToSleep = 1;

int Http::pump() {
  try {
    if (!httpLayerReady() && !initHttpLayer()) {
      traceLine("[Http::pump()] Could not initialize library", kTraceLevelErrors);
      return 0;
    }
    while (HttpImpl* object = takeNextDeletion()) delete object;
    // Still to come: pumping each live object, its status callbacks and timed callbacks.
    return static_cast<int>(liveObjectCount());
  } catch (...) {
    traceLine("[Http::pump()] " + currentExceptionText(), kTraceLevelErrors);
    return 0;
  }
}

// Still to come: polling the object's socket and feeding the engine.
void httpPumpInstance(ProtocolComponent*) {}

// Still to come: writing the request body in pieces.
int outputCallback(HTRequest*, HTStream*) { return -1; }

// Still to come: pumping until the object completes; for now one round.
void HttpImpl::blockTillDone() {
  std::lock_guard<Sync> hold(*this);
  if (!isComplete()) Http::pump();
}

}  // namespace Vexlink
}  // namespace vantrel
