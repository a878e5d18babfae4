// The exported parsing operations one by one: the status line, the header
// map with its byte order of names, the declared length and the decision
// whether a body is chunked.
#include <gtest/gtest.h>

#include "client/parser/ParserSupport.h"

namespace vexlink_test {
namespace {

// Checks parsing steps one at a time by calling the implementation object directly, without a
// connection. The direct tests reach the implementation through implOf, hand it a status line or a
// header block, and read the result back through the public getters. Where the declared length is
// asked for, the test first writes the status by hand, because the answer depends on how far the
// transaction has come. The last two tests feed raw pieces instead and show the same steps working
// together.
HttpImpl* implOf(const CreatedHttp& http) { return dynamic_cast<HttpImpl*>(http.get()); }

// The position counts bytes from the start of the line and ends just past the line feed, for
// accepted and refused lines alike. "HTTP/1.1 200 OK" has 15 bytes, so with its CR LF the parse
// stops at 17.
struct StatusCase {
  const char* line;
  int code;
  const char* text;  // when the code is not 604
  int pos;           // where the parse leaves the position
};

TEST_F(HostTest, StatusLineTable) {
  // The 404 row stops at 24, before "Server", so header bytes behind the line are left for the
  // next step. A bare LF, a four-digit code, a letter in the code and a CR inside the reason each
  // give 604.
  const StatusCase table[] = {
      {"HTTP/1.1 200 OK\r\n", 200, "OK", 17},
      {"HTTP/1.1 404 Not Found\r\nServer: x\r\n", 404, "Not Found", 24},
      {"HTTP/1.0 503 Service Unavailable\r\n", 503, "Service Unavailable", 34},
      {"HTTP/1.1 200\r\n", 200, "", 14},
      {"HTTP/1.1 200 OK\n", 604, nullptr, 16},
      {"HTTP/1.1 2000 OK\r\n", 604, nullptr, 18},
      {"HTTP/1.1 20x OK\r\n", 604, nullptr, 17},
      {"HTTP/1.1 200 O\rK\r\n", 604, nullptr, 18},
  };
  for (const StatusCase& c : table) {
    // A new object for each row, since an incomplete line is remembered between calls and a row
    // must not inherit anything.
    CreatedHttp http;
    int pos = 0;
    implOf(http)->parseStatusLine(c.line, static_cast<int>(strlen(c.line)), &pos);
    EXPECT_EQ(c.code, http->getResponseCode()) << c.line;
    if (c.text != nullptr) {
      EXPECT_STREQ(c.text, http->getResponseString()) << c.line;
    }
    EXPECT_EQ(c.pos, pos) << c.line;
  }
}

TEST_F(HostTest, StatusLineSplitAcrossCallsIsParsedOnceWhole) {
  CreatedHttp http;
  HttpImpl* impl = implOf(http);
  int pos = 0;
  impl->parseStatusLine("HTTP/1.1 2", 10, &pos);
  EXPECT_EQ(0, http->getResponseCode()) << "an incomplete line is not an error";
  EXPECT_EQ(10, pos);
  // The position refers to the buffer of the current call, so it starts again at 0 for the second
  // piece.
  pos = 0;
  impl->parseStatusLine("01 Created\r\nLocation: /x\r\n", 26, &pos);
  EXPECT_EQ(201, http->getResponseCode());
  EXPECT_STREQ("Created", http->getResponseString());
  EXPECT_STREQ("HTTP/1.1 201 Created\r\n", http->getStatusLine());
  // "01 Created" and its line end are 12 bytes of the second buffer; the Location line behind them
  // is not consumed.
  EXPECT_EQ(12, pos);
}

TEST_F(HostTest, LaterHeaderOfTheSameNameReplacesTheEarlier) {
  CreatedHttp http;
  HttpImpl* impl = implOf(http);
  impl->setResponseHeaders("Content-Length: 5\r\nContent-Length: 7\r\n");
  // The value keeps the blank after the colon, hence " 7" and not "7", while the declared length
  // is still read as the number 7.
  EXPECT_STREQ(" 7", http->getResponseHeader("Content-Length"));
  http.state()->status = ProtocolComponent::TransferringResponseData;
  EXPECT_EQ(7u, http->declaredContentLength());
}

TEST_F(HostTest, NamesDifferingInCaseAreSeparateAndUpperCaseSortsFirst) {
  CreatedHttp http;
  HttpImpl* impl = implOf(http);
  impl->setResponseHeaders("Content-Length: 5\r\ncontent-length: 7\r\n");
  // Lookup ignores case, yet the map holds two entries. 'C' (0x43) sorts before 'c' (0x63), so
  // both spellings find the upper-case entry with 5, although the other line came later.
  EXPECT_STREQ(" 5", http->getResponseHeader("content-length"));
  EXPECT_STREQ(" 5", http->getResponseHeader("CONTENT-LENGTH"));
  http.state()->status = ProtocolComponent::TransferringResponseData;
  EXPECT_EQ(5u, http->declaredContentLength());
}

TEST_F(HostTest, HeaderValuesKeepTheirLeadingBlankAndLoseTrailingWhiteSpace) {
  CreatedHttp http;
  HttpImpl* impl = implOf(http);
  // Four lines with one peculiarity each: blanks on both sides of the value, no blank after the
  // colon, a leading blank as in a folded line, and no colon at all.
  impl->setResponseHeaders("X-A:  two blanks \t\r\nX-B:none\r\n folded: line\r\nno colon here\r\n");
  EXPECT_STREQ("  two blanks", http->getResponseHeader("x-a"));
  EXPECT_STREQ("none", http->getResponseHeader("X-B"));
  EXPECT_STREQ("", http->getResponseHeader("folded")) << "a continuation line keeps its blank in the name";
  EXPECT_STREQ(" line", http->getResponseHeader(" folded"));
  EXPECT_STREQ("", http->getResponseHeader("missing"));
  EXPECT_STREQ("", http->getResponseHeader(nullptr));
  // The whole block is handed back byte for byte, including the trailing blanks and the line
  // without a colon that the lookups above do not show.
  EXPECT_STREQ("X-A:  two blanks \t\r\nX-B:none\r\n folded: line\r\nno colon here\r\n", http->getResponseHeaders());
}

TEST_F(HostTest, DeclaredLengthFollowsTheStatus) {
  CreatedHttp http;
  HttpImpl* impl = implOf(http);
  impl->setResponseHeaders("Content-Length: 1234\r\n");
  // The header is already entered here, so the 0 comes from the status alone.
  http.state()->status = ProtocolComponent::TransferringHead;
  EXPECT_EQ(0u, http->declaredContentLength()) << "nothing is declared before the head is complete";
  http.state()->status = ProtocolComponent::TransferringResponseData;
  EXPECT_EQ(1234u, http->declaredContentLength());
  http.state()->status = ProtocolComponent::Completed;
  // 99 differs from the header's 1234 on purpose, to show which of the two numbers is answered.
  http.state()->downloaded = 99;
  EXPECT_EQ(99u, http->declaredContentLength()) << "a complete transaction declares what came";
}

TEST_F(HostTest, InvalidContentLengthIsCachedAsNone) {
  CreatedHttp http;
  HttpImpl* impl = implOf(http);
  // The twenty nines do not fit in 64 bits, and "5x" shows that a valid prefix is not enough: the
  // answer is 0, not 5.
  for (const char* value : {"-5", "abc", "99999999999999999999", "5x"}) {
    impl->setResponseHeaders((std::string("Content-Length: ") + value + "\r\n").c_str());
    http.state()->status = ProtocolComponent::TransferringResponseData;
    EXPECT_EQ(0u, http->declaredContentLength()) << value;
  }
}

// The body holds the first bytes behind the header block, and chunked is the decision expected
// from all three inputs.
struct ChunkedCase {
  const char* statusLine;
  const char* headers;
  const char* body;
  bool chunked;
};

TEST_F(HostTest, ChunkedDecisionTable) {
  const ChunkedCase table[] = {
      {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "5\r\n", true},
      {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "5\r\n", true},
      {"HTTP/1.1 200 OK\r\n", "transfer-encoding: gzip, Chunked\r\n", "", true},
      {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: gzip\r\n", "", false},
      {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: identity\r\n", "", false},
      {"HTTP/1.0 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "5\r\n", false},
      {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "5\r\n", false},
      // A body that only looks like a chunk size is taken as it is.
      {"HTTP/1.1 200 OK\r\n", "Server: Apache/2.4\r\n", "  2024 report", false},
  };
  for (const ChunkedCase& c : table) {
    CreatedHttp http;
    HttpImpl* impl = implOf(http);
    int pos = 0;
    // The status line goes in first because the HTTP version takes part in the decision: the same
    // header and body give true under 1.1 and false under 1.0.
    impl->parseStatusLine(c.statusLine, static_cast<int>(strlen(c.statusLine)), &pos);
    impl->setResponseHeaders(c.headers);
    impl->determineIfTransferIsChunked(c.body, strlen(c.body));
    EXPECT_EQ(c.chunked, HttpImplInternals::chunked(*impl)) << c.statusLine << c.headers;
  }
}

TEST_F(HostTest, HeaderBlockSplitOverTwoPiecesHoldsEveryHeader) {
  CreatedHttp http;
  const std::string raw =
      "HTTP/1.1 200 OK\r\nX-One: 1\r\nX-Tw"
      "o: 2\r\n\r"
      "\nContent-Length: 0\r\n\r\n";
  awaitResponse(http.get(), Http::GET);
  // The first 31 bytes are the status line (17), the X-One line (10) and "X-Tw", so the cut falls
  // inside a header name.
  Parsed first = feedPieces(http.get(), raw.substr(0, 31), {}, false);
  EXPECT_EQ(ParseOutcome::NeedMore, first.kind);
  EXPECT_EQ(ProtocolComponent::TransferringHead, http->getStatus());
  EXPECT_STREQ("", http->getResponseHeader("X-One")) << "no header is entered before the block is whole";
  // These 15 bytes finish X-Two and the blank line and end with "Content", which is already body.
  // feedPieces is used because feed would reset the object and lose the first piece.
  Parsed second = feedPieces(http.get(), raw.substr(31, 15), {}, false);
  EXPECT_EQ(ProtocolComponent::TransferringResponseData, http->getStatus());
  EXPECT_STREQ(" 1", http->getResponseHeader("X-One"));
  EXPECT_STREQ(" 2", http->getResponseHeader("X-Two"));
  EXPECT_STREQ("X-One: 1\r\nX-Two: 2\r\n", http->getResponseHeaders());
  EXPECT_EQ(ParseOutcome::NeedMore, second.kind) << "a body delimited by the connection's end follows";
}

TEST_F(HostTest, FinalStatusLineReplacesTheInterimOne) {
  CreatedHttp http;
  // Both responses arrive in one piece, so the parser must start over on the final status line
  // within a single call.
  const Parsed got = feed(
      http.get(), Http::GET,
      "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", {}, false);
  EXPECT_EQ(ParseOutcome::Complete, got.kind);
  EXPECT_EQ("HTTP/1.1 201 Created\r\n", got.statusLine);
  EXPECT_EQ(201, got.responseCode);
  EXPECT_STREQ("Created", http->getResponseString());
  EXPECT_STREQ("", http->getResponseHeader("X-Interim")) << "interim headers are not the response's";
}

}  // namespace
}  // namespace vexlink_test
