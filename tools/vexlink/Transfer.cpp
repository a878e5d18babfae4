// Starts one transaction and drives the component's pump from vexlink's own
// loop: at once again after a round that moved bytes or changed the status,
// after a short, growing pause otherwise. The component's own time-out ends a
// transaction only when nothing arrives for that long, so a server that
// trickles a byte now and then would hold it for ever: the loop ends it when
// its whole time passes the -m limit, as common clients do.
#include "tools/vexlink/Transfer.h"

#include "tools/vexlink/IdleBackoff.h"
#include "tools/vexlink/ProgressBar.h"
#include "tools/vexlink/ResponseOutput.h"
#include "tools/vexlink/TraceEcho.h"

namespace vexlink_cli {

namespace {

using vantrel::kro::gen::MultiString;
using vantrel::Vexlink::Http;
using vantrel::Vexlink::ProtocolComponent;

// What a pump round can change; a round that changed none of it was idle.
struct Activity {
  ProtocolComponent::Status status;
  unsigned downloaded;
  unsigned uploaded;

  bool operator!=(const Activity& other) const {
    return status != other.status || downloaded != other.downloaded || uploaded != other.uploaded;
  }
};

Activity activityOf(Http& http) {
  return Activity{http.getStatus(), http.getContentDownloaded(), http.getContentUploaded()};
}

Transfer::Deadline deadlineOf(const TransactionRequest& request) {
  if (!request.limitSeconds) return std::nullopt;
  const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(*request.limitSeconds));
  return std::chrono::steady_clock::now() + limit;
}

bool hasMemoryBody(const TransactionRequest& request) {
  return request.body != nullptr && request.body->kind == RequestBody::Kind::Memory;
}

bool hasFileBody(const TransactionRequest& request) {
  return request.body != nullptr && request.body->kind == RequestBody::Kind::File;
}

void startGet(Http& http, const TransactionRequest& request) {
  if (request.downloadFile.empty()) {
    http.get(request.url.c_str(), request.headers.c_str());
    return;
  }
  const Http::FileSpec out(request.downloadFile.c_str(), 0);
  http.get(request.url.c_str(), out, request.headers.c_str());
}

// POST and PUT take the body from memory or from a file; without one they
// start with no body.
void startPostOrPut(Http& http, const TransactionRequest& request) {
  const bool post = request.method == Http::POST;
  const char* url = request.url.c_str();
  const char* headers = request.headers.c_str();
  if (hasFileBody(request)) {
    const Http::FileSpec in(request.body->filePath.c_str(), 0);
    post ? http.post(url, in, headers) : http.put(url, in, headers);
  } else if (hasMemoryBody(request)) {
    const std::string& bytes = request.body->bytes;
    const unsigned length = static_cast<unsigned>(bytes.size());
    post ? http.post(url, bytes.data(), length, headers) : http.put(url, bytes.data(), length, headers);
  } else {
    const unsigned noBody = 0;
    post ? http.post(url, noBody, headers) : http.put(url, noBody, headers);
  }
}

// The WebDAV methods go through the general entry point, which takes the
// body from memory only.
void startWebDav(Http& http, const TransactionRequest& request) {
  MultiString data;
  if (hasMemoryBody(request) && !request.body->bytes.empty()) {
    data.AppendCopyOfBuffer(request.body->bytes.data(), request.body->bytes.size());
  }
  http.method(request.method, request.url.c_str(), request.headers.c_str(), data);
}

}  // namespace

void startTransaction(Http& http, const TransactionRequest& request) {
  const char* url = request.url.c_str();
  const char* headers = request.headers.c_str();
  switch (request.method) {
    case Http::HEAD:
      http.head(url, headers);
      break;
    case Http::GET:
      startGet(http, request);
      break;
    case Http::POST:
    case Http::PUT:
      startPostOrPut(http, request);
      break;
    case Http::OPTIONS:
      http.options(url, headers);
      break;
    case Http::DELETE:
      http.del(url, headers);
      break;
    case Http::TRACE:
      http.trace(url, headers);
      break;
    default:
      startWebDav(http, request);
      break;
  }
}

Transfer::Transfer(Http& http, TraceEcho& trace, ProgressBar& progress)
    : http_(http), trace_(trace), progress_(progress) {}

Transfer::Outcome Transfer::run(const TransactionRequest& request, ResponseOutput& output) {
  progress_.begin(request.body != nullptr ? request.body->size : 0, !request.bodyToTerminal);
  const Deadline deadline = deadlineOf(request);
  startTransaction(http_, request);
  const Outcome outcome = pumpUntilComplete(output, deadline);
  output.finish(http_);
  trace_.copyNew();
  progress_.end();
  return outcome;
}

Transfer::Outcome Transfer::pumpUntilComplete(ResponseOutput& output, const Deadline& deadline) {
  IdleBackoff backoff;
  Activity last = activityOf(http_);
  while (!http_.isComplete()) {
    const ProtocolComponent::Status status = http_.getStatus();
    if (status == ProtocolComponent::Idle || status == ProtocolComponent::Invalid) return Outcome::NotStarted;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      http_.stop();
      trace_.copyNew();
      return Outcome::TimedOut;
    }
    // The pump answers the number of live objects, ours among them; 0 means
    // the round failed (the trace log says why).
    const int live = Http::pump();
    trace_.copyNew();
    if (live == 0) return Outcome::PumpFailed;
    output.afterRound(http_);
    const Activity now = activityOf(http_);
    if (now != last) {
      last = now;
      backoff.progressed();
    } else {
      backoff.idle();
    }
  }
  return Outcome::Completed;
}

}  // namespace vexlink_cli
