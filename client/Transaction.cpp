// Starting a transaction on an object: connection reuse, building the engine
// request, trying the proxies for the URL in order, and redoing a transaction
// after an authentication challenge or a lost connection.
#include <cctype>
#include <mutex>

#include "client/ComponentErrors.h"
#include "client/ComponentException.h"
#include "client/HeaderText.h"
#include "client/HttpImplInternals.h"
#include "client/TraceLog.h"
#include "engine/HTAccess.h"
#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTChunk.h"
#include "engine/HTEvtLst.h"
#include "engine/HTHost.h"
#include "engine/HTLink.h"
#include "engine/HTMemory.h"
#include "engine/HTMethod.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

namespace {

// An open connection is reused only while its last activity is this recent.
constexpr int64_t kReuseSeconds = 10;
constexpr const char* kBodyFormat = "application/octet-stream";
constexpr const char* kRawOutputFormat = "www/void";

// The engine method of each transaction code (HEAD ... UNLOCK).
const HTMethod kEngineMethods[] = {METHOD_INVALID, METHOD_HEAD,   METHOD_GET,   METHOD_POST,     METHOD_OPTIONS,
                                   METHOD_PUT,     METHOD_DELETE, METHOD_TRACE, METHOD_PROPFIND, METHOD_PROPPATCH,
                                   METHOD_MKCOL,   METHOD_COPY,   METHOD_MOVE,  METHOD_LOCK,     METHOD_UNLOCK};
static_assert(sizeof(kEngineMethods) / sizeof(kEngineMethods[0]) == 15, "one engine method per transaction");

// A URL with a line break would cut the request line.
bool hasLineBreak(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') return true;
  }
  return false;
}

ProtocolComponentImpl* stateOf(const ProtocolComponent* component) {
  return ProtocolComponentImpl::getProtocolComponentImpl(component);
}

// The URL checks of a transaction start: false after ending it with 603.
bool urlAccepted(ProtocolComponentImpl& state, const char* url) {
  if (url == nullptr || *url == '\0') {
    state.haltWithError(kNoUrl);
    return false;
  }
  if (hasLineBreak(url)) {
    state.haltWithError(kInvalidUrl);
    return false;
  }
  kro::gen::ParsedUrl parsed(url);
  const char* scheme = parsed.Protocol();
  if (scheme != nullptr && *scheme != '\0' && !equalsNoCase(scheme, "http") && !equalsNoCase(scheme, "https")) {
    state.haltWithError(kInvalidProtocol);
    return false;
  }
  return true;
}

std::string textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The trace line of an error, as the one error path writes it, for a proxy
// attempt that failed while others are left to try.
void traceAttemptFailure(const ProtocolComponentImpl& state, int code, const std::string& message) {
  const uint32_t id = (state.id >= 1 && state.id <= ProtocolComponentImpl::kLargestTracedId) ? state.id : 0;
  traceLine("[ID: " + std::to_string(id) + "][ERROR] " + std::to_string(code) + message, kTraceLevelErrors);
}

// Lets the previous body anchor go: the request first, then the document
// (not the engine's) and the anchor itself.
void releaseEntityAnchor(ProtocolComponentImpl& state) {
  HTRequest_setEntityAnchor(state.request, nullptr);
  if (state.entityAnchor != nullptr) {
    HTAnchor_setDocument(state.entityAnchor, nullptr);
    HTAnchor_delete(state.entityAnchor);
    state.entityAnchor = nullptr;
  }
}

void prepareOutput(ProtocolComponentImpl& state) {
  HTRequest_setOutputFormat(state.request, HTAtom_for(kRawOutputFormat));
  if (HTRequest_isConnected(state.request)) {
    HTRequest_rewind(state.request);
    state.emptyCapture();
    return;
  }
  HTChunk_delete(state.capture);
  state.capture = nullptr;
  state.captureStream = HTStreamToChunk(state.request, &state.capture, 0);
  HTRequest_setOutputStream(state.request, state.captureStream);
}

void prepareBody(ProtocolComponentImpl& state, HTMethod method, const kro::gen::MultiString& data, uint64_t length) {
  releaseEntityAnchor(state);
  HTRequest_setGnHd(state.request, HT_DEFAULT_GENERAL_MASK);
  if (!HTMethod_hasEntity(method) || (data.Empty() && length == 0)) return;
  state.requestData = data;
  state.requestTotal = length != 0 ? length : data.Length();
  HTRequest_addGnHd(state.request, HT_G_DATE);
  HTParentAnchor* entity = HTTmpAnchor(HTRequest_userProfile(state.request));
  if (entity == nullptr) throw ComponentException("Could not make the request body's anchor.");
  // The body goes out through the body writer; the document only marks the
  // anchor as one the client deletes itself.
  HTAnchor_setDocument(entity, &state.requestData);
  HTAnchor_setFormat(entity, HTAtom_for(kBodyFormat));
  HTAnchor_setLength(entity, static_cast<long>(state.requestTotal));
  HTRequest_setEntityAnchor(state.request, entity);
  HTLink_add(reinterpret_cast<HTAnchor*>(entity), reinterpret_cast<HTAnchor*>(HTRequest_anchor(state.request)), nullptr,
             method);
  state.entityAnchor = entity;
}

struct HeaderLine {
  std::string name;
  std::string value;
};

// Cuts header text into "Name: value" lines: trailing white space goes,
// leading blanks stay part of the name, the blanks between the colon and the
// value go (the engine writes one); lines without a colon are skipped. False
// when a line holds a CR.
bool cutHeaderLines(std::string text, std::vector<HeaderLine>& lines) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? std::string::npos : end + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.find('\r') != std::string::npos) return false;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t value = colon + 1;
    while (value < line.size() && isBlank(line[value])) ++value;
    lines.push_back({line.substr(0, colon), line.substr(value)});
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- steps

bool HttpImplInternals::applyExtraHeaders(HttpImpl& object, ProtocolComponentImpl& state) {
  std::vector<HeaderLine> lines;
  if (!cutHeaderLines(object.persistentHeaders_ + "\n" + object.transientHeaders_, lines)) return false;
  HTRequest_deleteExtraHeaderAll(state.request);
  bool typed = false;
  std::vector<const HeaderLine*> extra;
  for (const HeaderLine& line : lines) {
    // The engine writes the framing headers itself.
    if (equalsNoCase(line.name, "Content-Length") || equalsNoCase(line.name, "Host")) continue;
    if (equalsNoCase(line.name, "Content-Type")) {
      // A body has one type: the first line names it.
      if (!typed && state.entityAnchor != nullptr) {
        HTAnchor_setFormat(state.entityAnchor, HTAtom_for(trimBlanks(line.value).c_str()));
      }
      typed = true;
      continue;
    }
    extra.push_back(&line);
  }
  // The engine's list holds the newest header first: added from the last to
  // the first, the headers reach the wire in the order the host gave them.
  // Lines of the same name are all sent, each as given.
  for (auto it = extra.rbegin(); it != extra.rend(); ++it) {
    HTRequest_addExtraHeader(state.request, (*it)->name.c_str(), (*it)->value.c_str());
  }
  return true;
}

bool HttpImplInternals::canReuseConnection(HttpImpl&, ProtocolComponentImpl& state, const char* url) {
  if (state.status != ProtocolComponent::Completed || !HTRequest_isConnected(state.request)) return false;
  HTNet* net = HTRequest_net(state.request);
  const SOCKET socket = HTNet_socket(net);
  if (net == nullptr || socket < 0) return false;
  if (nowSeconds() - state.lastActivity > kReuseSeconds) return false;
  char* address = HTAnchor_address(reinterpret_cast<HTAnchor*>(HTRequest_anchor(state.request)));
  if (address == nullptr) return false;
  const std::string previousText = address;
  HTMemory_free(address);
  kro::gen::ParsedUrl previous(previousText.c_str());
  kro::gen::ParsedUrl next(url);
  if (!previous.Initialized() || !next.Initialized()) return false;
  if (textOrEmpty(previous.Host()) != textOrEmpty(next.Host()) || previous.Port() != next.Port() ||
      textOrEmpty(previous.Protocol()) != textOrEmpty(next.Protocol())) {
    return false;
  }
  // An idle connection has nothing to read: bytes or the end of the data
  // waiting there mean that the server has closed it or sent more than its
  // last response, and the next response would not be read cleanly.
  int readable = 1, writable = 0, exception = 1;
  return HTEventList_pollSocket(socket, &readable, &writable, &exception) == 0;
}

void HttpImplInternals::launchOnOpenConnection(HttpImpl& object, ProtocolComponentImpl& state) {
  state.finished = false;
  state.setStatus(ProtocolComponent::Connecting);
  HTRequest_rewind(state.request);
  HTNet* net = HTRequest_net(state.request);
  HTHost_register(HTNet_host(net), net, HTEvent_WRITE);
  HTNet_execute(net, HTEvent_BEGIN);
  HTNet_execute(net, HTEvent_WRITE);
  if (HTRequest_net(state.request) == nullptr) object.redoTransaction();
}

void HttpImplInternals::launchNewConnection(HttpImpl& object, ProtocolComponentImpl& state, const char* url) {
  const std::vector<std::string> proxies = object.getProxiesForURL(url);
  const std::string method = transactionName(object.transParams_.transaction);
  std::size_t next = 0;
  for (;;) {
    const std::string entry = next < proxies.size() ? proxies[next] : std::string();
    ++next;
    state.setTransientProxy(entry, false, false);
    state.finished = false;
    if (HTLoad(state.request, 0) == 1 && !state.finished) {
      state.setStatus(ProtocolComponent::Connecting);
      traceLine("[Http::startTransaction] Successfully initiated " + method + ":" + hideUserInfo(url),
                kTraceLevelActivity);
      return;
    }
    if (next >= proxies.size()) {
      state.haltWithError(kHostNotFound);
      return;
    }
    // Another proxy is left: the failed attempt is reported, but the object
    // (and the body it may carry) stays ready for the next one.
    traceAttemptFailure(state, kHostNotFoundCode, "Host not found.");
  }
}

bool HttpImplInternals::mayRedoSilently(HttpImpl& object) {
  const ResponseProgress& p = progress(object);
  if (p.anyByte) return false;
  // One silent redo per transaction; besides it, an attempt that went out on
  // a kept connection (an answer to a challenge on the challenged connection)
  // may find that the server has closed it meanwhile, and goes out once more
  // on a new connection, which a later redo does not reuse.
  if (object.redoCount_ != 0 && !p.reusedConnection) return false;
  switch (object.transParams_.transaction) {
    case Http::GET:
    case Http::HEAD:
    case Http::OPTIONS:
    case Http::TRACE:
    case Http::PROPFIND:
    case Http::PUT:
    case Http::DELETE:
      return true;
    default:
      // Another method may have had its effect although no answer came; only
      // a kept connection that the server had closed meanwhile is certain
      // not to have carried it.
      return p.reusedConnection;
  }
}

// ---------------------------------------------------------------- HttpImpl

void HttpImpl::startTransaction(Transaction transaction, const char* url, const char* headers,
                                const vantrel::kro::gen::MultiString& data, unsigned length,
                                const vantrel::kro::gen::CFilePath& in, const vantrel::kro::gen::CFilePath& out) {
  std::lock_guard<Sync> hold(*this);
  ProtocolComponentImpl* state = stateOf(this);
  if (state == nullptr) return;
  try {
    if (!urlAccepted(*state, url)) return;
    if (HttpImplInternals::canReuseConnection(*this, *state, url)) {
      reset();
      transientHeaders_.clear();
      allRequestHeaders_.clear();
    } else {
      if (state->request != nullptr) {
        state->deleteEngineRequest();
        state->setStatus(Completed);
      }
      init();
    }
    doTransaction(transaction, url, headers, data, length, in, out);
  } catch (...) {
    state->haltWithError("[HttpImpl::startTransaction()] " + currentExceptionText(), kInternalErrorCode);
  }
}

void HttpImpl::doTransaction(Transaction transaction, const char* url, const char* headers,
                             const vantrel::kro::gen::MultiString& data, unsigned length,
                             const vantrel::kro::gen::CFilePath& in, const vantrel::kro::gen::CFilePath& out) {
  std::lock_guard<Sync> hold(*this);
  ProtocolComponentImpl* state = stateOf(this);
  if (state == nullptr) return;
  try {
    if (traceLevel() >= kTraceLevelActivity) {
      traceLine(std::string("[Http::startTransaction] Initiating ") + transactionName(transaction) + ":" +
                    hideUserInfo(textOrEmpty(url)),
                kTraceLevelActivity);
    }
    if (!urlAccepted(*state, url)) return;
    const std::string target = url;
    if (headers != nullptr && *headers != '\0') {
      if (!transientHeaders_.empty() && transientHeaders_.back() != '\n') transientHeaders_ += "\r\n";
      transientHeaders_ += headers;
    }
    transParams_.closeFiles();
    transParams_.transaction = transaction;
    transParams_.URL = target;
    transParams_.data = data;
    transParams_.length = length;
    transParams_.persistentHeaders = persistentHeaders_;
    transParams_.transientHeaders = transientHeaders_;
    transParams_.inputFile = in;
    transParams_.outputFile = out;
    if (!HttpImplInternals::openTransactionFiles(*this, *state)) return;
    // An input file's size (64-bit) is the request length.
    const uint64_t bodyLength = transParams_.inputOpen ? transParams_.length : length;

    if (authenticationCallback_ != nullptr && authenticationRetryCount_ == -1) {
      // The callback is handed the Http object (a virtual base: its address
      // is not this one's).
      authenticationCallback_(static_cast<Http*>(this), authenticationUserData_);
      transParams_.persistentHeaders = persistentHeaders_;
      transParams_.transientHeaders = transientHeaders_;
    }
    if (state->request == nullptr) state->makeEngineRequest();

    prepareOutput(*state);
    if (transaction < HEAD || transaction > UNLOCK) {
      state->haltWithError(kUnknownTransaction);
      return;
    }
    const HTMethod method = kEngineMethods[transaction];
    // A refused CONNECT whose proxy connection was kept for the redo (an NTLM
    // handshake runs on one connection) goes out again on it as a CONNECT.
    const bool connectAgain =
        HTRequest_isConnected(state->request) && HTRequest_method(state->request) == METHOD_CONNECT;
    HTRequest_setMethod(state->request, method);
    if (connectAgain) {
      HTRequest_saveMethod(state->request);
      HTRequest_setMethod(state->request, METHOD_CONNECT);
    }
    kro::gen::ParsedUrl parsed(target.c_str());
    HTRequest_setAnchor(state->request, HTAnchor_findAddress(parsed.WholeURL()));
    HTRequest_addConnection(state->request, "Keep-Alive", "");
    prepareBody(*state, method, data, bodyLength);
    if (!HttpImplInternals::applyExtraHeaders(*this, *state)) {
      state->haltWithError(kInvalidRequestHeader);
      return;
    }

    const bool reused = HTRequest_isConnected(state->request) != 0;
    HttpImplInternals::resetResponse(*this, reused);
    if (reused) {
      HttpImplInternals::launchOnOpenConnection(*this, *state);
    } else {
      HttpImplInternals::launchNewConnection(*this, *state, target.c_str());
    }
  } catch (...) {
    state->haltWithError("[HttpImpl::doTransaction()] " + currentExceptionText(), kInternalErrorCode);
  }
}

void HttpImpl::doTransaction(const TransParams& params) {
  std::lock_guard<Sync> hold(*this);
  ProtocolComponentImpl* state = stateOf(this);
  if (state == nullptr) return;
  try {
    // The parameters may be the object's own, which the transaction rewrites.
    const TransParams copy(params);
    transientHeaders_ = copy.transientHeaders;
    persistentHeaders_ = copy.persistentHeaders;
    doTransaction(copy.transaction, copy.URL.c_str(), nullptr, copy.data, static_cast<unsigned>(copy.length),
                  copy.inputFile, copy.outputFile);
  } catch (...) {
    state->haltWithError("[HttpImpl::doTransaction()] " + currentExceptionText(), kInternalErrorCode);
  }
}

void HttpImpl::redoTransaction() {
  std::lock_guard<Sync> hold(*this);
  ProtocolComponentImpl* state = stateOf(this);
  if (state == nullptr) return;
  try {
    traceLine("[HttpImpl::redoTransaction()] ", kTraceLevelActivity);
    stop();
    TransParams copy(transParams_);
    copy.transientHeaders = transientHeaders_;
    copy.persistentHeaders = persistentHeaders_;
    if (state->disposition == KeepRequestData && !state->requestData.Empty()) copy.data = state->requestData;
    const int retries = authenticationRetryCount_;
    const int redos = redoCount_;
    reset();
    authenticationRetryCount_ = retries;
    redoCount_ = redos + 1;
    doTransaction(copy);
  } catch (...) {
    state->haltWithError("[HttpImpl::redoTransaction()] " + currentExceptionText(), kInternalErrorCode);
  }
}

}  // namespace Vexlink
}  // namespace vantrel
