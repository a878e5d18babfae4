// Undoing the "deflate" and "gzip" transfer codings (RFC 9110 section 8.4.1.2
// and 8.4.1.3) with zlib: the client advertises "deflate" in its TE header, so
// it decodes what a server sends in answer.
#include "client/TransferDecoding.h"

#include <zlib.h>

#include <cstring>

#include "client/HeaderText.h"
#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Decoded bytes are handed on in pieces of this size.
constexpr std::size_t kInflateOutputBytes = 64 * 1024;
// zlib's window size exponent plus 32: a zlib or a gzip header, detected.
constexpr int kZlibOrGzipWindowBits = 15 + 32;
// zlib counts its input in 32-bit units.
constexpr uInt kMaxInflateInput = 1u << 30;

std::string trimmedLower(const std::string& text) { return asciiLowerCopy(trimBlanks(text)); }

}  // namespace

struct TransferDecoder::Stage {
  z_stream stream{};
  bool ended = false;  // the current member's data is complete

  Stage() {}
  ~Stage() { inflateEnd(&stream); }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
};

TransferDecoder::TransferDecoder() = default;
TransferDecoder::~TransferDecoder() = default;

void TransferDecoder::clear() { stages_.clear(); }

bool TransferDecoder::configure(const std::vector<std::string>& codings) {
  clear();
  for (const std::string& coding : codings) {
    if (coding == "identity") continue;
    const bool known = coding == "deflate" || coding == "gzip" || coding == "x-gzip";
    if (!known || stages_.size() == kMaxDecodedTransferCodings) {
      clear();
      return false;
    }
    auto stage = std::make_unique<Stage>();
    if (inflateInit2(&stage->stream, kZlibOrGzipWindowBits) != Z_OK) {
      clear();
      return false;
    }
    stages_.push_back(std::move(stage));
  }
  return true;
}

bool TransferDecoder::decode(const char* bytes, std::size_t length, const DecodedSink& sink) {
  if (stages_.empty()) {
    if (length > 0) sink(bytes, length);
    return true;
  }
  return decodeFrom(stages_.size() - 1, bytes, length, sink);
}

bool TransferDecoder::decodeFrom(std::size_t index, const char* bytes, std::size_t length, const DecodedSink& sink) {
  Stage& stage = *stages_[index];
  z_stream& z = stage.stream;
  char out[kInflateOutputBytes];
  std::size_t done = 0;
  while (done < length) {
    if (stage.ended) {
      // A further member (gzip allows several): it is decoded as well, and
      // anything else after the end is corrupt data.
      if (inflateReset(&z) != Z_OK) return false;
      stage.ended = false;
    }
    const std::size_t left = length - done;
    const uInt take = left > kMaxInflateInput ? kMaxInflateInput : static_cast<uInt>(left);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes + done));
    z.avail_in = take;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      const int status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
      const std::size_t produced = sizeof out - z.avail_out;
      if (produced > 0) {
        if (index == 0) {
          sink(out, produced);
        } else if (!decodeFrom(index - 1, out, produced, sink)) {
          return false;
        }
      }
      if (status == Z_STREAM_END) {
        stage.ended = true;
        break;
      }
    } while (z.avail_out == 0);
    const std::size_t used = take - z.avail_in;
    if (used == 0 && !stage.ended) return false;
    done += used;
  }
  return true;
}

bool TransferDecoder::complete() const {
  for (const auto& stage : stages_) {
    if (!stage->ended) return false;
  }
  return true;
}

std::vector<std::string> parseCodingList(const std::string& value) {
  std::vector<std::string> codings;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    std::string member = value.substr(start, comma - start);
    // Parameters of a coding (";name=value") do not change how it is undone.
    const std::size_t semicolon = member.find(';');
    if (semicolon != std::string::npos) member.erase(semicolon);
    member = trimmedLower(member);
    if (!member.empty()) codings.push_back(member);
    start = comma + 1;
  }
  return codings;
}

}  // namespace Vexlink
}  // namespace vantrel
