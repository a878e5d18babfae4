// HTTPS through the engine alone (the SSL reader and writer on "secure_tcp",
// the certificate hooks as the client registers them) against nginx on
// loopback, with the test CA trusted through SSL_CERT_FILE: exact bytes both
// ways, one TLS session and one check for two requests on a connection, and
// every certificate case refused or accepted before any request byte moves.
// Names other than localhost reach 127.0.0.1 through the resolver hook only.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "auth/CertDecision.h"
#include "auth/CertInfo.h"
#include "engine/HTChannl.h"
#include "engine/HTError.h"
#include "engine/http/EngineDriver.h"
#include "engine/ssl/HTSSL.h"
#include "engine/ssl/HTSSLhttps.h"
#include "hostbridge/QORClient.h"
#include "hostframework/StandIn.h"
#include "peers/Peers.h"
#include "platform/Sockets.h"

namespace {

using enginetest::Transaction;
using namespace vantrel::Vexlink;

int gChecks = 0;
// Counts and then leaves the verdict to checkCertInfo, so the tests exercise the real decision.
bool countingCheck(CertInfo* info) {
  ++gChecks;
  return checkCertInfo(info);
}

// Names the tests use besides localhost, all on loopback.
int resolveTestNames(const char* name, platform::HostEntry& entry) {
  static const char* const kNames[] = {"localhost", "www.wild.test", "deep.www.wild.test", "wild.test",
                                       "other.example"};
  for (const char* known : kNames) {
    if (strcmp(name, known) == 0) {
      in_addr loopback{};
      loopback.s_addr = htonl(INADDR_LOOPBACK);
      entry.addresses = {loopback};
      return 0;
    }
  }
  // Any other name fails here, origin.test included, so the tunnel tests can reach that host only
  // if the proxy resolves it.
  return platform::WSAHOST_NOT_FOUND;
}

class HttpsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Only the test CA is trusted; it must be in place before the context is made.
    setenv("SSL_CERT_FILE", peers::caFile().c_str(), 1);
    // A certificate directory named in the caller's environment would otherwise add its own CAs to
    // the trusted ones.
    unsetenv("SSL_CERT_DIR");
    platform::setResolverLocalOnly(true);
    platform::setResolverHook(resolveTestNames);
    ASSERT_TRUE(QORClientInitialize(&standinLookup));
    enginetest::setUpEngine();
    // countingCheck stands where checkCertInfo would be registered, which is what makes gChecks
    // move; the other two hooks are the real ones.
    setCertificateHooks(newCertInfo, freeCertInfo, countingCheck);
    HTSSL_protMethod(2);
    // Answers 1 only the first time, so it belongs in this environment, which is set up once, and
    // not in the fixture that runs for each test.
    ASSERT_EQ(HTSSLhttps_init(0), 1);
    EXPECT_EQ(HTSSLhttps_init(0), 0) << "once per process";
  }
  void TearDown() override {
    platform::setResolverHook(nullptr);
    QORClientTerminate();
  }
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HttpsEnvironment);

// None installs no callback at all, while Decline installs one that is asked and says no. The two
// differ in gCalls though both refuse.
enum class Answer { None, Accept, Decline };
int gCalls = 0;
bool gAccept = true;
// Reads gAccept when it is called, so the answer is the one set by the latest useCallback.
void answeringCallback(const CertificateErrorInfo*, unsigned char* accept) {
  ++gCalls;
  *accept = gAccept ? 1 : 0;
}

void useCallback(Answer answer) {
  gAccept = answer == Answer::Accept;
  storeCertificateErrorCallback(answer == Answer::None ? nullptr : &answeringCallback, 0);
}

// The first error recorded on the request at place, or null.
const HTError* errorAt(HTRequest* request, const char* place) {
  HTList* cursor = HTRequest_error(request);
  // Errors may carry no place, so where is tested before it is compared.
  while (auto* error = static_cast<HTError*>(HTList_nextObject(&cursor)))
    if (error->where && strcmp(error->where, place) == 0) return error;
  return nullptr;
}

// The writer starts the handshake; when the server's answer is read first,
// the reader ends it, and records the failure at its own place.
bool refusalRecorded(HTRequest* request) {
  return errorAt(request, "SSLWRITE") != nullptr || errorAt(request, "SSLREAD") != nullptr;
}

std::string fileBytes(const std::string& path) {
  // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string,
  // which then fails the comparison with a body that is not empty.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class HttpsNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters and the callback outlive a test, so each one starts from zero calls and no
    // callback. Chains accepted earlier in the process are not forgotten here.
    gCalls = 0;
    gChecks = 0;
    useCallback(Answer::None);
  }
  // The proxy list outlives a test too; a leftover entry would send later https requests through
  // the tunnel.
  void TearDown() override { HTProxy_deleteAll(); }

  peers::Peer nginx = peers::get("nginx");

  std::string url(const std::string& host, const std::string& port, const std::string& path) {
    return "https://" + host + ":" + std::to_string(nginx.port(port)) + path;
  }
  // A path no other request uses, so that the access log tells whether it came.
  std::string marked(const std::string& path) { return path + "?case=" + peers::uniqueName("tls"); }
  // Whether nginx logged a request for the path, after a later request proved
  // that everything before it has been logged.
  bool nginxSawRequestFor(const std::string& path) {
    const std::string marker = marked("/index.html");
    // The probe uses plain HTTP, so it makes no certificate check and leaves the test's gChecks
    // alone.
    Transaction t(METHOD_GET, "http://127.0.0.1:" + std::to_string(nginx.port("http")) + marker);
    EXPECT_TRUE(t.start() && t.run());
    EXPECT_EQ(peers::logLines(nginx.path("access-log"), marker).size(), 1u);
    return !peers::logLines(nginx.path("access-log"), path, 1, 0).empty();
  }
};

TEST_F(HttpsNginx, GoodCertificateGivesTheExactBytes) {
  // One certificate has to match both a name and an address. Each host gets its own connection,
  // hence two checks below.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    Transaction t(METHOD_GET, url(host, "tls-good", "/1m.bin"));
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.run());
    auto shape = enginetest::shapeOf(t.received);
    ASSERT_TRUE(shape.complete) << host;
    EXPECT_EQ(shape.status, 200);
    EXPECT_TRUE(shape.body == fileBytes(nginx.path("docroot") + "/1m.bin")) << "body differs, host " << host;
    EXPECT_EQ(errorAt(t.request, "SSLWRITE"), nullptr);
  }
  EXPECT_EQ(gChecks, 2);
  EXPECT_EQ(gCalls, 0) << "a chain the trust store verifies is not put to the host";
}

TEST_F(HttpsNginx, LargeBodyGoesOutExactlyThroughTheSslWriter) {
  std::string body(3 << 20, '\0');
  // Each byte depends on its position, so a lost, repeated or shifted block shows up. For i = 1
  // the product shifted by 13 is 324027, whose low byte is 0xBB.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string name = peers::uniqueName("put") + ".bin";
  Transaction t(METHOD_PUT, url("localhost", "tls-good", "/dav/" + name), {}, body);
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run(60000));
  auto shape = enginetest::shapeOf(t.received);
  // 201 answers a newly created file and 204 one that replaced an existing file.
  EXPECT_TRUE(shape.status == 201 || shape.status == 204) << t.received.substr(0, shape.headLength);
  EXPECT_TRUE(fileBytes(nginx.path("dav") + "/" + name) == body) << "the stored file differs from the body";
}

TEST_F(HttpsNginx, CloseDelimitedBodyEndsWithTheServersTlsClose) {
  Transaction t(METHOD_GET, url("localhost", "tls-good", "/close/big.txt"));
  ASSERT_TRUE(t.start());
  // The reply has neither a length nor chunks, so only the end of the connection tells that the
  // body is complete, and the run has to last until then.
  ASSERT_TRUE(t.run(20000, /*untilNetEnds=*/true));
  EXPECT_TRUE(t.finished);
  auto shape = enginetest::shapeOf(t.received);
  EXPECT_EQ(shape.contentLength, -1);
  EXPECT_FALSE(shape.chunked);
  EXPECT_TRUE(shape.body == fileBytes(nginx.path("docroot") + "/big.txt")) << "body differs";
}

TEST_F(HttpsNginx, PlainHttpServerGivesAClearHandshakeError) {
  // An https URL aimed at the plain HTTP port, so the client's hello is answered with text that is
  // not TLS.
  Transaction t(METHOD_GET, "https://127.0.0.1:" + std::to_string(nginx.port("http")) + "/index.html");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run(20000, /*untilNetEnds=*/true));
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(t.received, "") << "nothing of the server's plain answer is delivered";
  EXPECT_TRUE(refusalRecorded(t.request));
  EXPECT_EQ(gChecks, 0) << "no check without a handshake";
}

TEST_F(HttpsNginx, TwoRequestsOnOneConnectionShareOneRecordAndOneCheck) {
  Transaction t(METHOD_GET, url("localhost", "tls-good", "/index.html"));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  ASSERT_EQ(enginetest::shapeOf(t.received).body, "hello\n");
  HTNet* net = HTRequest_net(t.request);
  ASSERT_NE(net, nullptr);
  // The record hangs on the host's channel and not on the request, which is how a second request
  // can find it again.
  HTSSL* record = HTChannel_ssl(HTHost_channel(HTNet_host(net)));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->refcount, 2) << "the reader and the writer hold it";

  t.received.clear();
  // The second request is driven by hand on the live connection. The new address is set before the
  // rewind, and the net is registered with its host before it is started with BEGIN and then
  // WRITE.
  HTRequest_setAnchor(t.request, HTAnchor_findAddress(url("localhost", "tls-good", "/one.bin").c_str()));
  HTRequest_rewind(t.request);
  HTHost_register(HTNet_host(net), net, HTEvent_WRITE);
  HTNet_execute(net, HTEvent_BEGIN);
  HTNet_execute(net, HTEvent_WRITE);
  ASSERT_TRUE(t.run());
  EXPECT_EQ(enginetest::shapeOf(t.received).body, "x");
  // The same pointer means the same TLS session; a new connection would have brought a new record
  // and a second check.
  EXPECT_EQ(HTChannel_ssl(HTHost_channel(HTNet_host(HTRequest_net(t.request)))), record);
  EXPECT_EQ(gChecks, 1) << "one check for the connection";
}

// A connection that must fail: the request line never leaves, the error is at SSLWRITE.
struct RefusedCase {
  const char* name;
  const char* host;
  const char* port;
  Answer answer;
  // True only where the name matches, the chain fails and a callback is installed.
  bool callbackAsked;
};

class RefusedCertificate : public HttpsNginx, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCertificate, RequestIsNeverSent) {
  const RefusedCase& c = GetParam();
  useCallback(c.answer);
  // The marker makes this request's path unique, so a line found in the access log can only come
  // from this connection.
  const std::string path = marked("/index.html");
  Transaction t(METHOD_GET, url(c.host, c.port, path));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run(20000, /*untilNetEnds=*/true));
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(t.received, "") << "no response byte is delivered";
  EXPECT_TRUE(refusalRecorded(t.request)) << "the refusal is recorded on the request";
  // The refusal comes from the check itself, not from a handshake that broke before it.
  EXPECT_EQ(gChecks, 1);
  EXPECT_EQ(gCalls, c.callbackAsked ? 1 : 0);
  EXPECT_FALSE(nginxSawRequestFor(path)) << "the request line went out";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCertificate,
    ::testing::Values(
        RefusedCase{"WrongHostNameRefusedEvenWhenCallbackAccepts", "localhost", "tls-wrong", Answer::Accept, false},
        RefusedCase{"WrongHostNameRefusedWithoutCallback", "localhost", "tls-wrong", Answer::None, false},
        RefusedCase{"ExpiredRefusedWithoutCallback", "localhost", "tls-expired", Answer::None, false},
        RefusedCase{"ExpiredRefusedWhenCallbackDeclines", "127.0.0.1", "tls-expired", Answer::Decline, true},
        RefusedCase{"SelfSignedRefusedWithoutCallback", "localhost", "tls-self", Answer::None, false},
        RefusedCase{"SelfSignedRefusedWhenCallbackDeclines", "127.0.0.1", "tls-self", Answer::Decline, true},
        RefusedCase{"CnInOrganisationNotTakenForTheAddress", "127.0.0.1", "tls-cn-in-o", Answer::Accept, false},
        RefusedCase{"WildcardDoesNotMatchTwoLabels", "deep.www.wild.test", "tls-wildcard", Answer::Accept, false},
        RefusedCase{"WildcardDoesNotMatchTheBareDomain", "wild.test", "tls-wildcard", Answer::Accept, false},
        RefusedCase{"IpOnlyCertificateRefusedForAName", "localhost", "tls-ip", Answer::Accept, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptedCase {
  const char* name;
  const char* host;
  const char* port;
};

class AcceptedCertificate : public HttpsNginx, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedCertificate, GivesTheDocument) {
  Transaction t(METHOD_GET, url(GetParam().host, GetParam().port, "/index.html"));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  EXPECT_EQ(enginetest::shapeOf(t.received).body, "hello\n");
  // No callback is installed for these cases, so the chain and the name must pass on their own.
  EXPECT_EQ(gCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedCertificate,
                         ::testing::Values(AcceptedCase{"WildcardMatchesOneLabel", "www.wild.test", "tls-wildcard"},
                                           AcceptedCase{"IpSanMatchesTheAddress", "127.0.0.1", "tls-ip"},
                                           AcceptedCase{"CnInOrganisationCertificateNamesItsRealCn", "other.example",
                                                        "tls-cn-in-o"}),
                         [](const auto& info) { return std::string(info.param.name); });

// localhost here, 127.0.0.1 for the refusals by the callback: what this
// test leaves in the process's accepted list decides none of them.
TEST_F(HttpsNginx, FailingChainAcceptedByTheCallbackIsRememberedForTheProcess) {
  for (const char* port : {"tls-expired", "tls-self"}) {
    // Set again for each port, because the second half of the loop leaves the callback on Decline.
    useCallback(Answer::Accept);
    gCalls = 0;
    {
      Transaction t(METHOD_GET, url("localhost", port, "/index.html"));
      ASSERT_TRUE(t.start());
      ASSERT_TRUE(t.run());
      EXPECT_EQ(enginetest::shapeOf(t.received).body, "hello\n") << port;
      EXPECT_EQ(gCalls, 1) << port;
    }
    // If the callback were asked again it would now refuse, so the document below can arrive only
    // through the remembered decision.
    useCallback(Answer::Decline);
    {
      Transaction t(METHOD_GET, url("localhost", port, "/index.html"));
      ASSERT_TRUE(t.start());
      ASSERT_TRUE(t.run());
      EXPECT_EQ(enginetest::shapeOf(t.received).body, "hello\n") << port << " accepted earlier";
      // gCalls is not reset between the two requests, so 1 is still the call of the first.
      EXPECT_EQ(gCalls, 1) << port << ": the remembered chain is not put to the host again";
    }
  }
}

TEST_F(HttpsNginx, TlsStartsOnTheTunnelAfterTheProxysWholeReply) {
  peers::Peer squid = peers::get("squid");
  // Registered for the https scheme, while the proxy itself is spoken to in plain HTTP. TLS
  // therefore starts only inside the tunnel, with the origin.
  HTProxy_add("https", ("http://127.0.0.1:" + std::to_string(squid.port("open")) + "/").c_str());
  Transaction t(METHOD_GET, "https://origin.test:" + std::to_string(nginx.port("tls-origin")) + "/index.html");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run());
  auto shape = enginetest::shapeOf(t.received);
  EXPECT_EQ(shape.status, 200);
  EXPECT_EQ(shape.body, "hello\n");
  EXPECT_EQ(t.received.find("HTTP/1.1 200 Connection established"), std::string::npos)
      << "the proxy's reply is not part of the origin's response";
  // The single check is the origin's, since the hop to the proxy has no certificate.
  EXPECT_EQ(gChecks, 1);
}

TEST_F(HttpsNginx, WrongNameThroughTheTunnelIsRefused) {
  peers::Peer squid = peers::get("squid");
  useCallback(Answer::Accept);
  HTProxy_add("https", ("http://127.0.0.1:" + std::to_string(squid.port("open")) + "/").c_str());
  Transaction t(METHOD_GET, "https://origin.test:" + std::to_string(nginx.port("tls-good")) + "/index.html");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.run(20000, /*untilNetEnds=*/true));
  EXPECT_TRUE(refusalRecorded(t.request));
  EXPECT_EQ(t.received.find("hello"), std::string::npos);
  // The callback would accept, but a wrong name is refused without asking it, through a tunnel as
  // on a direct connection.
  EXPECT_EQ(gCalls, 0);
}

}  // namespace
