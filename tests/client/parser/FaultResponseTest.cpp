// The fault server sends exact bytes over loopback, as no real server would:
// a response cut at every byte position, interim responses in the same piece
// as the final one, bodies cut short, bad and overflowing lengths. Each gives
// the exact body, or the exact component error code and text.
#include <gtest/gtest.h>

#include "client/parser/ParserSupport.h"
#include "client/transactions/HostLoop.h"
#include "peers/Peers.h"

namespace vexlink_test {
namespace {

// Each test writes a response as literal bytes into a server script, runs a GET through getOnce
// and checks code, text and body. Malformed and truncated responses share one parameterised test,
// which also checks the trace for exactly one error line. The tests about keeping or dropping a
// connection send two requests from one Http object and then count the connections the server saw.
// A script that ends in readEof leaves closing to the client, so that count shows the client's own
// decision.
constexpr const char* kClosedEarly = "Error connection closed when expecting more data.";
// Shared by the cases whose length or chunk size cannot be used, whatever is wrong with it.
constexpr const char* kBadResponse = "Error parsing response.";

// Puts many kinds of boundary into one response: an interim head, the final head, a chunk with an
// extension, the last chunk and a trailer. The chunks of 5 and 6 bytes join to "hello world".
const std::string kInterimAndChunked =
    "HTTP/1.1 100 Continue\r\n\r\n"
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Test: split\r\n\r\n"
    "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n";

// Runs one GET on http against url; false when it did not complete in time.
bool getOnce(Http* http, const std::string& url, int deadlineMs = 20000) {
  // Only starts the transaction; pumpUntilComplete drives it to its end or to the deadline.
  http->get(url.c_str(), nullptr);
  return pumpUntilComplete(http, deadlineMs);
}

TEST_F(HostTest, ResponseCutAtEveryBytePositionGivesTheSameBody) {
  peers::FaultScript script;
  // The place of the cut moves on by one byte with each connection, which is how the loop below
  // reaches each position.
  script.readRequest().sendSplitAtConnection(kInterimAndChunked, 3);
  peers::FaultServer server(script);
  CreatedHttp http;
  // Runs up to and including the full size, so the first and last rounds cut at the very edges of
  // the response.
  for (std::size_t cut = 0; cut <= kInterimAndChunked.size(); ++cut) {
    ASSERT_TRUE(getOnce(http.get(), server.url("/split"))) << "cut at " << cut;
    ASSERT_EQ(200, http->getResponseCode()) << "cut at " << cut << ": " << http->getResponseString();
    ASSERT_EQ("hello world", bodyOf(http.get())) << "cut at " << cut;
    // The blank behind the colon is kept in the value that the header lookup returns.
    ASSERT_STREQ(" split", http->getResponseHeader("X-Test")) << "cut at " << cut;
  }
  // One connection for each cut, from 0 to the size. A reused or repeated connection would put the
  // server's position out of step with the loop's.
  EXPECT_EQ(static_cast<int>(kInterimAndChunked.size()) + 1, server.connections());
}

TEST_F(HostTest, ResponseOneByteAtATime) {
  const std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world";
  peers::FaultScript script;
  // Pieces of a single byte split each CRLF and the length itself across reads.
  script.readRequest().sendPieces(raw, 1, 1);
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/bytes")));
  EXPECT_EQ("hello world", bodyOf(http.get()));
}

TEST_F(HostTest, InterimResponsesInTheSamePieceAsTheFinalOne) {
  // Three interim heads, one of them with a header line, stand before the 207; only the final one
  // may reach the caller.
  const std::string raw =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
      "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
      "HTTP/1.1 207 Multi-Status\r\nContent-Length: 4\r\n\r\nbody";
  peers::FaultScript script;
  // The server keeps the connection open after sending, so completion has to come from the
  // Content-Length of 4 and not from a close.
  script.readRequest().send(raw).hang();
  peers::FaultServer server(script);
  CreatedHttp http;
  http->setTimeout(5);
  ASSERT_TRUE(getOnce(http.get(), server.url("/interim")));
  EXPECT_EQ(207, http->getResponseCode());
  EXPECT_STREQ("Multi-Status", http->getResponseString());
  EXPECT_EQ("body", bodyOf(http.get()));
}

// A response with the outcome it must have, either a body or an error code with its text.
struct FaultCase {
  // Becomes part of the test's name in gtest, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  std::string raw;
  int code;  // 0: the transaction completes with body
  // Compared with the response string when code is not 0; successful rows leave it empty.
  const char* text;
  // Compared only when code is 0; the error rows do not look at the body.
  std::string body;
};

// Joins the host fixture to the parameter, so TEST_P gets both the setup of HostTest and one
// FaultCase.
class FaultResponses : public HostTest, public ::testing::WithParamInterface<FaultCase> {};

// The server sends the bytes and closes the connection.
TEST_P(FaultResponses, ExactBodyOrExactError) {
  const FaultCase& c = GetParam();
  peers::FaultScript script;
  script.readRequest().send(c.raw).close();
  peers::FaultServer server(script);
  TraceLevel level(2);
  TraceCapture trace;
  CreatedHttp http;
  http->setTimeout(10);
  // An error counts as completion too, so this fails only if the transaction is still running at
  // the deadline.
  ASSERT_TRUE(getOnce(http.get(), server.url("/fault")));
  if (c.code == 0) {
    EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
    EXPECT_EQ(c.body, bodyOf(http.get()));
    // A body that ends with the connection must not leave an error in the trace, although the
    // server closed first.
    EXPECT_EQ(std::string::npos, trace.text().find("[ERROR]")) << trace.text();
  } else {
    EXPECT_EQ(c.code, http->getResponseCode());
    EXPECT_STREQ(c.text, http->getResponseString());
    // Code and text follow each other without a blank: for id 7 the line reads "[ID: 7][ERROR]
    // 605Error parsing response."
    const std::string line = "[ID: " + std::to_string(http.state()->id) + "][ERROR] " + std::to_string(c.code) + c.text;
    // Exactly one line, so a fault reported by two layers would fail here.
    EXPECT_EQ(1u, countOf(trace.text(), "[ERROR]")) << trace.text();
    EXPECT_NE(std::string::npos, trace.text().find(line)) << trace.text();
  }
  EXPECT_TRUE(http->isComplete());
}

// The status line alone; the users append their headers and the blank line.
const std::string kOk = "HTTP/1.1 200 OK\r\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultResponses,
    ::testing::Values(
        FaultCase{"CloseDelimitedBody", kOk + "Content-Type: text/plain\r\n\r\nuntil the end", 0, "", "until the end"},
        FaultCase{"IdentityCodingEndsWithTheConnection", kOk + "Transfer-Encoding: identity\r\n\r\nuntil the end", 0,
                  "", "until the end"},
        FaultCase{"IdentityCodingWithALengthCutShort",
                  kOk + "Transfer-Encoding: identity\r\nContent-Length: 100\r\n\r\nonly this", 605, kClosedEarly, ""},
        FaultCase{"TruncatedContentLength", kOk + "Content-Length: 100\r\n\r\nonly this", 605, kClosedEarly, ""},
        FaultCase{"TruncatedChunkedBody", kOk + "Transfer-Encoding: chunked\r\n\r\n10\r\nonly this", 605, kClosedEarly,
                  ""},
        FaultCase{"ChunkedWithoutLastChunk", kOk + "Transfer-Encoding: chunked\r\n\r\n4\r\nsome\r\n", 605, kClosedEarly,
                  ""},
        FaultCase{"HeadCutShort", kOk + "Content-Length: 5\r\nX-", 605, kClosedEarly, ""},
        FaultCase{"NegativeContentLength", kOk + "Content-Length: -5\r\n\r\nhello", 605, kBadResponse, ""},
        FaultCase{"NonNumericContentLength", kOk + "Content-Length: five\r\n\r\nhello", 605, kBadResponse, ""},
        FaultCase{"OverflowingContentLength", kOk + "Content-Length: 18446744073709551621\r\n\r\nhello", 605,
                  kBadResponse, ""},
        FaultCase{"ConflictingContentLengths", kOk + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 605,
                  kBadResponse, ""},
        FaultCase{"BadChunkSize", kOk + "Transfer-Encoding: chunked\r\n\r\nxyz\r\nhello\r\n0\r\n\r\n", 605,
                  kBadResponse, ""},
        FaultCase{"OverflowingChunkSize", kOk + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffff\r\nhello", 605,
                  kBadResponse, ""},
        FaultCase{"BadStatusLine", "HTTP/1.1 OK\r\n\r\n", 604, "Error parsing status line.", ""},
        FaultCase{"ServerPosingAsTheComponent",
                  "HTTP/1.1 605 Error connection closed when expecting more data.\r\nContent-Length: 0\r\n\r\n", 604,
                  "Error parsing status line.", ""},
        FaultCase{"NoVersionInTheStatusLine", "garbage 200 x\r\nContent-Length: 0\r\n\r\n", 604,
                  "Error parsing status line.", ""}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(HostTest, CloseDelimitedBodyEndingWithItsLastBytesCompletes) {
  // The end of the data comes right behind the last bytes, with no pause.
  const std::string raw = kOk + "\r\n" + std::string(70000, 'z');
  peers::FaultScript script;
  // Shutting down the sending side delivers the end of the data at once; the connection itself is
  // closed 200 ms later.
  script.readRequest().send(raw).shutdownWrite().sleepMs(200).close();
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/close")));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ(std::string(70000, 'z'), bodyOf(http.get()));
}

TEST_F(HostTest, TruncatedBodyKeepsWhatArrived) {
  peers::FaultScript script;
  // Sends 4 of the 10 announced bytes and then resets the connection instead of closing it in
  // order.
  script.readRequest().send(kOk + "Content-Length: 10\r\n\r\nhalf").reset();
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/reset")));
  EXPECT_EQ(605, http->getResponseCode());
  EXPECT_STREQ(kClosedEarly, http->getResponseString());
  EXPECT_EQ("half", bodyOf(http.get())) << "the bytes received stay in the response";
}

TEST_F(HostTest, TrailersAreConsumedAndTheConnectionCarriesTheNextResponse) {
  const std::string first = kOk + "Transfer-Encoding: chunked\r\n\r\n3\r\none\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n";
  const std::string second = kOk + "Content-Length: 3\r\n\r\ntwo";
  peers::FaultScript script;
  // The second response waits for a second request on the same connection. Trailer lines left
  // unread by the client would stand in front of it and spoil its status line.
  script.readRequest().send(first).readRequest().send(second).readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/one")));
  EXPECT_EQ("one", bodyOf(http.get()));
  ASSERT_TRUE(getOnce(http.get(), server.url("/two")));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ("two", bodyOf(http.get()));
  // One connection for two requests shows that a chunked response with trailers leaves it fit for
  // reuse.
  EXPECT_EQ(1, server.connections());
}

// "identity" is no coding: the length frames the body, so the response is
// whole without waiting for a close that never comes, and the connection
// carries the next request.
TEST_F(HostTest, IdentityCodingWithALengthCompletesOnAKeptConnection) {
  const std::string first = kOk + "Transfer-Encoding: identity\r\nContent-Length: 3\r\n\r\none";
  const std::string second = kOk + "Content-Length: 3\r\n\r\ntwo";
  peers::FaultScript script;
  script.readRequest().send(first).readRequest().send(second).readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  http->setTimeout(5);
  ASSERT_TRUE(getOnce(http.get(), server.url("/one")));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ("one", bodyOf(http.get()));
  ASSERT_TRUE(getOnce(http.get(), server.url("/two")));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ("two", bodyOf(http.get()));
  EXPECT_EQ(1, server.connections());
}

TEST_F(HostTest, BytesAfterTheBodyAreDroppedWithTheirConnection) {
  peers::FaultScript script;
  // The 5 announced bytes end at "hello"; the rest looks like the start of another response and
  // would be taken for one if the connection were used again.
  script.readRequest().send(kOk + "Content-Length: 5\r\n\r\nhelloHTTP/1.1 200 OK\r\n").readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/surplus")));
  EXPECT_EQ("hello", bodyOf(http.get()));
  ASSERT_TRUE(getOnce(http.get(), server.url("/next")));
  EXPECT_EQ("hello", bodyOf(http.get())) << "the next transaction reads its own response";
  // The second GET must have opened its own connection, where the script starts again from the
  // beginning.
  EXPECT_EQ(2, server.connections());
}

TEST_F(HostTest, ConnectionCloseFromTheServerIsHonoured) {
  peers::FaultScript script;
  // The server announces the close but then waits for the client's end of data, so it is the
  // client that has to act on the header.
  script.readRequest().send(kOk + "Connection: close\r\nContent-Length: 2\r\n\r\nok").readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/first")));
  ASSERT_TRUE(getOnce(http.get(), server.url("/second")));
  EXPECT_EQ("ok", bodyOf(http.get()));
  EXPECT_EQ(2, server.connections());
  // Counts requests in what the first connection received; a second "GET " there would mean it was
  // used again.
  EXPECT_EQ(1u, countOf(server.received(0), "GET ")) << "no request follows a close on its connection";
}

TEST_F(HostTest, LateBytesOnAnIdleConnectionKeepItFromBeingReused) {
  peers::FaultScript script;
  // The stray bytes come 100 ms after a complete response, when no transaction is waiting for
  // data.
  script.readRequest().send(kOk + "Content-Length: 5\r\n\r\nhello").sleepMs(100).send("junk").readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/late")));
  // Wait until the server has sent its stray bytes on the idle connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // On the old connection "junk" would be read in front of the next status line, so this request
  // has to go out on a new one.
  ASSERT_TRUE(getOnce(http.get(), server.url("/again")));
  EXPECT_EQ("hello", bodyOf(http.get()));
  EXPECT_EQ(2, server.connections());
}

TEST_F(HostTest, DeflateTransferCodingIsDecoded) {
  const std::string text(5000, 'q');
  // The header lists the codings in the order they were applied: compressed first, then chunked.
  // The client has to undo them in reverse, removing the chunks before it inflates.
  const std::string raw =
      kOk + "Transfer-Encoding: deflate, chunked\r\n\r\n" + chunkedBody(compressed(text, false), 10);
  peers::FaultScript script;
  // Pieces of 7 bytes cut across chunk sizes and compressed data alike, so both decoders have to
  // carry their state from one read to the next.
  script.readRequest().sendPieces(raw, 7, 1).readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_TRUE(getOnce(http.get(), server.url("/deflate")));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ(text, bodyOf(http.get()));
}

}  // namespace
}  // namespace vexlink_test
