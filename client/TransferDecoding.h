// Decoding the transfer codings other than chunked that a response may carry
// (RFC 9112 section 7, RFC 9110 section 8.4.1): "deflate" (zlib data) and
// "gzip", both through zlib, undone in the reverse order of their listing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace Vexlink {

// The most codings undone on one body: each holds a zlib stream, and while
// decoding a frame with its output buffer on the stack, so a server must not
// choose how many. Servers send one (gzip or deflate), rarely two.
constexpr std::size_t kMaxDecodedTransferCodings = 4;

// Receives decoded bytes.
typedef std::function<void(const char* bytes, std::size_t length)> DecodedSink;

class TransferDecoder {
 public:
  TransferDecoder();
  ~TransferDecoder();
  TransferDecoder(const TransferDecoder&) = delete;
  TransferDecoder& operator=(const TransferDecoder&) = delete;

  // Sets the codings up from the listed names (in the order the header lists
  // them, "chunked" already removed); false when one of them is unknown or
  // more than kMaxDecodedTransferCodings are to be undone.
  bool configure(const std::vector<std::string>& codings);
  bool active() const { return !stages_.empty(); }
  void clear();

  // Decodes bytes and hands the result to sink; false on corrupt data.
  bool decode(const char* bytes, std::size_t length, const DecodedSink& sink);
  // Whether every coding has reached the end of its data.
  bool complete() const;

 private:
  struct Stage;
  bool decodeFrom(std::size_t stage, const char* bytes, std::size_t length, const DecodedSink& sink);

  // Undone from the last one listed to the first.
  std::vector<std::unique_ptr<Stage>> stages_;
};

// The codings of a Transfer-Encoding value, lower-cased, in order, with the
// empty members of the list left out.
std::vector<std::string> parseCodingList(const std::string& value);

}  // namespace Vexlink
}  // namespace vantrel
