// What the client's own files need of HttpImpl beyond its public interface:
// the object behind a component, and the functions that work on its private
// fields (the file-transfer callback, the per-object pump, the body writer).
#pragma once

#include "client/ProtocolComponentImpl.h"
#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

struct HttpImplInternals {
  // The HttpImpl that component is, or null.
  static HttpImpl* fromComponent(ProtocolComponent* component) { return dynamic_cast<HttpImpl*>(component); }

  // The object's own component callback (installed by the constructor): it
  // calls the host's callback and streams the transaction's files.
  static void fileTransferCallback(ProtocolComponent* component, void* userData);

  static ProtocolComponent::Callback hostCallback(const HttpImpl& object) { return object.hostCallback_; }
  static void* hostUserData(const HttpImpl& object) { return object.hostUserData_; }
  static int redoCount(const HttpImpl& object) { return object.redoCount_; }
  static HttpImpl::TransParams& transParams(HttpImpl& object) { return object.transParams_; }
};

// The per-object pump that Http::pump runs for each live object not idle.
void httpPumpInstance(ProtocolComponent* component);

// Ends the transaction of object with code 605: the behaviour behind prefix
// is not there yet.
void endNotYetBuilt(ProtocolComponent* object, const char* prefix);

}  // namespace Vexlink
}  // namespace vantrel
