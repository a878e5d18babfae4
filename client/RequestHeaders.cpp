// The extra request headers of an object: persistent ones (kept from
// transaction to transaction) and transient ones (for the next transaction
// only), each a text of "Name: value" lines separated by "\r\n".
#include <mutex>

#include "client/ProtocolComponentImpl.h"
#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

void HttpImpl::setPersistentRequestHeaders(const char* headers) {
  std::lock_guard<Sync> hold(*this);
  persistentHeaders_ = headers != nullptr ? headers : "";
}

const char* HttpImpl::getPersistentRequestHeaders() {
  std::lock_guard<Sync> hold(*this);
  return persistentHeaders_.c_str();
}

void HttpImpl::setTransientRequestHeaders(const char* headers) {
  std::lock_guard<Sync> hold(*this);
  transientHeaders_ = headers != nullptr ? headers : "";
}

const char* HttpImpl::getTransientRequestHeaders() {
  std::lock_guard<Sync> hold(*this);
  return transientHeaders_.c_str();
}

// While the object is idle: what the next transaction would send; otherwise
// what the current one sends.
const char* HttpImpl::getAllRequestHeaders() {
  std::lock_guard<Sync> hold(*this);
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(this);
  if (state != nullptr && state->status == Idle) {
    allRequestHeaders_ = persistentHeaders_ + transientHeaders_;
  } else {
    allRequestHeaders_ = transParams_.persistentHeaders + transParams_.transientHeaders;
  }
  return allRequestHeaders_.c_str();
}

}  // namespace Vexlink
}  // namespace vantrel
