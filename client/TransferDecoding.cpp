// Undoing the "deflate" and "gzip" transfer codings (RFC 9110 section 8.4.1.2
// and 8.4.1.3) with zlib: the client advertises "deflate" in its TE header, so
// it decodes what a server sends in answer.
#include "client/TransferDecoding.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "client/HeaderText.h"
#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Each coding decodes into a buffer of this size.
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
  // Decoded bytes not yet taken by the next stage (or the sink):
  // out[begin, end).
  std::vector<char> out = std::vector<char>(kInflateOutputBytes);
  std::size_t begin = 0;
  std::size_t end = 0;

  Stage() {}
  ~Stage() { inflateEnd(&stream); }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  std::size_t pending() const { return end - begin; }
};

TransferDecoder::TransferDecoder() = default;
TransferDecoder::~TransferDecoder() = default;

void TransferDecoder::clear() {
  stages_.clear();
  input_.clear();
  inputTaken_ = 0;
  failed_ = false;
}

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

void TransferDecoder::feed(const char* bytes, std::size_t length) {
  if (inputTaken_ == input_.size()) {
    input_.clear();
    inputTaken_ = 0;
  }
  input_.append(bytes, length);
}

bool TransferDecoder::idle() const {
  if (inputTaken_ < input_.size()) return false;
  for (const auto& stage : stages_) {
    if (stage->pending() > 0) return false;
  }
  return true;
}

bool TransferDecoder::complete() const {
  if (!idle()) return false;
  for (const auto& stage : stages_) {
    if (!stage->ended) return false;
  }
  return true;
}

bool TransferDecoder::drain(std::size_t most, const DecodedSink& sink) {
  if (stages_.empty()) {
    // Nothing to undo: the bytes are the body.
    const std::size_t take = std::min(most, input_.size() - inputTaken_);
    if (take > 0) sink(input_.data() + inputTaken_, take);
    inputTaken_ += take;
    return true;
  }
  Stage& first = *stages_.front();
  std::size_t given = 0;
  while (given < most && !failed_) {
    if (first.pending() == 0 && !refill(0)) break;
    const std::size_t take = std::min(most - given, first.pending());
    sink(first.out.data() + first.begin, take);
    first.begin += take;
    given += take;
  }
  return !failed_;
}

bool TransferDecoder::refill(std::size_t index) {
  Stage& stage = *stages_[index];
  const bool last = index + 1 == stages_.size();
  stage.begin = stage.end = 0;
  for (;;) {
    // The stage's input: the bytes fed, or what the stage after it decoded.
    const char* bytes;
    std::size_t available;
    if (last) {
      bytes = input_.data() + inputTaken_;
      available = input_.size() - inputTaken_;
    } else {
      Stage& source = *stages_[index + 1];
      if (source.pending() == 0 && !refill(index + 1)) return false;
      bytes = source.out.data() + source.begin;
      available = source.pending();
    }
    if (available == 0) return false;
    z_stream& z = stage.stream;
    if (stage.ended) {
      // A further member (gzip allows several): it is decoded as well, and
      // anything else after the end is corrupt data.
      if (inflateReset(&z) != Z_OK) return (failed_ = true, false);
      stage.ended = false;
    }
    const uInt take = available > kMaxInflateInput ? kMaxInflateInput : static_cast<uInt>(available);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    z.avail_in = take;
    z.next_out = reinterpret_cast<Bytef*>(stage.out.data());
    z.avail_out = static_cast<uInt>(stage.out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return (failed_ = true, false);
    const std::size_t used = take - z.avail_in;
    if (last) {
      inputTaken_ += used;
    } else {
      stages_[index + 1]->begin += used;
    }
    if (status == Z_STREAM_END) stage.ended = true;
    stage.end = stage.out.size() - z.avail_out;
    if (stage.end > 0) return true;
    // No output and no input taken: the data cannot go on.
    if (used == 0 && !stage.ended) return (failed_ = true, false);
  }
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
