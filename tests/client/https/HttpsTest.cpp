// A test host GETs over HTTPS from nginx on loopback, trusting the test CA:
// the body arrives whole, one object's TLS connection carries its next
// request, a certificate that fails the check ends the transaction as a
// connection that could not be made (602), the certificate-error callback
// accepts an untrusted chain but never a wrong name, and HTTPS through
// tinyproxy checks the origin's certificate end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/transactions/HostLoop.h"
#include "engine/ssl/HTSSL.h"
#include "peers/Peers.h"

namespace vexlink_test {
namespace {

int gCallbackCalls = 0;

void acceptingCallback(const Http::CertificateErrorInfo*, unsigned char* accept) {
  ++gCallbackCalls;
  *accept = 1;
}

class Https : public HostTest {
 protected:
  peers::Peer nginx = peers::get("nginx");

  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(1, HTSSL_setCAFile(peers::caFile().c_str()));
    gCallbackCalls = 0;
  }
  void TearDown() override {
    Http::setCertificateErrorCallback(nullptr, 0);
    HostTest::TearDown();
  }

  std::string url(const std::string& port, const std::string& target) { return nginx.url(port, target); }

  // GETs target on http, draining the body into drain; false on a time-out.
  bool getDrained(CreatedHttp& http, const std::string& target, BodyDrain& drain) {
    http->setCallback(&BodyDrain::callback, &drain, 0);
    http->get(target.c_str(), nullptr);
    return pumpUntilComplete(http.get(), 60000);
  }

  // The connection serial ($connection) of the one request whose line holds tag.
  std::string connectionOf(const std::string& tag) {
    const auto lines = peers::logLines(nginx.path("access-log"), tag);
    if (lines.size() != 1) return "<" + std::to_string(lines.size()) + " log lines for " + tag + ">";
    return lines[0].substr(0, lines[0].find(' '));
  }

  // GETs /index.html from port and answers the code the transaction ended with.
  int codeOfGet(const std::string& port, Http* http) {
    http->get(url(port, "/index.html").c_str(), nullptr);
    EXPECT_TRUE(pumpUntilComplete(http)) << "status " << http->getStatus();
    return http->getResponseCode();
  }
};

TEST_F(Https, OneMegabyteOverTlsMatchesTheServersDigest) {
  CreatedHttp http;
  BodyDrain drain;
  ASSERT_TRUE(getDrained(http, url("tls-good", "/1m.bin"), drain)) << "status " << http->getStatus();
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ(1u << 20, drain.bytes);
  EXPECT_EQ(nginx.value("sha256.1m"), drain.hash.hex());
}

TEST_F(Https, TwoGetsOnOneObjectShareOneTlsConnection) {
  const std::string first = peers::uniqueName("tls-first");
  const std::string second = peers::uniqueName("tls-second");
  CreatedHttp http;
  http->get(url("tls-good", "/index.html?" + first).c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  ASSERT_EQ(200, http->getResponseCode());
  EXPECT_EQ("hello\n", bodyOf(http.get()));
  http->get(url("tls-good", "/index.html?" + second).c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get()));
  ASSERT_EQ(200, http->getResponseCode());
  EXPECT_EQ("hello\n", bodyOf(http.get()));
  const std::string serial = connectionOf(first);
  EXPECT_EQ(serial, connectionOf(second));
  EXPECT_EQ(std::string::npos, serial.find('<')) << serial;
}

TEST_F(Https, WrongNameIsACouldNotConnectEvenWhenTheCallbackAccepts) {
  TraceLevel level(vantrel::Vexlink::kTraceLevelErrors);
  TraceCapture trace;
  Http::setCertificateErrorCallback(&acceptingCallback, 0);
  CreatedHttp http;
  EXPECT_EQ(602, codeOfGet("tls-wrong", http.get()));
  EXPECT_STREQ("Could not connect to server.", http->getResponseString());
  EXPECT_EQ("", bodyOf(http.get()));
  EXPECT_NE(std::string::npos, trace.text().find("TLS connection failed: the server certificate was refused"))
      << trace.text();
}

TEST_F(Https, SelfSignedIsRefusedWithoutTheCallbackAndAcceptedWithIt) {
  {
    CreatedHttp http;
    EXPECT_EQ(602, codeOfGet("tls-self", http.get()));
    EXPECT_STREQ("Could not connect to server.", http->getResponseString());
  }
  Http::setCertificateErrorCallback(&acceptingCallback, 0);
  CreatedHttp http;
  EXPECT_EQ(200, codeOfGet("tls-self", http.get()));
  EXPECT_EQ("hello\n", bodyOf(http.get()));
  EXPECT_GE(gCallbackCalls, 1);
}

// nginx ends a body delimited by the connection's end with TLS's closure
// alert: the body is whole.
TEST_F(Https, BodyDelimitedByTheClosureAlertIsWhole) {
  for (const char* prefix : {"/close", "/gz"}) {
    SCOPED_TRACE(prefix);
    CreatedHttp http;
    BodyDrain drain;
    ASSERT_TRUE(getDrained(http, url("tls-good", std::string(prefix) + "/1m.bin"), drain)) << http->getStatus();
    EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
    EXPECT_EQ(nginx.value("sha256.1m"), drain.hash.hex());
  }
}

// A TCP close or reset without the closure alert may be anybody's: it ends a
// body delimited by the connection's end as a truncation, while a body framed
// by its length or its chunks keeps its own rules.
struct TlsEndCase {
  const char* name;
  std::string response;
  bool reset;  // a reset rather than a close
  int code;
  std::string body;  // what the response holds
};

TEST_F(Https, EndWithoutTheClosureAlertIsATruncationOfABodyDelimitedByIt) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const TlsEndCase table[] = {
      {"until the close, closed", ok + "\r\nuntil the close", false, 605, "until the close"},
      {"until the close, reset", ok + "\r\nuntil the close", true, 605, "until the close"},
      {"until the close, gzip", ok + "Transfer-Encoding: gzip\r\n\r\n", false, 605, ""},
      {"length, closed", ok + "Content-Length: 5\r\n\r\nwhole", false, 200, "whole"},
      {"chunks, closed", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nwhole\r\n0\r\n\r\n", false, 200, "whole"},
  };
  const peers::FaultTls tls{peers::certFile("good"), peers::pki().path("key.good")};
  for (const TlsEndCase& c : table) {
    SCOPED_TRACE(c.name);
    peers::FaultScript script;
    script.readRequest().send(c.response).sleepMs(50);
    c.reset ? script.reset() : script.close();
    peers::FaultServer server(script, tls);
    CreatedHttp http;
    http->setTimeout(10);
    http->get(server.url("/cut").c_str(), nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get(), 20000));
    EXPECT_EQ(c.code, http->getResponseCode()) << http->getResponseString();
    if (c.code == 605) {
      EXPECT_STREQ("Error connection closed when expecting more data.", http->getResponseString());
    }
    EXPECT_EQ(c.body, bodyOf(http.get()));
  }
}

// A proxy that refuses the tunnel, or speaks where only the origin's TLS may:
// the https URL could not be reached; the proxy's reply is traced and never
// handed to the host as the URL's response.
struct ProxyReplyCase {
  const char* name;
  std::vector<std::string> sends;  // the proxy's bytes after the CONNECT head, in pieces
  bool closes;                     // the proxy closes after them
  const char* traced;
};

TEST_F(Https, ProxyThatRefusesTheTunnelOrSpeaksInItEndsWithCouldNotConnect) {
  const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
  const ProxyReplyCase table[] = {
      {"403 with a page",
       {"HTTP/1.1 403 Forbidden\r\nContent-Length: 11\r\n\r\nproxy page!"},
       false,
       "[Http] The proxy refused the tunnel: 403 Forbidden"},
      {"502 until the close",
       {"HTTP/1.1 502 Bad Gateway\r\n\r\nno origin"},
       true,
       "[Http] The proxy refused the tunnel: 502 Bad Gateway"},
      {"403 with a broken length",
       {"HTTP/1.1 403 Forbidden\r\nContent-Length: x\r\n\r\n"},
       false,
       "[Http] The proxy's reply to CONNECT broke: Error parsing response."},
      {"bytes behind the 200",
       {established + "surplus"},
       false,
       "[Http] The tunnel could not be used: bytes from the proxy after its reply to CONNECT"},
      {"bytes after the 200", {established, "HTTP/1.1 200 OK\r\n\r\n"}, false, "[Http] TLS connection failed: "},
      // The engine holds a reply until its head is whole: a cut one never
      // reaches the client, whose CONNECT ends unanswered.
      {"reply cut short", {"HTTP/1.1 403 Forb"}, true, "][ERROR] 602Could not connect to server."},
  };
  for (const ProxyReplyCase& c : table) {
    SCOPED_TRACE(c.name);
    peers::FaultScript script;
    script.readHead();
    for (const std::string& piece : c.sends) script.send(piece).sleepMs(100);
    c.closes ? script.close() : script.hang();
    peers::FaultServer proxy(script);
    TraceLevel level(2);
    TraceCapture trace;
    CreatedHttp http;
    http->setTimeout(10);
    http->setProxy(("127.0.0.1:" + std::to_string(proxy.port())).c_str());
    // 127.0.0.1 as one number: not a loopback name, so the proxy is used.
    http->get("https://2130706433:1/secret", nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get(), 20000));
    EXPECT_EQ(602, http->getResponseCode()) << http->getResponseString();
    EXPECT_STREQ("Could not connect to server.", http->getResponseString());
    EXPECT_EQ("", bodyOf(http.get()));
    EXPECT_NE(std::string::npos, trace.text().find(c.traced)) << trace.text();
    EXPECT_EQ(0u, proxy.received(0).find("CONNECT 2130706433:1 HTTP/1.1\r\n")) << proxy.received(0);
  }
}

class HttpsThroughTinyproxy : public Https {
 protected:
  peers::Peer tinyproxy = peers::get("tinyproxy");
  std::string proxy() { return "127.0.0.1:" + std::to_string(tinyproxy.port("open")); }
};

TEST_F(HttpsThroughTinyproxy, TunnelledBodyIsWholeAndTheOriginCertificateChecked) {
  const std::string log = tinyproxy.path("access-log.open");
  const std::string tunnelTo = "CONNECT 127.0.0.1:" + std::to_string(nginx.port("tls-good"));
  const std::size_t tunnelsBefore = peers::logLines(log, tunnelTo, 0, 0).size();
  CreatedHttp http;
  http->setProxy(proxy().c_str());
  BodyDrain drain;
  ASSERT_TRUE(getDrained(http, url("tls-good", "/1m.bin"), drain)) << "status " << http->getStatus();
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ(1u << 20, drain.bytes);
  EXPECT_EQ(nginx.value("sha256.1m"), drain.hash.hex());
  // The body came through the proxy's tunnel, not straight from nginx.
  EXPECT_GT(peers::logLines(log, tunnelTo, tunnelsBefore + 1).size(), tunnelsBefore);

  CreatedHttp wrong;
  wrong->setProxy(proxy().c_str());
  EXPECT_EQ(602, codeOfGet("tls-wrong", wrong.get()));
  EXPECT_STREQ("Could not connect to server.", wrong->getResponseString());
  EXPECT_EQ("", bodyOf(wrong.get()));
}

}  // namespace
}  // namespace vexlink_test
