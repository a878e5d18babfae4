// The object's own component callback: it calls the host's callback, then
// streams the next piece of an input file into the request data and writes
// received body bytes to an output file.
#include "client/HttpImplInternals.h"

namespace vantrel {
namespace Vexlink {

void HttpImplInternals::fileTransferCallback(ProtocolComponent* component, void*) {
  HttpImpl* object = fromComponent(component);
  if (object == nullptr) return;
  if (ProtocolComponent::Callback host = object->hostCallback_) host(component, object->hostUserData_);
  // Still to come: reading the input file and writing the output file.
}

}  // namespace Vexlink
}  // namespace vantrel
