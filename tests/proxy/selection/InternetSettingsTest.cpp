// The Internet settings' proxy for a URL and their bypass list, as pure
// functions of the registry values and as read from the registry stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ClientTestSupport.h"
#include "platform/Registry.h"
#include "proxy/Bypass.h"
#include "proxy/InternetSettings.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::isBypassedBy;
using vantrel::Vexlink::kInternetSettingsKey;
using vantrel::Vexlink::makeBypassLists;
using vantrel::Vexlink::patternMatchesHost;
using vantrel::Vexlink::proxyForScheme;
using vantrel::Vexlink::readIEProxySetting;
using vantrel::Vexlink::splitLabels;
using vantrel::Vexlink::wildcardMatchesNoCase;
namespace registry = platform::registry;

// Pins down how an Internet settings proxy value is read for a URL and how its bypass list is
// matched. The first tests feed plain strings to the parsing and matching functions, from picking
// a scheme's entry up to trying a host against complete bypass lists. The RegistrySettingsTest
// cases then write the same kinds of values to the registry and read them back through the
// functions that look there. The registry is shared by the whole process, so that fixture empties
// it before and after each test.
TEST(ProxyForSchemeTest, WholeValueOrPerSchemeEntry) {
  struct Case {
    const char* server;
    const char* scheme;
    const char* proxy;
  };
  // A value without per-scheme entries serves every scheme. Otherwise the scheme's own entry wins,
  // then the http entry, then nothing: with "http=a:1;https=b:2", ftp gets a:1, while "ftp=c:3"
  // gives http an empty result. Recognising the per-scheme form depends on case but finding an
  // entry does not, so "HTTP=a:1" comes back whole while "ftp=c:3;HTTP=A:1" yields A:1.
  const Case cases[] = {
      {"proxy:8080", "http", "proxy:8080"},
      {"proxy:8080", "https", "proxy:8080"},
      {"proxy:8080", "ftp", "proxy:8080"},
      {"http=a:1;https=b:2", "https", "b:2"},
      {"http=a:1;https=b:2", "HTTPS", "b:2"},
      {"http=a:1;https=b:2", "http", "a:1"},
      {"http=a:1;https=b:2", "ftp", "a:1"},
      {"http=a:1;https=b:2", "", "a:1"},
      {"https=b:2;http=a:1", "http", "a:1"},
      {"ftp=c:3", "http", ""},
      {"ftp=c:3", "https", ""},
      {"HTTP=a:1", "http", "HTTP=a:1"},
      {"ftp=c:3;HTTP=A:1", "http", "A:1"},
      {"socks=s:1080", "http", ""},
      {"http=a:1;", "http", "a:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxyForScheme(c.server, true, c.scheme), c.proxy) << c.server << " for " << c.scheme;
  }
  // The flag tells a missing URL from a URL without a scheme: with true and an empty scheme the
  // table above expects a:1 from the http entry, with false there is no entry to choose.
  EXPECT_EQ(proxyForScheme("http=a:1", false, ""), "") << "per-scheme form without a URL";
  EXPECT_EQ(proxyForScheme("proxy:8080", false, ""), "proxy:8080");
}

TEST(SplitLabelsTest, KeepsEmptyLabels) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"", {""}}, {"a.", {"a", ""}}, {"a.b.c", {"a", "b", "c"}}, {".a", {"", "a"}}, {"a..b", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLabels(c.first), c.second) << '"' << c.first << '"';
}

TEST(WildcardTest, AnchoredAndIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*.example.com", "www.example.com", true},
      {"*.example.com", "WWW.EXAMPLE.COM", true},
      {"*.example.com", "a.b.example.com", true},
      {"*.example.com", "example.com", false},
      {"*.example.com", "www.example.com.evil.test", false},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"intranet", "intranet", true},
      {"intranet", "myintranet.local", false},
      {"intra*", "intranet", true},
      {"*", "anything", true},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
      {"a.c", "abc", false},
      {"*x", "line\nx", false},
      {"**.com", "a.com", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatchesNoCase(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(PatternMatchesHostTest, LocalNamesLoopbackOnly) {
  struct Case {
    const char* pattern;
    const char* host;
    bool matches;
  };
  const Case cases[] = {
      {"<local>", "localhost.corp", true}, {"<local>", "127.1.2.3", true},      {"<LOCAL>", "LocalHost", true},
      {"<local>", "server", false},        {"<local>", "1270.0.0.1", false},    {"<local>.x", "127", true},
      {"*.corp", "web.corp", true},        {"*.corp", "web.corp.other", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(patternMatchesHost(c.pattern, c.host), c.matches) << c.pattern << " vs " << c.host;
  }
}

TEST(BypassListsTest, EmptyPatternsAreSkippedAndSuffixesAdded) {
  // Both separators split the list and empty pieces are dropped. The plain patterns come first,
  // followed by each one with the suffix appended, except <local>, which gets none. The suffix
  // list starts with an empty entry so that the host is also tried as given.
  const auto lists = makeBypassLists("intra*;;a.com;<local>,", "corp.lan");
  const std::vector<std::string> patterns = {"intra*", "a.com", "<local>", "intra*.corp.lan", "a.com.corp.lan"};
  const std::vector<std::string> suffixes = {"", "corp.lan"};
  EXPECT_EQ(lists.patterns, patterns);
  EXPECT_EQ(lists.suffixes, suffixes);

  const auto noSearchList = makeBypassLists("x", "");
  // An empty search list still splits into one empty piece, which joins the leading empty suffix.
  // The patterns are not doubled by it.
  EXPECT_EQ(noSearchList.suffixes, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(noSearchList.patterns, (std::vector<std::string>{"x"}));
}

TEST(BypassListsTest, HostsAreTriedWithEverySuffix) {
  struct Case {
    const char* override;
    const char* searchList;
    const char* host;
    bool bypassed;
  };
  // A short host is completed with each suffix in turn: web becomes web.corp.lan and then
  // web.other.lan, which matches in the second round. A list of separators alone leaves no
  // pattern, so it bypasses nothing. A suffix added to "intra*" must not make it match
  // web.corp.lan.
  const Case cases[] = {
      {"a.com;", "", "other.test", false},
      {"a.com;", "", "a.com", true},
      {";;,", "", "any.test", false},
      {"intranet.corp.lan", "corp.lan", "intranet", true},
      {"web.other.lan", "corp.lan,other.lan", "web", true},
      {"intra*", "corp.lan", "web", false},
      {"intra*", "corp.lan", "intranet", true},
      {"*.corp.lan", "corp.lan", "web", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isBypassedBy(makeBypassLists(c.override, c.searchList), c.host), c.bypassed)
        << c.override << " / " << c.searchList << " / " << c.host;
  }
}

class RegistrySettingsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Runs after the base set-up, so each test starts from an empty registry.
    registry::clear();
  }
  void TearDown() override {
    // Undone in reverse order, so that no setting written here reaches the tests of another
    // fixture.
    registry::clear();
    HostTest::TearDown();
  }
};

TEST_F(RegistrySettingsTest, ProxyEnableDecidesWhetherServerCounts) {
  EXPECT_EQ(readIEProxySetting("http://origin.test/"), "") << "nothing set";
  registry::setString(registry::Root::CurrentUser, kInternetSettingsKey, "ProxyServer", "proxy:8080");
  // An absent ProxyEnable counts as 0: the server alone is not enough.
  EXPECT_EQ(readIEProxySetting("http://origin.test/"), "") << "ProxyEnable absent";
  registry::setDword(registry::Root::CurrentUser, kInternetSettingsKey, "ProxyEnable", 0);
  EXPECT_EQ(readIEProxySetting("http://origin.test/"), "");
  registry::setDword(registry::Root::CurrentUser, kInternetSettingsKey, "ProxyEnable", 1);
  EXPECT_EQ(readIEProxySetting("http://origin.test/"), "proxy:8080");
  // Without a URL there is no scheme to choose by, which does not matter when a single proxy
  // serves them all.
  EXPECT_EQ(readIEProxySetting(nullptr), "proxy:8080") << "one proxy for every URL";
}

TEST_F(RegistrySettingsTest, LocalMachineAnswersWhenCurrentUserHasNothing) {
  // Nothing is written under CurrentUser, so both values have to come from the machine-wide root.
  registry::setDword(registry::Root::LocalMachine, kInternetSettingsKey, "ProxyEnable", 1);
  registry::setString(registry::Root::LocalMachine, kInternetSettingsKey, "ProxyServer", "http=a:1;https=b:2");
  EXPECT_EQ(readIEProxySetting("https://origin.test/"), "b:2");
  EXPECT_EQ(readIEProxySetting("origin.test/x"), "a:1") << "no scheme counts as http";
  // An empty URL counts as no URL, so the per-scheme form gives nothing, unlike the text without a
  // scheme just above.
  EXPECT_EQ(readIEProxySetting(""), "");
}

TEST_F(RegistrySettingsTest, SettingsFromARegistryExportText) {
  // The text goes through the export parser, with its CRLF line ends and hexadecimal dword, and
  // must land under the key that the readers use.
  registry::loadText(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
      "\"ProxyEnable\"=dword:00000001\r\n"
      "\"ProxyServer\"=\"http=a:1;https=b:2\"\r\n"
      "\"ProxyOverride\"=\"*.example.com;<local>\"\r\n",
      "settings.reg");
  EXPECT_EQ(readIEProxySetting("http://origin.test/"), "a:1");
  // The host is matched against the ProxyOverride value just loaded; no search list is set, so it
  // is tried as it stands.
  EXPECT_TRUE(vantrel::Vexlink::isProxyBypassed("www.example.com"));
  EXPECT_FALSE(vantrel::Vexlink::isProxyBypassed("origin.test"));
}

}  // namespace
}  // namespace vexlink_test
