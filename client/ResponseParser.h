// The incremental response parser's state and its entry points: the pump hands
// it every captured piece, in any split, and learns whether the response is
// complete, still running or broken (RFC 9112 sections 4-7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/ComponentErrors.h"
#include "client/TransferDecoding.h"
#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

// The limits of what a server may send before the body.
constexpr std::size_t kMaxHeaderBlockBytes = 1 << 20;  // status lines and headers, interim ones included
constexpr std::size_t kMaxChunkSizeDigits = 16;        // significant hexadecimal digits of a chunk size
constexpr std::size_t kMaxChunkLineBytes = 1 << 16;    // a chunk-size line with its extensions
// What memory a response may make the client hold besides what the host
// takes out of it.
constexpr std::size_t kDecodedBytesPerRound = 1 << 20;    // decoded body bytes one parse hands on
constexpr std::size_t kMaxChallengeBodyBytes = 64 << 10;  // kept of a 401 or 407 that may be answered

// Where the parser stands in the current response.
enum class ResponsePhase {
  StatusLine,   // reading a status line
  InterimHead,  // skipping the header block of a 1xx response
  Head,         // reading the final response's header block
  Body,
  Trailers,  // after the last chunk, up to the blank line
  Done
};

// How the body of the final response is delimited (RFC 9112 section 6.3).
enum class BodyFraming { None, Length, Chunked, UntilClose };

// Chunked decoding states (HttpImpl's chunk state).
enum ChunkState { kChunkSizeLine = 1, kChunkData = 2, kChunkDataEnd = 3 };

// The headers of a complete head that frame its body and govern its
// connection, as received (values without the line end), gathered in one
// pass over the block.
struct FramingHeaders {
  std::vector<std::string> contentLength;
  std::vector<std::string> transferEncoding;
  std::vector<std::string> connection;
  std::vector<std::string> proxyConnection;
  // The Content-Length that getResponseHeader answers: of the spelling that
  // sorts first in byte order, the value of its last line.
  std::string lengthSpelling;
  std::string lengthValue;

  void clear() { *this = FramingHeaders(); }
};

// Where the scan of a head block being received stands, so that each byte
// is looked at once whatever the split.
struct HeadScanState {
  std::size_t scanned = 0;                // bytes of the block looked at
  std::size_t lineStart = 0;              // where the current line begins
  std::size_t colon = std::string::npos;  // its first colon
};

struct ResponseProgress {
  ResponsePhase phase = ResponsePhase::StatusLine;
  BodyFraming framing = BodyFraming::None;
  bool anyByte = false;           // a byte of the response has arrived on this attempt
  bool reusedConnection = false;  // this attempt went out on a kept connection
  bool keepConnection = true;     // the connection may carry the next request
  // The connection ended without TLS's closure alert: it may have been cut
  // short, so it cannot be what ends a body.
  bool closedWithoutClosure = false;
  // The response is a proxy's refusal of a CONNECT, not the URL's response:
  // its body is read and dropped.
  bool proxyReply = false;
  std::size_t headBytes = 0;         // bytes before the body, interim responses included
  uint64_t bodyLength = 0;           // the declared Content-Length
  uint64_t bodyReceived = 0;         // framed body bytes received (before decoding)
  TransferDecoder decoder;           // the codings besides chunked
  std::size_t decodedThisRound = 0;  // decoded body bytes handed on by this parse
  // Bytes of a captured piece not parsed yet: their turn comes once the
  // decoded bytes before them have been handed on.
  std::string held;
  FramingHeaders headers;  // of the head being read, or given to setResponseHeaders
  HeadScanState headScan;
  // The header map is built from the raw block when it is first asked for:
  // a head of many short lines costs its parse no more than its size.
  bool headerMapPending = false;

  // Ready for a new attempt (a new transaction or a redo).
  void reset(bool reused);
};

// What a piece, or the end of the connection, did to the response.
struct ParseOutcome {
  enum Kind { NeedMore, Complete, Failed };
  Kind kind = NeedMore;
  int code = 0;
  std::string message;

  static ParseOutcome needMore() { return ParseOutcome(); }
  static ParseOutcome complete() {
    ParseOutcome o;
    o.kind = Complete;
    return o;
  }
  static ParseOutcome failed(const ComponentError& error) {
    ParseOutcome o;
    o.kind = Failed;
    o.code = error.code;
    o.message = error.text;
    return o;
  }
};

}  // namespace Vexlink
}  // namespace vantrel
