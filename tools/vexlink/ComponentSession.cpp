// Initialises and terminates the component around the run's one Http object.
#include "tools/vexlink/ComponentSession.h"

#include "client/Entry.h"
#include "hostframework/StandIn.h"

namespace vexlink_cli {

using vantrel::Vexlink::Http;

ComponentSession::ComponentSession() {
  initialised_ = VexlinkHttpInitialize(&standinLookup) != 0;
  if (initialised_) http_ = Http::create();
}

ComponentSession::~ComponentSession() {
  if (http_ != nullptr) {
    http_->deleteSoon();
    Http::pump();  // destroys the objects handed to deleteSoon
  }
  if (initialised_) VexlinkHttpTerminate();
}

}  // namespace vexlink_cli
