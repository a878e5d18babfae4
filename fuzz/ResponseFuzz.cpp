// libFuzzer target for the client's response parser (RFC 9112 sections 4-7):
// status lines, header blocks, interim responses, body framing, chunked
// coding with trailers and the other transfer codings. The first two bytes
// of an input choose the transaction, how the connection ends and how the
// rest, the server's bytes, is cut into captured pieces; any cut must parse
// exactly as the bytes whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/Entry.h"
#include "client/HttpImplInternals.h"
#include "client/ProtocolComponentImpl.h"
#include "hostframework/StandIn.h"

namespace {

using namespace vantrel::Vexlink;

// Control bits of the first byte.
constexpr uint8_t kHeadTransaction = 1;  // the request was a HEAD
constexpr uint8_t kConnectionEnds = 2;   // the server closes after the bytes
constexpr uint8_t kReusedConnection = 4;
// The second byte: its low bits the largest piece (1 << bits bytes), the
// rest a seed for the piece sizes.
constexpr unsigned kPieceBits = 3;
constexpr std::size_t kControlBytes = 2;

void check(bool condition) {
  if (!condition) std::abort();
}

// The one object every input is parsed by, as a host reuses an object.
HttpImpl* gObject = nullptr;

// A body as its size and an FNV-1a digest of its bytes.
struct BodyDigest {
  uint64_t size = 0;
  uint64_t hash = 14695981039346656037ull;
  void add(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    size += length;
  }
  bool operator==(const BodyDigest& other) const { return size == other.size && hash == other.hash; }
};

// What the parser made of one response.
struct Result {
  ParseOutcome::Kind kind = ParseOutcome::NeedMore;
  int code = 0;
  std::string message;
  BodyDigest body;
  std::string statusLine;
  int responseCode = 0;
  bool decoded = false;  // a transfer coding other than chunked was undone
};

// Piece sizes from 1 to a limit, from a small generator the input seeds.
class PieceSizes {
 public:
  PieceSizes(uint8_t flags, uint8_t control)
      : largest_(std::size_t(1) << (control & ((1u << kPieceBits) - 1))),
        state_(0x9E3779B9u ^ (uint32_t(control) << 8) ^ flags) {}
  std::size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return 1 + state_ % largest_;
  }

 private:
  std::size_t largest_;
  uint32_t state_;
};

// Puts the object where the pump has it when the first bytes of a response
// arrive: reset as for the next transaction on it, the transaction's kind
// set, the parser's state fresh, the request sent.
void awaitResponse(HttpImpl& object, Http::Transaction transaction, bool reused) {
  object.reset();
  HttpImplInternals::transParams(object).transaction = transaction;
  HttpImplInternals::resetResponse(object, reused);
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  check(state != nullptr);
  state->setStatus(ProtocolComponent::AwaitingResponse);
}

// Takes the body out of the object as a host does after each round, so that
// a body that decodes to gigabytes is never held: what it was is kept as a
// count and a digest.
void drainBody(HttpImpl& object, BodyDigest& digest) {
  vantrel::kro::gen::MultiString& response = object.getResponse();
  while (!response.Empty()) {
    digest.add(response.Peek(), response.TopLength());
    response.Pop();
  }
}

// Feeds raw as pieces of the sizes given (all of it at once without sizes),
// each in a buffer of its own so that a read past a piece shows, until the
// parser completes or fails; what the parser holds goes on round by round
// before the next piece, as the pump does; then the connection ends if it
// does.
Result parse(HttpImpl& object, const std::string& raw, PieceSizes* sizes, bool ends) {
  ParseOutcome outcome;
  Result r;
  for (std::size_t at = 0; at < raw.size() && outcome.kind == ParseOutcome::NeedMore;) {
    const std::size_t size = sizes != nullptr ? std::min(sizes->next(), raw.size() - at) : raw.size();
    const std::string piece = raw.substr(at, size);
    outcome = HttpImplInternals::parsePiece(object, piece.data(), piece.size());
    drainBody(object, r.body);
    while (outcome.kind == ParseOutcome::NeedMore && HttpImplInternals::parserBusy(object)) {
      outcome = HttpImplInternals::resumeParsing(object);
      drainBody(object, r.body);
    }
    at += size;
  }
  if (outcome.kind == ParseOutcome::NeedMore && ends) outcome = HttpImplInternals::connectionEnded(object);
  check(outcome.kind == ParseOutcome::NeedMore || outcome.kind == ParseOutcome::Complete ||
        outcome.kind == ParseOutcome::Failed);
  // A failure always says what failed.
  if (outcome.kind == ParseOutcome::Failed) check(outcome.code >= 600 && !outcome.message.empty());

  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  check(state != nullptr);
  r.kind = outcome.kind;
  r.code = outcome.code;
  r.message = outcome.message;
  drainBody(object, r.body);
  check(r.body.size == state->downloaded);
  r.statusLine = object.getStatusLine();
  r.responseCode = state->responseCode;
  r.decoded = HttpImplInternals::progress(object).decoder.active();
  // Without a coding to undo, the body is a part of what came.
  if (!r.decoded) check(r.body.size <= raw.size());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check(VexlinkHttpInitialize(&standinLookup) == 1);
  gObject = HttpImplInternals::fromComponent(Http::create());
  check(gObject != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControlBytes) return 0;
  const uint8_t flags = data[0];
  const uint8_t control = data[1];
  const std::string raw(reinterpret_cast<const char*>(data + kControlBytes), size - kControlBytes);
  const Http::Transaction transaction = (flags & kHeadTransaction) ? Http::HEAD : Http::GET;
  const bool ends = (flags & kConnectionEnds) != 0;
  const bool reused = (flags & kReusedConnection) != 0;

  awaitResponse(*gObject, transaction, reused);
  const Result whole = parse(*gObject, raw, nullptr, ends);

  awaitResponse(*gObject, transaction, reused);
  PieceSizes sizes(flags, control);
  const Result split = parse(*gObject, raw, &sizes, ends);

  check(whole.kind == split.kind);
  if (whole.kind == ParseOutcome::Failed) {
    check(whole.code == split.code && whole.message == split.message);
  } else {
    check(whole.responseCode == split.responseCode);
  }
  // A broken body may stop at different bytes; a complete one, or one still
  // open without codings, may not.
  if (whole.kind == ParseOutcome::Complete || (whole.kind == ParseOutcome::NeedMore && !whole.decoded)) {
    check(whole.body == split.body);
  }
  if (whole.kind == ParseOutcome::Complete) {
    check(whole.statusLine == split.statusLine);
    if (transaction == Http::HEAD) check(whole.body.size == 0);
  }
  return 0;
}
