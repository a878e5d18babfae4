// Parsing the raw response the engine captures: the status line (RFC 9112
// section 4), the header block (section 5), interim 1xx responses (RFC 9110
// section 15.2), and how the body is delimited (RFC 9112 section 6.3). Every
// operation takes the bytes of one captured piece and carries what is not yet
// complete into the next one, so any split of the response parses the same.
#include "client/ResponseParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "client/HeaderText.h"
#include "client/HttpImplInternals.h"
#include "client/ProtocolComponentImpl.h"
#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

namespace {

constexpr std::size_t kStatusCodeDigits = 3;
// The largest declared length accepted: what fits a signed 64-bit count.
constexpr uint64_t kMaxDeclaredLength = 0x7FFFFFFFFFFFFFFFull;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// A line break inside a head is CR LF; a CR alone, or a NUL, makes the head
// malformed (it could smuggle a line past the parser).
bool hasStrayControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return true;
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return true;
  }
  return false;
}

// Checks a complete status line "VERSION SP 3DIGIT [SP reason] CR LF";
// answers the code, or 0 when the line is malformed.
int readStatusLine(const std::string& line, std::string& reason) {
  const std::size_t size = line.size();
  if (size < 2 || line[size - 2] != '\r' || line[size - 1] != '\n') return 0;
  const std::string body = line.substr(0, size - 2);
  if (body.find('\r') != std::string::npos || body.find('\0') != std::string::npos) return 0;
  const std::size_t space = body.find(' ');
  if (space == std::string::npos || space == 0) return 0;
  std::size_t i = space + 1;
  std::string digits;
  while (i < body.size() && body[i] != ' ') {
    if (!isDigit(body[i])) return 0;
    digits += body[i++];
  }
  if (digits.size() != kStatusCodeDigits) return 0;
  if (i < body.size()) ++i;  // the blank before the reason phrase
  reason = body.substr(i);
  return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
}

// The values of every header line named `name` (ignoring case) in a raw
// header block, as received.
std::vector<std::string> headerValues(const std::string& block, const char* name) {
  std::vector<std::string> values;
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && equalsNoCase(line.substr(0, colon), name)) {
      values.push_back(line.substr(colon + 1));
    }
    start = end + 1;
  }
  return values;
}

// The members of comma-separated list values, trimmed, in order (empty
// members kept out).
std::vector<std::string> listMembers(const std::vector<std::string>& values) {
  std::vector<std::string> members;
  for (const std::string& value : values) {
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      std::string member = trimBlanks(value.substr(start, comma - start));
      if (!member.empty()) members.push_back(member);
      start = comma + 1;
    }
  }
  return members;
}

// A Content-Length member: decimal digits only, within 63 bits.
bool readLength(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (result > (kMaxDeclaredLength - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

// Every Content-Length of the head must name the same valid length.
bool declaredLength(const std::string& block, bool& present, uint64_t& length) {
  const std::vector<std::string> members = listMembers(headerValues(block, "Content-Length"));
  present = !headerValues(block, "Content-Length").empty();
  if (!present) return true;
  if (members.empty()) return false;
  bool first = true;
  for (const std::string& member : members) {
    uint64_t value = 0;
    if (!readLength(member, value)) return false;
    if (!first && value != length) return false;
    length = value;
    first = false;
  }
  return true;
}

// The version of a status line: the text before its first blank.
std::string versionOf(const std::string& statusLine) { return statusLine.substr(0, statusLine.find(' ')); }

bool isHttp10(const std::string& statusLine) { return equalsNoCase(versionOf(statusLine), "HTTP/1.0"); }

// The transfer codings an HTTP/1.1 response lists, in order; an HTTP/1.0
// response has none (its Transfer-Encoding is not for it to send). "identity"
// is no coding at all: a body that lists only it is framed as if the header
// were not there, by its Content-Length or by the close.
std::vector<std::string> transferCodings(const std::string& statusLine, const std::string& block) {
  if (isHttp10(statusLine)) return {};
  std::string joined;
  for (const std::string& value : headerValues(block, "Transfer-Encoding")) joined += value + ",";
  std::vector<std::string> codings = parseCodingList(joined);
  codings.erase(std::remove(codings.begin(), codings.end(), "identity"), codings.end());
  return codings;
}

// Whether the server lets the connection carry another request
// (RFC 9112 section 9.3). A proxy may announce its close in
// Proxy-Connection, in place of or beside Connection.
bool connectionStaysOpen(const std::string& statusLine, const std::string& block) {
  bool close = false, keepAlive = false;
  for (const std::string& token : listMembers(headerValues(block, "Connection"))) {
    if (equalsNoCase(token, "close")) close = true;
    if (equalsNoCase(token, "keep-alive")) keepAlive = true;
  }
  for (const std::string& token : listMembers(headerValues(block, "Proxy-Connection"))) {
    if (equalsNoCase(token, "close")) close = true;
  }
  if (close) return false;
  return !isHttp10(statusLine) || keepAlive;
}

// How far a head block has got: still open, complete (the blank line seen),
// or too big.
enum class HeadScan { Incomplete, Complete, TooLarge };

// Appends bytes of a head block to `block` up to its blank line. `block`
// holds the lines received so far (each with its line end); the blank line
// itself is not kept. The status line's own line end has already been taken,
// so a block whose first line is blank is empty.
HeadScan scanHead(std::string& block, const char* data, std::size_t length, std::size_t& pos, std::size_t& headBytes) {
  while (pos < length) {
    const char* start = data + pos;
    const void* found = std::memchr(start, '\n', length - pos);
    const std::size_t take =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1 : length - pos;
    headBytes += take;
    if (headBytes > kMaxHeaderBlockBytes) return HeadScan::TooLarge;
    const std::size_t lineStart = block.rfind('\n') == std::string::npos ? 0 : block.rfind('\n') + 1;
    block.append(start, take);
    pos += take;
    if (found == nullptr) break;
    const std::size_t lineLength = block.size() - lineStart;
    const bool blank = lineLength == 1 || (lineLength == 2 && block[lineStart] == '\r');
    if (blank) {
      block.erase(lineStart);
      return HeadScan::Complete;
    }
  }
  return HeadScan::Incomplete;
}

}  // namespace

void ResponseProgress::reset(bool reused) {
  phase = ResponsePhase::StatusLine;
  framing = BodyFraming::None;
  anyByte = false;
  reusedConnection = reused;
  keepConnection = true;
  headBytes = 0;
  bodyLength = 0;
  bodyReceived = 0;
  decoder.clear();
}

// ---------------------------------------------------------------- HttpImpl

void HttpImpl::parseStatusLine(const char* data, int length, int* pos) {
  std::lock_guard<Sync> hold(*this);
  if (data == nullptr || pos == nullptr || length <= 0 || *pos < 0 || *pos >= length) return;
  std::size_t at = static_cast<std::size_t>(*pos);
  HttpImplInternals::takeStatusLine(*this, data, static_cast<std::size_t>(length), at);
  *pos = static_cast<int>(at);
}

void HttpImpl::parseHeaders(const char* data, int length, int* pos) {
  std::lock_guard<Sync> hold(*this);
  if (data == nullptr || pos == nullptr || length <= 0 || *pos < 0 || *pos >= length) return;
  std::size_t at = static_cast<std::size_t>(*pos);
  std::size_t headBytes = 0;
  if (HttpImplInternals::takeHeaderBlock(*this, data, static_cast<std::size_t>(length), at, headBytes) ==
      HttpImplInternals::HeadResult::Malformed) {
    if (ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(this)) {
      state->responseCode = kInternalErrorCode;
    }
  }
  *pos = static_cast<int>(at);
}

void HttpImpl::setResponseHeaders(const char* headers) {
  std::lock_guard<Sync> hold(*this);
  rawHeaders_ = headers != nullptr ? headers : "";
  headerMap_.clear();
  std::string rest = rawHeaders_;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest.erase(0, end == std::string::npos ? std::string::npos : end + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    headerMap_[line.substr(0, colon)] = line.substr(colon + 1);
  }
  uint64_t length = 0;
  cachedContentLength_ =
      readLength(trimBlanks(getResponseHeader("Content-Length")), length) ? static_cast<int64_t>(length) : 0;
}

// A response is chunked when it is HTTP/1.1 (or later) and chunked is the
// last transfer coding it lists. The body is not looked at: a body that
// merely starts like a chunk size is not chunked.
void HttpImpl::determineIfTransferIsChunked(const char*, unsigned long) {
  const std::vector<std::string> codings = transferCodings(statusLine_, rawHeaders_);
  chunked_ = !codings.empty() && codings.back() == "chunked";
}

const char* HttpImpl::getStatusLine() {
  std::lock_guard<Sync> hold(*this);
  return statusLine_.c_str();
}

const char* HttpImpl::getResponseHeaders() {
  std::lock_guard<Sync> hold(*this);
  return rawHeaders_.c_str();
}

// The first header, in the map's byte order of names, whose name matches
// ignoring case; "" when none does.
const char* HttpImpl::getResponseHeader(const char* name) {
  std::lock_guard<Sync> hold(*this);
  if (name != nullptr) {
    for (const auto& header : headerMap_) {
      if (equalsNoCase(header.first, name)) return header.second.c_str();
    }
  }
  return "";
}

unsigned HttpImpl::declaredContentLength() {
  std::lock_guard<Sync> hold(*this);
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(this);
  if (state == nullptr || state->status < TransferringResponseData) return 0;
  const uint64_t cached = cachedContentLength_ > 0 ? static_cast<uint64_t>(cachedContentLength_) : 0;
  const uint64_t length = state->status == Completed ? state->downloaded : cached;
  return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(length);
}

// ---------------------------------------------------------------- the machine

ResponseProgress& HttpImplInternals::progress(HttpImpl& object) {
  if (!object.progress_) object.progress_ = std::make_shared<ResponseProgress>();
  return *object.progress_;
}

void HttpImplInternals::resetResponse(HttpImpl& object, bool reusedConnection) {
  object.statusLine_.clear();
  object.rawHeaders_.clear();
  object.headerMap_.clear();
  object.cachedContentLength_ = 0;
  object.chunkLine_.clear();
  object.chunked_ = false;
  object.chunkState_ = kChunkSizeLine;
  object.chunkSize_ = 0;
  object.chunkReceived_ = 0;
  progress(object).reset(reusedConnection);
}

bool HttpImplInternals::takeStatusLine(HttpImpl& object, const char* data, std::size_t length, std::size_t& pos) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  if (state == nullptr) return false;
  std::string& line = object.statusLine_;
  // A complete line from before belongs to an earlier response.
  if (!line.empty() && line.back() == '\n') line.clear();
  const char* start = data + pos;
  const void* found = std::memchr(start, '\n', length - pos);
  const std::size_t take =
      found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1 : length - pos;
  line.append(start, take);
  pos += take;
  if (found == nullptr) return false;
  std::string reason;
  const int code = readStatusLine(line, reason);
  if (code == 0) {
    state->responseCode = kStatusLineCode;
  } else {
    state->responseCode = code;
    state->responseText = reason;
  }
  return true;
}

HttpImplInternals::HeadResult HttpImplInternals::takeHeaderBlock(HttpImpl& object, const char* data, std::size_t length,
                                                                 std::size_t& pos, std::size_t& headBytes) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  if (state == nullptr) return HeadResult::Malformed;
  // The header map is built only from a whole block; a block still being
  // received is kept raw.
  const HeadScan scan = scanHead(object.rawHeaders_, data, length, pos, headBytes);
  if (scan == HeadScan::TooLarge) return HeadResult::Malformed;
  if (scan == HeadScan::Incomplete) return HeadResult::Incomplete;
  if (hasStrayControl(object.rawHeaders_)) return HeadResult::Malformed;
  const std::string block = object.rawHeaders_;
  object.setResponseHeaders(block.c_str());
  state->setStatus(ProtocolComponent::TransferringResponseData);
  return HeadResult::Complete;
}

// Decides how the body of the final response is delimited, once its head is
// complete (RFC 9112 section 6.3).
ParseOutcome HttpImplInternals::decideFraming(HttpImpl& object, const char* body, std::size_t length) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  ResponseProgress& p = progress(object);
  p.keepConnection = connectionStaysOpen(object.statusLine_, object.rawHeaders_);
  const int code = state->responseCode;
  if (object.transParams_.transaction == Http::HEAD || code == 204 || code == 304) {
    p.framing = BodyFraming::None;
    return ParseOutcome::complete();
  }
  object.determineIfTransferIsChunked(body, static_cast<unsigned long>(length));
  std::vector<std::string> codings = transferCodings(object.statusLine_, object.rawHeaders_);
  bool lengthPresent = false;
  uint64_t bodyLength = 0;
  const bool lengthValid = declaredLength(object.rawHeaders_, lengthPresent, bodyLength);
  if (object.chunked_ || !codings.empty()) {
    if (object.chunked_) codings.pop_back();
    for (const std::string& coding : codings) {
      // Chunked anywhere but last leaves the body undelimited.
      if (coding == "chunked") return ParseOutcome::failed(kResponseError);
    }
    if (!p.decoder.configure(codings)) return ParseOutcome::failed(kResponseError);
    // A length next to a transfer coding is not to be trusted for the
    // connection's next response.
    if (lengthPresent) p.keepConnection = false;
    if (object.chunked_) {
      p.framing = BodyFraming::Chunked;
      object.chunkState_ = kChunkSizeLine;
      object.chunkLine_.clear();
      object.chunkSize_ = 0;
      object.chunkReceived_ = 0;
    } else {
      p.framing = BodyFraming::UntilClose;
      p.keepConnection = false;
    }
    return ParseOutcome::needMore();
  }
  if (lengthPresent) {
    if (!lengthValid) return ParseOutcome::failed(kResponseError);
    p.framing = BodyFraming::Length;
    p.bodyLength = bodyLength;
    return bodyLength == 0 ? ParseOutcome::complete() : ParseOutcome::needMore();
  }
  p.framing = BodyFraming::UntilClose;
  p.keepConnection = false;
  return ParseOutcome::needMore();
}

ParseOutcome HttpImplInternals::parsePiece(HttpImpl& object, const char* data, std::size_t length) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  if (state == nullptr) return ParseOutcome::failed(kResponseError);
  ResponseProgress& p = progress(object);
  if (data == nullptr || length == 0) return ParseOutcome::needMore();
  p.anyByte = true;
  std::size_t pos = 0;
  for (;;) {
    switch (p.phase) {
      case ResponsePhase::StatusLine: {
        if (pos >= length) return ParseOutcome::needMore();
        const std::size_t before = pos;
        const bool ended = takeStatusLine(object, data, length, pos);
        p.headBytes += pos - before;
        if (p.headBytes > kMaxHeaderBlockBytes) return ParseOutcome::failed(kResponseError);
        if (!ended) return ParseOutcome::needMore();
        if (state->responseCode == kStatusLineCode) {
          return ParseOutcome::failed(kStatusLineError);
        }
        object.rawHeaders_.clear();
        if (state->responseCode >= 100 && state->responseCode <= 199) {
          p.phase = ResponsePhase::InterimHead;
        } else {
          state->setStatus(ProtocolComponent::TransferringHead);
          p.phase = ResponsePhase::Head;
        }
        break;
      }
      case ResponsePhase::InterimHead: {
        // An interim response (100 Continue, 102 Processing, 103 Early
        // Hints ...) is skipped whole; the final one follows.
        const HeadScan scan = scanHead(object.rawHeaders_, data, length, pos, p.headBytes);
        if (scan == HeadScan::TooLarge) return ParseOutcome::failed(kResponseError);
        if (scan == HeadScan::Incomplete) return ParseOutcome::needMore();
        object.statusLine_.clear();
        object.rawHeaders_.clear();
        state->responseCode = 0;
        state->responseText.clear();
        p.phase = ResponsePhase::StatusLine;
        break;
      }
      case ResponsePhase::Head: {
        const HeadResult head = takeHeaderBlock(object, data, length, pos, p.headBytes);
        if (head == HeadResult::Malformed) return ParseOutcome::failed(kResponseError);
        if (head == HeadResult::Incomplete) return ParseOutcome::needMore();
        const ParseOutcome framing = decideFraming(object, data + pos, length - pos);
        if (framing.kind == ParseOutcome::Failed) return framing;
        if (framing.kind == ParseOutcome::Complete) {
          p.phase = ResponsePhase::Done;
          if (pos < length) p.keepConnection = false;
          return framing;
        }
        p.phase = ResponsePhase::Body;
        break;
      }
      case ResponsePhase::Body:
      case ResponsePhase::Trailers: {
        const ParseOutcome body = decodeBody(object, data, length, pos);
        if (body.kind == ParseOutcome::Complete) {
          p.phase = ResponsePhase::Done;
          // Bytes after the body are no part of it, and would be taken for the
          // start of the next response: the connection is not reused.
          if (pos < length) p.keepConnection = false;
        }
        return body;
      }
      case ResponsePhase::Done:
        if (pos < length) p.keepConnection = false;
        return ParseOutcome::complete();
    }
  }
}

ParseOutcome HttpImplInternals::connectionEnded(HttpImpl& object) {
  ResponseProgress& p = progress(object);
  p.keepConnection = false;
  switch (p.phase) {
    case ResponsePhase::Body:
      if (p.framing != BodyFraming::UntilClose) break;
      if (p.decoder.active() && !p.decoder.complete()) break;
      p.phase = ResponsePhase::Done;
      return ParseOutcome::complete();
    case ResponsePhase::Trailers:
      // The last chunk has come: the body is whole, whatever the trailers were.
      p.phase = ResponsePhase::Done;
      return ParseOutcome::complete();
    case ResponsePhase::Done:
      return ParseOutcome::complete();
    default:
      break;
  }
  return ParseOutcome::failed(kConnectionClosedEarly);
}

}  // namespace Vexlink
}  // namespace vantrel
