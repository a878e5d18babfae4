// Secrets never reach the trace log: credential header values and the user
// information of URLs and proxy texts are written as "[hidden]".
#include <gtest/gtest.h>

#include <string>

#include "client/ClientTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::hideSecrets;
using vantrel::Vexlink::hideUserInfo;
using vantrel::Vexlink::traceLine;

struct Case {
  const char* name;
  const char* text;
  const char* shown;
};

TEST(SecretsTest, HideSecretsReplacesCredentialsAndUserInfo) {
  const Case cases[] = {
      {"basic header", "Authorization: Basic dXNlcjpwYXNz\r\nX-A: 1\r\n", "Authorization: [hidden]\r\nX-A: 1\r\n"},
      {"proxy header", "Proxy-Authorization: Digest username=\"u\", response=\"abc\"", "Proxy-Authorization: [hidden]"},
      {"lower case, blank before colon", "authorization : NTLM TlRMTVNTUAAB\n", "authorization : [hidden]\n"},
      {"both in one block", "Proxy-Authorization: Basic a\r\nAuthorization: Basic b\r\n",
       "Proxy-Authorization: [hidden]\r\nAuthorization: [hidden]\r\n"},
      {"inside a trace line", "[HttpImpl::x()] Authorization:Basic x", "[HttpImpl::x()] Authorization: [hidden]"},
      {"challenge is no secret", "WWW-Authenticate: Basic realm=\"r\"", "WWW-Authenticate: Basic realm=\"r\""},
      {"word without colon", "no Authorization given", "no Authorization given"},
      {"URL with password", "GET:http://user:secret@origin.test/a?b", "GET:http://[hidden]@origin.test/a?b"},
      {"URL with user only", "https://user@origin.test", "https://[hidden]@origin.test"},
      {"last at sign ends the user information", "http://a@b:c@origin.test:81/", "http://[hidden]@origin.test:81/"},
      {"at sign in the path stays", "http://origin.test/mail@box", "http://origin.test/mail@box"},
      {"two URLs", "http://u:p@a.test/ and ftp://v:q@b.test/", "http://[hidden]@a.test/ and ftp://[hidden]@b.test/"},
      {"nothing secret", "[Http::Create()] Created Http object", "[Http::Create()] Created Http object"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hideSecrets(c.text), c.shown) << c.name;
  }
}

TEST(SecretsTest, HideUserInfoTakesProxyTextsWithoutScheme) {
  const Case cases[] = {
      {"no scheme", "user:secret@proxy.test:8080", "[hidden]@proxy.test:8080"},
      {"no user information", "proxy.test:8080", "proxy.test:8080"},
      {"with scheme", "http://user:secret@proxy.test:8080/", "http://[hidden]@proxy.test:8080/"},
      {"path keeps its at sign", "proxy.test/x@y", "proxy.test/x@y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hideUserInfo(c.text), c.shown) << c.name;
  }
}

TEST(SecretsTest, TraceLineWritesOnlyTheScrubbedText) {
  TraceLevel level(2);
  TraceCapture trace;
  traceLine("[x] Authorization: Basic dXNlcjpwYXNz", 2);
  traceLine("[x] http://user:hunter2@origin.test/", 2);
  const std::string text = trace.text();
  EXPECT_EQ(text, "[x] Authorization: [hidden]\n[x] http://[hidden]@origin.test/\n");
  EXPECT_EQ(text.find("dXNlcjpwYXNz"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

class SecretsInObjectsTest : public HostTest {};

TEST_F(SecretsInObjectsTest, ProxyPasswordIsHiddenInTheProxyLine) {
  TraceLevel level(3);
  CreatedHttp http;
  TraceCapture trace;
  http->setProxy("user:secret@proxy.test:8080");
  const std::string text = trace.text();
  EXPECT_NE(text.find("[ProtocolComponentImpl::setTransientProxy()] Set proxy to \"[hidden]@proxy.test:8080\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("secret"), std::string::npos);
  http->setProxy("");
}

TEST_F(SecretsInObjectsTest, HeaderValuesInErrorTextsAreHidden) {
  TraceLevel level(2);
  CreatedHttp http;
  TraceCapture trace;
  http.state()->haltWithError("Refused Authorization: Basic c2VjcmV0", 605);
  EXPECT_EQ(trace.text().find("c2VjcmV0"), std::string::npos);
  EXPECT_NE(trace.text().find("Authorization: [hidden]"), std::string::npos);
}

}  // namespace
}  // namespace vexlink_test
