// The exported operations of ProtocolComponent. Each tests the object's
// private state before using it and catches everything at the boundary: an
// exception is traced under the operation's prefix, and for the operations
// that drive a transaction it ends the transaction with code 605.
#include <algorithm>
#include <climits>
#include <mutex>

#include "client/ProtocolComponentImpl.h"
#include "client/Setup.h"
#include "client/TraceLog.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Gives null, with an error line in the trace, when the integrity test fails, so each caller needs
// a neutral answer for null.
ProtocolComponentImpl* stateOf(const ProtocolComponent* component) {
  return ProtocolComponentImpl::getProtocolComponentImpl(component);
}

// For use inside a catch block: ends the transaction with prefix + the
// exception's text and code 605.
void haltOnException(const ProtocolComponent* component, const char* prefix) {
  const std::string message = prefix + currentExceptionText();
  ProtocolComponentImpl* state = component != nullptr ? stateOf(component) : nullptr;
  if (state != nullptr) {
    // haltWithError in turn calls stop() on the object. When stop() itself throws and lands here
    // again, the depth counter in the state keeps that nested call from stopping once more.
    state->haltWithError(message, kInternalErrorCode);
  } else {
    // With no usable state there is nowhere to store a code, so the trace is the only report.
    traceLine(message, kTraceLevelErrors);
  }
}

// For use inside a catch block: traces prefix + the exception's text.
void traceException(const char* prefix) { traceLine(prefix + currentExceptionText(), kTraceLevelErrors); }

unsigned clampToUnsigned(uint64_t value) { return value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(value); }

}  // namespace

ProtocolComponent::ProtocolComponent() {
  try {
    initProtocolEngineLayer();
    traceLine("[ProtocolComponent::ProtocolComponent()] ", kTraceLevelActivity);
    // The state records this object as its owner, and the integrity test compares the two. No
    // engine request exists yet; init() or reset() makes it.
    impl_ = new ProtocolComponentImpl(this);
  } catch (...) {
    // The object still exists after a failed construction, but operations that need the state then
    // find null and return their neutral values.
    impl_ = nullptr;
    traceException("[ProtocolComponent::ProtocolComponent()] ");
  }
}

ProtocolComponent::~ProtocolComponent() {
  try {
    traceLine("[ProtocolComponent::~ProtocolComponent()] ", kTraceLevelActivity);
    ProtocolComponentImpl* state = impl_;
    // Cleared before the delete, so that a call reaching this object while its engine objects are
    // torn down fails the integrity test instead of using a half-destroyed state.
    impl_ = nullptr;
    delete state;
  } catch (...) {
    traceException("[ProtocolComponent::~ProtocolComponent()] ");
  }
}

void ProtocolComponent::setProxy(const char* proxy) {
  try {
    traceLine("[ProtocolComponent::setProxy()] ", kTraceLevelActivity);
    if (ProtocolComponentImpl* state = stateOf(this))
      state->setTransientProxy(proxy != nullptr ? proxy : "", true, false);
  } catch (...) {
    traceException("[ProtocolComponent::setProxy()] ");
  }
}

const char* ProtocolComponent::getProxy() {
  ProtocolComponentImpl* state = stateOf(this);
  if (state == nullptr) return "";
  // The user proxy is reported even while proxies are disabled. The pointer refers to the state's
  // own string and holds only until that string changes or the object goes.
  return state->hasUserProxy() ? state->userProxy.c_str() : state->proxyInUse.c_str();
}

void ProtocolComponent::disableProxies() {
  try {
    // Reinitialises the state and empties the engine's proxy lists but keeps the user proxy, which
    // enableProxies() puts back. Repeating the call changes nothing.
    if (ProtocolComponentImpl* state = stateOf(this)) state->setProxiesEnabled(false);
  } catch (...) {
    traceException("[ProtocolComponent::disableProxies()] ");
  }
}

void ProtocolComponent::enableProxies() {
  try {
    if (ProtocolComponentImpl* state = stateOf(this)) state->setProxiesEnabled(true);
  } catch (...) {
    traceException("[ProtocolComponent::enableProxies()] ");
  }
}

bool ProtocolComponent::proxiesEnabled() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr && state->proxiesEnabled;
}

void ProtocolComponent::setTraceMode(TraceMode mode) { setTraceLevel(mode); }

ProtocolComponent::TraceMode ProtocolComponent::getTraceMode() { return static_cast<TraceMode>(traceLevel()); }

std::ostrstream& ProtocolComponent::getTraceLog() {
  markTraceCaptured();
  return traceStream();
}

void ProtocolComponent::init() {
  try {
    traceLine("[ProtocolComponent::init()] ", kTraceLevelActivity);
    // Must come before the state's init(): stop() leaves the status Completed and init() then sets
    // Idle; the other way round a fresh object would look finished. Callback, time-out and proxy
    // settings survive both.
    stop();
    if (ProtocolComponentImpl* state = stateOf(this)) state->init();
  } catch (...) {
    traceException("[ProtocolComponent::init()] ");
  }
}

void ProtocolComponent::cleanup() {
  try {
    traceLine("[ProtocolComponent::cleanup()] ", kTraceLevelActivity);
    init();
  } catch (...) {
    traceException("[ProtocolComponent::cleanup()] ");
  }
}

ProtocolComponent::Status ProtocolComponent::getStatus() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr ? state->status : Invalid;
}

void ProtocolComponent::setTimeout(long seconds) {
  try {
    traceLine("[ProtocolComponent::setTimeout()] ", kTraceLevelActivity);
    // Examples: -5 is stored as -1, 30 as 30, and 0 stays 0.
    if (ProtocolComponentImpl* state = stateOf(this)) {
      // Any negative value means no time-out; the state holds seconds as int.
      state->timeout = seconds < 0 ? -1 : static_cast<int>(std::min<long>(seconds, INT_MAX));
    }
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::setTimeout()] ");
  }
}

int ProtocolComponent::getTimeout() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr ? state->timeout : -1;
}

bool ProtocolComponent::isWaiting() {
  try {
    ProtocolComponentImpl* state = stateOf(this);
    return state != nullptr && state->isWaiting();
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::isWaiting()] ");
    return false;
  }
}

bool ProtocolComponent::isComplete() {
  try {
    ProtocolComponentImpl* state = stateOf(this);
    // Failed transactions count as complete too, since haltWithError ends in stop(), which sets
    // Completed. Only the response code tells success from failure.
    return state != nullptr && state->status == Completed;
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::isComplete()] ");
    return false;
  }
}

int ProtocolComponent::getResponseCode() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr ? state->responseCode : 0;
}

const char* ProtocolComponent::getResponseString() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr ? state->responseText.c_str() : "";
}

bool ProtocolComponent::responseIsError() {
  try {
    ProtocolComponentImpl* state = stateOf(this);
    // So 204 is no error, while 304, 404 and the component's own 605 are; 0, the value before a
    // response, is none either.
    return state != nullptr && state->responseCode > 299;
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::responseIsError()] ");
    return false;
  }
}

const char* ProtocolComponent::getData() {
  try {
    ProtocolComponentImpl* state = stateOf(this);
    if (state == nullptr) return nullptr;
    std::lock_guard<Sync> hold(*this);
    if (state->responseData.Empty()) return nullptr;
    // Joins the blocks first, so that Peek gives the whole body as one run. The pointer leads into
    // the response data, and the lock ends on return, so use it before that data changes.
    state->responseData.Compact();
    return state->responseData.Peek();
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::getData()] ");
    return nullptr;
  }
}

vantrel::kro::gen::MultiString& ProtocolComponent::getResponse() {
  ProtocolComponentImpl* state = stateOf(this);
  // Hands out the live data, not a copy: what the caller removes here is gone for getData() as
  // well.
  return state != nullptr ? state->responseData : emptyMultiString();
}

unsigned ProtocolComponent::getContentUploaded() {
  ProtocolComponentImpl* state = stateOf(this);
  // stop() zeroes this counter for an unfinished request, so read it before stopping.
  return state != nullptr ? clampToUnsigned(state->sent) : 0;
}

unsigned ProtocolComponent::getContentDownloaded() {
  ProtocolComponentImpl* state = stateOf(this);
  // Counts the bytes received since the last init() or reset(), even those already taken out of
  // the response data.
  return state != nullptr ? clampToUnsigned(state->downloaded) : 0;
}

// An unfinished request (waiting, or its body not all sent) loses its
// connection; a finished one readies its open connection for the next.
void ProtocolComponent::stop() {
  try {
    traceLine("[ProtocolComponent::stop()] ", kTraceLevelActivity);
    ProtocolComponentImpl* state = stateOf(this);
    if (state == nullptr) return;
    // With 40 of 100 bytes sent, the connection is still in the middle of a body and cannot carry
    // another request; with 100 of 100 and no wait, it is kept.
    if (state->isWaiting() || state->sent != state->requestTotal) {
      std::lock_guard<Sync> hold(*this);
      state->deleteEngineRequest();
      state->requestTotal = 0;
      state->sent = 0;
    } else if (HTNet* net = HTRequest_net(state->request)) {
      HTNet_execute(net, HTEvent_BEGIN);
    }
    // Reached on both paths, because haltWithError relies on stop() to bring the status to
    // Completed.
    state->setStatus(Completed);
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::stop()] ");
  }
}

void ProtocolComponent::setCallback(Callback callback, void* userData, int interval) {
  try {
    traceLine("[ProtocolComponent::setCallback()] ", kTraceLevelActivity);
    ProtocolComponentImpl* state = stateOf(this);
    if (state == nullptr) return;
    // Keeps callback, user data and interval changing as one set. A null callback turns the calls
    // off.
    std::lock_guard<Sync> hold(*this);
    state->callback = callback;
    state->userData = userData;
    state->callbackInterval = interval;
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::setCallback()] ");
  }
}

ProtocolComponent::Callback ProtocolComponent::getCallback() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr ? state->callback : nullptr;
}

void* ProtocolComponent::getUserData() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr ? state->userData : nullptr;
}

void ProtocolComponent::addRequestData(const vantrel::kro::gen::MultiString& data, RequestDataDisposition disposition) {
  try {
    traceLine("[ProtocolComponent::addRequestData()] ", kTraceLevelActivity);
    if (ProtocolComponentImpl* state = stateOf(this)) state->addRequestData(data, disposition);
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::addRequestData()] ");
  }
}

void ProtocolComponent::addRequestData(const char* data, unsigned length, RequestDataDisposition disposition) {
  // Tested here because the state's version throws for such input, and the catch below would then
  // end the transaction with 605.
  if (data == nullptr || length == 0) {
    // Nothing to add: traced, and the transaction goes on unchanged.
    traceLine("[ProtocolComponent::addRequestData()] Invalid request data.", kTraceLevelErrors);
    return;
  }
  try {
    if (ProtocolComponentImpl* state = stateOf(this)) state->addRequestData(data, length, disposition);
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::addRequestData()] ");
  }
}

const vantrel::kro::gen::MultiString& ProtocolComponent::getRequestData() {
  ProtocolComponentImpl* state = stateOf(this);
  return state != nullptr ? state->requestData : emptyMultiString();
}

void ProtocolComponent::reset() {
  try {
    traceLine("[ProtocolComponent::reset()] ", kTraceLevelActivity);
    // Drops the engine request if it is unfinished, and the state's reset() then makes a new one;
    // a finished request stays, with its connection. Unlike init(), the status remains Completed.
    stop();
    if (ProtocolComponentImpl* state = stateOf(this)) state->reset();
  } catch (...) {
    haltOnException(this, "[ProtocolComponent::reset()] ");
  }
}

}  // namespace Vexlink
}  // namespace vantrel
