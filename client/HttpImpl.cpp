// HttpImpl's life cycle (construction, init, reset, stop, destruction and
// deleteSoon), Http::create, and the accessors of the transaction, the
// callbacks and the authentication settings.
#include <mutex>
#include <new>

#include "client/HttpImplInternals.h"
#include "client/LiveObjects.h"
#include "client/ProtocolComponentImpl.h"
#include "client/Setup.h"
#include "client/TraceLog.h"

namespace vantrel {
namespace Vexlink {

namespace {

ProtocolComponentImpl* stateOf(const ProtocolComponent* component) {
  return ProtocolComponentImpl::getProtocolComponentImpl(component);
}

// Belongs inside a catch block, since the text is taken from the exception being handled.
void traceException(const char* prefix) { traceLine(prefix + currentExceptionText(), kTraceLevelErrors); }

}  // namespace

// An exception in the body is traced and goes no further, so new can still yield an object without
// its private state; create() tests for that.
HttpImpl::HttpImpl() {
  try {
    std::lock_guard<Sync> hold(*this);
    traceLine("[HttpImpl::HttpImpl()] ", kTraceLevelActivity);
    if (!httpLayerReady()) initHttpLayer();
    joinLiveList(this);
    if (ProtocolComponentImpl* state = stateOf(this)) {
      state->pump = httpPumpInstance;
      // The base class's version is named on purpose. HttpImpl::setCallback() would store this
      // function as hostCallback_, and since the function calls hostCallback_ itself, it would
      // then call itself without end.
      ProtocolComponent::setCallback(HttpImplInternals::fileTransferCallback, nullptr, 0);
    }
    init();
  } catch (...) {
    traceException("[HttpImpl::HttpImpl()] ");
  }
}

HttpImpl::~HttpImpl() {
  try {
    std::lock_guard<Sync> hold(*this);
    // Off both lists first, so that neither keeps a pointer to a destroyed object, whether it was
    // still live or already waiting for deletion.
    leaveObjectLists(this);
    // The engine request goes while the whole object still exists, so that
    // nothing the engine calls back on its way out meets half an object.
    if (ProtocolComponentImpl* state = stateOf(this)) state->releaseEngineObjects();
  } catch (...) {
  }
}

// Clears the request, the response and the chunk decoder's fields. The host's callback, the
// authentication callbacks, their user data and the realm extension are left as they are, so a
// reused object keeps them.
void HttpImpl::init() {
  try {
    std::lock_guard<Sync> hold(*this);
    traceLine("[HttpImpl::init()] ", kTraceLevelActivity);
    ProtocolComponentImpl* state = stateOf(this);
    // A transaction still under way is stopped before the fields it works with are cleared.
    if (state != nullptr && state->isWaiting()) stop();
    ProtocolComponent::init();
    transParams_.closeFiles();
    transParams_.transaction = NONE;
    transParams_.URL.clear();
    transParams_.persistentHeaders.clear();
    transParams_.transientHeaders.clear();
    transParams_.data.Clear();
    transParams_.length = 0;
    redoCount_ = 0;
    authenticationRetryCount_ = -1;
    transientHeaders_.clear();
    allRequestHeaders_.clear();
    statusLine_.clear();
    rawHeaders_.clear();
    headerMap_.clear();
    cachedContentLength_ = 0;
    chunkLine_.clear();
    chunked_ = false;
    chunkState_ = 1;
    chunkSize_ = 0;
    chunkReceived_ = 0;
  } catch (...) {
    traceException("[HttpImpl::init()] ");
  }
}

// Narrower than init(): the response texts and the counters go, while transParams_ keeps its URL,
// headers, data and files.
void HttpImpl::reset() {
  try {
    std::lock_guard<Sync> hold(*this);
    traceLine("[HttpImpl::reset()] ", kTraceLevelActivity);
    ProtocolComponent::reset();
    authenticationRetryCount_ = -1;
    redoCount_ = 0;
    statusLine_.clear();
    rawHeaders_.clear();
    headerMap_.clear();
    cachedContentLength_ = 0;
  } catch (...) {
    traceException("[HttpImpl::reset()] ");
  }
}

void HttpImpl::stop() {
  try {
    std::lock_guard<Sync> hold(*this);
    traceLine("[HttpImpl::stop()] ", kTraceLevelActivity);
    ProtocolComponent::stop();
  } catch (...) {
    traceException("[HttpImpl::stop()] ");
  }
}

// Stores the host's callback beside the object's own, which stays installed and calls this one
// first. Without the private state nothing is stored.
void HttpImpl::setCallback(Callback callback, void* userData, int interval) {
  try {
    std::lock_guard<Sync> hold(*this);
    traceLine("[ProtocolComponent::setCallback()] ", kTraceLevelActivity);
    ProtocolComponentImpl* state = stateOf(this);
    if (state == nullptr) return;
    hostCallback_ = callback;
    hostUserData_ = userData;
    state->callbackInterval = interval;
  } catch (...) {
    if (ProtocolComponentImpl* state = stateOf(this)) {
      state->haltWithError("[ProtocolComponent::setCallback()] " + currentExceptionText(), kInternalErrorCode);
    }
  }
}

// The object leaves the live list at once; the next pump destroys it before
// it pumps anything else. A second call changes nothing.
void HttpImpl::deleteSoon() {
  try {
    std::lock_guard<Sync> hold(*this);
    traceLine("[Http::deleteSoon()] ", kTraceLevelActivity);
    scheduleDeletion(this);
  } catch (...) {
    if (ProtocolComponentImpl* state = stateOf(this)) {
      state->haltWithError("[Http::deleteSoon()] " + currentExceptionText(), kInternalErrorCode);
    }
  }
}

// The caller owns the object and either deletes it or hands it to deleteSoon(). Null is the answer
// to each failure, with the reason in the trace.
Http* Http::create() {
  try {
    if (!httpLayerReady() && !initHttpLayer()) {
      traceLine("[Http::Create()] Could not initialize library", kTraceLevelErrors);
      return nullptr;
    }
    HttpImpl* object = new HttpImpl();
    if (stateOf(object) == nullptr) {
      // Without its private state the object could do nothing at all.
      delete object;
      traceLine("[Http::Create()] Could not initialize library", kTraceLevelErrors);
      return nullptr;
    }
    traceLine("[Http::Create()] Created Http object", kTraceLevelActivity);
    return object;
  } catch (const std::bad_alloc&) {
    traceLine("[Http::Create()] Out of memory.  Could not create Http object.", kTraceLevelErrors);
  } catch (...) {
    traceException("[Http::Create()] ");
  }
  return nullptr;
}

Http::Transaction HttpImpl::getTransactionMethod() {
  std::lock_guard<Sync> hold(*this);
  return transParams_.transaction;
}

const char* HttpImpl::getMethodName() {
  std::lock_guard<Sync> hold(*this);
  return transactionName(transParams_.transaction);
}

// The pointer leads into the object's own string, and the lock ends with the return. Copy the text
// before init() or another transaction changes the URL.
const char* HttpImpl::getURL() {
  std::lock_guard<Sync> hold(*this);
  return transParams_.URL.c_str();
}

void HttpImpl::setAuthenticationCallback(AuthenticationCallback callback, InterviewCallback interview, void* userData) {
  std::lock_guard<Sync> hold(*this);
  authenticationCallback_ = callback;
  interviewCallback_ = interview;
  authenticationUserData_ = userData;
}

// Null means no extension; it is handled apart because a std::string cannot be assigned from a
// null pointer.
void HttpImpl::setRealmExtension(const char* extension) {
  if (extension == nullptr) {
    realmExtension_.clear();
  } else {
    realmExtension_ = extension;
  }
}

Http::AuthenticationCallback HttpImpl::getAuthenticationCallback() {
  std::lock_guard<Sync> hold(*this);
  return authenticationCallback_;
}

Http::InterviewCallback HttpImpl::getAuthenticationInterviewCallback() {
  std::lock_guard<Sync> hold(*this);
  return interviewCallback_;
}

void* HttpImpl::getAuthenticationUserData() {
  std::lock_guard<Sync> hold(*this);
  return authenticationUserData_;
}

const char* HttpImpl::getRealmExtension() {
  std::lock_guard<Sync> hold(*this);
  return realmExtension_.c_str();
}

// -1 after init() or reset(), so 0 is a count and not the starting value.
int HttpImpl::getRetryCount() {
  std::lock_guard<Sync> hold(*this);
  return authenticationRetryCount_;
}

}  // namespace Vexlink
}  // namespace vantrel
