// Taking the body of a response out of the captured pieces: up to its
// Content-Length, out of chunked transfer coding with its trailer section
// (RFC 9112 section 7.1), or up to the end of the connection; the other
// transfer codings are then undone before the bytes join the response.
#include <cstring>

#include "client/HeaderText.h"
#include "client/HttpImplInternals.h"
#include "client/ProtocolComponentImpl.h"
#include "client/ResponseParser.h"

namespace vantrel {
namespace Vexlink {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a chunk-size line without its LF: optional blanks, the size in
// hexadecimal, optional blanks, then nothing or ";" and the extensions, which
// are not used. False for anything else, or a size of more than
// kMaxChunkSizeDigits significant digits.
bool readChunkSize(std::string line, uint64_t& size) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  for (char c : line) {
    if (c == '\r' || c == '\0') return false;
  }
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  std::size_t digits = 0, significant = 0;
  uint64_t value = 0;
  while (i < line.size() && hexValue(line[i]) >= 0) {
    const int digit = hexValue(line[i++]);
    ++digits;
    if (significant == 0 && digit == 0) continue;
    if (++significant > kMaxChunkSizeDigits) return false;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  if (digits == 0) return false;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] != ';') return false;
  size = value;
  return true;
}

// The bytes up to and including the next LF of the piece, or the rest.
std::size_t lineTake(const char* data, std::size_t length, std::size_t pos, bool& ended) {
  const void* found = std::memchr(data + pos, '\n', length - pos);
  ended = found != nullptr;
  return ended ? static_cast<std::size_t>(static_cast<const char*>(found) - (data + pos)) + 1 : length - pos;
}

}  // namespace

bool HttpImplInternals::deliverBody(HttpImpl& object, const char* bytes, std::size_t length) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  if (state == nullptr) return false;
  if (length == 0) return true;
  ResponseProgress& p = progress(object);
  p.bodyReceived += length;
  if (p.proxyReply) return true;
  if (!p.decoder.active()) {
    state->addContentString(bytes, length);
    return true;
  }
  p.decoder.feed(bytes, length);
  return drainDecoder(object);
}

bool HttpImplInternals::drainDecoder(HttpImpl& object) {
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  if (state == nullptr) return false;
  ResponseProgress& p = progress(object);
  const std::size_t room = kDecodedBytesPerRound - std::min(p.decodedThisRound, kDecodedBytesPerRound);
  return p.decoder.drain(room, [state, &p](const char* decoded, std::size_t count) {
    p.decodedThisRound += count;
    state->addContentString(decoded, count);
  });
}

ParseOutcome HttpImplInternals::finishBody(HttpImpl& object) {
  ResponseProgress& p = progress(object);
  // Decoded bytes not handed on yet: the body is whole once they have been.
  if (!p.decoder.idle()) return ParseOutcome::needMore();
  if (p.decoder.active() && !p.decoder.complete()) return ParseOutcome::failed(kResponseError);
  return ParseOutcome::complete();
}

ParseOutcome HttpImplInternals::decodeBody(HttpImpl& object, const char* data, std::size_t length, std::size_t& pos) {
  ResponseProgress& p = progress(object);
  switch (p.framing) {
    case BodyFraming::None:
      return finishBody(object);
    case BodyFraming::UntilClose: {
      const std::size_t take = length - pos;
      if (!deliverBody(object, data + pos, take)) return ParseOutcome::failed(kResponseError);
      pos = length;
      return ParseOutcome::needMore();
    }
    case BodyFraming::Length: {
      const uint64_t left = p.bodyLength - p.bodyReceived;
      const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(left, length - pos));
      if (!deliverBody(object, data + pos, take)) return ParseOutcome::failed(kResponseError);
      pos += take;
      return p.bodyReceived == p.bodyLength ? finishBody(object) : ParseOutcome::needMore();
    }
    case BodyFraming::Chunked:
      return decodeChunks(object, data, length, pos);
  }
  return ParseOutcome::needMore();
}

ParseOutcome HttpImplInternals::decodeChunks(HttpImpl& object, const char* data, std::size_t length, std::size_t& pos) {
  ResponseProgress& p = progress(object);
  const ParseOutcome bad = ParseOutcome::failed(kResponseError);
  while (pos < length) {
    if (p.phase == ResponsePhase::Trailers) {
      // Trailer fields are read and dropped, up to the blank line that ends
      // the message.
      bool ended = false;
      const std::size_t take = lineTake(data, length, pos, ended);
      p.headBytes += take;
      if (p.headBytes > kMaxHeaderBlockBytes) return bad;
      object.chunkLine_.append(data + pos, take);
      pos += take;
      if (!ended) continue;
      const bool blank = object.chunkLine_ == "\n" || object.chunkLine_ == "\r\n";
      object.chunkLine_.clear();
      if (blank) return finishBody(object);
      continue;
    }
    switch (object.chunkState_) {
      case kChunkSizeLine: {
        if (object.chunkLine_.empty()) {
          while (pos < length && (data[pos] == '\r' || data[pos] == '\n' || data[pos] == ' ')) ++pos;
          if (pos >= length) break;
        }
        bool ended = false;
        const std::size_t take = lineTake(data, length, pos, ended);
        if (object.chunkLine_.size() + take > kMaxChunkLineBytes) return bad;
        object.chunkLine_.append(data + pos, take);
        pos += take;
        if (!ended) break;
        object.chunkLine_.pop_back();  // the LF
        uint64_t size = 0;
        const bool valid = readChunkSize(object.chunkLine_, size);
        object.chunkLine_.clear();
        if (!valid) return bad;
        if (size == 0) {
          p.phase = ResponsePhase::Trailers;
          break;
        }
        object.chunkSize_ = size;
        object.chunkReceived_ = 0;
        object.chunkState_ = kChunkData;
        break;
      }
      case kChunkData: {
        const uint64_t left = object.chunkSize_ - object.chunkReceived_;
        const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(left, length - pos));
        if (!deliverBody(object, data + pos, take)) return bad;
        object.chunkReceived_ += take;
        pos += take;
        if (object.chunkReceived_ == object.chunkSize_) object.chunkState_ = kChunkDataEnd;
        // The decoded bytes of this round are out: the rest of the piece
        // waits until they have been handed on.
        if (!p.decoder.idle()) return ParseOutcome::needMore();
        break;
      }
      case kChunkDataEnd: {
        // The CRLF that closes the chunk's data.
        const char c = data[pos];
        if (c == '\r' && object.chunkLine_.empty()) {
          object.chunkLine_ = "\r";
          ++pos;
        } else if (c == '\n') {
          object.chunkLine_.clear();
          ++pos;
          object.chunkSize_ = 0;
          object.chunkReceived_ = 0;
          object.chunkState_ = kChunkSizeLine;
        } else {
          return bad;
        }
        break;
      }
      default:
        return bad;
    }
  }
  return ParseOutcome::needMore();
}

}  // namespace Vexlink
}  // namespace vantrel
