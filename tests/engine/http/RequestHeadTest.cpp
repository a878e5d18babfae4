// Request heads written by the generator chain (MIMERequest -> HTTPGen ->
// HTTPRequest) into a capture stream: request lines, header tables and orders,
// the CONNECT head, user information, CR/LF refusal, body limits, rewinds and
// targets that block part-way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTFormat.h"
#include "engine/HTLib.h"
#include "engine/HTMIMReq.h"
#include "engine/HTMemory.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTTChunk.h"
#include "engine/HTTP.h"
#include "engine/HTTPReq.h"
#include "engine/HTZip.h"
#include "EngineDriver.h"

using enginetest::maskDate;

namespace {

// Drives the generators by hand with no network: Head owns a request and a Recorder, build()
// stacks the chain on top of that recorder, and flush() pushes the head through it. Tests set the
// method, headers and body first, then compare the recorded bytes with literal wire text, and some
// go on to put body blocks through the same chain. Refusals are checked by an empty recording and
// by the location of the newest error on the request. Library setup is shared by the whole process
// and done by the first Head.
void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  HTLibInit("head test", "1");
  // This registration is where "deflate" in the expected "TE: trailers,deflate" comes from;
  // chunked is registered too, yet the TE line does not list it.
  HTFormat_addTransferCoding("deflate", nullptr, HTZLib_inflate, 1.0);
  HTFormat_addTransferCoding("chunked", HTChunkEncoder, HTChunkDecoder, 1.0);
}

// A stream that records what it takes; it can refuse puts to act like a
// socket that would block.
struct Recorder {
  // Has to stay the first member, because recPut() casts the stream pointer back to the Recorder
  // around it.
  HTStream base;
  std::string data;
  // The size of each accepted put, which lets a test check how the data was split and not only
  // what it said.
  std::vector<int> pieces;
  int refuseEvery = 0;  // refuse every n-th put (0: never)
  // Counted only while refuseEvery is set, as the test in recPut() stops at a zero.
  int calls = 0;
};

int recPut(HTStream* me, const char* b, int l) {
  auto* r = reinterpret_cast<Recorder*>(me);
  // A refused put records nothing at all, so the caller has to offer the same bytes again. With
  // refuseEvery at 2, puts 1 and 3 are taken while 2 and 4 are refused.
  if (r->refuseEvery && ++r->calls % r->refuseEvery == 0) return HT_WOULD_BLOCK;
  r->data.append(b, static_cast<size_t>(l));
  r->pieces.push_back(l);
  return HT_OK;
}
// Single characters and strings go through recPut() as well, so they are refused and counted by
// the same rule as blocks.
int recChar(HTStream* me, char c) { return recPut(me, &c, 1); }
int recString(HTStream* me, const char* s) { return recPut(me, s, static_cast<int>(strlen(s))); }
int recFlush(HTStream*) { return HT_OK; }
// Releases nothing, because the recorder is a member of Head and not a heap stream of its own.
int recFree(HTStream*) { return HT_OK; }
int recAbort(HTStream*, HTList*) { return HT_ERROR; }
// The initialisers are positional, so the functions must keep the order of the fields in
// HTStreamClass.
const HTStreamClass kRecorderClass = {"Recorder", recFlush, recFree, recAbort, recChar, recString, recPut};

struct Head {
  HTRequest* request = nullptr;
  Recorder recorder;
  HTStream* chain = nullptr;

  explicit Head(const char* url, HTMethod method = METHOD_GET, bool keepAlive = true) {
    setUpOnce();
    recorder.base.isa = &kRecorderClass;
    request = HTRequest_new();
    HTRequest_setMethod(request, method);
    HTRequest_setAnchor(request, HTAnchor_findAddress(url));
    // With this format no Accept header is written, which keeps the expected heads short; a later
    // test sets text/html and does get one.
    HTRequest_setOutputFormat(request, HTAtom_for("www/void"));
    if (keepAlive) HTRequest_addConnection(request, "Keep-Alive", "");
  }
  ~Head() {
    // The chain goes first, while the request and the recorder it points to are still alive.
    if (chain) (*chain->isa->abort)(chain, nullptr);
    // body() hangs a string literal on an anchor found by a fixed address; clearing it keeps that
    // pointer from staying on the anchor after the test.
    if (request->source_anchor) HTAnchor_setDocument(request->source_anchor, nullptr);
    HTRequest_delete(request);
  }
  void build(int version = HTTP_11) {
    chain = HTMIMERequest_new(request, HTTPRequest_new(request, &recorder.base, 0, version), 1);
  }
  int flush() { return (*chain->isa->flush)(chain); }
  // Builds the chain only when there is none, so the version has no effect on a second call. The
  // result is everything recorded so far, not just what this flush added.
  std::string written(int version = HTTP_11) {
    if (!chain) build(version);
    int status = flush();
    EXPECT_EQ(HT_OK, status);
    return recorder.data;
  }
  void header(const char* name, const char* value) { HTRequest_addExtraHeader(request, name, value); }
  // Makes the request look as if it had a document to send. Only the length and type matter here,
  // as the body bytes are put by the tests themselves.
  void body(long length, const char* type = nullptr) {
    HTParentAnchor* entity = HTAnchor_parent(HTAnchor_findAddress("file:///tmp/body.1.0"));
    HTAnchor_setDocument(entity, const_cast<char*>("document"));
    HTAnchor_setLength(entity, length);
    if (type) HTAnchor_setFormat(entity, HTAtom_for(type));
    HTRequest_setEntityAnchor(request, entity);
  }
  // Errors are added at the front of the list, so its first object is the latest.
  const HTError* lastError() { return static_cast<const HTError*>(HTList_firstObject(HTRequest_error(request))); }
};

TEST(RequestHead, GetWithPortAndQueryHasTheTableOrder) {
  Head h("http://h:8080/a/b?x=1");
  // Date appears only because it is asked for here; the other expected heads of requests without a
  // body do not have it.
  HTRequest_addGnHd(h.request, HT_G_DATE);
  h.header("X-Client", " one");
  EXPECT_EQ(
      "GET /a/b?x=1 HTTP/1.1\r\n"
      "TE: trailers,deflate\r\n"
      "Host: h:8080\r\n"
      "Connection: TE,Keep-Alive\r\n"
      "Date: <date>\r\n"
      "X-Client:  one\r\n"
      "\r\n",
      maskDate(h.written()));
}

TEST(RequestHead, GetCarriesNoEntityHeaders) {
  Head h("http://h/");
  std::string head = h.written();
  EXPECT_EQ(std::string::npos, head.find("Content-"));
  // The final four bytes are the end of the last header line and the blank line, so nothing
  // follows the head.
  EXPECT_EQ("\r\n\r\n", head.substr(head.size() - 4));
}

struct LineCase {
  const char* name;
  HTMethod method;
  const char* url;
  // Set for requests that go through a proxy, where the request line carries the entire URL.
  bool fullUri;
  int version;
  const char* requestLine;
  const char* host;  // the Host header's value
};

class RequestLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RequestLine, IsWrittenAsTheTableSays) {
  const LineCase& c = GetParam();
  Head h(c.url, c.method);
  HTRequest_setFullURI(h.request, c.fullUri);
  std::string head = h.written(c.version);
  EXPECT_EQ(c.requestLine, head.substr(0, head.find("\r\n"))) << head;
  EXPECT_NE(std::string::npos, head.find(std::string("\r\nHost: ") + c.host + "\r\n")) << head;
  // No URL in the table has an "@" outside its user information, so a single search of the whole
  // head is enough.
  EXPECT_EQ(std::string::npos, head.find('@')) << "user information reached the wire";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestLine,
    ::testing::Values(
        LineCase{"OptionsOnRoot", METHOD_OPTIONS, "http://h/", false, HTTP_11, "OPTIONS * HTTP/1.1", "h"},
        LineCase{"OptionsOnFolder", METHOD_OPTIONS, "http://h/x/", false, HTTP_11, "OPTIONS /x/ HTTP/1.1", "h"},
        LineCase{"ConnectAddsPort443", METHOD_CONNECT, "https://h/", false, HTTP_11, "CONNECT h:443 HTTP/1.1", "h"},
        LineCase{"ConnectKeepsItsPort", METHOD_CONNECT, "https://h:8443/p", false, HTTP_11, "CONNECT h:8443 HTTP/1.1",
                 "h:8443"},
        LineCase{"ConnectDropsUserInfo", METHOD_CONNECT, "https://u:pw@h/", false, HTTP_11, "CONNECT h:443 HTTP/1.1",
                 "h"},
        LineCase{"FullUriForAProxy", METHOD_GET, "http://h:81/p?q=1", true, HTTP_11, "GET http://h:81/p?q=1 HTTP/1.1",
                 "h:81"},
        LineCase{"FullUriDropsUserInfo", METHOD_GET, "http://u:pw@h/x", true, HTTP_11, "GET http://h/x HTTP/1.1", "h"},
        LineCase{"OriginFormDropsUserInfo", METHOD_GET, "http://u:pw@h:8080/x", false, HTTP_11, "GET /x HTTP/1.1",
                 "h:8080"},
        LineCase{"MethodZeroIsGet", METHOD_INVALID, "http://h/z", false, HTTP_11, "GET /z HTTP/1.1", "h"},
        LineCase{"Http10Version", METHOD_HEAD, "http://h/", false, HTTP_10, "HEAD / HTTP/1.0", "h"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(RequestHead, ConnectCarriesOnlyHostProxyAuthorizationAndConnectionTokens) {
  Head h("https://origin.test/", METHOD_CONNECT);
  HTRequest_addGnHd(h.request, HT_G_DATE | HT_G_PRAGMA_NO_CACHE);
  HTRequest_setRqHd(h.request, HTRequest_rqHd(h.request) | HT_C_MAX_FORWARDS);
  HTRequest_setMaxForwards(h.request, 3);
  h.header("Authorization", " Basic b3JpZ2lu");
  h.header("X-Custom", " 1");
  // The lower-case name shows that the match ignores case, and it reaches the wire spelled as
  // given.
  h.header("proxy-authorization", " Basic cHJveHk=");
  h.body(10);
  EXPECT_EQ(
      "CONNECT origin.test:443 HTTP/1.1\r\n"
      "Host: origin.test\r\n"
      "Connection: TE,Keep-Alive\r\n"
      "proxy-authorization:  Basic cHJveHk=\r\n"
      "\r\n",
      h.written());
}

TEST(RequestHead, RequestInsideATunnelNeverCarriesProxyAuthorization) {
  Head h("https://origin.test/x");
  // Inside the tunnel the reader is the origin server, so the proxy's credentials have to stay out
  // while the origin's own Authorization goes through.
  HTRequest_setTunnel(h.request, 1);
  h.header("Proxy-Authorization", " Basic cHJveHk=");
  h.header("Authorization", " Basic b3JpZ2lu");
  std::string head = h.written();
  EXPECT_EQ(std::string::npos, head.find("Proxy-Authorization"));
  EXPECT_NE(std::string::npos, head.find("\r\nAuthorization:  Basic b3JpZ2lu\r\n"));
}

TEST(RequestHead, ExtraHeaderWhiteSpaceIsReplacedInNameAndValue) {
  Head h("http://h/");
  h.header("X Name",
           " a\tb\x0b"
           "c");
  EXPECT_NE(std::string::npos, h.written().find("\r\nX_Name:  a b c\r\n"));
}

struct BadHeader {
  const char* name;
  const char* value;
};

class RefusedHeader : public ::testing::TestWithParam<BadHeader> {};

TEST_P(RefusedHeader, CrOrLfRefusesTheWholeRequestBeforeAnyByte) {
  Head h("http://h/");
  // A good header is present as well, so the empty recording proves that the check covers the
  // whole list before the request line is written.
  h.header("X-Ok", " fine");
  // The request refuses such a header when it is added; this one reached the
  // list another way, and the generator still refuses it.
  HTAssocList_addObject(HTRequest_extraHeader(h.request), GetParam().name, GetParam().value);
  h.build();
  EXPECT_EQ(HT_ERROR, h.flush());
  // The refusal has to last: a second flush that carried on from where the first stopped could let
  // the head out.
  EXPECT_EQ(HT_ERROR, h.flush()) << "refused again, not written later";
  EXPECT_EQ("", h.recorder.data);
  ASSERT_NE(nullptr, h.lastError());
  EXPECT_STREQ("HTTPGen", HTError_location(h.lastError()));
}

// CR and LF are tried as a pair and each alone, and once in the name, since any of them could end
// a header line early.
INSTANTIATE_TEST_SUITE_P(Table, RefusedHeader,
                         ::testing::Values(BadHeader{"X-Inject", " a\r\nHost: evil"}, BadHeader{"X-Lf", " a\nb"},
                                           BadHeader{"X-Cr", " a\rb"}, BadHeader{"X-Bad\r\nName", " v"}));

TEST(RequestHead, UrlWithCrLfIsRefusedBeforeAnyByte) {
  Head h("http://h/a\r\nInjected:1");
  h.build();
  EXPECT_EQ(HT_ERROR, h.flush());
  EXPECT_EQ("", h.recorder.data);
  ASSERT_NE(nullptr, h.lastError());
  // The fault lies in the request line, so the error comes from HTTPRequest and not from HTTPGen,
  // which looks after the headers.
  EXPECT_STREQ("HTTPRequest", HTError_location(h.lastError()));
}

TEST(RequestHead, FramingHeadersFromTheCallerNeverReachTheWireInAnyCase) {
  Head h("http://h/put", METHOD_PUT);
  h.body(4, "text/plain");
  // Names are given in odd case because a comparison that minded case would let them through next
  // to the generated ones.
  h.header("host", " evil");
  h.header("CONTENT-LENGTH", " 99");
  h.header("content-type", " text/evil");
  h.header("X-Kept", " yes");
  std::string head = h.written();
  // Both the Host and the Content-Type value contain "evil", so one search covers the two.
  EXPECT_EQ(std::string::npos, head.find("evil"));
  EXPECT_EQ(std::string::npos, head.find("99"));
  EXPECT_NE(std::string::npos, head.find("\r\nContent-Length: 4\r\nContent-Type: text/plain\r\n"));
  EXPECT_NE(std::string::npos, head.find("\r\nX-Kept:  yes\r\n"));
}

TEST(RequestHead, PutWithTenBytesEndsWithLengthAndTypeAndRefusesMoreBody) {
  Head h("http://h/f.txt", METHOD_PUT);
  h.body(10);
  std::string head = h.written();
  // The substring runs to the end of the head, which proves that the length and type come last and
  // are followed only by the blank line.
  EXPECT_EQ("Content-Length: 10\r\nContent-Type: application/octet-stream\r\n\r\n",
            head.substr(head.find("Content-Length")));
  size_t headSize = head.size();
  EXPECT_EQ(HT_OK, (*h.chain->isa->put_block)(h.chain, "0123456789", 10));
  // Exactly 10 bytes still give HT_OK; the eleventh gives HT_LOADED and is not forwarded, so the
  // body never exceeds the announced length.
  EXPECT_EQ(HT_LOADED, (*h.chain->isa->put_block)(h.chain, "X", 1));
  EXPECT_EQ("0123456789", h.recorder.data.substr(headSize));
}

TEST(RequestHead, BodyBlockPastTheLengthIsCutAtTheLength) {
  Head h("http://h/f.txt", METHOD_POST);
  h.body(10);
  size_t headSize = h.written().size();
  // The cut happens inside a single block: of 13 bytes offered 10 are forwarded, and the same call
  // already reports HT_LOADED.
  EXPECT_EQ(HT_LOADED, (*h.chain->isa->put_block)(h.chain, "0123456789abc", 13));
  EXPECT_EQ("0123456789", h.recorder.data.substr(headSize));
}

TEST(RequestHead, WwwUnknownTypeIsSentAsOctetStream) {
  Head h("http://h/f", METHOD_POST);
  h.body(3, "www/unknown");
  EXPECT_NE(std::string::npos, h.written().find("\r\nContent-Type: application/octet-stream\r\n"));
}

TEST(RequestHead, Http10AddsKeepAliveUnlessProxiedOrClosing) {
  {
    // Keep-Alive is held back from the constructor here, so the token in the result can only have
    // been added by the generator for HTTP/1.0.
    Head h("http://h/", METHOD_GET, /*keepAlive=*/false);
    EXPECT_NE(std::string::npos, h.written(HTTP_10).find("\r\nConnection: TE,Keep-Alive\r\n"));
  }
  {
    Head h("http://h/", METHOD_GET, /*keepAlive=*/false);
    HTRequest_setProxy(h.request, "http://p:3128/");
    HTRequest_addConnection(h.request, "close", "");
    std::string head = h.written(HTTP_10);
    // With a proxy and "close" both set, the token must not be added, as it would contradict the
    // close beside it.
    EXPECT_NE(std::string::npos, head.find("Connection: TE,close\r\n")) << head;
  }
}

TEST(RequestHead, RequestMaskHeadersFollowTheirTable) {
  Head h("http://h/r");
  HTRequest_setRqHd(h.request,
                    HTRequest_rqHd(h.request) | HT_C_IF_MATCH_ANY | HT_C_IF_NONE_MATCH_ANY | HT_C_MAX_FORWARDS);
  HTRequest_setMaxForwards(h.request, 5);
  HTRequest_addGnHd(h.request, HT_G_PRAGMA_NO_CACHE | HT_G_MIME);
  EXPECT_EQ(
      "GET /r HTTP/1.1\r\n"
      "TE: trailers,deflate\r\n"
      "Host: h\r\n"
      "If-Match: *\r\n"
      "If-None-Match: *\r\n"
      "Max-Forwards: 5\r\n"
      "Connection: TE,Keep-Alive\r\n"
      "Pragma: no-cache\r\n"
      "MIME-Version: MIME/1.0\r\n"
      "\r\n",
      h.written());
}

TEST(RequestHead, OutputFormatOtherThanWwwIsAccepted) {
  Head h("http://h/");
  HTRequest_setOutputFormat(h.request, HTAtom_for("text/html"));
  EXPECT_NE(std::string::npos, h.written().find("\r\nAccept: text/html\r\n"));
}

TEST(RequestHead, RewoundChainWritesTheWholeHeadAgain) {
  Head h("http://h/again", METHOD_PUT);
  h.body(2);
  std::string first = h.written();
  EXPECT_EQ(HT_OK, (*h.chain->isa->put_block)(h.chain, "ok", 2));
  // Emptied so that the next written() returns the second head alone; the chain already exists, so
  // it is flushed again and not rebuilt.
  h.recorder.data.clear();
  ASSERT_EQ(1, HTMIMERequest_rewind(h.chain));
  EXPECT_EQ(first, h.written());
  // If the count were not reset, these two bytes would lie past the length of 2 and give
  // HT_LOADED.
  EXPECT_EQ(HT_OK, (*h.chain->isa->put_block)(h.chain, "ok", 2)) << "the body count starts again";
}

TEST(RequestHead, HeadIsResumedExactlyWhenTheTargetBlocks) {
  std::string expected;
  {
    Head h("http://h/blocked", METHOD_POST);
    h.header("X-A", " 1");
    h.body(3);
    expected = h.written();
  }
  Head h("http://h/blocked", METHOD_POST);
  h.header("X-A", " 1");
  h.body(3);
  // Refusing every second put stops the head at many different points, each of which the chain has
  // to remember.
  h.recorder.refuseEvery = 2;
  h.build();
  int status, tries = 0;
  // The limit of 100 tries turns a chain that makes no progress into a failed status check instead
  // of an endless loop.
  while ((status = h.flush()) == HT_WOULD_BLOCK && ++tries < 100) {
  }
  EXPECT_EQ(HT_OK, status);
  // Equality with the unblocked run shows that no piece was lost or written twice on resuming.
  EXPECT_EQ(expected, h.recorder.data);
}

TEST(RequestHead, LongHeaderGoesOutInPiecesTheTransportTakes) {
  Head h("http://h/long");
  // At 32768 bytes a piece, 70000 bytes need at least three: two full ones make 65536 and leave
  // 4464.
  std::string value(70000, 'v');
  h.header("X-Long", value.c_str());
  std::string head = h.written();
  // The value must come out unbroken across the pieces and be followed at once by the blank line.
  EXPECT_NE(std::string::npos, head.find("\r\nX-Long: " + value + "\r\n\r\n"));
  for (int piece : h.recorder.pieces) EXPECT_LE(piece, 32768);
}

}  // namespace
