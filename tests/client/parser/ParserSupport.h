// Feeding raw response bytes to an object's parser the way the pump does,
// piece by piece, without a connection; and building compressed bodies.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "client/ClientTestSupport.h"
#include "client/HttpImplInternals.h"

namespace vexlink_test {

using vantrel::Vexlink::HttpImplInternals;
using vantrel::Vexlink::ParseOutcome;

// What the parser made of one response.
struct Parsed {
  ParseOutcome::Kind kind = ParseOutcome::NeedMore;
  int code = 0;
  std::string message;
  std::string body;
  std::string statusLine;
  int responseCode = 0;
  bool keepConnection = true;

  std::string describe() const {
    static const char* kinds[] = {"need-more", "complete", "failed"};
    return std::string(kinds[kind]) + " code=" + std::to_string(code) + " message='" + message + "' body='" + body +
           "' status=" + std::to_string(responseCode) + " keep=" + (keepConnection ? "yes" : "no");
  }
};

// An object waiting for the response of a transaction of the given kind.
inline void awaitResponse(Http* http, Http::Transaction transaction) {
  auto* object = dynamic_cast<HttpImpl*>(http);
  HttpImplInternals::transParams(*object).transaction = transaction;
  HttpImplInternals::resetResponse(*object, false);
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(http);
  state->responseData.Clear();
  state->downloaded = 0;
  state->responseCode = 0;
  state->status = ProtocolComponent::AwaitingResponse;
}

// Feeds raw to a waiting object cut at the given positions (ascending), as
// successive captured pieces; with closed, the connection ends after them.
inline Parsed feedPieces(Http* http, const std::string& raw, const std::vector<std::size_t>& cuts, bool closed) {
  auto* object = dynamic_cast<HttpImpl*>(http);
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(http);
  Parsed result;
  ParseOutcome outcome;
  std::size_t start = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(raw.size());
  for (std::size_t end : ends) {
    if (end <= start) continue;
    // Each piece is a copy of its own, so that reading past it shows.
    const std::string piece = raw.substr(start, end - start);
    outcome = HttpImplInternals::parsePiece(*object, piece.data(), piece.size());
    // As the pump does: what the parser holds goes on, round by round,
    // before the next piece is read.
    while (outcome.kind == ParseOutcome::NeedMore && HttpImplInternals::parserBusy(*object)) {
      outcome = HttpImplInternals::resumeParsing(*object);
    }
    start = end;
    if (outcome.kind != ParseOutcome::NeedMore) break;
  }
  if (outcome.kind == ParseOutcome::NeedMore && closed) outcome = HttpImplInternals::connectionEnded(*object);
  result.kind = outcome.kind;
  result.code = outcome.code;
  result.message = outcome.message;
  const char* data = http->getData();
  result.body = data != nullptr ? std::string(data, http->getResponse().Length()) : std::string();
  result.statusLine = http->getStatusLine();
  result.responseCode = state->responseCode;
  result.keepConnection = HttpImplInternals::progress(*object).keepConnection;
  return result;
}

inline Parsed feed(Http* http, Http::Transaction transaction, const std::string& raw,
                   const std::vector<std::size_t>& cuts, bool closed) {
  awaitResponse(http, transaction);
  return feedPieces(http, raw, cuts, closed);
}

inline std::vector<std::size_t> everyByte(std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < size; ++i) cuts.push_back(i);
  return cuts;
}

// zlib-wrapped ("deflate") or gzip-wrapped compressed bytes.
inline std::string compressed(const std::string& plain, bool gzip) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// A body in chunks of the given size.
inline std::string chunkedBody(const std::string& body, std::size_t chunk) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::size_t n = std::min(chunk, body.size() - at);
    std::string size;
    for (std::size_t v = n; v > 0; v >>= 4) size.insert(size.begin(), hex[v & 15]);
    out += size + "\r\n" + body.substr(at, n) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

}  // namespace vexlink_test
