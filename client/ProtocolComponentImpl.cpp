// The private state of a protocol component: its integrity test, status
// changes, callbacks, request and response data, the object's proxy and the
// one error path haltWithError with the component error codes 601-607.
#include "client/ProtocolComponentImpl.h"

#include <ctime>
#include <mutex>

#include "client/ComponentException.h"
#include "client/TraceLog.h"
#include "engine/HTAnchor.h"
#include "engine/HTChunk.h"
#include "engine/HTProxy.h"
#include "engine/HTReq.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Ids of new objects, the first being 1.
uint32_t gNextId = 1;

// Codes below this are no component errors; HTTP statuses end below kFirstComponentCode.
constexpr int kFirstErrorCode = 300;
constexpr int kFirstComponentCode = 600;

// The level of the guard of haltWithError: stopping the object can fail and
// report through haltWithError again, which must not stop it once more.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

int64_t nowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec);
}

ProtocolComponentImpl::ProtocolComponentImpl(ProtocolComponent* component)
    : owner(component), id(gNextId++), lastActivity(nowSeconds()), requestData(kRequestDataBlockSize) {
  intervalTimer.Start();
}

ProtocolComponentImpl::~ProtocolComponentImpl() {
  try {
    releaseEngineObjects();
  } catch (...) {
  }
  guard1 = 0;
  guard2 = 0;
}

ProtocolComponentImpl* ProtocolComponentImpl::getProtocolComponentImpl(const ProtocolComponent* component) {
  ProtocolComponentImpl* state = component != nullptr ? component->impl_ : nullptr;
  if (state != nullptr && state->intact() && state->owner == component) return state;
  traceLine("[ProtocolComponentImpl::getProtocolComponentImpl()]  Integrity test failed", kTraceLevelErrors);
  return nullptr;
}

bool ProtocolComponentImpl::intact() const { return guard1 == kGuard1 && guard2 == kGuard2 && owner != nullptr; }

void ProtocolComponentImpl::touch() { lastActivity = nowSeconds(); }

void ProtocolComponentImpl::emptyCapture() {
  if (capture != nullptr && HTChunk_size(capture) > 0) HTChunk_truncate(capture, 0);
}

void ProtocolComponentImpl::makeEngineRequest() {
  request = HTRequest_new();
  HTRequest_setContext(request, this);
  HTRequest_setPreemptive(request, 0);
  HTRequest_setPostCallback(request, outputCallback);
}

void ProtocolComponentImpl::deleteEngineRequest() {
  HTRequest* old = request;
  request = nullptr;
  captureStream = nullptr;
  HTRequest_delete(old);
}

void ProtocolComponentImpl::releaseEngineObjects() {
  deleteEngineRequest();
  if (entityAnchor != nullptr) {
    // The anchor keeps a document that is not the engine's: let go of it
    // first, or the anchor stays.
    HTAnchor_setDocument(entityAnchor, nullptr);
    HTAnchor_delete(entityAnchor);
    entityAnchor = nullptr;
  }
  HTChunk_delete(capture);
  capture = nullptr;
}

void ProtocolComponentImpl::clearForNewTransaction() {
  responseCode = 0;
  responseText.clear();
  statusChanged = false;
  finished = false;
  requestTotal = 0;
  sent = 0;
  blockOffset = 0;
  requestData.Clear();
  responseData.Clear();
  downloaded = 0;
  touch();
}

void ProtocolComponentImpl::init() {
  try {
    std::lock_guard<Sync> hold(*owner);
    releaseEngineObjects();
    makeEngineRequest();
    clearForNewTransaction();
    status = ProtocolComponent::Idle;
  } catch (...) {
    haltWithError(std::string("[ProtocolComponentImpl::init()]") + currentExceptionText(), kInternalErrorCode);
  }
}

void ProtocolComponentImpl::reset() {
  try {
    std::lock_guard<Sync> hold(*owner);
    if (request == nullptr) makeEngineRequest();
    emptyCapture();
    clearForNewTransaction();
  } catch (...) {
    haltWithError(std::string("[ProtocolComponentImpl::reset()]") + currentExceptionText(), kInternalErrorCode);
  }
}

void ProtocolComponentImpl::setStatus(ProtocolComponent::Status newStatus) {
  try {
    std::lock_guard<Sync> hold(*owner);
    if (newStatus != status) {
      touch();
      statusChanged = true;
    }
    status = newStatus;
    if (traceLevel() >= kTraceLevelActivity) {
      traceLine(std::string("[ProtocolComponentImpl::setStatus()]") + statusName(newStatus), kTraceLevelActivity);
    }
  } catch (...) {
    haltWithError(std::string("[ProtocolComponentImpl::setStatus()]") + currentExceptionText(), kInternalErrorCode);
  }
}

bool ProtocolComponentImpl::isWaiting() const {
  return status >= ProtocolComponent::Connecting && status <= ProtocolComponent::TransferringResponseData;
}

void ProtocolComponentImpl::maybeCallBack() {
  if (callback == nullptr || owner == nullptr) return;
  ProtocolComponent::Callback call = callback;
  void* data = userData;
  try {
    // The callback may delete the object: nothing of it is used afterwards.
    call(owner, data);
  } catch (...) {
    haltWithError(std::string("[ProtocolComponentImpl::maybeCallBack()]") + currentExceptionText(), kInternalErrorCode);
  }
}

void ProtocolComponentImpl::addContentString(const char* bytes, std::size_t length) {
  try {
    std::lock_guard<Sync> hold(*owner);
    if (bytes == nullptr || length == 0) return;
    responseData.AppendCopyOfBuffer(bytes, length);
    downloaded += length;
  } catch (...) {
    haltWithError(std::string("[ProtocolComponentImpl::addContentString()]") + currentExceptionText(),
                  kInternalErrorCode);
  }
}

namespace {

// Switching from keep to consume: what is kept becomes one block whose
// first `sent` bytes have gone out already.
void applyDisposition(ProtocolComponentImpl& state, ProtocolComponent::RequestDataDisposition disposition) {
  if (state.disposition == ProtocolComponent::KeepRequestData && disposition == ProtocolComponent::ConsumeRequestData) {
    state.requestData.Compact();
    state.blockOffset = state.sent;
  }
  state.disposition = disposition;
}

}  // namespace

void ProtocolComponentImpl::addRequestData(const char* data, std::size_t length,
                                           ProtocolComponent::RequestDataDisposition newDisposition) {
  if (data == nullptr || length == 0) throw ComponentException("Invalid request data.");
  std::lock_guard<Sync> hold(*owner);
  applyDisposition(*this, newDisposition);
  requestData.AppendCopyOfBuffer(data, length);
}

void ProtocolComponentImpl::addRequestData(const kro::gen::MultiString& data,
                                           ProtocolComponent::RequestDataDisposition newDisposition) {
  std::lock_guard<Sync> hold(*owner);
  applyDisposition(*this, newDisposition);
  requestData.Append(data);
}

// Without force, a user proxy wins over the proxy a transaction asks for,
// and nothing changes while proxies are disabled. The engine's proxy lists
// are process-wide: the proxy set here routes every request the engine
// starts until the next change.
void ProtocolComponentImpl::setTransientProxy(const std::string& proxy, bool setUser, bool force) {
  std::lock_guard<Sync> hold(*owner);
  std::string chosen = proxy;
  if (!force) {
    if (setUser) {
      userProxy = chosen;
    } else if (!userProxy.empty()) {
      chosen = userProxy;
    }
    if (!proxiesEnabled) return;
  }
  if (chosen.empty()) {
    proxyInUse.clear();
  } else {
    kro::gen::ParsedUrl parsed(chosen.c_str());
    const char* scheme = parsed.Protocol();
    proxyInUse = (scheme == nullptr || *scheme == '\0') ? "http://" + chosen : chosen;
  }
  HTProxy_deleteAll();
  HTGateway_deleteAll();
  if (setUser) init();
  if (!proxyInUse.empty()) {
    HTGateway_add("ftp", proxyInUse.c_str());
    HTProxy_add("http", proxyInUse.c_str());
    HTProxy_add("https", proxyInUse.c_str());
  }
  if (traceLevel() >= kTraceLevelActivity) {
    traceLine("[ProtocolComponentImpl::setTransientProxy()] Set proxy to \"" + hideUserInfo(chosen) + "\"",
              kTraceLevelActivity);
  }
}

void ProtocolComponentImpl::setProxiesEnabled(bool enabled) {
  std::lock_guard<Sync> hold(*owner);
  if (enabled == proxiesEnabled) return;
  if (!enabled) {
    init();
    setTransientProxy("", false, true);
  } else {
    setTransientProxy(userProxy, false, true);
  }
  proxiesEnabled = enabled;
}

void ProtocolComponentImpl::haltWithError(const std::string& message, int code) {
  try {
    std::lock_guard<Sync> hold(*owner);
    DepthGuard depth(haltDepth_);
    if (code < kFirstErrorCode) {
      responseCode = kInvalidErrorCode.code;
      responseText = kInvalidErrorCode.text;
    } else if (code >= kFirstComponentCode) {
      responseCode = code;
      responseText = message;
    }
    while (!responseText.empty() && (responseText.back() == '\r' || responseText.back() == '\n')) {
      responseText.pop_back();
    }
    if (!responseText.empty() && responseText.back() != '.') responseText += '.';
    const uint32_t shownId = (id >= 1 && id <= kLargestTracedId) ? id : 0;
    traceLine("[ID: " + std::to_string(shownId) + "][ERROR] " + std::to_string(code) + responseText, kTraceLevelErrors);
    if (haltDepth_ == 1) owner->stop();
  } catch (...) {
    traceLine(std::string("[ProtocolComponentImpl::haltWithError()]") + currentExceptionText(), kTraceLevelErrors);
  }
}

}  // namespace Vexlink
}  // namespace vantrel
