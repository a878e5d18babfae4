// The process-wide pump, the per-object pump, the request-body writer and the
// blocking wait. The pump destroys the objects handed to deleteSoon, drives
// each live object's connection through the engine and answers the number of
// live objects.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "client/HttpImplInternals.h"
#include "client/LiveObjects.h"
#include "client/ProtocolComponentImpl.h"
#include "client/Setup.h"
#include "client/TraceLog.h"
#include "engine/HTChunk.h"
#include "engine/HTEvtLst.h"
#include "engine/HTHost.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTError.h"
#include "engine/HTStream.h"
#include "engine/HTTP.h"
#include "engine/ssl/HTSSL.h"
#include "platform/Kernel.h"

namespace vantrel {
namespace Vexlink {

const int HttpImpl::msecsToSleep = 5;
const unsigned long HttpImpl::sixtiethsOfASecToSleep = 1;

namespace {

// A kept connection idle for longer than this is closed.
constexpr int64_t kIdleConnectionSeconds = 10;
// The body goes out in pieces of at most this size.
constexpr std::size_t kBodyPieceBytes = 32768;
// Kept request data is copied out through a buffer of this size.
constexpr std::size_t kKeptCopyBytes = 65536;

// Nested pumps (a callback that blocks on another object) run inside an
// outer one: only the outermost destroys objects, and no object's own pump
// runs twice at once.
int gPumpDepth = 0;
std::set<const HttpImpl*> gPumping;

class DepthHold {
 public:
  DepthHold() { ++gPumpDepth; }
  ~DepthHold() { --gPumpDepth; }
  DepthHold(const DepthHold&) = delete;
  DepthHold& operator=(const DepthHold&) = delete;
};

class PumpingHold {
 public:
  explicit PumpingHold(const HttpImpl* object) : object_(object) { gPumping.insert(object); }
  ~PumpingHold() { gPumping.erase(object_); }
  PumpingHold(const PumpingHold&) = delete;
  PumpingHold& operator=(const PumpingHold&) = delete;

 private:
  const HttpImpl* object_;
};

// The 602 failure of the phase the transaction stopped in.
const ComponentError& phaseFailure(ProtocolComponent::Status status) {
  if (status == ProtocolComponent::Connecting) return kCouldNotConnect;
  if (status == ProtocolComponent::SendingRequest) return kNotReceivingData;
  return kStoppedResponding;
}

void failNoResponse(ProtocolComponentImpl& state) { state.haltWithError(phaseFailure(state.status)); }

// The response broke (a parse failure, the connection's end): its error.
// Where it was a proxy's reply to a CONNECT, the https URL could not be
// reached at all.
void failResponse(HttpImpl& object, ProtocolComponentImpl& state, const ParseOutcome& outcome) {
  if (HttpImplInternals::progress(object).proxyReply) {
    traceLine("[Http] The proxy's reply to CONNECT broke: " + outcome.message, kTraceLevelErrors);
    state.haltWithError(kCouldNotConnect);
    return;
  }
  state.haltWithError(outcome.message, outcome.code);
}

// A proxy refused the tunnel of an https URL (once its challenge was answered
// or given up): the URL could not be reached, and the proxy's reply, traced,
// is never taken for the URL's response.
void refuseTunnel(ProtocolComponentImpl& state) {
  traceLine("[Http] The proxy refused the tunnel: " + std::to_string(state.responseCode) + " " + state.responseText,
            kTraceLevelErrors);
  state.responseData.Clear();
  state.haltWithError(kCouldNotConnect);
}

// The reason of the first error the request records at `where`, or null
// when there is none.
const char* errorRecordedAt(HTRequest* request, const char* where) {
  HTList* cursor = HTRequest_error(request);
  while (auto* error = static_cast<HTError*>(HTList_nextObject(&cursor))) {
    const char* location = HTError_location(error);
    if (location != nullptr && strcmp(location, where) == 0) {
      const char* reason = HTError_parameter(error);
      return reason != nullptr ? reason : "";
    }
  }
  return nullptr;
}

// The reason the TLS layer gave for a connection it could not make (a failed
// handshake or a refused server certificate), or null when none is recorded.
const char* tlsConnectFailure(HTRequest* request) { return errorRecordedAt(request, HTSSL_CONNECT_FAILURE); }

int64_t millisecondsOf(const Vantrel::Kro::TimeValue& value) {
  return static_cast<int64_t>(value.seconds) * 1000 + value.milliseconds;
}

// The body is all out: the response is what the connection waits for now.
void bodyComplete(ProtocolComponentImpl& state, HTRequest* request) {
  state.setStatus(ProtocolComponent::AwaitingResponse);
  HTNet* net = HTRequest_net(request);
  HTHost* host = HTNet_host(net);
  HTHost_unregister(host, net, HTEvent_WRITE);
  HTHost_register(host, net, HTEvent_READ);
}

// The next piece of the request body: its bytes and length (0 when the host
// has not added them yet).
std::size_t nextPiece(ProtocolComponentImpl& state, const char** bytes) {
  static std::vector<char> copy(kKeptCopyBytes);
  const uint64_t left = state.requestTotal - state.sent;
  const std::size_t most = static_cast<std::size_t>(std::min<uint64_t>(left, kBodyPieceBytes));
  kro::gen::MultiString& data = state.requestData;
  if (state.disposition == ProtocolComponent::KeepRequestData) {
    const std::size_t available = data.Length() > state.sent ? static_cast<std::size_t>(data.Length() - state.sent) : 0;
    const std::size_t take = std::min(most, available);
    if (take == 0) return 0;
    const std::size_t got =
        data.Subset(static_cast<std::size_t>(state.sent), static_cast<std::size_t>(state.sent) + take, copy.data());
    *bytes = copy.data();
    return got;
  }
  while (!data.Empty() && data.TopLength() == 0) data.Pop();
  if (data.Empty() || data.TopLength() <= state.blockOffset) return 0;
  *bytes = data.Peek() + state.blockOffset;
  return std::min<std::size_t>(most, static_cast<std::size_t>(data.TopLength() - state.blockOffset));
}

void pieceSent(ProtocolComponentImpl& state, std::size_t length) {
  state.sent += length;
  if (state.disposition == ProtocolComponent::ConsumeRequestData) {
    state.blockOffset += length;
    if (state.blockOffset >= state.requestData.TopLength()) {
      state.requestData.Pop();
      state.blockOffset = 0;
    }
  }
}

// Whether the engine has ended the request's net. The end of a CONNECT that
// opened no tunnel is kept from the finish filter (the tunnel filter stops
// the after-filters there), so a refused CONNECT whose reply has come has
// ended once its net is gone: a reply delimited by the close is whole then.
bool netEnded(HttpImpl& object, const ProtocolComponentImpl& state) {
  if (state.finished) return true;
  return HTRequest_method(state.request) == METHOD_CONNECT && HTRequest_net(state.request) == nullptr &&
         HttpImplInternals::progress(object).anyByte;
}

// Whether the net's connection is open with nothing waiting on it: a server
// that has closed it, or sent more than its response, leaves it readable.
bool connectionIdle(HTNet* net) {
  const SOCKET socket = HTNet_socket(net);
  if (socket < 0) return false;
  int readable = 1, writable = 0, exception = 1;
  return HTEventList_pollSocket(socket, &readable, &writable, &exception) == 0;
}

// Whether the proxy connection of a refused CONNECT can carry the redo's
// CONNECT: the proxy keeps it (the reply's framing and its Connection and
// Proxy-Connection headers already said so) and has neither closed it nor
// sent more since (a CONNECT whose connection ends unanswered is not sent
// again, so a dead connection is left now). No body byte went out on it: the
// body follows the tunnel.
bool proxyConnectionReusable(const ProtocolComponentImpl& state, HTNet* net) {
  return state.sent == 0 && connectionIdle(net);
}

}  // namespace

// ---------------------------------------------------------------- Http::pump

int Http::pump() {
  try {
    if (!httpLayerReady() && !initHttpLayer()) {
      traceLine("[Http::pump()] Could not initialize library", kTraceLevelErrors);
      return 0;
    }
    DepthHold depth;
    if (gPumpDepth == 1) {
      while (HttpImpl* object = takeNextDeletion()) delete object;
    }
    // Callbacks may add objects to the list or take them off it: the round
    // walks the objects that were live at its start and are live still.
    const std::vector<HttpImpl*> round(liveObjects().begin(), liveObjects().end());
    for (HttpImpl* object : round) {
      if (!isLiveObject(object)) continue;
      ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(object);
      if (state == nullptr) continue;
      if (state->pump != nullptr && state->status != Idle && gPumping.count(object) == 0) state->pump(object);
      if (!isLiveObject(object)) continue;
      if (state->statusChanged) {
        state->statusChanged = false;
        state->maybeCallBack();
        if (!isLiveObject(object)) continue;
      }
      Callback host = HttpImplInternals::hostCallback(*object);
      if (host == nullptr || state->callbackInterval == 0) continue;
      const bool due =
          state->callbackInterval == -1 || millisecondsOf(state->intervalTimer.Elapsed()) > state->callbackInterval;
      if (!due) continue;
      state->intervalTimer.Reset();
      state->intervalTimer.Start();
      host(object, HttpImplInternals::hostUserData(*object));
    }
    return static_cast<int>(liveObjectCount());
  } catch (...) {
    traceLine("[Http::pump()] " + currentExceptionText(), kTraceLevelErrors);
    return 0;
  }
}

// ---------------------------------------------------------------- one object

void httpPumpInstance(ProtocolComponent* component) {
  HttpImpl* object = HttpImplInternals::fromComponent(component);
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(component);
  if (object == nullptr || state == nullptr) return;
  std::lock_guard<Sync> hold(*object);
  PumpingHold pumping(object);
  try {
    HttpImplInternals::pumpObject(*object, *state);
  } catch (...) {
    state->haltWithError("[httpPumpInstance()] " + currentExceptionText(), kInternalErrorCode);
  }
}

void HttpImplInternals::pumpObject(HttpImpl& object, ProtocolComponentImpl& state) {
  if (state.status == ProtocolComponent::Completed) {
    if (HTRequest_net(state.request) != nullptr && nowSeconds() - state.lastActivity > kIdleConnectionSeconds) {
      state.deleteEngineRequest();
    }
    return;
  }
  if (state.status == ProtocolComponent::Idle) return;

  if (state.status <= ProtocolComponent::SendingRequest &&
      (state.sent < state.requestTotal || state.status == ProtocolComponent::Connecting) && state.statusChanged) {
    state.statusChanged = false;
    state.maybeCallBack();
    if (!state.isWaiting()) return;
  }

  // What the parser holds goes on first, a bounded amount each round; the
  // connection is read again once it has been handed on.
  if (parserBusy(object)) {
    continueParsing(object, state);
    return;
  }

  HTNet* net = HTRequest_net(state.request);
  const SOCKET socket = HTNet_socket(net);
  if (net == nullptr || socket < 0) {
    // A tunnel that could not be used ends its CONNECT's net before any
    // reply reached the capture.
    if (netEnded(object, state) || errorRecordedAt(state.request, HTTP_TUNNEL_FAILURE) != nullptr) {
      handleConnectionEnd(object, state);
    } else {
      failNoResponse(state);
    }
    return;
  }
  int readable = state.status > ProtocolComponent::Idle ? 1 : 0;
  int writable = state.status <= ProtocolComponent::AwaitingResponse ? 1 : 0;
  int exception = 1;
  const int ready = HTEventList_pollSocket(socket, &readable, &writable, &exception);
  if (ready < 0) {
    failNoResponse(state);
    return;
  }
  if (ready < 1 || (state.status == ProtocolComponent::AwaitingResponse && !readable)) {
    if (state.timeout >= 0 && nowSeconds() - state.lastActivity > state.timeout) {
      failNoResponse(state);
      return;
    }
    if (ready == 0) return;
  }
  if (exception) {
    failNoResponse(state);
    return;
  }

  if (readable) {
    // One piece per run: the engine reads at most 32,768 bytes, and the host
    // pumps again at once while the transfer moves.
    HTNet_execute(net, HTEvent_READ);
  } else if (writable) {
    HTRequest* request = state.request;
    if (state.sent < state.requestTotal || state.status == ProtocolComponent::Connecting) {
      HTStream* input = HTRequest_inputStream(request);
      if (HTRequest_postCallback(request) != nullptr && input != nullptr &&
          HTRequest_method(request) != METHOD_CONNECT) {
        outputCallback(request, input);
      } else {
        HTNet_execute(net, HTEvent_WRITE);
      }
    } else {
      // Everything is in the engine: the head and body leave now, without
      // the delay the writer keeps for coalescing further pieces.
      HTRequest_setFlush(request, 1);
      if (HTHost_forceFlush(HTNet_host(net)) == HT_OK && state.status != ProtocolComponent::AwaitingResponse) {
        state.setStatus(ProtocolComponent::AwaitingResponse);
      }
    }
  }
  // The engine's calls may have ended the net: nothing of it is used below.
  if (state.isWaiting()) takeCaptured(object, state);
}

// Parses what the engine has captured, and ends the transaction when that
// completes or breaks the response, or when the connection has ended.
void HttpImplInternals::takeCaptured(HttpImpl& object, ProtocolComponentImpl& state) {
  const int captured = HTChunk_size(state.capture);
  if (captured > 0) {
    state.touch();
    state.statusChanged = true;
    const ParseOutcome outcome = parsePiece(object, HTChunk_data(state.capture), static_cast<std::size_t>(captured));
    state.emptyCapture();
    if (settleOutcome(object, state, outcome)) return;
  }
  if (netEnded(object, state) && state.isWaiting()) handleConnectionEnd(object, state);
}

void HttpImplInternals::continueParsing(HttpImpl& object, ProtocolComponentImpl& state) {
  state.touch();
  state.statusChanged = true;
  settleOutcome(object, state, resumeParsing(object));
}

bool HttpImplInternals::settleOutcome(HttpImpl& object, ProtocolComponentImpl& state, const ParseOutcome& outcome) {
  if (outcome.kind == ParseOutcome::Failed) {
    failResponse(object, state, outcome);
    return true;
  }
  if (outcome.kind == ParseOutcome::Complete) {
    completeResponse(object, state);
    return true;
  }
  return false;
}

void HttpImplInternals::handleConnectionEnd(HttpImpl& object, ProtocolComponentImpl& state) {
  // Bytes still to be handed on come first; the end is taken after them.
  if (!state.isWaiting() || parserBusy(object)) return;
  // A connection whose handshake failed or whose certificate was refused was
  // never made: the transaction could not connect, and redoing it would meet
  // the same refusal.
  if (const char* reason = tlsConnectFailure(state.request)) {
    traceLine(std::string("[Http] TLS connection failed: ") + reason, kTraceLevelErrors);
    state.haltWithError(kCouldNotConnect);
    return;
  }
  if (const char* reason = errorRecordedAt(state.request, HTTP_TUNNEL_FAILURE)) {
    traceLine(std::string("[Http] The tunnel could not be used: ") + reason, kTraceLevelErrors);
    state.haltWithError(kCouldNotConnect);
    return;
  }
  if (!progress(object).anyByte) {
    if (mayRedoSilently(object)) {
      object.redoTransaction();
    } else {
      state.haltWithError(kConnectionClosedEarly);
    }
    return;
  }
  // Over TLS, an end without the closure alert may be anybody's cut.
  progress(object).closedWithoutClosure = errorRecordedAt(state.request, HTSSL_TRUNCATED) != nullptr;
  const ParseOutcome outcome = connectionEnded(object);
  if (outcome.kind == ParseOutcome::Complete) {
    completeResponse(object, state);
  } else {
    failResponse(object, state, outcome);
  }
}

void HttpImplInternals::completeResponse(HttpImpl& object, ProtocolComponentImpl& state) {
  const ResponseProgress& p = progress(object);
  HTNet* net = HTRequest_net(state.request);
  HTHost* host = HTNet_host(net);
  HTHost_unregister(host, net, HTEvent_READ);
  HTHost_unregister(host, net, HTEvent_WRITE);
  // A refused CONNECT leaves a connection to the proxy, not a tunnel: it is
  // kept only for the redo's CONNECT (an NTLM handshake needs its three
  // legs on one connection), never for a later transaction.
  const bool refusedConnect = HTRequest_method(state.request) == METHOD_CONNECT;
  const bool keep = p.keepConnection && net != nullptr && !state.finished &&
                    (refusedConnect ? proxyConnectionReusable(state, net) : state.sent == state.requestTotal);
  const bool keepForNext = keep && !refusedConnect;
  const int code = state.responseCode;
  int& retries = object.authenticationRetryCount_;
  if ((code == 401 || code == 407) && object.authenticationCallback_ != nullptr &&
      retries < kMaxAuthenticationRetries) {
    // The challenge is answered after its whole response has come, so that
    // its connection can carry the answer (a handshake such as NTLM's needs
    // the same connection). A server that closed it after the challenge,
    // without saying so, gets the answer on a new one.
    ++retries;
    object.authenticationCallback_(static_cast<Http*>(&object), object.authenticationUserData_);
    if (state.status == ProtocolComponent::Completed) {
      if (!keepForNext) state.deleteEngineRequest();
      if (refusedConnect) refuseTunnel(state);
      return;
    }
    state.setStatus(ProtocolComponent::Completed);
    object.stop();
    if (!keep || !connectionIdle(net)) state.deleteEngineRequest();
    object.redoTransaction();
    return;
  }
  if (refusedConnect) {
    state.deleteEngineRequest();
    refuseTunnel(state);
    return;
  }
  state.setStatus(ProtocolComponent::Completed);
  object.stop();
  if (!keepForNext) state.deleteEngineRequest();
}

// ---------------------------------------------------------------- body writer

int outputCallback(HTRequest* request, HTStream* target) {
  try {
    auto* state = static_cast<ProtocolComponentImpl*>(HTRequest_context(request));
    if (state == nullptr || !state->intact() || target == nullptr) return -1;
    std::lock_guard<Sync> hold(*state->owner);
    if (state->status > ProtocolComponent::SendingRequest) return HT_LOADED;
    if (state->status != ProtocolComponent::SendingRequest) state->setStatus(ProtocolComponent::SendingRequest);
    state->maybeCallBack();
    // The callback may have ended the transaction, and the request with it.
    if (!state->intact() || state->request != request || state->status != ProtocolComponent::SendingRequest) {
      return HT_ERROR;
    }
    if (state->sent >= state->requestTotal) {
      bodyComplete(*state, request);
      return HT_LOADED;
    }
    const char* bytes = nullptr;
    const std::size_t length = nextPiece(*state, &bytes);
    if (length == 0) return HT_OK;
    const int status = (*target->isa->put_block)(target, bytes, static_cast<int>(length));
    if (status == HT_WOULD_BLOCK) return status;
    state->touch();
    if (status == HT_PAUSE) return status;
    if (status != HT_OK && status != HT_LOADED) {
      if (status < 0) return status;
      (*target->isa->flush)(target);
      return status;
    }
    pieceSent(*state, length);
    (*target->isa->flush)(target);
    if (status == HT_LOADED || state->sent >= state->requestTotal) {
      bodyComplete(*state, request);
      return HT_LOADED;
    }
    return status;
  } catch (...) {
    traceLine("[outputCallback()]" + currentExceptionText(), kTraceLevelErrors);
    return -1;
  }
}

// ---------------------------------------------------------------- waiting

void HttpImpl::blockTillDone() {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(this);
  if (state == nullptr) return;
  try {
    std::lock_guard<Sync> hold(*this);
    // A transaction that was never started never completes; nor does one
    // waited for from a callback inside its own pump, which cannot run again
    // until that callback returns.
    if (gPumping.count(this) != 0) return;
    while (state->status != Completed && state->status != Idle && state->status != Invalid) {
      Http::pump();
      platform::sleepMs(static_cast<uint32_t>(msecsToSleep));
    }
  } catch (...) {
    state->haltWithError("[ProtocolComponent::blockTillDone()] " + currentExceptionText(), kInternalErrorCode);
  }
}

}  // namespace Vexlink
}  // namespace vantrel
