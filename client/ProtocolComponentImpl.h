// The private state of every protocol component: engine request, capture of
// the raw response, status, response and request data, callbacks, proxies
// and time-out, with the one error path of the client (haltWithError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/ComponentErrors.h"
#include "client/VexlinkHttp.h"
#include "hostbridge/KroGen.h"
#include "hostbridge/Timer.h"

struct HTChunk;
struct HTParentAnchor;
struct HTRequest;
struct HTStream;

namespace vantrel {
namespace Vexlink {

// The per-object pump that Http::pump runs for each live object.
typedef void (*PumpFunction)(ProtocolComponent* component);

// Seconds on the monotonic clock: the time base of last activity and time-outs.
int64_t nowSeconds();

class ProtocolComponentImpl {
 public:
  static constexpr uint32_t kGuard1 = 0x08090A0Bu;
  static constexpr uint32_t kGuard2 = 0x0C0D0E0Fu;
  // Minimum copied block size of the request data.
  static constexpr std::size_t kRequestDataBlockSize = 16384;
  // Ids from 1 to this are written in error lines; others are written as 0.
  static constexpr uint32_t kLargestTracedId = 999999;

  explicit ProtocolComponentImpl(ProtocolComponent* owner);
  ProtocolComponentImpl(const ProtocolComponentImpl&) = delete;
  ProtocolComponentImpl& operator=(const ProtocolComponentImpl&) = delete;
  // Deletes the engine request (closing its connection), the entity anchor
  // and the capture chunk.
  ~ProtocolComponentImpl();

  // The state of component when it passes the integrity test (the object and
  // its state exist and both guard words are intact); otherwise null, traced.
  static ProtocolComponentImpl* getProtocolComponentImpl(const ProtocolComponent* component);
  bool intact() const;

  // Reinitialises the state: new engine request, everything cleared, Idle.
  void init();
  // As init, but an existing engine request (and its connection) is kept,
  // the capture chunk is emptied and the status stays Completed.
  void reset();

  void setStatus(ProtocolComponent::Status status);
  bool isWaiting() const;
  // Calls the component callback with (owner, user data).
  void maybeCallBack();
  // Appends received body bytes to the response data.
  void addContentString(const char* bytes, std::size_t length);
  // Throws the std::string "Invalid request data." for null data or length 0.
  void addRequestData(const char* data, std::size_t length, ProtocolComponent::RequestDataDisposition disposition);
  void addRequestData(const kro::gen::MultiString& data, ProtocolComponent::RequestDataDisposition disposition);
  // Makes proxy the one the engine routes requests through (see the file).
  void setTransientProxy(const std::string& proxy, bool setUser, bool force);
  void setProxiesEnabled(bool enabled);
  bool hasUserProxy() const { return !userProxy.empty(); }
  // Ends the transaction: stores code and message, traces the error line and
  // stops the owner.
  void haltWithError(const std::string& message, int code);
  void haltWithError(const ComponentError& error) { haltWithError(error.text, error.code); }
  // last activity := now.
  void touch();
  // Forgets the captured bytes. Only the bytes held are wiped, not the whole
  // allocation, which keeps the size of the largest piece read so far: a
  // response of a few hundred bytes costs no more than its own size.
  void emptyCapture();

  // Deletes the engine request; the capture stream goes with it (the engine
  // request frees its output stream).
  void deleteEngineRequest();
  // Deletes the engine request, the entity anchor and the capture chunk.
  void releaseEngineObjects();
  // A new engine request with this state as its context and the body writer
  // as its post callback.
  void makeEngineRequest();

  // The state. The two guard words stand first and last, so that intact()
  // recognises a record that was released or overwritten.
  uint32_t guard1 = kGuard1;
  ProtocolComponent* owner;
  uint32_t id;
  HTRequest* request = nullptr;
  HTParentAnchor* entityAnchor = nullptr;
  HTChunk* capture = nullptr;
  HTStream* captureStream = nullptr;
  int responseCode = 0;
  std::string responseText;
  uint64_t downloaded = 0;
  kro::gen::MultiString responseData;
  ProtocolComponent::Callback callback = nullptr;
  void* userData = nullptr;
  bool statusChanged = false;
  int callbackInterval = 0;  // 0 none, -1 every pump, else milliseconds
  Vantrel::Kro::Timer intervalTimer;
  int64_t lastActivity;
  int timeout = -1;  // seconds, -1 none
  PumpFunction pump = nullptr;
  kro::gen::MultiString requestData;
  uint64_t requestTotal = 0;
  uint64_t sent = 0;
  uint64_t blockOffset = 0;
  ProtocolComponent::RequestDataDisposition disposition = ProtocolComponent::ConsumeRequestData;
  ProtocolComponent::Status status = ProtocolComponent::Idle;
  bool finished = false;
  uint32_t guard2 = kGuard2;
  bool proxiesEnabled = true;
  std::string proxyInUse;
  std::string userProxy;

 private:
  void clearForNewTransaction();

  int haltDepth_ = 0;
};

// The body writer registered as every engine request's post callback.
int outputCallback(HTRequest* request, HTStream* target);

}  // namespace Vexlink
}  // namespace vantrel
