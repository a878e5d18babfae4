// A test host GETs from nginx on loopback: bodies of every size and framing
// arrive byte for byte, the status line and headers read as sent, and the
// object's connection is reused while nginx keeps it and replaced when not.
#include <gtest/gtest.h>
#include <zlib.h>

#include "client/transactions/HostLoop.h"
#include "engine/HTReq.h"
#include "peers/Peers.h"

namespace vexlink_test {
namespace {

// Runs HTTP transactions against an nginx peer and checks them from several sides: the response
// object, the files in the server's document root and the server's access log. Large bodies go
// through a draining callback that hashes them on arrival, while small ones stay in the response
// and are compared as strings. Tests of connection reuse put a unique tag in the query string and
// later look that tag up in the log to learn which connection served the request. A transaction
// has to be started and then pumped to completion before its results are read; the same object can
// then start the next one.
std::string gunzip(const std::string& bytes) {
  z_stream z{};
  // 15 selects the largest window (32 KiB) and adding 16 makes zlib expect a gzip header and
  // trailer, so a raw deflate or zlib stream ends in an error.
  inflateInit2(&z, 15 + 16);
  std::string out;
  char buffer[16384];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  // Truncated or empty input cannot loop forever: once inflate can make no more progress it
  // returns Z_BUF_ERROR instead of Z_OK.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    // Appended before the status is tested again, because the call that returns Z_STREAM_END may
    // also deliver the last bytes.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  // Output cut short by an error is replaced by a marker text, so a partial result is not mistaken
  // for the document.
  return status == Z_STREAM_END ? out : "<corrupt gzip data>";
}

// SHA-256 of size zero bytes, computed a mebibyte at a time.
std::string zerosSha256(std::uint64_t size) {
  Sha256 hash;
  const std::string block(1 << 20, '\0');
  // For 100 MiB this makes 100 rounds of one block; a size that is no multiple of a mebibyte ends
  // with a shorter round, and size 0 gives the digest of empty input.
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    hash.add(block.data(), n);
    left -= n;
  }
  return hash.hex();
}

// GoogleTest builds a new fixture object for each test, so the peer is looked up anew and no
// member state passes from one test to the next.
class NginxTransfer : public HostTest {
 protected:
  peers::Peer nginx = peers::get("nginx");

  std::string url(const std::string& path) { return nginx.url("http", path); }
  // rel is joined to the document root as it stands, so callers pass it with its leading slash.
  std::string doc(const std::string& rel) { return peers::readFile(nginx.path("docroot") + rel); }

  // GETs url on http, draining the body into drain; false on a time-out.
  bool getDrained(CreatedHttp& http, const std::string& target, BodyDrain& drain, int deadlineMs = 60000) {
    // Set before get(), so that the drain is in place when the first body bytes arrive. Interval 0
    // asks for no timed calls.
    http->setCallback(&BodyDrain::callback, &drain, 0);
    http->get(target.c_str(), nullptr);
    return pumpUntilComplete(http.get(), deadlineMs);
  }

  // The connection serial ($connection) of the one request whose line holds tag.
  std::string connectionOf(const std::string& tag) {
    const auto lines = peers::logLines(nginx.path("access-log"), tag);
    // Any count other than one yields a text naming the count and the tag. Two different tags then
    // never compare equal by accident, and the failure message shows the reason.
    if (lines.size() != 1) return "<" + std::to_string(lines.size()) + " log lines for " + tag + ">";
    // The serial is the first field of the log line, up to the first space.
    return lines[0].substr(0, lines[0].find(' '));
  }
};

// path and docFile differ where nginx serves one file under another framing: /chunked/big.txt must
// still equal /big.txt.
struct FileCase {
  const char* name;
  const char* path;     // served by nginx
  const char* docFile;  // the file in the document root it must equal
};

class NginxFiles : public NginxTransfer, public ::testing::WithParamInterface<FileCase> {};

// The size is compared as well as the digest, so that a failure tells a body of the wrong length
// from one with wrong bytes.
TEST_P(NginxFiles, BodyIsByteIdenticalToTheFile) {
  const FileCase& c = GetParam();
  CreatedHttp http;
  BodyDrain drain;
  ASSERT_TRUE(getDrained(http, url(c.path), drain)) << "status " << http->getStatus();
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  const std::string expected = doc(c.docFile);
  EXPECT_EQ(expected.size(), drain.bytes);
  EXPECT_EQ(sha256Of(expected), drain.hash.hex());
  // In the chunked cases this also shows that the counter holds decoded body bytes, without the
  // chunk sizes and line ends.
  EXPECT_EQ(expected.size(), http->getContentDownloaded());
}

// The final lambda turns name into the test's suffix, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, NginxFiles,
                         ::testing::Values(FileCase{"Empty", "/empty.bin", "/empty.bin"},
                                           FileCase{"OneByte", "/one.bin", "/one.bin"},
                                           FileCase{"OneMegabyte", "/1m.bin", "/1m.bin"},
                                           FileCase{"Text", "/big.txt", "/big.txt"},
                                           FileCase{"Chunked", "/chunked/big.txt", "/big.txt"},
                                           FileCase{"ChunkedOneMegabyte", "/chunked/1m.bin", "/1m.bin"},
                                           FileCase{"CloseDelimited", "/close/big.txt", "/big.txt"},
                                           FileCase{"CloseDelimitedOneMegabyte", "/close/1m.bin", "/1m.bin"}),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The expected digest comes from the peer's own values, so this check does not depend on reading
// the file from the document root.
TEST_F(NginxTransfer, OneMegabyteMatchesTheServersDigest) {
  CreatedHttp http;
  BodyDrain drain;
  ASSERT_TRUE(getDrained(http, url("/1m.bin"), drain));
  EXPECT_EQ(nginx.value("sha256.1m"), drain.hash.hex());
}

TEST_F(NginxTransfer, HundredMegabytesArriveWhole) {
  // 100 * 1048576 = 104857600, the number expected in Content-Length below.
  const std::uint64_t size = 100ull << 20;
  // The unwritten parts of a sparse file read as zeros, so the expected digest can be computed
  // without reading the file back.
  const std::string path = peers::putSparseFile(nginx, peers::uniqueName("hundred") + ".bin", size);
  CreatedHttp http;
  BodyDrain drain;
  ASSERT_TRUE(getDrained(http, url(path), drain, 300000)) << "status " << http->getStatus();
  EXPECT_EQ(200, http->getResponseCode());
  EXPECT_EQ(size, drain.bytes);
  EXPECT_EQ(zerosSha256(size), drain.hash.hex());
  // Header values keep the blank that follows the colon, hence the leading space. The lower-case
  // name shows that the lookup ignores case.
  EXPECT_STREQ(" 104857600", http->getResponseHeader("content-length"));
}

// Confirms that the two locations really use the framing that the file cases above rely on.
TEST_F(NginxTransfer, ChunkedAndCloseDelimitedResponsesAreWhatNginxSays) {
  CreatedHttp chunked;
  chunked->get(url("/chunked/big.txt").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(chunked.get()));
  EXPECT_STREQ(" chunked", chunked->getResponseHeader("Transfer-Encoding"));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole documents.
  EXPECT_TRUE(bodyOf(chunked.get()) == doc("/big.txt"));

  CreatedHttp closed;
  closed->get(url("/close/big.txt").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(closed.get()));
  // An absent header reads as an empty string, not as null. With neither a length nor chunks, only
  // the closing of the connection marks the end of the body.
  EXPECT_STREQ("", closed->getResponseHeader("Content-Length"));
  EXPECT_STREQ("", closed->getResponseHeader("Transfer-Encoding"));
  EXPECT_STREQ(" close", closed->getResponseHeader("Connection"));
  EXPECT_TRUE(bodyOf(closed.get()) == doc("/big.txt"));
}

TEST_F(NginxTransfer, GzipContentIsPassedThroughAsReceived) {
  CreatedHttp http;
  // Extra request headers are passed as raw lines, each with its own CRLF.
  http->get(url("/gz/big.txt").c_str(), "Accept-Encoding: gzip\r\n");
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(200, http->getResponseCode());
  EXPECT_STREQ(" gzip", http->getResponseHeader("Content-Encoding"));
  const std::string body = bodyOf(http.get());
  ASSERT_GE(body.size(), 2u);
  // Every gzip stream starts with the bytes 1f 8b; finding them here shows that the object did not
  // decode the body.
  EXPECT_EQ("\x1f\x8b", body.substr(0, 2)) << "the body is the gzip stream itself";
  EXPECT_LT(body.size(), doc("/big.txt").size());
  EXPECT_TRUE(gunzip(body) == doc("/big.txt"));
}

TEST_F(NginxTransfer, StatusLineAndHeadersReadAsSent) {
  CreatedHttp http;
  http->get(url("/index.html").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_STREQ("HTTP/1.1 200 OK\r\n", http->getStatusLine());
  EXPECT_EQ(200, http->getResponseCode());
  EXPECT_STREQ("OK", http->getResponseString());
  EXPECT_FALSE(http->responseIsError());
  EXPECT_STREQ(" 6", http->getResponseHeader("Content-Length"));
  EXPECT_STREQ(" text/html", http->getResponseHeader("content-type"));
  // Position 0 means the value starts with this text; the version after the slash is left open.
  EXPECT_EQ(0u, std::string(http->getResponseHeader("Server")).find(" nginx/"));
  const std::string headers = http->getResponseHeaders();
  // The header text begins with the first header, so the status line is not part of it.
  EXPECT_EQ(0u, headers.find("Server: nginx/")) << headers;
  EXPECT_EQ(headers.size() - 2, headers.rfind("\r\n")) << "each header line ends with CRLF, no blank line";
  // Five letters and the newline of "hello\n" make 6.
  EXPECT_EQ(6u, http->declaredContentLength());
  EXPECT_EQ("hello\n", bodyOf(http.get()));
}

// An HTTP error status still completes the transaction and keeps its body; the host learns of it
// from the code and responseIsError().
TEST_F(NginxTransfer, NotFoundIsAnOrdinaryResponse) {
  CreatedHttp http;
  http->get(url("/no-such-file").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(404, http->getResponseCode());
  EXPECT_STREQ("Not Found", http->getResponseString());
  EXPECT_TRUE(http->responseIsError());
  EXPECT_NE(std::string::npos, bodyOf(http.get()).find("404 Not Found"));
}

TEST_F(NginxTransfer, HeadCompletesWithoutABody) {
  CreatedHttp http;
  http->head(url("/1m.bin").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(200, http->getResponseCode());
  // The length announced is that of the file (1 << 20), though a HEAD response carries no body. An
  // object that waited for those bytes would run into the pump's deadline.
  EXPECT_STREQ(" 1048576", http->getResponseHeader("Content-Length"));
  EXPECT_EQ(0u, http->getContentDownloaded());
  // The connection carries the next request: no body bytes were left on it.
  const std::string tag = peers::uniqueName("after-head");
  http->get(url("/index.html?" + tag).c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ("hello\n", bodyOf(http.get()));
}

TEST_F(NginxTransfer, TwoGetsShareOneConnectionAndAThirdAfterTheServerClosedOpensANewOne) {
  const std::string a = peers::uniqueName("ka-a"), b = peers::uniqueName("ka-b"), c = peers::uniqueName("ka-c"),
                    d = peers::uniqueName("ka-d");
  CreatedHttp http;
  // Requests a, b and c are expected on one connection. The answer to c is still sent on it, and
  // nginx closes it afterwards, so d needs a new one.
  for (const std::string& path : {"/index.html?" + a, "/one.bin?" + b, "/noka/index.html?" + c, "/index.html?" + d}) {
    http->get(url(path).c_str(), nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get())) << path;
    // For d this also shows that the closed connection does not surface as an error to the host.
    ASSERT_EQ(200, http->getResponseCode()) << path;
  }
  EXPECT_EQ("hello\n", bodyOf(http.get()));
  EXPECT_EQ(connectionOf(a), connectionOf(b)) << "the second GET reuses the first one's connection";
  EXPECT_EQ(connectionOf(a), connectionOf(c)) << "the third still finds it open";
  EXPECT_NE(connectionOf(c), connectionOf(d)) << "nginx closed it after /noka/: the fourth opens a new one";
}

TEST_F(NginxTransfer, AnotherHostTextOpensANewConnection) {
  const std::string a = peers::uniqueName("host-a"), b = peers::uniqueName("host-b");
  CreatedHttp http;
  http->get(url("/index.html?" + a).c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  // The same server and port under another host name: reuse depends on the host text in the URL,
  // not on the machine it leads to.
  http->get(nginx.url("http", "/index.html?" + b, "localhost").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(200, http->getResponseCode());
  EXPECT_NE(connectionOf(a), connectionOf(b));
}

TEST_F(NginxTransfer, ConnectionIdleForElevenSecondsIsNotReused) {
  const std::string a = peers::uniqueName("old-a"), b = peers::uniqueName("old-b");
  CreatedHttp http;
  http->get(url("/index.html?" + a).c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  // lastActivity counts in seconds, so moving it back stands in for a real wait. No pump is called
  // before the next get(), unlike in the following test, where the pump itself drops the
  // connection.
  http.state()->lastActivity -= 11;  // as if 11 seconds had passed
  http->get(url("/index.html?" + b).c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_NE(connectionOf(a), connectionOf(b));
}

TEST_F(NginxTransfer, PumpDropsTheConnectionOfAnObjectIdleForMoreThanTenSeconds) {
  CreatedHttp http;
  http->get(url("/index.html").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  ASSERT_NE(nullptr, HTRequest_net(http.state()->request)) << "kept open after the response";
  // This pump is the control: it shows that the later drop is due to the idle time and not to
  // pumping as such.
  Http::pump();
  ASSERT_NE(nullptr, HTRequest_net(http.state()->request)) << "a fresh connection stays";
  http.state()->lastActivity -= 11;
  Http::pump();
  EXPECT_EQ(nullptr, HTRequest_net(http.state()->request));
  // A new transaction then opens a new connection.
  http->get(url("/one.bin").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ("x", bodyOf(http.get()));
}

// The requests are tagged many-0 to many-49 after the unique part. The log is searched by the
// common part, since a search for "-1" would also match "-10".
TEST_F(NginxTransfer, ManySmallGetsOnOneConnection) {
  const std::string tag = peers::uniqueName("many");
  CreatedHttp http;
  for (int i = 0; i < 50; ++i) {
    http->get(url("/one.bin?" + tag + "-" + std::to_string(i)).c_str(), nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get())) << i;
    ASSERT_EQ("x", bodyOf(http.get())) << i;
  }
  const auto lines = peers::logLines(nginx.path("access-log"), tag, 50);
  // Must stop the test on a wrong count, because the loop below reads lines[0].
  ASSERT_EQ(50u, lines.size());
  for (const std::string& line : lines)
    EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), line.substr(0, line.find(' ')));
}

TEST_F(NginxTransfer, PutBodyReachesTheServerWhole) {
  const std::string name = peers::uniqueName("put") + ".bin";
  std::string body(100000, '\0');
  // 131 is odd, so the pattern runs through all 256 byte values before it repeats (0, 131, 6, 137,
  // ...). Zero bytes and line ends in the body reveal any step that treats it as text.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) % 256);
  CreatedHttp http;
  // The cast gives access to startTransaction(), which takes the method and the body directly.
  auto* impl = dynamic_cast<HttpImpl*>(http.get());
  impl->startTransaction(Http::PUT, url("/dav/" + name).c_str(), nullptr,
                         vantrel::kro::gen::MultiString(body.data(), body.size(), 0), 0, vantrel::kro::gen::CFilePath(),
                         vantrel::kro::gen::CFilePath());
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  // The name is unique, so the PUT creates a resource and the answer is 201 Created.
  EXPECT_EQ(201, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ(100000u, http->getContentUploaded());
  EXPECT_TRUE(peers::readFile(nginx.path("dav") + "/" + name) == body);
}

TEST_F(NginxTransfer, BlockTillDoneWaitsForTheResponse) {
  CreatedHttp http;
  http->get(url("/big.txt").c_str(), nullptr);
  // Does its own pumping, so no pumpUntilComplete() is needed; the test sets no deadline here.
  http->blockTillDone();
  EXPECT_TRUE(http->isComplete());
  EXPECT_TRUE(bodyOf(http.get()) == doc("/big.txt"));
}

}  // namespace
}  // namespace vexlink_test
