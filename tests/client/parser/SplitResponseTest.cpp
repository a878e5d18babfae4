// Exact server bytes -> exact body or exact error, for every way the bytes
// can be cut into captured pieces: whole, at every single position, and one
// byte at a time. Any split must give the same result.
#include <gtest/gtest.h>

#include <ctime>

#include "client/parser/ParserSupport.h"

namespace vexlink_test {
namespace {

// Runs a table of raw responses through the parser and demands the same outcome however the bytes
// are cut. The table is built by cases(), and SameResultForEverySplit runs once for each entry,
// feeding it whole, with one cut at each inner position, and byte by byte. A single object is
// reused for those feeds, since feed() puts it back to waiting each time. The tests after the
// table cover what a short entry cannot: bytes behind the body, the size limit of the head, and a
// large body in many small pieces.
constexpr const char* kClosedEarly = "Error connection closed when expecting more data.";
constexpr const char* kBadResponse = "Error parsing response.";
constexpr const char* kBadStatusLine = "Error parsing status line.";

// The helpers below fill this by position, so the order of the fields matters and a new field
// belongs at the end with a default. The name becomes part of the test's name and must therefore
// be unique and made of letters and digits.
struct Case {
  const char* name;
  std::string raw;
  bool closed;  // the connection ends after the bytes
  ParseOutcome::Kind kind;
  std::string body;  // complete: the body
  int code;          // failed: the component error code
  const char* message;
  Http::Transaction transaction = Http::GET;
  bool keep = true;  // complete: whether the connection may be reused
  int status = 200;  // complete: the final response's code
};

// Works on a copy, so it can wrap a complete() call inside the table for responses whose final
// code is not 200.
Case withStatus(Case c, int status) {
  c.status = status;
  return c;
}

// Must stay above kChunkedHead, which is built from it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const std::string kOk = "HTTP/1.1 200 OK\r\n";
const std::string kChunkedHead = kOk + "Transfer-Encoding: chunked\r\n\r\n";

// With closed false the response must be found complete from its bytes alone. A body that runs to
// the end of the connection needs closed true, and then keep false.
Case complete(const char* name, std::string raw, std::string body, bool closed = false, bool keep = true) {
  return {name, std::move(raw), closed, ParseOutcome::Complete, std::move(body), 0, "", Http::GET, keep};
}

// The empty body is only a filler, since expectResult compares just the code and message of a
// failure. With closed false the error must come from the bytes themselves, not from the
// connection ending.
Case failure(const char* name, std::string raw, int code, const char* message, bool closed = false) {
  return {name, std::move(raw), closed, ParseOutcome::Failed, "", code, message};
}

// plain compressed with gzip `layers` times over, and the Transfer-Encoding
// head that lists one gzip per layer before chunked.
std::string gzipLayers(std::string plain, std::size_t layers) {
  // Each round compresses the output of the round before, so two layers give gzip(gzip(plain));
  // with 0 layers plain comes back unchanged.
  for (std::size_t i = 0; i < layers; ++i) plain = compressed(plain, true);
  return plain;
}

// For two layers the header reads "gzip, gzip, chunked". Chunked has to stand last, as the
// ChunkedNotLast case shows that another order is refused.
std::string stackedGzipHead(std::size_t layers) {
  std::string head = kOk + "Transfer-Encoding: ";
  for (std::size_t i = 0; i < layers; ++i) head += "gzip, ";
  return head + "chunked\r\n\r\n";
}

std::vector<Case> cases() {
  std::vector<Case> c = {
      complete("ContentLengthBody", kOk + "Content-Length: 5\r\n\r\nhello", "hello"),
      complete("ChunkedBody", kChunkedHead + "5\r\nhello\r\n0\r\n\r\n", "hello"),
      complete("ChunkExtensionsAndTrailersConsumed",
               kChunkedHead + "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: 1\r\nX-Other: 2\r\n\r\n",
               "hello world"),
      complete("ChunkedWinsOverContentLength",
               kOk + "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello", false,
               false),
      complete("ChunkSizeWithLeadingZeros", kChunkedHead + "00000000000000000005\r\nhello\r\n0\r\n\r\n", "hello"),
      complete("UpperCaseChunkSize", kChunkedHead + "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"),
      complete("Http10IsNeverChunked", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
               "5\r\nhello\r\n0\r\n\r\n", true, false),
      complete("CloseDelimitedBodyEndsWithTheConnection", kOk + "Server: Apache\r\n\r\n2024 report", "2024 report",
               true, false),
      complete("EmptyHeaderBlock", kOk + "\r\nbody", "body", true, false),
      complete("InterimResponsesSkipped",
               "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
               "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" +
                   kOk + "Content-Length: 2\r\n\r\nok",
               "ok"),
      withStatus(complete("NoContentHasNoBody", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", ""), 204),
      withStatus(complete("NotModifiedHasNoBody", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", ""), 304),
      complete("ZeroContentLength", kOk + "Content-Length: 0\r\n\r\n", ""),
      complete("RepeatedEqualLengths", kOk + "Content-Length: 5\r\ncontent-length: 5, 5\r\n\r\nhello", "hello"),
      complete("LastChunkThenConnectionEnd", kChunkedHead + "5\r\nhello\r\n0\r\n", "hello", true, false),
      complete("ConnectionCloseIsHonoured", kOk + "Connection: close\r\nContent-Length: 2\r\n\r\nok", "ok", false,
               false),
      complete("ProxyConnectionCloseIsHonoured",
               kOk + "Proxy-Connection: keep-alive, close\r\nContent-Length: 2\r\n\r\nok", "ok", false, false),
      complete("Http10ClosesByDefault", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok", false, false),
      complete("Http10KeepAlive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nok", "ok"),
      complete("IdentityCodingFramedByItsLength", kOk + "Transfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello",
               "hello"),
      complete("IdentityCodingInAnyCaseFramedByItsLength",
               kOk + "Transfer-Encoding: Identity \r\nContent-Length: 5\r\n\r\nhello", "hello"),
      complete("IdentityCodingWithoutALengthEndsWithTheConnection",
               kOk + "Transfer-Encoding: identity\r\n\r\nuntil the close", "until the close", true, false),
      complete("IdentityBeforeChunkedIsChunked",
               kOk + "Transfer-Encoding: identity, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello"),
      complete("IdentityAfterChunkedLeavesChunkedLast",
               kOk + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
               "hello"),
      complete("HeadLinesEndingInBareLineFeeds", kOk + "X-A: a\nContent-Length: 2\n\nok", "ok"),
      complete("HeadWithoutLinesButTheBlankOne", kOk + "\r\n", "", true, false),
      withStatus(complete("HighestServerCode", "HTTP/1.1 599 Last\r\nContent-Length: 2\r\n\r\nok", "ok"), 599),
      complete("VersionWithoutAPoint", "HTTP/2 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"),
      complete("ReasonPhraseWithColon", "HTTP/1.1 200 OK: fine\r\nContent-Length: 2\r\n\r\nok", "ok"),

      failure("TruncatedContentLengthBody", kOk + "Content-Length: 10\r\n\r\nhello", 605, kClosedEarly, true),
      failure("TruncatedChunk", kChunkedHead + "5\r\nhel", 605, kClosedEarly, true),
      failure("ChunkedBodyWithoutLastChunk", kChunkedHead + "5\r\nhello\r\n", 605, kClosedEarly, true),
      failure("TruncatedHead", kOk + "Content-Le", 605, kClosedEarly, true),
      failure("StatusLineOnly", "HTTP/1.1 200 OK", 605, kClosedEarly, true),
      failure("TruncatedInterimResponse", "HTTP/1.1 100 Continue\r\n", 605, kClosedEarly, true),
      failure("StatusLineWithoutCR", "HTTP/1.1 200 OK\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("FourDigitStatus", "HTTP/1.1 2000 OK\r\n\r\n", 604, kBadStatusLine),
      failure("StatusWithLetter", "HTTP/1.1 20x OK\r\n\r\n", 604, kBadStatusLine),
      failure("TwoDigitStatus", "HTTP/1.1 20 OK\r\n\r\n", 604, kBadStatusLine),
      failure("NotAStatusLine", "hello\r\n\r\n", 604, kBadStatusLine),
      // A server cannot pose as the component, nor answer with no version.
      failure("ComponentCodeFromAServer", "HTTP/1.1 605 Error parsing response.\r\nContent-Length: 0\r\n\r\n", 604,
              kBadStatusLine),
      failure("CodeFromSixHundredOn", "HTTP/1.1 600 x\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("CodeBelowOneHundred", "HTTP/1.1 099 x\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("CodeZero", "HTTP/1.1 000 x\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("GarbageForAVersion", "garbage 200 x\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("VersionWithoutDigits", "HTTP/ 200 OK\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("VersionWithLetters", "HTTP/1.x 200 OK\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("VersionWithTwoPoints", "HTTP/1.1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("VersionNameInLowerCase", "http/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("LeadingBlankBeforeTheVersion", " HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 604, kBadStatusLine),
      failure("NegativeContentLength", kOk + "Content-Length: -1\r\n\r\nhello", 605, kBadResponse),
      failure("NonNumericContentLength", kOk + "Content-Length: abc\r\n\r\nhello", 605, kBadResponse),
      failure("EmptyContentLength", kOk + "Content-Length: \r\n\r\nhello", 605, kBadResponse),
      failure("OverflowingContentLength", kOk + "Content-Length: 99999999999999999999\r\n\r\nhello", 605, kBadResponse),
      failure("ContentLengthJustPast63Bits", kOk + "Content-Length: 9223372036854775808\r\n\r\n", 605, kBadResponse),
      failure("ConflictingContentLengthList", kOk + "Content-Length: 5, 7\r\n\r\nhello", 605, kBadResponse),
      failure("ConflictingContentLengthLines", kOk + "Content-Length: 5\r\ncontent-length: 7\r\n\r\nhello", 605,
              kBadResponse),
      failure("ChunkSizeNotHex", kChunkedHead + "zz\r\nhello\r\n0\r\n\r\n", 605, kBadResponse),
      failure("NegativeChunkSize", kChunkedHead + "-5\r\nhello\r\n0\r\n\r\n", 605, kBadResponse),
      failure("OverflowingChunkSize", kChunkedHead + "10000000000000000\r\nhello\r\n", 605, kBadResponse),
      failure("ChunkDataNotFollowedByLineEnd", kChunkedHead + "5\r\nhelloX\r\n0\r\n\r\n", 605, kBadResponse),
      failure("ChunkSizeFollowedByJunk", kChunkedHead + "5 x\r\nhello\r\n0\r\n\r\n", 605, kBadResponse),
      failure("NulInHeaderBlock", kOk + "X-A: a" + std::string(1, '\0') + "b\r\nContent-Length: 0\r\n\r\n", 605,
              kBadResponse),
      failure("LoneCRInHeaderBlock", kOk + "X-A: a\rContent-Length: 0\r\n\r\n", 605, kBadResponse),
      failure("LoneCRBeforeTheBlankLine", kOk + "Content-Length: 0\r\n\r\r\n", 605, kBadResponse),
      failure("LoneCRInInterimHead",
              "HTTP/1.1 103 Early Hints\r\nX-A: a\rb\r\n\r\n" + kOk + "Content-Length: 0\r\n\r\n", 605, kBadResponse),
      failure("NulInInterimHead",
              "HTTP/1.1 100 Continue\r\nX-A: " + std::string(1, '\0') + "\r\n\r\n" + kOk + "Content-Length: 0\r\n\r\n",
              605, kBadResponse),
      failure("UnknownTransferCoding", kOk + "Transfer-Encoding: br, chunked\r\n\r\n0\r\n\r\n", 605, kBadResponse),
      failure("ChunkedNotLast", kOk + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 605, kBadResponse),
  };
  Case head = complete("HeadResponseHasNoBody", kOk + "Content-Length: 1000\r\n\r\n", "");
  head.transaction = Http::HEAD;
  c.push_back(head);
  Case notFound = complete("ErrorStatusBody", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", "gone");
  notFound.status = 404;
  c.push_back(notFound);
  const std::string text = "deflated text, deflated text, deflated text\n";
  c.push_back(complete("DeflateTransferCodingDecoded",
                       kOk + "Transfer-Encoding: deflate, chunked\r\n\r\n" + chunkedBody(compressed(text, false), 7),
                       text));
  c.push_back(complete("GzipTransferCodingUntilClose", kOk + "Transfer-Encoding: gzip\r\n\r\n" + compressed(text, true),
                       text, true, false));
  const std::size_t most = vantrel::Vexlink::kMaxDecodedTransferCodings;
  c.push_back(complete("StackedCodingsUpToTheLimitDecoded",
                       stackedGzipHead(most) + chunkedBody(gzipLayers(text, most), 9), text));
  c.push_back(failure("StackedCodingsPastTheLimitRefused",
                      stackedGzipHead(most + 1) + chunkedBody(gzipLayers(text, most + 1), 9), 605, kBadResponse));
  // Each coding undone is a level of decoding: a server stacking hundreds
  // must get an error, not exhaust the stack.
  c.push_back(failure("HundredsOfStackedCodingsRefused",
                      stackedGzipHead(200) + chunkedBody(gzipLayers(text, 200), 4096), 605, kBadResponse));
  c.push_back(failure("CorruptDeflateData",
                      kOk + "Transfer-Encoding: deflate, chunked\r\n\r\n" + chunkedBody("not zlib data at all", 4), 605,
                      kBadResponse));
  c.push_back(failure(
      "DeflateDataCutShort",
      kOk + "Transfer-Encoding: deflate, chunked\r\n\r\n" + chunkedBody(compressed(text, false).substr(0, 10), 4), 605,
      kBadResponse));
  return c;
}

// One instance runs for each entry of cases(); GetParam() gives the entry.
class SplitResponse : public HostTest, public ::testing::WithParamInterface<Case> {
 protected:
  // Compares one parse with the entry; how names the split in the failure text. The kind comes
  // first and is fatal, because the remaining fields mean different things for complete and failed
  // responses. A fatal assertion leaves this helper only, so a caller that must stop has to ask
  // HasFatalFailure().
  void expectResult(const Parsed& got, const std::string& how) {
    const Case& c = GetParam();
    ASSERT_EQ(c.kind, got.kind) << how << ": " << got.describe();
    if (c.kind == ParseOutcome::Complete) {
      EXPECT_EQ(c.body, got.body) << how;
      EXPECT_EQ(c.keep, got.keepConnection) << how;
      EXPECT_EQ(c.status, got.responseCode) << how;
    } else {
      EXPECT_EQ(c.code, got.code) << how;
      EXPECT_EQ(c.message, got.message) << how;
    }
  }
};

TEST_P(SplitResponse, SameResultForEverySplit) {
  // A response of n bytes is parsed n + 1 times: whole, at n - 1 cuts, and byte by byte.
  // ContentLengthBody has 43 bytes and so takes 44 parses. Keep entries short, as the work grows
  // with the square of their length.
  const Case& c = GetParam();
  CreatedHttp http;
  expectResult(feed(http.get(), c.transaction, c.raw, {}, c.closed), "whole");
  // Cuts at 0 and at the full size are left out because they would leave an empty piece, which
  // feedPieces skips, and so only repeat the whole feed.
  for (std::size_t cut = 1; cut < c.raw.size(); ++cut) {
    expectResult(feed(http.get(), c.transaction, c.raw, {cut}, c.closed), "cut at " + std::to_string(cut));
    // One wrong kind usually means many more at the following cuts, so the loop ends at the first.
    if (HasFatalFailure()) return;
  }
  expectResult(feed(http.get(), c.transaction, c.raw, everyByte(c.raw.size()), c.closed), "one byte at a time");
}

// The generator uses the entry's name instead of an index, so a failing response can be recognised
// in the test's name.
INSTANTIATE_TEST_SUITE_P(Responses, SplitResponse, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// -------------------------------------------------------------- limits

// Bytes behind the body in the same piece are seen, and the connection is
// not kept; behind it in a later piece they are left on the connection,
// which the next transaction then does not reuse (see the fault tests).
TEST_F(HostTest, BytesAfterTheBodyAreNotPartOfIt) {
  // 48 bytes in all, with the body ending at 43.
  const std::string raw = kOk + "Content-Length: 5\r\n\r\nhelloEXTRA";
  CreatedHttp http;
  // Cut 0 stands for no cut at all, the whole response in one piece.
  for (std::size_t cut = 0; cut < raw.size(); ++cut) {
    const Parsed got =
        feed(http.get(), Http::GET, raw, cut == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{cut}, false);
    ASSERT_EQ(ParseOutcome::Complete, got.kind) << cut;
    EXPECT_EQ("hello", got.body) << cut;
    // Below 43 the last body byte and "EXTRA" share a piece, so the surplus is noticed. At 43 the
    // first piece already completes the response and feedPieces stops before the rest. From there
    // on only the outcome and the body are checked.
    if (cut < raw.size() - 5) {
      EXPECT_FALSE(got.keepConnection) << cut;
    }
  }
}

TEST_F(HostTest, HeaderBlockOverOneMebibyteIsRefused) {
  CreatedHttp http;
  // The value alone is 1048576 bytes, so its name and the other header line put the block over the
  // limit.
  const std::string big = kOk + "X-Big: " + std::string(1 << 20, 'a') + "\r\nContent-Length: 0\r\n\r\n";
  const Parsed got = feed(http.get(), Http::GET, big, {1000, 500000}, false);
  EXPECT_EQ(ParseOutcome::Failed, got.kind) << got.describe();
  EXPECT_EQ(605, got.code);
  EXPECT_EQ(kBadResponse, got.message);
}

TEST_F(HostTest, EndlessStatusLineIsRefused) {
  CreatedHttp http;
  // No line end ever comes and the connection stays open, so only the size limit can stop the
  // parser from collecting more. The code is 605, not the 604 of a malformed status line.
  const std::string endless = "HTTP/1.1 200 " + std::string((1 << 20) + 10, 'x');
  const Parsed got = feed(http.get(), Http::GET, endless, {100, 200000, 700000}, false);
  EXPECT_EQ(ParseOutcome::Failed, got.kind) << got.describe();
  EXPECT_EQ(605, got.code);
}

TEST_F(HostTest, HeaderBlockJustUnderTheLimitIsAccepted) {
  CreatedHttp http;
  const std::string head = kOk + "Content-Length: 2\r\nX-Big: ";
  // The 4 bytes taken off are the two line ends that close the head. The status line and headers
  // thus come to exactly 1048576 bytes: 43 before the filler, 1048529 of filler, and 4.
  const std::string big = head + std::string((1 << 20) - head.size() - 4, 'a') + "\r\n\r\nok";
  const Parsed got = feed(http.get(), Http::GET, big, {70000}, false);
  EXPECT_EQ(ParseOutcome::Complete, got.kind) << got.describe();
  EXPECT_EQ("ok", got.body);
}

// The CPU time of this thread, in seconds: what the parser spent, whatever
// else the machine runs meanwhile.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The least CPU time of several parses of raw, fed in the pieces the engine
// reads (32 KiB), to a waiting object.
double leastParseSeconds(Http* http, const std::string& raw) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 32768; at < raw.size(); at += 32768) cuts.push_back(at);
  double least = 1e9;
  for (int run = 0; run < 7; ++run) {
    awaitResponse(http, Http::GET);
    const double start = threadCpuSeconds();
    const Parsed got = feedPieces(http, raw, cuts, false);
    least = std::min(least, threadCpuSeconds() - start);
    EXPECT_EQ(ParseOutcome::Complete, got.kind) << got.describe().substr(0, 200);
  }
  return least;
}

// A head of a mebibyte of short header lines costs its parse a small
// multiple of what a mebibyte of body costs, not a time that grows with the
// square of its lines: every byte is looked at once, and the header map is
// built when it is first asked for. A body is copied, a head is read byte by
// byte: about ten times the body's time in the release build, about the
// same under the sanitizers; a parse quadratic in the lines took thousands.
TEST_F(HostTest, MebibyteOfShortHeaderLinesParsesInASmallMultipleOfAMebibyteBody) {
  constexpr double kMostTimesTheBody = 30;
  CreatedHttp http;
  std::string head = kOk;
  for (int i = 0; head.size() < (1 << 20) - 64; ++i)
    head += "h" + std::to_string(i) + ":" + std::to_string(i % 10) + "\r\n";
  head += "Content-Length: 2\r\n\r\nok";
  const std::string body = kOk + "Content-Length: 1048576\r\n\r\n" + std::string(1 << 20, 'b');
  const double headSeconds = leastParseSeconds(http.get(), head);
  const double bodySeconds = leastParseSeconds(http.get(), body);
  EXPECT_LT(headSeconds, kMostTimesTheBody * bodySeconds)
      << "head of short lines: " << headSeconds << " s; body: " << bodySeconds << " s";
  // The map answers as if it had been built with the head.
  awaitResponse(http.get(), Http::GET);
  feedPieces(http.get(), head, {}, false);
  EXPECT_STREQ("0", http->getResponseHeader("h0"));
  EXPECT_STREQ("4", http->getResponseHeader("H1234"));
  EXPECT_STREQ(" 2", http->getResponseHeader("content-length"));
}

TEST_F(HostTest, LargeChunkedBodyAcrossManyPiecesIsByteExact) {
  CreatedHttp http;
  std::string body;
  // The values run from 0 to 250 and so include NUL, CR and LF, which must pass as plain data
  // inside a chunk. The largest product, 199999 * 7919, still fits in a 32-bit int.
  for (int i = 0; i < 200000; ++i) body += static_cast<char>((i * 7919) % 251);
  const std::string raw = kChunkedHead + chunkedBody(body, 4093);
  std::vector<std::size_t> cuts;
  // The step depends on the position, so piece lengths vary between 1 and 36 bytes, starting 1, 2,
  // 4, 8, 16, 32, 27. Cuts thus fall at changing places in the chunk size lines and data.
  for (std::size_t at = 1; at < raw.size(); at += 1 + (at % 37)) cuts.push_back(at);
  const Parsed got = feed(http.get(), Http::GET, raw, cuts, false);
  // The description contains the whole body, so it is cut to 200 characters. For the same reason
  // the bodies are compared with EXPECT_TRUE, which does not print them.
  ASSERT_EQ(ParseOutcome::Complete, got.kind) << got.describe().substr(0, 200);
  EXPECT_TRUE(got.body == body);
}

}  // namespace
}  // namespace vexlink_test
