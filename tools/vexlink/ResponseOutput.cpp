// Writes one response: status line and header block as the server sent them
// (CRLF line ends kept, a blank line after), then the body bytes unchanged.
#include "tools/vexlink/ResponseOutput.h"

#include <cerrno>
#include <cstring>

#include "tools/vexlink/ExitStatus.h"
#include "tools/vexlink/LocalFiles.h"
#include "tools/vexlink/ServerText.h"

namespace vexlink_cli {

namespace {

using vantrel::kro::gen::MultiString;
using vantrel::Vexlink::Http;
using vantrel::Vexlink::ProtocolComponent;

constexpr int kUnauthorized = 401;
constexpr int kProxyAuthenticationRequired = 407;

bool startsWith(const char* text, const char* prefix) {
  return *prefix != '\0' && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

ResponseOutput::ResponseOutput(OutputPlan plan) : plan_(std::move(plan)) {}

ResponseOutput::~ResponseOutput() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ResponseOutput::open(std::string* error) {
  if (plan_.file.empty() || plan_.componentWritesFile || plan_.openWhenBodyStarts) return true;
  if (!openFile()) {
    *error = writeError_;
    return false;
  }
  return true;
}

bool ResponseOutput::openFile() {
  file_ = std::fopen(plan_.file.c_str(), "wb");
  if (file_ == nullptr && writeError_.empty())
    writeError_ = "cannot write '" + plan_.file + "': " + std::strerror(errno);
  return file_ != nullptr;
}

// Where the body that vexlink writes goes; null when its file cannot be
// opened (the error is kept and the bytes are dropped).
std::FILE* ResponseOutput::bodyOut() {
  if (plan_.file.empty()) return stdout;
  if (file_ == nullptr && plan_.openWhenBodyStarts && writeError_.empty()) openFile();
  return file_;
}

// The headers are complete once the body is being read, or when a response
// completed within one round. A transaction that failed is not a response.
// A challenge that the component may still answer is not final until the
// object completes: answering it redoes the transaction on the same object.
bool ResponseOutput::headersReady(Http& http) const {
  const ProtocolComponent::Status status = http.getStatus();
  const int code = http.getResponseCode();
  if (status == ProtocolComponent::Completed) return isHttpStatus(code);
  if (status != ProtocolComponent::TransferringResponseData) return false;
  return !(plan_.challengesMayBeAnswered && (code == kUnauthorized || code == kProxyAuthenticationRequired));
}

void ResponseOutput::afterRound(Http& http) {
  if (!headersSeen_) {
    if (!headersReady(http)) return;
    headersSeen_ = true;
    const int code = http.getResponseCode();
    const bool refused = plan_.failOnHttpError && isHttpStatus(code) && code >= kFirstFailingHttpStatus;
    bodyWanted_ = plan_.printBody && !refused;
    if (plan_.printHeaders && !refused) writeHeaders(http);
  }
  if (!bodyWanted_ || plan_.componentWritesFile) return;
  drainInto(bodyOut(), http);
}

void ResponseOutput::finish(Http& http) {
  afterRound(http);
  if (headersSeen_ && bodyWanted_ && plan_.componentWritesFile) appendLeftoverToFile(http);
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0 && writeError_.empty()) {
      writeError_ = "cannot write '" + plan_.file + "': " + std::strerror(errno);
    }
    file_ = nullptr;
  }
  if (std::fflush(stdout) != 0 && writeError_.empty()) {
    writeError_ = std::string("cannot write to standard output: ") + std::strerror(errno);
  }
}

// Control characters of the server's text are shown escaped (ServerText.h).
void ResponseOutput::writeHeaders(Http& http) {
  const char* statusLine = http.getStatusLine();
  const char* headers = http.getResponseHeaders();
  std::string text;
  // A header block carried over from an earlier piece may begin with the
  // status line itself: print it once.
  if (!startsWith(headers, statusLine)) text = statusLine;
  text += headers;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  text += "\r\n";
  const std::string shown = printableServerLines(text);
  write(stdout, shown.data(), shown.size());
}

// The received bytes leave the object's response as they are written, so a
// large body is never held whole.
void ResponseOutput::drainInto(std::FILE* out, Http& http) {
  MultiString& response = http.getResponse();
  while (!response.Empty()) {
    const char* bytes = response.Peek();
    const std::size_t length = response.TopLength();
    if (bytes != nullptr && out != nullptr) write(out, bytes, length);
    response.Pop();
  }
}

// The component's download writes only a successful body: the body of any
// other response is what stayed in the object, and goes to the file that
// vexlink writes (the temporary beside the target, renamed over it when the
// response is kept).
void ResponseOutput::appendLeftoverToFile(Http& http) {
  MultiString& response = http.getResponse();
  if (response.Empty()) return;
  std::FILE* out = std::fopen(plan_.file.c_str(), "wb");
  if (out == nullptr) {
    if (writeError_.empty()) writeError_ = "cannot write '" + plan_.file + "': " + std::strerror(errno);
    return;
  }
  drainInto(out, http);
  if (std::fclose(out) != 0 && writeError_.empty()) {
    writeError_ = "cannot write '" + plan_.file + "': " + std::strerror(errno);
  }
}

void ResponseOutput::write(std::FILE* out, const char* bytes, std::size_t length) {
  if (writeAll(out, bytes, length) || !writeError_.empty()) return;
  writeError_ = out == stdout ? std::string("cannot write to standard output: ") + std::strerror(errno)
                              : "cannot write '" + plan_.file + "': " + std::strerror(errno);
}

}  // namespace vexlink_cli
