// Parsing the raw response the engine captures: the status line (RFC 9112
// section 4), the header block (section 5), interim 1xx responses (RFC 9110
// section 15.2), and how the body is delimited (RFC 9112 section 6.3). Every
// operation takes the bytes of one captured piece and carries what is not yet
// complete into the next one, so any split of the response parses the same.
#include "client/ResponseParser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "client/HeaderText.h"
#include "client/HttpImplInternals.h"
#include "client/ProtocolComponentImpl.h"
#include "client/TraceLog.h"
#include "engine/HTReq.h"
#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

namespace {

constexpr std::size_t kStatusCodeDigits = 3;
constexpr int kLowestStatusCode = 100;
constexpr int kHighestStatusCode = 599;
// The largest declared length accepted: what fits a signed 64-bit count.
constexpr uint64_t kMaxDeclaredLength = 0x7FFFFFFFFFFFFFFFull;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Whether text is an HTTP version: "HTTP/" and digits, with at most one point
// between digits ("HTTP/1.1", "HTTP/2"). The name is matched in its case
// (RFC 9112 section 2.3).
bool isHttpVersion(const std::string& text) {
  static const std::string kName = "HTTP/";
  if (text.compare(0, kName.size(), kName) != 0) return false;
  std::size_t i = kName.size();
  const auto digitsFrom = [&text](std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > start;
  };
  if (!digitsFrom(i)) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  ++i;
  return digitsFrom(i) && i == text.size();
}

// Checks a complete status line "VERSION SP 3DIGIT [SP reason] CR LF";
// answers the code, or 0 when the line is malformed. Only the classes 1xx to
// 5xx are a server's: a code from 600 on (the component's own 601-607 among
// them) or below 100 is no status a server may send.
int readStatusLine(const std::string& line, std::string& reason) {
  const std::size_t size = line.size();
  if (size < 2 || line[size - 2] != '\r' || line[size - 1] != '\n') return 0;
  const std::string body = line.substr(0, size - 2);
  if (body.find('\r') != std::string::npos || body.find('\0') != std::string::npos) return 0;
  const std::size_t space = body.find(' ');
  if (space == std::string::npos || !isHttpVersion(body.substr(0, space))) return 0;
  std::size_t i = space + 1;
  std::string digits;
  while (i < body.size() && body[i] != ' ') {
    if (!isDigit(body[i])) return 0;
    digits += body[i++];
  }
  if (digits.size() != kStatusCodeDigits) return 0;
  const int code = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
  if (code < kLowestStatusCode || code > kHighestStatusCode) return 0;
  if (i < body.size()) ++i;  // the blank before the reason phrase
  reason = body.substr(i);
  return code;
}

// The end of the line that starts at `start` (the index of its LF, or the
// size of the text), and the end of its text without the line end.
std::size_t lineEnd(const std::string& text, std::size_t start, std::size_t& textEnd) {
  const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
  const std::size_t end =
      found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
  textEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
  return end;
}

// The index of the first colon of text[start, end), or npos.
std::size_t colonIn(const std::string& text, std::size_t start, std::size_t end) {
  const void* found = std::memchr(text.data() + start, ':', end - start);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string::npos;
}

// Keeps a header line of a block if the parser decides by it: the line is
// block[start, end) without its line end, its first colon at `colon` (npos
// when it has none). Only a name of the length of one of them is compared.
void noteFramingHeader(const std::string& block, std::size_t start, std::size_t end, std::size_t colon,
                       FramingHeaders& out) {
  static const std::string kLength = "Content-Length", kCodings = "Transfer-Encoding", kConnection = "Connection",
                           kProxyConnection = "Proxy-Connection";
  if (colon == std::string::npos || colon >= end) return;
  const std::size_t nameLength = colon - start;
  if (nameLength != kLength.size() && nameLength != kCodings.size() && nameLength != kConnection.size() &&
      nameLength != kProxyConnection.size()) {
    return;
  }
  const std::string name = block.substr(start, nameLength);
  std::string value = block.substr(colon + 1, end - colon - 1);
  if (equalsNoCase(name, kLength)) {
    // getResponseHeader's answer: the map keeps the last value of each
    // spelling and answers with the spelling first in byte order.
    if (out.lengthSpelling.empty() || name <= out.lengthSpelling) {
      out.lengthSpelling = name;
      out.lengthValue = value;
    }
    out.contentLength.push_back(std::move(value));
  } else if (equalsNoCase(name, kCodings)) {
    out.transferEncoding.push_back(std::move(value));
  } else if (equalsNoCase(name, kConnection)) {
    out.connection.push_back(std::move(value));
  } else if (equalsNoCase(name, kProxyConnection)) {
    out.proxyConnection.push_back(std::move(value));
  }
}

// The headers the parser decides by, of a whole block given at once.
void gatherFramingHeaders(const std::string& block, FramingHeaders& out) {
  out.clear();
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t textEnd = 0;
    const std::size_t end = lineEnd(block, start, textEnd);
    noteFramingHeader(block, start, textEnd, colonIn(block, start, textEnd), out);
    start = end + 1;
  }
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
bool declaredLength(const FramingHeaders& headers, bool& present, uint64_t& length) {
  const std::vector<std::string> members = listMembers(headers.contentLength);
  present = !headers.contentLength.empty();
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
std::vector<std::string> transferCodings(const std::string& statusLine, const FramingHeaders& headers) {
  if (isHttp10(statusLine)) return {};
  std::string joined;
  for (const std::string& value : headers.transferEncoding) joined += value + ",";
  std::vector<std::string> codings = parseCodingList(joined);
  codings.erase(std::remove(codings.begin(), codings.end(), "identity"), codings.end());
  return codings;
}

// Whether the server lets the connection carry another request
// (RFC 9112 section 9.3). A proxy may announce its close in
// Proxy-Connection, in place of or beside Connection.
bool connectionStaysOpen(const std::string& statusLine, const FramingHeaders& headers) {
  bool close = false, keepAlive = false;
  for (const std::string& token : listMembers(headers.connection)) {
    if (equalsNoCase(token, "close")) close = true;
    if (equalsNoCase(token, "keep-alive")) keepAlive = true;
  }
  for (const std::string& token : listMembers(headers.proxyConnection)) {
    if (equalsNoCase(token, "close")) close = true;
  }
  if (close) return false;
  return !isHttp10(statusLine) || keepAlive;
}

// How far a head block has got: still open, complete (the blank line seen),
// too big, or malformed.
enum class HeadScan { Incomplete, Complete, TooLarge, Malformed };

// Appends bytes of a head block to `block` up to its blank line. `block`
// holds the lines received so far (each with its line end); the blank line
// itself is not kept. The status line's own line end has already been taken,
// so a block whose first line is blank is empty. One pass over each byte, in
// any split: it finds the line ends and the first colon of each line, keeps
// the framing headers, and refuses a NUL or a CR that is not followed by LF
// (either could smuggle a line past the parser); a head of many short lines
// thus costs no more than its size.
HeadScan scanHead(std::string& block, const char* data, std::size_t length, std::size_t& pos, std::size_t& headBytes,
                  HeadScanState& scan, FramingHeaders& headers) {
  if (pos >= length) return HeadScan::Incomplete;
  if (scan.scanned > block.size()) scan = HeadScanState();  // the block was replaced meanwhile
  const std::size_t available = length - pos;
  const std::size_t from = block.size();
  // What this head may still take within the limit; one byte more shows
  // that it is too big.
  const std::size_t room = kMaxHeaderBlockBytes - std::min(headBytes, kMaxHeaderBlockBytes);
  block.append(data + pos, std::min(available, room + 1));
  const char* text = block.data();
  const std::size_t size = block.size();
  for (std::size_t i = scan.scanned; i < size; ++i) {
    const char c = text[i];
    if (c == '\n') {
      const std::size_t end = i > scan.lineStart && text[i - 1] == '\r' ? i - 1 : i;
      if (end == scan.lineStart) {
        const std::size_t took = i + 1 - from;
        headBytes += took;
        pos += took;
        block.erase(scan.lineStart);
        scan = HeadScanState();
        return HeadScan::Complete;
      }
      noteFramingHeader(block, scan.lineStart, end, scan.colon, headers);
      scan.lineStart = i + 1;
      scan.colon = std::string::npos;
    } else if (c == '\r') {
      if (i + 1 == size) break;  // looked at again with the byte after it
      if (text[i + 1] != '\n') return HeadScan::Malformed;
    } else if (c == ':') {
      if (scan.colon == std::string::npos) scan.colon = i;
    } else if (c == '\0') {
      return HeadScan::Malformed;
    }
    scan.scanned = i + 1;
  }
  if (available > room) return HeadScan::TooLarge;
  headBytes += available;
  pos += available;
  return HeadScan::Incomplete;
}

}  // namespace

void ResponseProgress::reset(bool reused) {
  phase = ResponsePhase::StatusLine;
  framing = BodyFraming::None;
  anyByte = false;
  reusedConnection = reused;
  keepConnection = true;
  closedWithoutClosure = false;
  proxyReply = false;
  headBytes = 0;
  bodyLength = 0;
  bodyReceived = 0;
  decoder.clear();
  headers.clear();
  headerMapPending = false;
  headScan = HeadScanState();
  decodedThisRound = 0;
  held.clear();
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
  gatherFramingHeaders(rawHeaders_, HttpImplInternals::progress(*this).headers);
  HttpImplInternals::headersSet(*this);
}

void HttpImplInternals::headersSet(HttpImpl& object) {
  object.headerMap_.clear();
  ResponseProgress& p = progress(object);
  p.headerMapPending = true;
  uint64_t length = 0;
  std::string value = p.headers.lengthValue;
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
  object.cachedContentLength_ = readLength(trimBlanks(value), length) ? static_cast<int64_t>(length) : 0;
}

// The header map of the raw block, line by line in one pass: a later line of
// exactly the same name replaces the value of an earlier one.
void HttpImplInternals::buildHeaderMap(HttpImpl& object) {
  ResponseProgress& p = progress(object);
  if (!p.headerMapPending) return;
  p.headerMapPending = false;
  std::map<std::string, std::string>& map = object.headerMap_;
  map.clear();
  const std::string& text = object.rawHeaders_;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t textEnd = 0;
    const std::size_t end = lineEnd(text, start, textEnd);
    while (textEnd > start && std::isspace(static_cast<unsigned char>(text[textEnd - 1]))) --textEnd;
    const std::size_t colon = colonIn(text, start, textEnd);
    if (colon != std::string::npos)
      map[text.substr(start, colon - start)] = text.substr(colon + 1, textEnd - colon - 1);
    start = end + 1;
  }
}

// A response is chunked when it is HTTP/1.1 (or later) and chunked is the
// last transfer coding it lists. The body is not looked at: a body that
// merely starts like a chunk size is not chunked.
void HttpImpl::determineIfTransferIsChunked(const char*, unsigned long) {
  const std::vector<std::string> codings = transferCodings(statusLine_, HttpImplInternals::progress(*this).headers);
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
  HttpImplInternals::buildHeaderMap(*this);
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
  ResponseProgress& p = progress(object);
  const HeadScan scan = scanHead(object.rawHeaders_, data, length, pos, headBytes, p.headScan, p.headers);
  if (scan == HeadScan::TooLarge || scan == HeadScan::Malformed) return HeadResult::Malformed;
  if (scan == HeadScan::Incomplete) return HeadResult::Incomplete;
  // The block is complete where it was collected, its framing headers
  // gathered on the way: it becomes the response's headers without a copy.
  headersSet(object);
  // A proxy's refusal of a CONNECT is read for what it says (a challenge to
  // answer), but it is no response of the https URL: the status stays.
  if (!p.proxyReply) state->setStatus(ProtocolComponent::TransferringResponseData);
  return HeadResult::Complete;
}

// Decides how the body of the final response is delimited, once its head is
// complete (RFC 9112 section 6.3).
ParseOutcome HttpImplInternals::decideFraming(HttpImpl& object, const char* body, std::size_t length) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  ResponseProgress& p = progress(object);
  p.keepConnection = connectionStaysOpen(object.statusLine_, p.headers);
  const int code = state->responseCode;
  if (object.transParams_.transaction == Http::HEAD || code == 204 || code == 304) {
    p.framing = BodyFraming::None;
    return ParseOutcome::complete();
  }
  object.determineIfTransferIsChunked(body, static_cast<unsigned long>(length));
  std::vector<std::string> codings = transferCodings(object.statusLine_, p.headers);
  bool lengthPresent = false;
  uint64_t bodyLength = 0;
  const bool lengthValid = declaredLength(p.headers, lengthPresent, bodyLength);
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
  if (data == nullptr || length == 0) return ParseOutcome::needMore();
  progress(object).decodedThisRound = 0;
  return parseBytes(object, data, length);
}

bool HttpImplInternals::parserBusy(HttpImpl& object) {
  const ResponseProgress& p = progress(object);
  return !p.held.empty() || !p.decoder.idle();
}

ParseOutcome HttpImplInternals::resumeParsing(HttpImpl& object) {
  ResponseProgress& p = progress(object);
  p.decodedThisRound = 0;
  if (!p.decoder.idle()) {
    if (!drainDecoder(object)) return ParseOutcome::failed(kResponseError);
    if (!p.decoder.idle()) return ParseOutcome::needMore();
  }
  // Also with nothing held: a body framed by its length may be whole now
  // that its last decoded bytes are out.
  std::string rest;
  rest.swap(p.held);
  return parseBytes(object, rest.data(), rest.size());
}

bool HttpImplInternals::challengeHeldTooLong(HttpImpl& object) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  const ResponseProgress& p = progress(object);
  const int code = state->responseCode;
  if ((code != 401 && code != 407) || object.authenticationCallback_ == nullptr ||
      object.authenticationRetryCount_ >= kMaxAuthenticationRetries) {
    return false;
  }
  return p.bodyReceived > kMaxChallengeBodyBytes || state->downloaded > kMaxChallengeBodyBytes;
}

ParseOutcome HttpImplInternals::parseBytes(HttpImpl& object, const char* data, std::size_t length) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  if (state == nullptr) return ParseOutcome::failed(kResponseError);
  ResponseProgress& p = progress(object);
  if (length > 0) p.anyByte = true;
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
        p.headScan = HeadScanState();
        p.headers.clear();
        p.proxyReply = HTRequest_method(state->request) == METHOD_CONNECT;
        if (state->responseCode >= 100 && state->responseCode <= 199) {
          p.phase = ResponsePhase::InterimHead;
        } else {
          if (!p.proxyReply) state->setStatus(ProtocolComponent::TransferringHead);
          p.phase = ResponsePhase::Head;
        }
        break;
      }
      case ResponsePhase::InterimHead: {
        // An interim response (100 Continue, 102 Processing, 103 Early
        // Hints ...) is skipped whole; the final one follows.
        const HeadScan scan = scanHead(object.rawHeaders_, data, length, pos, p.headBytes, p.headScan, p.headers);
        if (scan == HeadScan::TooLarge || scan == HeadScan::Malformed) return ParseOutcome::failed(kResponseError);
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
          return body;
        }
        if (body.kind != ParseOutcome::NeedMore) return body;
        // Decoded bytes are waiting to be handed on: the rest of the piece
        // waits with them.
        if (pos < length) p.held.assign(data + pos, length - pos);
        if (challengeHeldTooLong(object)) {
          // A challenge that may be answered is kept no longer than needed:
          // it is answered now, on a new connection, its body left unread.
          traceLine("[Http] The challenge is answered before the end of its body.", kTraceLevelActivity);
          p.held.clear();
          p.decoder.clear();
          p.keepConnection = false;
          return ParseOutcome::complete();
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
      // A body delimited by the end of the connection is whole only at an
      // end that cannot be forged: a TLS connection's closure alert.
      if (p.framing != BodyFraming::UntilClose || p.closedWithoutClosure) break;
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
