// Transactions against the fault server: time-outs with the phase messages,
// connections that end before any answer (the one silent redo, and when it
// is not allowed), exactly which extra headers reach the wire, refused URLs
// and headers, and the hook where a 401 or 407 meets the authentication
// callback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "client/HttpImplInternals.h"
#include "client/transactions/HostLoop.h"
#include "peers/Peers.h"
#include "platform/Sockets.h"

namespace vexlink_test {
namespace {

using vantrel::kro::gen::CFilePath;
using vantrel::kro::gen::MultiString;
using vantrel::Vexlink::HttpImplInternals;

constexpr const char* kClosedEarly = "Error connection closed when expecting more data.";
const std::string kOk = "HTTP/1.1 200 OK\r\n";
const std::string kHello = kOk + "Content-Length: 5\r\n\r\nhello";

void start(Http* http, Http::Transaction transaction, const std::string& url, const char* headers = nullptr,
           const std::string& body = "") {
  dynamic_cast<HttpImpl*>(http)->startTransaction(
      transaction, url.c_str(), headers, MultiString(body.data(), body.size(), 0), 0, CFilePath(), CFilePath());
}

std::string errorLine(const CreatedHttp& http, int code, const std::string& text) {
  return "[ID: " + std::to_string(http.state()->id) + "][ERROR] " + std::to_string(code) + text;
}

// ------------------------------------------------------------ time-outs

TEST_F(HostTest, ServerThatNeverAnswersTimesOutWithThePhaseMessage) {
  peers::FaultScript script;
  script.readRequest().hang();
  peers::FaultServer server(script);
  TraceLevel level(2);
  TraceCapture trace;
  CreatedHttp http;
  http->setTimeout(1);
  http->get(server.url("/silent").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get(), 10000));
  EXPECT_EQ(602, http->getResponseCode());
  EXPECT_STREQ("Server stopped responding.", http->getResponseString());
  EXPECT_EQ(1u, countOf(trace.text(), errorLine(http, 602, "Server stopped responding.")));
}

TEST_F(HostTest, ServerThatStopsInTheBodyTimesOut) {
  peers::FaultScript script;
  script.readRequest().send(kOk + "Content-Length: 100\r\n\r\npart").hang();
  peers::FaultServer server(script);
  CreatedHttp http;
  http->setTimeout(1);
  http->get(server.url("/stalls").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get(), 10000));
  EXPECT_EQ(602, http->getResponseCode());
  EXPECT_STREQ("Server stopped responding.", http->getResponseString());
  EXPECT_EQ("part", bodyOf(http.get()));
}

TEST_F(HostTest, ServerThatStopsReadingTheBodyTimesOutWhileSending) {
  peers::FaultScript script;
  script.readHead().sleepMs(8000);
  peers::FaultServer server(script);
  CreatedHttp http;
  http->setTimeout(1);
  // More than the socket buffers of both ends hold.
  start(http.get(), Http::PUT, server.url("/upload"), nullptr, std::string(64 << 20, 'u'));
  ASSERT_TRUE(pumpUntilComplete(http.get(), 20000));
  EXPECT_EQ(602, http->getResponseCode());
  EXPECT_STREQ("Server in not receiving data.", http->getResponseString());
}

TEST_F(HostTest, WithoutATimeOutTheTransactionKeepsWaiting) {
  peers::FaultScript script;
  script.readRequest().sleepMs(2500).send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  ASSERT_EQ(-1, http->getTimeout());
  http->get(server.url("/late").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get(), 10000));
  EXPECT_EQ(200, http->getResponseCode());
  EXPECT_EQ("hello", bodyOf(http.get()));
}

TEST_F(HostTest, RefusedConnectionCouldNotConnect) {
  CreatedHttp http;
  http->setTimeout(5);
  http->get(("http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get(), 10000));
  EXPECT_EQ(602, http->getResponseCode());
  EXPECT_STREQ("Could not connect to server.", http->getResponseString());
}

TEST_F(HostTest, ProxyThatCannotBeReachedIsHostNotFound) {
  platform::setResolverLocalOnly(true);  // the proxy's name never leaves the machine
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  TraceLevel level(2);
  TraceCapture trace;
  CreatedHttp http;
  http->setProxy("proxy.unresolvable.test:8080");
  // 127.0.0.1 as one number: not a loopback name, so the object's proxy is tried.
  http->get(("http://2130706433:" + std::to_string(server.port()) + "/").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(601, http->getResponseCode());
  EXPECT_STREQ("Host not found.", http->getResponseString());
  EXPECT_EQ(1u, countOf(trace.text(), errorLine(http, 601, "Host not found.")));
  EXPECT_EQ(0, server.connections()) << "no direct attempt follows the last proxy";
  platform::setResolverLocalOnly(false);
}

// ------------------------------------------------------------ early close

TEST_F(HostTest, GetWhoseConnectionClosesUnansweredIsSentOnceMore) {
  peers::FaultScript script;
  script.readRequest().close().nextConnection().readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  http->get(server.url("/again").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ("hello", bodyOf(http.get()));
  EXPECT_EQ(2, server.connections());
  EXPECT_EQ(1, HttpImplInternals::redoCount(*dynamic_cast<HttpImpl*>(http.get())));
}

TEST_F(HostTest, ResetBeforeTheAnswerIsLikeAClose) {
  peers::FaultScript script;
  script.readRequest().reset().nextConnection().readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  http->get(server.url("/reset").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ("hello", bodyOf(http.get()));
  EXPECT_EQ(2, server.connections());
}

TEST_F(HostTest, SecondUnansweredCloseEndsTheTransaction) {
  peers::FaultScript script;
  script.readRequest().close();
  peers::FaultServer server(script);
  TraceLevel level(2);
  TraceCapture trace;
  CreatedHttp http;
  http->get(server.url("/never").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(605, http->getResponseCode());
  EXPECT_STREQ(kClosedEarly, http->getResponseString());
  EXPECT_EQ(2, server.connections()) << "one redo, no more";
  EXPECT_EQ(1u, countOf(trace.text(), "[ERROR]"));
}

TEST_F(HostTest, PostOnANewConnectionIsNeverSentTwice) {
  peers::FaultScript script;
  script.readRequest().close().nextConnection().readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  start(http.get(), Http::POST, server.url("/order"), nullptr, "buy one");
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(605, http->getResponseCode());
  EXPECT_STREQ(kClosedEarly, http->getResponseString());
  EXPECT_EQ(1, server.connections());
  EXPECT_NE(std::string::npos, server.received(0).find("buy one"));
}

TEST_F(HostTest, PostOnAKeptConnectionThatTheServerDroppedIsSentAgain) {
  peers::FaultScript script;
  // The first connection answers once, then drops the second request.
  script.readRequest().send(kHello).readRequest().close().nextConnection().readRequest().send(
      kOk + "Content-Length: 4\r\n\r\ndone");
  peers::FaultServer server(script);
  CreatedHttp http;
  http->get(server.url("/first").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  ASSERT_EQ("hello", bodyOf(http.get()));
  start(http.get(), Http::POST, server.url("/order"), nullptr, "buy one");
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ("done", bodyOf(http.get()));
  ASSERT_EQ(2, server.connections());
  EXPECT_NE(std::string::npos, server.received(1).find("buy one"));
}

TEST_F(HostTest, ConnectionClosedAfterPartOfTheAnswerIsNotRedone) {
  peers::FaultScript script;
  script.readRequest().send("HTTP/1.1 200 OK\r\nContent-").close().nextConnection().readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  http->get(server.url("/part").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(605, http->getResponseCode());
  EXPECT_STREQ(kClosedEarly, http->getResponseString());
  EXPECT_EQ(1, server.connections());
}

// ------------------------------------------------------------ the request on the wire

// The request head the server received on connection 0.
std::string requestHead(const peers::FaultServer& server) {
  const std::string bytes = server.received(0);
  return bytes.substr(0, bytes.find("\r\n\r\n") + 2);
}

// Persistent headers come first, then the transient ones, each in the order
// given, with every line of a repeated name and one blank after each colon;
// the framing headers are the engine's own, in whatever case they are given.
TEST_F(HostTest, ExtraHeadersInTheOrderGivenAllOfANameKeptFramingHeadersNeverSent) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  http->setPersistentRequestHeaders("X-A: 1\r\nHost: evil.example\r\ncontent-length: 99\r\nX-Case: upper\r\n");
  http->get(server.url("/headers").c_str(),
            "X-A: 2\r\nx-case: lower\r\nHOST: evil2.example\r\nX-B:   3  \r\nX-Tab:\tt\r\nX-Bare:b\r\n");
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  const std::string head = requestHead(server);
  EXPECT_NE(std::string::npos,
            head.find("\r\nX-A: 1\r\nX-Case: upper\r\nX-A: 2\r\nx-case: lower\r\nX-B: 3\r\nX-Tab: t\r\nX-Bare: b\r\n"))
      << head;
  EXPECT_EQ(2u, countOf(head, "X-A:")) << head;
  EXPECT_EQ(std::string::npos, head.find(":  ")) << "one blank after every colon: " << head;
  EXPECT_EQ(std::string::npos, head.find("evil")) << head;
  EXPECT_EQ(1u, countOf(head, "Host: ")) << head;
  EXPECT_NE(std::string::npos, head.find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n")) << head;
  EXPECT_EQ(std::string::npos, head.find("ength:")) << "no length on a GET: " << head;
  EXPECT_NE(std::string::npos, head.find("Keep-Alive")) << head;
}

TEST_F(HostTest, ContentTypeHeaderSetsTheBodyType) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  start(http.get(), Http::POST, server.url("/typed"), "content-type:  text/plain \r\nContent-Length: 1\r\n", "a body");
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  const std::string head = requestHead(server);
  EXPECT_NE(std::string::npos, head.find("Content-Type: text/plain\r\n")) << head;
  EXPECT_EQ(1u, countOf(head, "ontent-Type:") + countOf(head, "ontent-type:")) << head;
  EXPECT_EQ(std::string::npos, head.find("octet-stream")) << head;
  EXPECT_EQ(1u, countOf(head, "ontent-Length:") + countOf(head, "ontent-length:")) << head;
  EXPECT_NE(std::string::npos, head.find("Content-Length: 6\r\n")) << "the engine's own length: " << head;
}

TEST_F(HostTest, BodyWithoutContentTypeIsOctetStream) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  start(http.get(), Http::PUT, server.url("/put"), nullptr, "0123456789");
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  const std::string bytes = server.received(0);
  EXPECT_NE(std::string::npos, bytes.find("PUT /put HTTP/1.1\r\n")) << bytes;
  EXPECT_NE(std::string::npos, bytes.find("Content-Type: application/octet-stream\r\n")) << bytes;
  EXPECT_NE(std::string::npos, bytes.find("Content-Length: 10\r\n")) << bytes;
  EXPECT_EQ(bytes.size() - 10, bytes.find("0123456789")) << "the body ends the request, once";
}

struct NoBodyCase {
  Http::Transaction transaction;
  const char* data;
  const char* requestLine;
};

TEST_F(HostTest, RequestsThatCarryNoBody) {
  const NoBodyCase table[] = {
      {Http::PUT, "", "PUT /x HTTP/1.1\r\n"},
      {Http::UNLOCK, "ignored", "UNLOCK /x HTTP/1.1\r\n"},
      {Http::GET, "ignored", "GET /x HTTP/1.1\r\n"},
      {Http::DELETE, "ignored", "DELETE /x HTTP/1.1\r\n"},
  };
  for (const NoBodyCase& c : table) {
    peers::FaultScript script;
    script.readHead().send(kHello);
    peers::FaultServer server(script);
    CreatedHttp http;
    start(http.get(), c.transaction, server.url("/x"), nullptr, c.data);
    ASSERT_TRUE(pumpUntilComplete(http.get())) << c.requestLine;
    EXPECT_EQ("hello", bodyOf(http.get())) << c.requestLine;
    const std::string bytes = server.received(0);
    EXPECT_EQ(0u, bytes.find(c.requestLine)) << bytes;
    EXPECT_EQ(std::string::npos, bytes.find("Content-")) << bytes;
    EXPECT_EQ(bytes.size() - 4, bytes.find("\r\n\r\n")) << "nothing after the head: " << bytes;
  }
}

TEST_F(HostTest, HeaderWithALoneCarriageReturnIsRefused) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  http->get(server.url("/inject").c_str(), "X-A: ok\rX-Injected: 1\r\n");
  ASSERT_TRUE(http->isComplete());
  EXPECT_EQ(605, http->getResponseCode());
  EXPECT_STREQ("Invalid request header.", http->getResponseString());
  Http::pump();
  EXPECT_EQ(0, server.connections()) << "nothing was sent";
}

struct UrlCase {
  std::string url;
  int code;  // 0: the transaction is started
  const char* text;
};

TEST_F(HostTest, UrlChecks) {
  const std::string port = std::to_string(19);
  const UrlCase table[] = {
      {"", 603, "No URL specified."},
      {"ftp://127.0.0.1/file", 603, "Invalid protocol."},
      {"gopher://127.0.0.1/", 603, "Invalid protocol."},
      {"http://127.0.0.1/a\r\nX-Injected: 1", 603, "Invalid URL."},
      {"http://127.0.0.1/a\nb", 603, "Invalid URL."},
  };
  for (const UrlCase& c : table) {
    CreatedHttp http;
    http->get(c.url.c_str(), nullptr);
    EXPECT_EQ(c.code, http->getResponseCode()) << c.url;
    EXPECT_STREQ(c.text, http->getResponseString()) << c.url;
    EXPECT_TRUE(http->isComplete()) << c.url;
  }
  CreatedHttp none;
  none->get(nullptr, nullptr);
  EXPECT_EQ(603, none->getResponseCode());
  EXPECT_STREQ("No URL specified.", none->getResponseString());
}

TEST_F(HostTest, SchemeInAnyCaseAndNoSchemeAreAccepted) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  const std::string port = std::to_string(server.port());
  for (const std::string& url : {"HTTP://127.0.0.1:" + port + "/upper", "127.0.0.1:" + port + "/bare"}) {
    CreatedHttp http;
    http->get(url.c_str(), nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get())) << url;
    EXPECT_EQ(200, http->getResponseCode()) << url << " " << http->getResponseString();
    EXPECT_EQ("hello", bodyOf(http.get())) << url;
  }
}

TEST_F(HostTest, TransactionCodeOutsideTheTableIsRefused) {
  for (int code : {0, 15, -1}) {
    CreatedHttp http;
    start(http.get(), static_cast<Http::Transaction>(code), "http://127.0.0.1:1/");
    EXPECT_EQ(605, http->getResponseCode()) << code;
    EXPECT_STREQ("Unknown transaction type.", http->getResponseString()) << code;
  }
}

TEST_F(HostTest, TraceNamesTheUrlOfEachTransaction) {
  peers::FaultScript script;
  script.readRequest().send(kHello).readRequest().send(kHello);
  peers::FaultServer server(script);
  TraceLevel level(3);
  TraceCapture trace;
  CreatedHttp http;
  http->get(server.url("/first").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  http->head(server.url("/second").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  const std::string text = trace.text();
  EXPECT_NE(std::string::npos, text.find("[Http::startTransaction] Initiating GET:" + server.url("/first") + "\n"));
  EXPECT_NE(std::string::npos,
            text.find("[Http::startTransaction] Successfully initiated GET:" + server.url("/first") + "\n"));
  EXPECT_NE(std::string::npos, text.find("[Http::startTransaction] Initiating HEAD:" + server.url("/second") + "\n"));
}

TEST_F(HostTest, UserInformationInTheUrlNeverReachesTheTrace) {
  peers::FaultScript script;
  script.readRequest().send(kHello);
  peers::FaultServer server(script);
  TraceLevel level(3);
  TraceCapture trace;
  CreatedHttp http;
  http->get(("http://alice:secret@127.0.0.1:" + std::to_string(server.port()) + "/").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(std::string::npos, trace.text().find("secret")) << trace.text();
  EXPECT_EQ(std::string::npos, server.received(0).find("secret"));
}

// ------------------------------------------------------------ authentication hook

const std::string k401 =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 6\r\n\r\ndenied";

struct AuthRecord {
  std::vector<int> retries;  // the retry count at each call
  bool refuse = false;
  static void callback(void* http, void* self) {
    auto* record = static_cast<AuthRecord*>(self);
    auto* object = static_cast<Http*>(http);
    record->retries.push_back(object->getRetryCount());
    if (record->refuse && object->getRetryCount() >= 0) {
      object->stop();
      return;
    }
    object->setTransientRequestHeaders("Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n");
  }
};

TEST_F(HostTest, ChallengeIsAnsweredOnTheSameConnection) {
  peers::FaultScript script;
  script.readRequest().send(k401).readRequest().send(kHello);
  peers::FaultServer server(script);
  CreatedHttp http;
  AuthRecord record;
  http->setAuthenticationCallback(&AuthRecord::callback, nullptr, &record);
  http->get(server.url("/secret").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ("hello", bodyOf(http.get()));
  EXPECT_EQ((std::vector<int>{-1, 0}), record.retries);
  EXPECT_EQ(0, http->getRetryCount());
  EXPECT_EQ(1, HttpImplInternals::redoCount(*dynamic_cast<HttpImpl*>(http.get())));
  EXPECT_EQ(1, server.connections());
  const std::string bytes = server.received(0);
  EXPECT_EQ(2u, countOf(bytes, "GET /secret HTTP/1.1\r\n"));
  EXPECT_EQ(2u, countOf(bytes, "Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n"))
      << "sent first pre-emptively: " << bytes;
}

// A server may close the connection after its challenge without saying so
// in a Connection header, at once or once the answer has reached it: the
// answer then goes out on a new connection, once.
struct ClosedChallengeCase {
  const char* name;
  int code;
  const char* challengeHeader;
  bool closeAfterTheAnswer;  // the server reads the answer, then closes unanswered
  bool throughProxy;
};

TEST_F(HostTest, ChallengeWhoseConnectionTheServerClosesIsAnsweredOnANewOne) {
  const ClosedChallengeCase table[] = {
      {"401, closed at once", 401, "WWW-Authenticate: Basic realm=\"r\"", false, false},
      {"401, closed after the answer", 401, "WWW-Authenticate: Basic realm=\"r\"", true, false},
      {"407, closed at once", 407, "Proxy-Authenticate: Basic realm=\"p\"", false, true},
      {"407, closed after the answer", 407, "Proxy-Authenticate: Basic realm=\"p\"", true, true},
  };
  for (const ClosedChallengeCase& c : table) {
    const std::string challenge = "HTTP/1.1 " + std::to_string(c.code) + " Challenge\r\n" + c.challengeHeader +
                                  "\r\nContent-Length: 6\r\n\r\ndenied";
    peers::FaultScript script;
    script.readRequest().send(challenge);
    if (c.closeAfterTheAnswer) script.readRequest();
    script.close().nextConnection().readRequest().send(kHello);
    peers::FaultServer server(script);
    CreatedHttp http;
    http->setTimeout(5);
    AuthRecord record;
    http->setAuthenticationCallback(&AuthRecord::callback, nullptr, &record);
    // 127.0.0.1 as one number: not a loopback name, so the object's proxy is used.
    const std::string url = c.throughProxy ? "http://2130706433:1/secret" : server.url("/secret");
    if (c.throughProxy) http->setProxy(("127.0.0.1:" + std::to_string(server.port())).c_str());
    http->get(url.c_str(), nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get(), 15000)) << c.name;
    EXPECT_EQ(200, http->getResponseCode()) << c.name << ": " << http->getResponseString();
    EXPECT_EQ("hello", bodyOf(http.get())) << c.name;
    EXPECT_EQ(2, server.connections()) << c.name;
    EXPECT_EQ((std::vector<int>{-1, 0}), record.retries) << c.name;
    EXPECT_NE(std::string::npos, server.received(1).find("Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n"))
        << c.name << ": " << server.received(1);
  }
}

TEST_F(HostTest, ChallengeWithoutCallbackIsAnOrdinaryResponse) {
  peers::FaultScript script;
  script.readRequest().send(k401).readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  http->get(server.url("/secret").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(401, http->getResponseCode());
  EXPECT_EQ("denied", bodyOf(http.get()));
  EXPECT_STREQ(" Basic realm=\"r\"", http->getResponseHeader("WWW-Authenticate"));
}

TEST_F(HostTest, CallbackThatStopsTheObjectLeavesTheChallengeAsTheResponse) {
  peers::FaultScript script;
  script.readRequest().send(k401).readEof();
  peers::FaultServer server(script);
  CreatedHttp http;
  AuthRecord record;
  record.refuse = true;
  http->setAuthenticationCallback(&AuthRecord::callback, nullptr, &record);
  http->get(server.url("/secret").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(401, http->getResponseCode());
  EXPECT_EQ("denied", bodyOf(http.get()));
  EXPECT_EQ((std::vector<int>{-1, 0}), record.retries);
}

TEST_F(HostTest, CallbackThatAlwaysAnswersIsNotAskedForEver) {
  // Every request on the connection gets a 401.
  peers::FaultScript endless;
  for (int i = 0; i < 12; ++i) endless.readRequest().send(k401);
  peers::FaultServer server(endless);
  CreatedHttp http;
  AuthRecord record;
  http->setAuthenticationCallback(&AuthRecord::callback, nullptr, &record);
  http->get(server.url("/secret").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  EXPECT_EQ(401, http->getResponseCode());
  // Asked before the first request, then for the challenges 0 to 6; the
  // eighth 401 is the response.
  EXPECT_EQ((std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6}), record.retries);
}

}  // namespace
}  // namespace vexlink_test
