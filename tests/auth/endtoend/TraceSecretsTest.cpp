// No secret reaches the trace log, at its most talkative level, while Basic,
// Digest, NTLM and proxy challenges are answered: no password, no encoded
// credentials, no Authorization or Proxy-Authorization value.
#include <gtest/gtest.h>

#include <string>

#include "auth/Base64.h"
#include "auth/endtoend/AuthHost.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;

// Performs authenticated requests against real servers and searches the trace each one produced
// for credentials. Each test fills in the host's user and password, lets traced() run the GET and
// return the log text, and passes that text to expectNoSecret() with the same credentials. SetUp
// flushes the cached credentials, so no test starts with another's. Within a test they are kept
// from one request to the next.
class TraceSecrets : public vexlink_test::HostTest {
 protected:
  void SetUp() override {
    vexlink_test::HostTest::SetUp();
    VexlinkFlushAuthHeaders();
  }

  // Runs one authenticated GET with tracing at level 4 and answers its trace.
  std::string traced(const std::string& url, const std::string& proxy = "") {
    vexlink_test::TraceLevel level(4);
    CreatedHttp http;
    std::ostrstream& log = http->getTraceLog();  // engine lines are written once the log is read
    log.freeze(false);
    // Capturing starts before the object gets its callback and proxy, so whatever those steps log
    // is searched too.
    vexlink_test::TraceCapture trace;
    authenticate(http.get(), host);
    if (!proxy.empty()) http->setProxy(proxy.c_str());
    Result r = get(http.get(), url);
    // Without a 200, a trace free of secrets would prove little: the credentials might never have
    // been accepted.
    EXPECT_EQ(r.code, 200) << url;
    return trace.text();
  }

  void expectNoSecret(const std::string& trace, const std::string& user, const std::string& password) {
    // An empty trace would pass every search below.
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(trace.find(password), std::string::npos) << "the password";
    EXPECT_EQ(trace.find(vantrel::Vexlink::base64Encode(user + ":" + password)), std::string::npos)
        << "Basic credentials";
    EXPECT_EQ(trace.find("response=\""), std::string::npos) << "a Digest answer";
    // The NTLM negotiate, challenge and authenticate messages share this base64 beginning, so one
    // search covers all three.
    EXPECT_EQ(trace.find("TlRMTVNTUA"), std::string::npos) << "an NTLM message";
    for (const char* name : {"Authorization: ", "Authorization:  "}) {
      for (size_t at = trace.find(name); at != std::string::npos; at = trace.find(name, at + 1)) {
        // The name and its colon take 14 characters, so the search for the value starts right
        // after the colon. The name is also found inside "Proxy-Authorization: [hidden]": there it
        // matches at 6, the search starts at 20, skips the blank and finds the value at 21.
        size_t value = trace.find_first_not_of(' ', at + 14);
        EXPECT_EQ(trace.compare(value, 8, "[hidden]"), 0) << trace.substr(at, 80);
      }
    }
  }

  Host host;
};

TEST_F(TraceSecrets, BasicAndDigestAnswersStayOutOfTheLog) {
  peers::Peer apache = peers::get("apache");
  host.user = apache.value("user.basic");
  host.password = apache.value("password.basic");
  expectNoSecret(traced(apache.url("http", "/basic/")), host.user, host.password);
  // A new object, but no flush since the last request, so credentials cached by the first GET can
  // be used here, and that path is searched as well.
  expectNoSecret(traced(apache.url("http", "/basic/index.html")), host.user, host.password);
  host.user = apache.value("user.digest");
  host.password = apache.value("password.digest");
  expectNoSecret(traced(apache.url("http", "/digest/")), host.user, host.password);
  expectNoSecret(traced(apache.url("http", "/digest/index.html")), host.user, host.password);
}

TEST_F(TraceSecrets, NtlmAnswersStayOutOfTheLog) {
  peers::Peer ntlm = peers::get("ntlm");
  host.user = ntlm.value("domain.ntlm") + "\\" + ntlm.value("user.ntlm");
  host.password = ntlm.value("password.ntlm");
  expectNoSecret(traced(ntlm.url("http", "/")), host.user, host.password);
}

TEST_F(TraceSecrets, ProxyAnswersStayOutOfTheLog) {
  peers::Peer squid = peers::get("squid");
  peers::Peer nginx = peers::get("nginx");
  host.proxyUser = squid.value("user.digest");
  host.proxyPassword = squid.value("password.digest");
  const std::string url = "http://" + squid.value("origin") + ":" + std::to_string(nginx.port("http")) + "/index.html";
  // The proxy's credentials are the ones searched for here, since host.user and host.password are
  // not set by this test.
  expectNoSecret(traced(url, "127.0.0.1:" + std::to_string(squid.port("auth"))), host.proxyUser, host.proxyPassword);
}

}  // namespace
