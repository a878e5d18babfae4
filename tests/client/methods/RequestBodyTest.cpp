// What the entry points put on the wire: bodies from memory, MultiStrings,
// text and the host while the request runs, which methods carry one, and
// bodies streamed from files (checked by a sink that hashes them).
#include <gtest/gtest.h>

#include <functional>

#include "peers/Peers.h"
#include "tests/client/methods/MethodsTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::kro::gen::MultiString;

// Starts requests through the client's entry points and compares what arrived at the other end
// with what the caller passed in. Two kinds of server are used: a scripted one that keeps the raw
// bytes of each connection, which splitRequest cuts into head and body, and a sink whose answer is
// the hash and length of the body it got. The simple entry points run from one table through one
// loop, while feeding, streaming and redoing a request have tests of their own. A test starts the
// request, waits in blockTillDone and only then reads the response and the received bytes;
// callbacks have to be set before the start.
class RequestBodyTest : public HostTest {};

// The announced length matches the two bytes of "ok", so the response is framed by its own header
// and not by the close that follows it in the scripts.
constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The head and body of the one request a scripted server received.
struct Received {
  // Ends with the CRLF of the last header line but without the blank line, so that hasHeader can
  // match the last header too.
  std::string head;
  // The raw bytes behind the blank line; no transfer coding is undone here.
  std::string body;
};

// Cuts at the first blank line. For "A\r\nB: 1\r\n\r\nxy" the search stops at 7, the head is the
// first 9 bytes and the body starts at 11 with "xy".
Received splitRequest(const std::string& bytes) {
  const std::size_t end = bytes.find("\r\n\r\n");
  // Without a blank line the whole input counts as head, so a failed check prints what did arrive.
  if (end == std::string::npos) return {bytes, ""};
  return {bytes.substr(0, end + 2), bytes.substr(end + 4)};
}

// Matches one complete line, case included. The CRLF on both sides keeps "Content-Length: 6" from
// matching "Content-Length: 60", and it means the request line, which has no CRLF before it, is
// not found.
bool hasHeader(const std::string& head, const std::string& line) {
  return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

// One row of the table: how to start a request and what the server must then have received.
struct BodyCase {
  const char* name;
  // Only starts the request; the loop that calls it does the waiting.
  std::function<void(Http&, const std::string& url)> start;
  const char* requestLine;  // its method and target
  const char* body;         // nullptr: no body and no Content-Length
  // Kept apart from body because kBinary holds a NUL, at which a strlen would stop after 1 byte
  // instead of 6.
  std::size_t bodyLength;
};

// The length is given because the constructor from a plain literal would stop at the NUL and keep
// only "a". The CR LF inside shows that a body is not treated as lines of text.
const std::string kBinary("a\0b\r\nc", 6);

const BodyCase kBodies[] = {
    {"post of bytes", [](Http& h, const std::string& u) { h.post(u.c_str(), kBinary.data(), 6u, nullptr); },
     "POST /x HTTP/1.1", kBinary.data(), 6},
    {"post of a MultiString",
     [](Http& h, const std::string& u) { h.post(u.c_str(), MultiString("hello", 5, 0), nullptr); }, "POST /x HTTP/1.1",
     "hello", 5},
    {"put of bytes", [](Http& h, const std::string& u) { h.put(u.c_str(), kBinary.data(), 6u, nullptr); },
     "PUT /x HTTP/1.1", kBinary.data(), 6},
    {"put of a MultiString", [](Http& h, const std::string& u) { h.put(u.c_str(), MultiString("abc", 3, 0), nullptr); },
     "PUT /x HTTP/1.1", "abc", 3},
    {"method with text up to its NUL",
     [](Http& h, const std::string& u) { h.method(Http::PROPFIND, u.c_str(), nullptr, "<x/>\0ignored", -1); },
     "PROPFIND /x HTTP/1.1", "<x/>", 4},
    {"method with a length",
     [](Http& h, const std::string& u) { h.method(Http::LOCK, u.c_str(), nullptr, kBinary.data(), 6); },
     "LOCK /x HTTP/1.1", kBinary.data(), 6},
    {"method with a MultiString",
     [](Http& h, const std::string& u) { h.method(Http::PROPPATCH, u.c_str(), nullptr, MultiString("<p/>", 4, 0)); },
     "PROPPATCH /x HTTP/1.1", "<p/>", 4},
    {"MOVE carries a body", [](Http& h, const std::string& u) { h.method(Http::MOVE, u.c_str(), nullptr, "m", -1); },
     "MOVE /x HTTP/1.1", "m", 1},
    {"UNLOCK sends no body even with data",
     [](Http& h, const std::string& u) { h.method(Http::UNLOCK, u.c_str(), nullptr, "data", -1); },
     "UNLOCK /x HTTP/1.1", nullptr, 0},
    {"COPY sends no body even with data",
     [](Http& h, const std::string& u) { h.method(Http::COPY, u.c_str(), nullptr, "data", -1); }, "COPY /x HTTP/1.1",
     nullptr, 0},
    {"PUT of an empty MultiString through method",
     [](Http& h, const std::string& u) { h.method(Http::PUT, u.c_str(), nullptr, MultiString()); }, "PUT /x HTTP/1.1",
     nullptr, 0},
    {"method with null data",
     [](Http& h, const std::string& u) { h.method(Http::POST, u.c_str(), nullptr, nullptr, 5); }, "POST /x HTTP/1.1",
     nullptr, 0},
    {"post of length 0", [](Http& h, const std::string& u) { h.post(u.c_str(), 0u, nullptr); }, "POST /x HTTP/1.1",
     nullptr, 0},
    {"delete", [](Http& h, const std::string& u) { h.del(u.c_str(), nullptr); }, "DELETE /x HTTP/1.1", nullptr, 0},
    {"head", [](Http& h, const std::string& u) { h.head(u.c_str(), nullptr); }, "HEAD /x HTTP/1.1", nullptr, 0},
    {"mkcol", [](Http& h, const std::string& u) { h.method(Http::MKCOL, u.c_str(), nullptr, nullptr, 0); },
     "MKCOL /x HTTP/1.1", nullptr, 0},
};

TEST_F(RequestBodyTest, EachEntryPointSendsItsMethodAndExactlyItsBody) {
  for (const BodyCase& c : kBodies) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so that received(0) can only hold the request of this row.
    peers::FaultServer server(peers::FaultScript().readRequest().send(kOk).close());
    CreatedHttp http;
    c.start(*http.get(), server.url("/x"));
    http->blockTillDone();
    EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
    const Received got = splitRequest(server.received(0));
    // rfind with position 0 tests for a prefix: it can match at the very start of the head and
    // nowhere else.
    EXPECT_EQ(got.head.rfind(c.requestLine, 0), 0u) << got.head;
    if (c.body == nullptr) {
      // A request without a body must leave the header out altogether; "Content-Length: 0" would
      // fail here as well.
      EXPECT_EQ(got.head.find("Content-Length"), std::string::npos) << got.head;
      EXPECT_EQ(got.body, "");
    } else {
      EXPECT_TRUE(hasHeader(got.head, "Content-Length: " + std::to_string(c.bodyLength))) << got.head;
      // Built with the explicit length, since a comparison as C strings would ignore what follows
      // the NUL in kBinary.
      EXPECT_EQ(got.body, std::string(c.body, c.bodyLength));
      // The upload counter covers the body alone; the bytes of the head are not part of it.
      EXPECT_EQ(http->getContentUploaded(), c.bodyLength);
    }
  }
}

TEST_F(RequestBodyTest, ContentTypeFromTheHeadersNamesTheBodyType) {
  peers::FaultServer server(peers::FaultScript().readRequest().send(kOk).close());
  CreatedHttp http;
  // Each header line in the argument ends with its own CRLF, the last one included.
  http->method(Http::PROPFIND, server.url("/x").c_str(), "Content-Type: text/xml\r\nDepth: 1\r\n", "<x/>", -1);
  http->blockTillDone();
  const Received got = splitRequest(server.received(0));
  // Matched without a line end, so a parameter behind the type would not fail the test.
  EXPECT_NE(got.head.find("\r\nContent-Type: text/xml"), std::string::npos) << got.head;
  // The caller's type has to stand alone, without a generic one added beside it.
  EXPECT_EQ(got.head.find("application/octet-stream"), std::string::npos) << got.head;
  EXPECT_NE(got.head.find("\r\nDepth:"), std::string::npos) << got.head;
}

// The host announces the length and adds the bytes while the request runs.
TEST_F(RequestBodyTest, PostOfALengthSendsWhatTheHostAddsMeanwhile) {
  peers::FaultServer server(peers::FaultScript().readRequest().send(kOk).close());
  CreatedHttp http;
  struct Feed {
    int added = 0;
  } feed;
  http->setCallback(
      [](ProtocolComponent* component, void* data) {
        auto* f = static_cast<Feed*>(data);
        if (f->added < 2 && component->getStatus() == ProtocolComponent::SendingRequest) {
          component->addRequestData(f->added == 0 ? "first," : "second", 6, ProtocolComponent::ConsumeRequestData);
          ++f->added;
        }
      },
      &feed, 0);
  http->post(server.url("/x").c_str(), 12u, nullptr);
  http->blockTillDone();
  EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  const Received got = splitRequest(server.received(0));
  EXPECT_TRUE(hasHeader(got.head, "Content-Length: 12")) << got.head;
  EXPECT_EQ(got.body, "first,second");
}

// A 200,000-byte file is read in pieces of 65,536 bytes while the body goes
// out in writes of at most 32,768: the callback sees the upload grow by no
// more than one write between two calls.
TEST_F(RequestBodyTest, PutFromAFileGoesOutInWritesOfAtMost32KiB) {
  TempFolder folder;
  const std::string path = folder.path("in.bin");
  writePatternFile(path, 200000);
  BodySink sink;
  CreatedHttp http;
  struct Watch {
    unsigned last = 0;
    unsigned largestStep = 0;
    int calls = 0;
  } watch;
  http->setCallback(
      [](ProtocolComponent* component, void* data) {
        auto* w = static_cast<Watch*>(data);
        const unsigned now = component->getContentUploaded();
        w->largestStep = std::max(w->largestStep, now - w->last);
        w->last = now;
        ++w->calls;
      },
      &watch, 0);
  http->put(sink.url("/f.bin").c_str(), specOf(path), nullptr);
  http->blockTillDone();
  ASSERT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  EXPECT_EQ(bodyOf(*http.get()), sha256OfFile(path) + " 200000");
  EXPECT_EQ(http->getContentUploaded(), 200000u);
  EXPECT_LE(watch.largestStep, 32768u);
  EXPECT_GE(watch.calls, 7) << "one call at least for every write";
  ASSERT_EQ(sink.requests().size(), 1u);
  EXPECT_TRUE(hasHeader(sink.requests()[0].head, "Content-Length: 200000")) << sink.requests()[0].head;
}

TEST_F(RequestBodyTest, EmptyFileIsSentWithoutABody) {
  TempFolder folder;
  writeFile(folder.path("empty.bin"), "");
  peers::FaultServer server(peers::FaultScript().readRequest().send(kOk).close());
  CreatedHttp http;
  http->post(server.url("/x").c_str(), specOf(folder.path("empty.bin")), nullptr);
  http->blockTillDone();
  EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  const Received got = splitRequest(server.received(0));
  // Looks at the body alone; whether the head announces a length of 0 is left open.
  EXPECT_EQ(got.body, "");
}

TEST_F(RequestBodyTest, FilePostAndPutReachTheServerWhole) {
  TempFolder folder;
  const std::string path = folder.path("in.bin");
  // The size is no multiple of the 65,536-byte read: 15 full pieces make 983,040 bytes and leave a
  // short last one of 16,963.
  writePatternFile(path, 1000003, 11);
  const Http::FileSpec in = specOf(path);
  BodySink sink;
  const std::string expected = sha256OfFile(path) + " 1000003";
  struct Start {
    const char* name;
    std::function<void(Http&, const std::string&)> start;
  };
  // The lambdas hold in by reference, which works because they run inside this test. The last row
  // passes the same file as both arguments of put, so a write to the second one would damage the
  // source.
  const Start starts[] = {
      {"post of a file", [&](Http& h, const std::string& u) { h.post(u.c_str(), in, nullptr); }},
      {"post through pointers", [&](Http& h, const std::string& u) { h.post(u.c_str(), &in, nullptr, nullptr); }},
      {"put of a file", [&](Http& h, const std::string& u) { h.put(u.c_str(), in, nullptr); }},
      {"put through pointers", [&](Http& h, const std::string& u) { h.put(u.c_str(), &in, &in, nullptr); }},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    CreatedHttp http;
    s.start(*http.get(), sink.url("/f.bin"));
    http->blockTillDone();
    EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
    EXPECT_EQ(bodyOf(*http.get()), expected);
  }
  // A SHA-256 in hex has 64 characters, so substr drops the space and the length that the sink's
  // answer carries.
  EXPECT_EQ(sha256OfFile(path), expected.substr(0, 64)) << "the unused second file was written";
}

// A challenged transaction is redone from its kept parameters: the input
// file is read again from its start, and the output file is made anew, so
// neither the first attempt's body nor the challenge's text is left over.
TEST_F(RequestBodyTest, RedoAfterAChallengeSendsTheFileAgainAndMakesTheOutputAnew) {
  const std::string challenge =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 6\r\n"
      "Connection: close\r\n\r\ndenied";
  const std::string granted = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\ngranted";
  auto answerChallenges = [](void* object, void*) {
    auto* http = static_cast<Http*>(object);  // the callback is handed the Http object
    if (http->getRetryCount() >= 0) http->setTransientRequestHeaders("Authorization: Basic dTpw\r\n");
  };
  TempFolder folder;
  const std::string source = folder.path("in.bin");
  writePatternFile(source, 150000, 5);
  const std::string content = readFile(source);
  {
    peers::FaultServer server(peers::FaultScript()
                                  .readRequest()
                                  .send(challenge)
                                  .close()
                                  .nextConnection()
                                  .readRequest()
                                  .send(granted)
                                  .close());
    CreatedHttp http;
    http->setAuthenticationCallback(answerChallenges, nullptr, nullptr);
    http->post(server.url("/x").c_str(), specOf(source), nullptr);
    http->blockTillDone();
    EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
    const Received first = splitRequest(server.received(0));
    const Received second = splitRequest(server.received(1));
    EXPECT_NE(second.head.find("\r\nAuthorization:"), std::string::npos) << second.head;
    EXPECT_NE(second.head.find("Basic dTpw\r\n"), std::string::npos) << second.head;
    EXPECT_EQ(first.head.find("\r\nAuthorization:"), std::string::npos) << first.head;
    EXPECT_TRUE(second.body == content) << "the redone request carried " << second.body.size() << " bytes";
    EXPECT_TRUE(hasHeader(second.head, "Content-Length: 150000")) << second.head;
  }
  {
    peers::FaultServer server(peers::FaultScript()
                                  .readRequest()
                                  .send(challenge)
                                  .close()
                                  .nextConnection()
                                  .readRequest()
                                  .send(granted)
                                  .close());
    const std::string out = folder.path("out.txt");
    CreatedHttp http;
    http->setAuthenticationCallback(answerChallenges, nullptr, nullptr);
    http->get(server.url("/x").c_str(), specOf(out), nullptr);
    http->blockTillDone();
    EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
    EXPECT_EQ(readFile(out), "granted");
  }
}

}  // namespace
}  // namespace vexlink_test
