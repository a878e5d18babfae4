// The CONNECT reply parser ("HTTPStatus"): the status table, any split of the
// reply, the result settled only at the blank line, a 2xx reply kept from the
// client and a refusal handed to it whole, and replies that are not HTTP/1.x.
#include <gtest/gtest.h>

#include <string>

#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTLib.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTTP.h"

namespace {

// Wires a request, a net and a context together by hand, so the reply parser runs on plain strings
// with no socket. Each instance serves one reply, because the parser and the context keep their
// state between puts.
struct Parser {
  HTRequest* request;
  HTNet* net;
  HTTPContext context{};
  HTChunk* delivered = nullptr;
  HTStream* stream;

  Parser() {
    HTLibInit("status test", "1");
    request = HTRequest_new();
    HTRequest_setMethod(request, METHOD_CONNECT);
    HTRequest_setAnchor(request, HTAnchor_findAddress("https://origin.test/"));
    HTRequest_setOutputFormat(request, HTAtom_for("www/void"));
    HTRequest_setOutputStream(request, HTStreamToChunk(request, &delivered, 0));
    net = HTNet_new();
    net->request = request;
    HTRequest_setNet(request, net);
    context.net = net;
    context.request = request;
    // Both start at -1 so that a test can see whether the parser has settled them. An expected
    // next of -1 therefore means that the parser left it as it was.
    context.result = context.next = -1;
    HTNet_setContext(net, &context);
    // The parser is given the request alone, so the net and its context are attached to the
    // request before it is created.
    stream = HTTPStatus_new(request);
  }
  ~Parser() {
    (*stream->isa->_free)(stream);
    // The context is a member of this object and not a heap block, so the net lets go of it before
    // the request is deleted. The stream goes first, while everything it refers to still exists.
    HTNet_setContext(net, nullptr);
    HTRequest_delete(request);
    HTChunk_delete(delivered);
  }
  int put(const std::string& bytes) {
    return (*stream->isa->put_block)(stream, bytes.data(), static_cast<int>(bytes.size()));
  }
  // Copies by the chunk's size and not up to a zero byte. It gives an empty string both when no
  // chunk was made and when the chunk is empty.
  std::string given() {
    return delivered && HTChunk_size(delivered) > 0
               ? std::string(HTChunk_data(delivered), static_cast<size_t>(HTChunk_size(delivered)))
               : std::string();
  }
  // Looks only at the first entry the error list yields; further entries are not examined.
  int element() {
    HTList* cur = HTRequest_error(request);
    const HTError* e = static_cast<const HTError*>(HTList_nextObject(&cur));
    return HTError_element(e);
  }
};

struct ReplyCase {
  const char* name;
  std::string reply;
  int result;
  int next;
  int element;
  bool toClient;  // the reply is handed to the request's output stream
};

class ConnectReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ConnectReply, AnySplitGivesTheSameOutcome) {
  const ReplyCase& c = GetParam();
  // The bounds are inclusive, so the first and last rounds pair an empty block with the whole
  // reply, and the empty one must also return HT_OK. The 18 bytes of the 451 reply give 19 cuts,
  // each with a new Parser.
  for (size_t cut = 0; cut <= c.reply.size(); ++cut) {
    Parser p;
    EXPECT_EQ(HT_OK, p.put(c.reply.substr(0, cut)));
    EXPECT_EQ(HT_OK, p.put(c.reply.substr(cut)));
    EXPECT_EQ(c.result, p.context.result) << "cut at " << cut;
    EXPECT_EQ(c.next, p.context.next) << "cut at " << cut;
    EXPECT_EQ(c.element, p.element()) << "cut at " << cut;
    EXPECT_EQ(c.toClient ? c.reply : "", p.given()) << "cut at " << cut;
  }
}

TEST_P(ConnectReply, OneByteAtATimeSettlesOnlyAtTheBlankLine) {
  const ReplyCase& c = GetParam();
  Parser p;
  // rfind and not find, because the interim case holds two blank lines and only the one that ends
  // the final reply may settle the result.
  size_t headEnd = c.reply.rfind("\r\n\r\n") + 4;
  for (size_t i = 0; i < c.reply.size(); ++i) {
    // True just before the last byte of the head is put. For the 18-byte 451 reply that is i = 17,
    // when 17 bytes have been seen and the result must still be open.
    if (i + 1 == headEnd) {
      EXPECT_NE(c.result, p.context.result) << "settled before the head was complete";
      EXPECT_EQ("", p.given()) << "part of the reply reached the client";
    }
    ASSERT_EQ(HT_OK, p.put(c.reply.substr(i, 1)));
  }
  EXPECT_EQ(c.result, p.context.result);
  EXPECT_EQ(c.toClient ? c.reply : "", p.given());
}

// The value of next after a refusal. The 2xx cases and 304 in the table leave next at its initial
// -1.
const int kFatalNext = -2;

// Each 2xx status settles as 200, while the element keeps the exact status. Errors are negated:
// 403 gives -403, and a code without an entry of its own falls back to its class, so 451 gives
// -400 and 599 gives -500. The redirects 302 and 304 stay positive, but 308 gives -308.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ConnectReply,
    ::testing::Values(
        ReplyCase{"Http10Established", "HTTP/1.0 200 Connection established\r\nProxy-agent: x/1\r\n\r\n", 200, -1,
                  HTERR_OK, false},
        ReplyCase{"Http11Established", "HTTP/1.1 200 Connection established\r\n\r\n", 200, -1, HTERR_OK, false},
        ReplyCase{"LfOnlyLines", "HTTP/1.1 200 OK\nVia: p\n\n", 200, -1, HTERR_OK, false},
        ReplyCase{"AnyTwoHundredOpensTheTunnel", "HTTP/1.1 204 No Content\r\n\r\n", 200, -1, HTERR_NO_CONTENT, false},
        ReplyCase{"NonAuthoritative", "HTTP/1.1 203 X\r\n\r\n", 200, -1, HTERR_NON_AUTHORITATIVE, false},
        ReplyCase{"InterimResponseIsSkipped", "HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 200, -1,
                  HTERR_OK, false},
        ReplyCase{"ProxyAuthentication",
                  "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\n\r\n", -407,
                  kFatalNext, HTERR_PROXY_UNAUTHORIZED, true},
        ReplyCase{"Forbidden", "HTTP/1.1 403 Forbidden\r\n\r\n", -403, kFatalNext, HTERR_FORBIDDEN, true},
        ReplyCase{"Reauthentication", "HTTP/1.1 419 X\r\n\r\n", -419, kFatalNext, HTERR_PROXY_REAUTH, true},
        ReplyCase{"OtherClientError", "HTTP/1.1 451 X\r\n\r\n", -400, kFatalNext, HTERR_BAD_REQUEST, true},
        ReplyCase{"BadGateway", "HTTP/1.1 502 Bad Gateway\r\n\r\n", -502, kFatalNext, HTERR_BAD_GATE, true},
        ReplyCase{"Unavailable", "HTTP/1.1 503 Service Unavailable\r\n\r\n", -503, kFatalNext, HTERR_DOWN, true},
        ReplyCase{"NoPartialUpdateIs505", "HTTP/1.1 506 X\r\n\r\n", -505, kFatalNext, HTERR_NO_PARTIAL_UPDATE, true},
        ReplyCase{"OtherServerError", "HTTP/1.1 599 X\r\n\r\n", -500, kFatalNext, HTERR_INTERNAL, true},
        ReplyCase{"Redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 302, kFatalNext, HTERR_FOUND, true},
        ReplyCase{"NotModified", "HTTP/1.1 304 X\r\n\r\n", 304, -1, HTERR_NOT_MODIFIED, true},
        ReplyCase{"OtherRedirectIsNoTunnel", "HTTP/1.1 308 X\r\n\r\n", -308, kFatalNext, HTERR_MULTIPLE, true}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(ConnectReplyLine, StatusLineLongerThan99BytesIsParsedAtItsHundredthByte) {
  Parser p;
  // The line has 13 bytes up to the reason, 120 of reason and a CRLF, 135 in all. The first put
  // ends inside the reason, so no line end can have triggered the parse.
  std::string line = "HTTP/1.1 200 " + std::string(120, 'r') + "\r\n";
  EXPECT_EQ(HT_OK, p.put(line.substr(0, 100)));
  EXPECT_EQ(HTERR_OK, p.element()) << "the status is known after 100 bytes";
  EXPECT_EQ(HT_OK, p.put(line.substr(100) + "\r\n"));
  EXPECT_EQ(200, p.context.result);
}

// A parsable version with the wrong major number settles both result and next. A first line that
// is not HTTP at all, as in the next test, leaves next at -1.
TEST(ConnectReplyLine, MajorVersionTwoGivesStatus9999) {
  Parser p;
  EXPECT_EQ(HT_ERROR, p.put("HTTP/2.0 200 OK\r\n\r\n"));
  EXPECT_EQ(-9999, p.context.result);
  EXPECT_EQ(kFatalNext, p.context.next);
  EXPECT_EQ(HTERR_BAD_REPLY, p.element());
}

TEST(ConnectReplyLine, ReplyThatIsNotHttpIsRefused) {
  Parser p;
  EXPECT_EQ(HT_ERROR, p.put("SSH-2.0-OpenSSH_9.2\r\n"));
  EXPECT_EQ(HTERR_HTTP09, p.element());
  EXPECT_EQ(-1, p.context.next);
}

TEST(ConnectReplyLine, EndlessHeadIsRefused) {
  Parser p;
  ASSERT_EQ(HT_OK, p.put("HTTP/1.1 200 OK\r\n"));
  // Each filler line is 1,012 bytes, so the loop offers at most about two million bytes and the
  // parser has to give up somewhere below that. No blank line is ever sent.
  std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
  int status = HT_OK;
  for (int i = 0; i < 2000 && status == HT_OK; ++i) status = p.put(line);
  EXPECT_EQ(HT_ERROR, status);
  EXPECT_NE(200, p.context.result);
}

// Between a 2xx reply and the origin's TLS nothing may stand: bytes there
// (in the reply's own piece; later ones meet TLS, which refuses them) end the
// tunnel, recorded for the client, and never reach it.
TEST(ConnectReplyLine, BytesAfterATunnelReplyEndTheTunnelAndNeverReachTheClient) {
  for (const char* after : {"\x16\x03\x01", "HTTP/1.1 200 OK\r\n\r\n", "x"}) {
    Parser p;
    // Reply and extra bytes go in as one block, and even the single byte "x" must turn a result of
    // 200 into HT_ERROR.
    EXPECT_EQ(HT_ERROR, p.put(std::string("HTTP/1.1 200 OK\r\n\r\n") + after));
    EXPECT_EQ(HT_ERROR, p.context.result);
    EXPECT_EQ(-2, p.context.next);
    EXPECT_EQ("", p.given());
    HTList* cur = HTRequest_error(p.request);
    const HTError* e = static_cast<const HTError*>(HTList_nextObject(&cur));
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ(HTTP_TUNNEL_FAILURE, HTError_location(e));
  }
}

TEST(ConnectReplyLine, TunnelReplyAloneOpensTheTunnel) {
  Parser p;
  EXPECT_EQ(HT_OK, p.put("HTTP/1.1 200 Connection established\r\n"));
  EXPECT_EQ(HT_OK, p.put("Proxy-Agent: test\r\n\r\n"));
  EXPECT_EQ(200, p.context.result);
  EXPECT_EQ("", p.given());
  HTList* cur = HTRequest_error(p.request);
  // The list need not be empty, since a 200 reply records HTERR_OK. So every entry is checked for
  // the tunnel location instead.
  while (const auto* e = static_cast<const HTError*>(HTList_nextObject(&cur)))
    EXPECT_STRNE(HTTP_TUNNEL_FAILURE, HTError_location(e));
}

// 19 is one below the lowest accepted lag, and 30 with 20 has the maximum under the lag. A refused
// pair returns 0, an accepted one 1.
TEST(BodyWriteDelay, RefusesALagBelow20OrAMaximumBelowTheLag) {
  EXPECT_EQ(0, HTTP_setBodyWriteDelay(19, 200));
  EXPECT_EQ(0, HTTP_setBodyWriteDelay(30, 20));
  EXPECT_EQ(1, HTTP_setBodyWriteDelay(20, 200));
}

}  // namespace
