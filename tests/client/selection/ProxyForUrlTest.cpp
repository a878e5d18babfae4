// The proxies a transaction object tries for a URL, over registry contents
// and the object's own settings: direct for disabled proxies and loopback
// hosts, the object's proxy, the Internet settings' proxy unless bypassed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/ClientTestSupport.h"
#include "platform/Registry.h"
#include "proxy/InternetSettings.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::kInternetSettingsKey;
namespace registry = platform::registry;

constexpr const char* kTcpipKey = "SYSTEM\\ControlSet001\\Services\\Tcpip\\Parameters";
using List = std::vector<std::string>;

// Registry contents of one case; null leaves a value absent.
struct Settings {
  int proxyEnable = -1;  // -1 absent
  const char* proxyServer = nullptr;
  const char* proxyOverride = nullptr;
  const char* searchList = nullptr;
};

void apply(const Settings& s) {
  registry::clear();
  if (s.proxyEnable >= 0) {
    registry::setDword(registry::Root::CurrentUser, kInternetSettingsKey, "ProxyEnable",
                       static_cast<uint32_t>(s.proxyEnable));
  }
  if (s.proxyServer != nullptr) {
    registry::setString(registry::Root::CurrentUser, kInternetSettingsKey, "ProxyServer", s.proxyServer);
  }
  if (s.proxyOverride != nullptr) {
    registry::setString(registry::Root::CurrentUser, kInternetSettingsKey, "ProxyOverride", s.proxyOverride);
  }
  if (s.searchList != nullptr) {
    registry::setString(registry::Root::LocalMachine, kTcpipKey, "SearchList", s.searchList);
  }
}

class ProxyForUrlTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    created_ = std::make_unique<CreatedHttp>();
    http_ = created_->get();
    ASSERT_NE(http_, nullptr);
  }
  void TearDown() override {
    created_.reset();
    registry::clear();
    HostTest::TearDown();
  }

  List proxiesFor(const char* url) { return dynamic_cast<HttpImpl*>(http_)->getProxiesForURL(url); }

  std::unique_ptr<CreatedHttp> created_;
  Http* http_ = nullptr;
};

TEST_F(ProxyForUrlTest, InternetSettingsOverRegistryContents) {
  struct Case {
    const char* name;
    Settings settings;
    const char* url;
    List expected;
  };
  const Settings plain{1, "proxy:8080", nullptr, nullptr};
  const Settings perScheme{1, "http=a:1;https=b:2", nullptr, nullptr};
  const Case cases[] = {
      {"empty registry", {}, "http://origin.test/", {}},
      {"ProxyEnable 0", {0, "proxy:8080"}, "http://origin.test/", {}},
      {"ProxyEnable absent", {-1, "proxy:8080"}, "http://origin.test/", {}},
      {"ProxyEnable 1 without server", {1, nullptr}, "http://origin.test/", {}},
      {"host:port for http", plain, "http://origin.test/", {"proxy:8080"}},
      {"host:port for https", plain, "https://origin.test/", {"proxy:8080"}},
      {"host:port for ftp", plain, "ftp://origin.test/", {"proxy:8080"}},
      {"per scheme, https", perScheme, "https://origin.test/", {"b:2"}},
      {"per scheme, http", perScheme, "http://origin.test/", {"a:1"}},
      {"per scheme, ftp takes http's", perScheme, "ftp://origin.test/", {"a:1"}},
      {"per scheme, upper-case URL scheme", perScheme, "HTTPS://origin.test/", {"b:2"}},
      {"ftp entry only", {1, "ftp=c:3"}, "http://origin.test/", {}},
      {"upper-case key is not per scheme", {1, "HTTP=a:1"}, "http://origin.test/", {"HTTP=a:1"}},
      {"<local> bypasses localhost.corp", {1, "proxy:8080", "<local>"}, "http://localhost.corp/", {}},
      {"<local> leaves other hosts", {1, "proxy:8080", "<local>"}, "http://server/", {"proxy:8080"}},
      {"wildcard bypasses", {1, "proxy:8080", "*.example.com"}, "http://www.example.com/", {}},
      {"bypass ignores case", {1, "proxy:8080", "*.example.com"}, "http://WWW.EXAMPLE.COM/", {}},
      {"bypass is anchored at the end",
       {1, "proxy:8080", "*.example.com"},
       "http://www.example.com.evil.test/",
       {"proxy:8080"}},
      {"bypass is anchored at the start", {1, "proxy:8080", "intranet"}, "http://myintranet.local/", {"proxy:8080"}},
      {"bypass by address", {1, "proxy:8080", "10.*"}, "http://10.1.2.3/", {}},
      {"address pattern is anchored", {1, "proxy:8080", "10.*"}, "http://110.1.2.3/", {"proxy:8080"}},
      {"trailing ; does not bypass everything", {1, "proxy:8080", "a.com;"}, "http://other.test/", {"proxy:8080"}},
      {"trailing ; keeps its pattern", {1, "proxy:8080", "a.com;"}, "http://a.com/", {}},
      {"comma separates too", {1, "proxy:8080", "a.com,b.com"}, "http://b.com/", {}},
      {"search-list suffix", {1, "proxy:8080", "intranet.corp.lan", "corp.lan"}, "http://intranet/", {}},
      {"second search-list suffix", {1, "proxy:8080", "web.other.lan", "corp.lan,other.lan"}, "http://web/", {}},
      {"suffix added to patterns", {1, "proxy:8080", "intra*", "corp.lan"}, "http://web/", {"proxy:8080"}},
      {"port in URL", {1, "proxy:8080", "*.example.com"}, "http://www.example.com:8081/", {}},
      {"127 alone is no loopback", plain, "http://127/", {"proxy:8080"}},
      {"1270.0.0.1 is no loopback", plain, "http://1270.0.0.1/", {"proxy:8080"}},
  };
  for (const Case& c : cases) {
    apply(c.settings);
    EXPECT_EQ(proxiesFor(c.url), c.expected) << c.name;
  }
}

TEST_F(ProxyForUrlTest, LoopbackHostsGoDirectEvenWithProxies) {
  apply({1, "proxy:8080"});
  http_->setProxy("own:3128");
  for (const char* url :
       {"http://localhost/", "http://LocalHost:81/x", "http://127.0.0.1/", "https://127.1.2.3/", "localhost/path"}) {
    EXPECT_EQ(proxiesFor(url), List{}) << url;
  }
  http_->setProxy("");
}

TEST_F(ProxyForUrlTest, ObjectsOwnProxyWinsOverInternetSettings) {
  apply({1, "proxy:8080", "*.example.com"});
  http_->setProxy("own:3128");
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{"own:3128"});
  EXPECT_EQ(proxiesFor("http://www.example.com/"), List{"own:3128"}) << "the bypass list is the settings'";
  http_->setProxy("");
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{"proxy:8080"});
}

TEST_F(ProxyForUrlTest, DisabledProxiesGoDirect) {
  apply({1, "proxy:8080"});
  http_->setProxy("own:3128");
  http_->disableProxies();
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{});
  http_->enableProxies();
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{"own:3128"});
  http_->setProxy("");
}

TEST_F(ProxyForUrlTest, NullUrlGoesDirect) {
  apply({1, "proxy:8080"});
  EXPECT_EQ(proxiesFor(nullptr), List{});
}

TEST_F(ProxyForUrlTest, SettingsAreReadAgainAtEveryLookup) {
  apply({1, "first:1"});
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{"first:1"});
  apply({1, "second:2"});
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{"second:2"});
}

TEST_F(ProxyForUrlTest, AutoConfigStepClearsItsLoadingFlag) {
  apply({});
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{});
  EXPECT_FALSE(HttpImpl::loadingProxyScript);

  apply({1, "proxy:8080", "*.test"});
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{}) << "bypassed: the auto-config step answers";
  EXPECT_FALSE(HttpImpl::loadingProxyScript);
}

TEST_F(ProxyForUrlTest, LookupDuringAutoConfigStillUsesInternetSettings) {
  HttpImpl::loadingProxyScript = true;
  apply({1, "proxy:8080"});
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{"proxy:8080"});
  apply({});
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{});
  EXPECT_TRUE(HttpImpl::loadingProxyScript) << "only the lookup that set it clears it";
  HttpImpl::loadingProxyScript = false;
}

}  // namespace
}  // namespace vexlink_test
