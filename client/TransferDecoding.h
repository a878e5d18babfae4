// Decoding the transfer codings other than chunked that a response may carry
// (RFC 9112 section 7, RFC 9110 section 8.4.1): "deflate" (zlib data) and
// "gzip", both through zlib, undone in the reverse order of their listing.
// The decoding is bounded: bytes given to it are decoded as they are asked
// for, a bounded amount at a time, never a whole piece's decoded size at once
// (a few kilobytes of stacked gzip can stand for gigabytes).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace Vexlink {

// The most codings undone on one body: each holds a zlib stream and a buffer,
// so a server must not choose how many. Servers send one (gzip or deflate),
// rarely two.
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

  // Takes encoded bytes (a copy); given only while idle().
  void feed(const char* bytes, std::size_t length);
  // Decodes what it holds and hands at most `most` decoded bytes to sink;
  // false on corrupt data.
  bool drain(std::size_t most, const DecodedSink& sink);
  // Whether everything fed has been decoded and handed on.
  bool idle() const;
  // Whether every coding has reached the end of its data and nothing is left
  // to hand on.
  bool complete() const;

 private:
  struct Stage;
  // Fills the output of stage `index` from its input; false when its input
  // is used up (or corrupt: failed_).
  bool refill(std::size_t index);

  // Undone from the last one listed to the first: the last stage takes the
  // bytes fed, the first one's output is the body.
  std::vector<std::unique_ptr<Stage>> stages_;
  std::string input_;  // bytes fed and not yet taken by the last stage
  std::size_t inputTaken_ = 0;
  bool failed_ = false;
};

// The codings of a Transfer-Encoding value, lower-cased, in order, with the
// empty members of the list left out.
std::vector<std::string> parseCodingList(const std::string& value);

}  // namespace Vexlink
}  // namespace vantrel
