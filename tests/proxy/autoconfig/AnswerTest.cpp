// The texts around an auto-config evaluation: the parse of a script's answer
// into the proxy list, and the host and the credential-free form of a URL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proxy/AutoConfig.h"

namespace {

using vantrel::Vexlink::hostOfUrl;
using vantrel::Vexlink::kMaxProxyAnswerEntries;
using vantrel::Vexlink::parseProxyAnswer;
using vantrel::Vexlink::urlWithoutUserInfo;
using List = std::vector<std::string>;

std::string show(const List& list) {
  std::string out = "{";
  for (size_t i = 0; i < list.size(); i++) out += (i ? ", \"" : "\"") + list[i] + "\"";
  return out + "}";
}

TEST(ProxyAnswer, EntriesInTheirOrder) {
  struct Case {
    std::string answer;
    List expected;
  };
  const Case cases[] = {
      {"PROXY a:8080; DIRECT", {"http://a:8080", ""}},
      {"SOCKS s:1080", {"http://s:1080"}},
      {"PROXY http://a:1", {"http://a:1"}},
      {"PROXY HTTP://a:1", {"HTTP://a:1"}},
      {"DIRECT; PROXY a:1", {"", "http://a:1"}},
      {"DIRECT", {""}},
      {"DIRECT;DIRECT", {"", ""}},
      {"PROXY a:1;PROXY b:2;SOCKS c:3", {"http://a:1", "http://b:2", "http://c:3"}},
      {"PROXY a", {"http://a"}},
      {"PROXY\ta:1", {"http://a:1"}},
      {"  PROXY a:1", {}},  // leading blanks of the whole answer are not skipped
      {"PROXY a:1;   \t DIRECT", {"http://a:1", ""}},
      {"PROXY a:1 ; DIRECT", {"http://a:1", ""}},     // blanks before ';' trimmed
      {"PROXY a:1\t\t; DIRECT", {"http://a:1", ""}},  // so are tabs
      {"PROXY http://a:1/", {"http://a:1"}},          // a final '/' after the port
      {"PROXY 10.0.0.1:65535", {"http://10.0.0.1:65535"}},
      {"", {}},
      {"undefined", {}},
      {"null", {}},
      {"proxy a:1", {}},  // keywords are upper case
      {"Direct", {}},
      {"FOO a:1; PROXY b:2", {"http://b:2"}},
      {"PROXY a:1; nonsense; DIRECT", {"http://a:1", ""}},
      // No malformed entry becomes a proxy.
      {"PROXY  a:1", {}},  // a second blank stays inside the host
      {"PROXY  a:1; DIRECT", {""}},
      {"PROXY a :1", {}},
      {"PROXY a:1\r\n", {}},
      {"PROXY a:1\r\nDIRECT", {}},
      {"PROXY a\n:1; DIRECT", {""}},
      {std::string("PROXY a\0b:1; DIRECT", 19), {""}},
      {"PROXY", {}},  // a bare keyword is no entry
      {"SOCKS", {}},
      {"PROXY ", {}},
      {"PROXY ;DIRECT", {""}},
      {"PROXY;DIRECT", {""}},  // the ';' is a separator, never the host
      {"PROXY; DIRECT", {""}},
      {"PROXYa:1; DIRECT", {""}},
      {"SOCKS5 s:1080; DIRECT", {""}},
      {"PROXIES a:1", {}},
      {"PROXY http://", {}},
      {"PROXY http:///; DIRECT", {""}},
      {"PROXY :8080; DIRECT", {""}},
      {"PROXY a:; DIRECT", {""}},
      {"PROXY a:x; DIRECT", {""}},
      {"PROXY a:0; DIRECT", {""}},
      {"PROXY a:65536; DIRECT", {""}},
      {"PROXY a:123456; DIRECT", {""}},
      {"PROXY a:-1; DIRECT", {""}},
      {"PROXY user:pw@a:1; DIRECT", {""}},
      {"PROXY a:1/path; DIRECT", {""}},
      {"PROXY a:1?x; DIRECT", {""}},
      {"PROXY https://a:1; DIRECT", {""}},
      {"PROXY a\\b:1; DIRECT", {""}},
      {"PROXY a\x7f:1; DIRECT", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(parseProxyAnswer(c.answer)), show(c.expected)) << "answer \"" << c.answer << "\"";
  }
}

TEST(ProxyAnswer, HugeAnswersAreReadOnceAndOnlyTheirFirstEntries) {
  // Seven million characters: one pass over them, the list bounded.
  std::string answer;
  for (int i = 0; i < 1000000; i++) answer += "DIRECT;";
  const List list = parseProxyAnswer(answer);
  EXPECT_EQ(list.size(), kMaxProxyAnswerEntries);
  std::string proxies;
  for (size_t i = 0; i < kMaxProxyAnswerEntries + 5; i++) proxies += "PROXY p" + std::to_string(i) + ":1; ";
  const List first = parseProxyAnswer(proxies);
  ASSERT_EQ(first.size(), kMaxProxyAnswerEntries);
  EXPECT_EQ(first.front(), "http://p0:1");
  EXPECT_EQ(first.back(), "http://p" + std::to_string(kMaxProxyAnswerEntries - 1) + ":1");
  // Skipped text and a long entry cost no more.
  EXPECT_EQ(show(parseProxyAnswer(std::string(5000000, 'x') + "; DIRECT")), show({""}));
  EXPECT_EQ(show(parseProxyAnswer("PROXY " + std::string(5000000, 'h') + ":1")),
            show({"http://" + std::string(5000000, 'h') + ":1"}));
}

TEST(UrlParts, HostOfUrl) {
  struct Case {
    const char* url;
    const char* host;
  };
  const Case cases[] = {
      {"http://origin.test:8080/index.html", "origin.test"},
      {"http://origin.test/", "origin.test"},
      {"https://Web.Corp", "Web.Corp"},
      {"http://user:pw@host:1/x", "host"},
      {"http://a@b@host/", "host"},
      {"http://host?q=a@b", "host"},
      {"http://host#frag", "host"},
      {"http://host/path@x", "host"},
      {"host:80/path", "host"},
      {"http://:80/", ""},
      {"http:///", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hostOfUrl(c.url), c.host) << c.url;
}

TEST(UrlParts, TheScriptIsNeverToldCredentials) {
  struct Case {
    const char* url;
    const char* without;
  };
  const Case cases[] = {
      {"http://user:secret@host:1/x?y", "http://host:1/x?y"},
      {"http://user@host/", "http://host/"},
      {"http://a@b@host/", "http://host/"},
      {"http://host/path@x", "http://host/path@x"},
      {"http://host?q=a@b", "http://host?q=a@b"},
      {"http://host", "http://host"},
      {"user:pw@host/", "host/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(urlWithoutUserInfo(c.url), c.without) << c.url;
}

}  // namespace
