// The protocol engine alone against nginx on loopback: raw responses (a 1 MB
// file, a chunked body, a close-delimited body) arrive byte for byte as the
// server sent them, and every method's request head matches the header tables.
#include <gtest/gtest.h>

#include "EngineDriver.h"
#include "peers/Peers.h"

using enginetest::maskDate;
using enginetest::RecordingRelay;
using enginetest::Transaction;

namespace {

// Sends transactions through a recording relay placed in front of nginx, then compares what the
// engine delivered with what the relay saw on the same connection. The url() and host() helpers
// name the relay's port rather than nginx's, so traffic passes the recorder, while doc() reads the
// expected body straight from the server's document root. The relay is built from the peer's port,
// so nginx has to stay declared before it. The parametrised tests at the end extend this fixture
// and compare the upstream bytes with a head built by expectedHead().
struct NginxTransfer : ::testing::Test {
  peers::Peer nginx = peers::get("nginx");
  RecordingRelay relay{nginx.port("http")};

  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(relay.port()) + path; }
  std::string host() { return "127.0.0.1:" + std::to_string(relay.port()); }
  std::string doc(const std::string& rel) { return peers::readFile(nginx.path("docroot") + rel); }
};

TEST_F(NginxTransfer, OneMegabyteFileArrivesExactlyAsSent) {
  Transaction t(METHOD_GET, url("/1m.bin"));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  auto shape = enginetest::shapeOf(t.received);
  ASSERT_TRUE(shape.complete);
  EXPECT_EQ(200, shape.status);
  EXPECT_EQ(1 << 20, shape.contentLength);
  EXPECT_TRUE(shape.body == doc("/1m.bin")) << "body differs from the file";
  EXPECT_TRUE(t.received == relay.downstream(0))
      << "captured " << t.received.size() << " bytes, server sent " << relay.downstream(0).size();
}

TEST_F(NginxTransfer, ChunkedResponseArrivesRawAndDecodesToTheFile) {
  Transaction t(METHOD_GET, url("/chunked/big.txt"));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  auto shape = enginetest::shapeOf(t.received);
  // On failure only the head is printed, cut at headLength, since the rest is a large chunked
  // body.
  ASSERT_TRUE(shape.chunked) << t.received.substr(0, shape.headLength);
  ASSERT_TRUE(shape.complete);
  EXPECT_TRUE(shape.body == doc("/big.txt"));
  // The relay captured the chunk sizes and separators too, so equality here shows that the engine
  // hands the framing on undecoded; shapeOf() did the decoding for the line above.
  EXPECT_TRUE(t.received == relay.downstream(0));
}

TEST_F(NginxTransfer, CloseDelimitedResponseEndsTheNetWhenTheServerCloses) {
  Transaction t(METHOD_GET, url("/close/big.txt"));
  ASSERT_TRUE(t.start());
  // With neither a length nor chunks, only the close marks the end of the body, so the run has to
  // last until the net itself ends.
  ASSERT_TRUE(t.run(20000, /*untilNetEnds=*/true));
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(HT_ERROR, t.finishStatus) << "an ordinary net ends with the engine's own code";
  auto shape = enginetest::shapeOf(t.received);
  // A contentLength of -1 means that the response named no length; together with the chunked check
  // it proves that the body really was delimited by the close.
  EXPECT_EQ(-1, shape.contentLength);
  EXPECT_FALSE(shape.chunked);
  EXPECT_TRUE(shape.body == doc("/big.txt"));
  EXPECT_TRUE(t.received == relay.downstream(0));
}

TEST_F(NginxTransfer, SecondRequestReusesTheOpenConnection) {
  Transaction t(METHOD_GET, url("/index.html"));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  // The first exchange must be complete and the connection still open before it can be reused;
  // otherwise the second half would test something else.
  ASSERT_EQ("hello\n", enginetest::shapeOf(t.received).body);
  ASSERT_TRUE(HTRequest_isConnected(t.request));

  // The client's reuse: same request and net, a new anchor, the head rewound.
  t.received.clear();
  HTRequest_setAnchor(t.request, HTAnchor_findAddress(url("/one.bin").c_str()));
  HTRequest_rewind(t.request);
  HTNet* net = HTRequest_net(t.request);
  ASSERT_NE(nullptr, net);
  // The net is registered for writing again before it is restarted, and BEGIN is executed ahead of
  // WRITE so that the second head goes out on the existing connection.
  HTHost_register(HTNet_host(net), net, HTEvent_WRITE);
  HTNet_execute(net, HTEvent_BEGIN);
  HTNet_execute(net, HTEvent_WRITE);
  ASSERT_TRUE(t.run());
  EXPECT_EQ("x", enginetest::shapeOf(t.received).body);
  // A new connection would raise this count to 2, and the second request line would then be
  // missing from capture 0 searched below.
  EXPECT_EQ(1u, relay.connections());
  std::string up = relay.upstream(0);
  EXPECT_NE(std::string::npos, up.find("GET /index.html HTTP/1.1\r\n"));
  EXPECT_NE(std::string::npos, up.find("GET /one.bin HTTP/1.1\r\n"));
}

// ------------------------------------------------------------ request heads

struct HeadCase {
  const char* name;
  HTMethod method;
  const char* path;
  const char* target;                                        // on the request line
  // Values start with a space of their own, and the writer adds ": " as well, so {"X-Test", " 1"}
  // goes out as "X-Test:  1" with two spaces.
  std::vector<std::pair<std::string, std::string>> headers;  // in the order the client adds them
  std::string body;
};

// An empty body leaves out Date, Content-Length and Content-Type. For PostWithBody, X-B comes
// before X-A and the 15 bytes of "name=value&x=10" give "Content-Length: 15", after which the body
// follows the blank line directly.
std::string expectedHead(const HeadCase& c, const std::string& host) {
  std::string head = std::string(HTMethod_name(c.method)) + " " + c.target + " HTTP/1.1\r\n";
  head += "TE: trailers,deflate\r\n";
  head += "Host: " + host + "\r\n";
  head += "Connection: TE,Keep-Alive\r\n";
  // The placeholder matches what maskDate() leaves in the captured head, as the real date changes
  // from run to run.
  if (!c.body.empty()) head += "Date: <date>\r\n";
  // The extra-header list is newest first.
  for (auto it = c.headers.rbegin(); it != c.headers.rend(); ++it) head += it->first + ": " + it->second + "\r\n";
  if (!c.body.empty()) {
    head += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
  }
  return head + "\r\n" + c.body;
}

class RequestHeads : public NginxTransfer, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(RequestHeads, HeadMatchesTheHeaderTables) {
  const HeadCase& c = GetParam();
  Transaction t(c.method, url(c.path), c.headers, c.body);
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  // The flag tells shapeOf() that a HEAD response has no body, whatever length its headers
  // announce. The status is not checked, so a method that the server refuses still passes if its
  // request was right.
  ASSERT_TRUE(enginetest::shapeOf(t.received, c.method == METHOD_HEAD).headComplete) << "no response";
  std::string expected = expectedHead(c, host());
  ASSERT_TRUE(relay.waitUpstream(0, expected.size()));
  // The whole capture is compared, so a stray byte after the body fails as surely as a wrong
  // header.
  EXPECT_EQ(expected, maskDate(relay.upstream(0)));
}

const std::string kLock =
    "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
    "<D:locktype><D:write/></D:locktype></D:lockinfo>";

INSTANTIATE_TEST_SUITE_P(
    Methods, RequestHeads,
    ::testing::Values(
        HeadCase{"Get", METHOD_GET, "/index.html?x=1", "/index.html?x=1", {{"X-Test", " 1"}}, ""},
        HeadCase{"Head", METHOD_HEAD, "/index.html", "/index.html", {}, ""},
        HeadCase{"PostWithBody", METHOD_POST, "/post", "/post", {{"X-A", " a"}, {"X-B", " b"}}, "name=value&x=10"},
        HeadCase{"Put", METHOD_PUT, "/dav/put-head.txt", "/dav/put-head.txt", {}, "0123456789"},
        HeadCase{"OptionsOnRootIsStar", METHOD_OPTIONS, "/", "*", {}, ""},
        HeadCase{"OptionsOnFolder", METHOD_OPTIONS, "/dav/", "/dav/", {}, ""},
        HeadCase{"Delete", METHOD_DELETE, "/dav/nothing-here.txt", "/dav/nothing-here.txt", {}, ""},
        HeadCase{"PropfindWithBody",
                 METHOD_PROPFIND,
                 "/dav/",
                 "/dav/",
                 {{"Depth", " 1"}},
                 "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>"},
        HeadCase{"Proppatch", METHOD_PROPPATCH, "/dav/", "/dav/", {}, "<x/>"},
        HeadCase{"Mkcol", METHOD_MKCOL, "/dav/made-by-engine-test/", "/dav/made-by-engine-test/", {}, ""},
        HeadCase{"Copy", METHOD_COPY, "/dav/a.txt", "/dav/a.txt", {{"Destination", " /dav/b.txt"}}, ""},
        HeadCase{"MoveWithOverwrite",
                 METHOD_MOVE,
                 "/dav/a.txt",
                 "/dav/a.txt",
                 {{"Destination", " /dav/c.txt"}, {"Overwrite", " F"}},
                 ""},
        HeadCase{"Lock", METHOD_LOCK, "/dav/lock-me.txt", "/dav/lock-me.txt", {{"Timeout", " Second-60"}}, kLock},
        HeadCase{"Unlock", METHOD_UNLOCK, "/dav/lock-me.txt", "/dav/lock-me.txt", {{"Lock-Token", " <urn:x>"}}, ""},
        HeadCase{"Trace", METHOD_TRACE, "/index.html", "/index.html", {}, ""}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

}  // namespace
