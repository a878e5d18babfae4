// The auto-config step of proxy selection through the component, against
// nginx (serving the scripts, its access log counting the downloads), squid
// (the proxy the scripts name, its access log showing what went through it)
// and the fault server: the script is downloaded once per AutoConfigURL and
// again when it changes or the last download gave nothing; a failed, silent
// or overlong download and a script that does not compile leave the lookup
// direct; transactions go through the proxy the script names, direct where it
// says DIRECT, and move on to the next entry where an entry cannot be loaded.

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/ClientTestSupport.h"
#include "client/transactions/HostLoop.h"
#include "peers/Peers.h"
#include "platform/Registry.h"
#include "platform/Sockets.h"
#include "proxy/AutoConfig.h"
#include "proxy/InternetSettings.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::kInternetSettingsKey;
using vantrel::Vexlink::kMaxProxyScriptBytes;
namespace registry = platform::registry;
using List = std::vector<std::string>;

// The peak resident memory of this process so far, in KiB.
long peakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class ProxyScript : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    registry::clear();
    HttpImpl::proxyScript.clear();
    HttpImpl::proxyScriptURL.clear();
    created_ = std::make_unique<CreatedHttp>();
  }
  void TearDown() override {
    created_.reset();
    registry::clear();
    platform::setResolverLocalOnly(false);
    HostTest::TearDown();
  }

  void setAutoConfigUrl(const std::string& url) {
    registry::setString(registry::Root::CurrentUser, kInternetSettingsKey, "AutoConfigURL", url);
  }
  // Serves the script from nginx under a name of its own; its URL names nginx
  // by the number of 127.0.0.1, so that even the download's own lookup gets
  // past the loopback exit.
  std::string servedScript(const std::string& text, std::string* name = nullptr) {
    const std::string file = peers::uniqueName("autoconfig") + ".pac";
    if (name != nullptr) *name = file;
    peers::putFile(nginx, file, text);
    return "http://2130706433:" + std::to_string(nginx.port("http")) + "/" + file;
  }
  // A script that sends the proxy-only names through squid and all else
  // direct.
  std::string squidScript() const {
    return "function FindProxyForURL(url, host) {\n"
           "  if (shExpMatch(host, '*.test')) return 'PROXY 127.0.0.1:" +
           std::to_string(squid.port("open")) + "; DIRECT';\n  return 'DIRECT';\n}\n";
  }
  List proxiesFor(const std::string& url) {
    return dynamic_cast<HttpImpl*>(created_->get())->getProxiesForURL(url.c_str());
  }
  // nginx's log lines for the file, once at least `count` are there (or
  // after a short wait).
  size_t downloads(const std::string& file, size_t count) {
    return peers::logLines(nginx.path("access-log"), "GET /" + file + " ", count + 1, 300).size();
  }
  std::string squidProxy() const { return "http://127.0.0.1:" + std::to_string(squid.port("open")); }
  // A file of its own on nginx, for the logs to tell apart: its path.
  std::string servedFile(const std::string& prefix) {
    return peers::putFile(nginx, peers::uniqueName(prefix) + ".txt", "hello\n");
  }
  // GETs the URL on a new object: its status code and body.
  std::pair<int, std::string> fetch(const std::string& url) {
    CreatedHttp http;
    http->setTimeout(20);
    http->get(url.c_str(), nullptr);
    if (!pumpUntilComplete(http.get(), 60000)) return {-1, "no end"};
    return {http->getResponseCode(), bodyOf(http.get())};
  }

  peers::Peer nginx = peers::get("nginx");
  peers::Peer squid = peers::get("squid");
  std::unique_ptr<CreatedHttp> created_;
};

TEST_F(ProxyScript, WithoutAutoConfigUrlNothingIsDownloaded) {
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{});
  EXPECT_EQ(HttpImpl::proxyScriptURL, "");
  setAutoConfigUrl("");
  EXPECT_EQ(proxiesFor("http://origin.test/"), List{});
  EXPECT_EQ(HttpImpl::proxyScriptURL, "");
}

TEST_F(ProxyScript, TheScriptIsDownloadedOncePerAutoConfigUrl) {
  std::string a, b;
  const std::string urlA = servedScript(squidScript(), &a);
  const std::string urlB = servedScript("function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:1'; }", &b);
  setAutoConfigUrl(urlA);
  for (int lookup = 0; lookup < 3; lookup++) {
    EXPECT_EQ(proxiesFor("http://origin.test/x"), (List{squidProxy(), ""}));
    EXPECT_EQ(proxiesFor("http://2130706433/x"), List{""});
  }
  EXPECT_EQ(downloads(a, 1), 1u);
  EXPECT_EQ(created_->get()->getStatus(), ProtocolComponent::Connecting) << "the download is shown to its caller";
  EXPECT_FALSE(HttpImpl::loadingProxyScript);

  // A changed URL is downloaded again, once.
  setAutoConfigUrl(urlB);
  EXPECT_EQ(proxiesFor("http://origin.test/x"), List{"http://127.0.0.1:1"});
  EXPECT_EQ(proxiesFor("http://origin.test/x"), List{"http://127.0.0.1:1"});
  EXPECT_EQ(downloads(b, 1), 1u);
  setAutoConfigUrl(urlA);
  EXPECT_EQ(proxiesFor("http://origin.test/x"), (List{squidProxy(), ""}));
  EXPECT_EQ(downloads(a, 2), 2u);

  // The URL the host names differs from AutoConfigURL: the next lookup
  // downloads AutoConfigURL's script again.
  Http::setProxyScriptURL("http://2130706433/elsewhere.pac");
  EXPECT_TRUE(HttpImpl::proxyScriptSpecifiedByUser);
  EXPECT_EQ(proxiesFor("http://origin.test/x"), (List{squidProxy(), ""}));
  EXPECT_EQ(downloads(a, 3), 3u);
  EXPECT_EQ(HttpImpl::proxyScriptURL, urlA);
}

TEST_F(ProxyScript, FailedDownloadsLeaveTheLookupDirectAndAreTriedAgain) {
  peers::FaultScript silent;
  silent.readRequest().hang();
  peers::FaultServer silentServer(silent);
  created_->get()->setTimeout(1);
  struct Case {
    const char* name;
    std::string url;
  };
  std::string missing;
  servedScript("", &missing);
  const Case cases[] = {
      {"404", "http://2130706433:" + std::to_string(nginx.port("http")) + "/no-such-" + missing},
      {"an empty script", "http://2130706433:" + std::to_string(nginx.port("http")) + "/" + missing},
      {"a refused port", "http://2130706433:" + std::to_string(peers::unusedLoopbackPort()) + "/proxy.pac"},
      {"a server that stays silent", "http://2130706433:" + std::to_string(silentServer.port()) + "/proxy.pac"},
      {"a script that does not compile", servedScript("function FindProxyForURL(url, host) { return 'PROXY a:1' +; }")},
      {"a script longer than is kept",
       servedScript(squidScript() + "//" + std::string(kMaxProxyScriptBytes, 'x') + "\n")},
  };
  for (const Case& c : cases) {
    setAutoConfigUrl(c.url);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(proxiesFor("http://origin.test/x"), List{}) << c.name;
    EXPECT_FALSE(HttpImpl::loadingProxyScript) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
  }
  // Each lookup tries the download again.
  const std::string notFound = cases[0].url.substr(cases[0].url.rfind('/') + 1);
  setAutoConfigUrl(cases[0].url);
  for (int lookup = 0; lookup < 2; lookup++) EXPECT_EQ(proxiesFor("http://origin.test/x"), List{});
  EXPECT_EQ(downloads(notFound, 3), 3u);
  // The silent server got its one request per lookup and was given up.
  EXPECT_GE(silentServer.connections(), 1);
}

TEST_F(ProxyScript, ATransactionGoesDirectAfterTheDownloadTimedOut) {
  peers::FaultScript silent;
  silent.readRequest().hang();
  peers::FaultServer silentServer(silent);
  setAutoConfigUrl("http://2130706433:" + std::to_string(silentServer.port()) + "/proxy.pac");
  // The object's own time-out bounds the download; its transaction then
  // starts afresh, direct.
  const std::string target = servedFile("after-time-out");
  CreatedHttp http;
  http->setTimeout(1);
  http->get(("http://2130706433:" + std::to_string(nginx.port("http")) + target).c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get(), 30000));
  EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  EXPECT_EQ(bodyOf(http.get()), "hello\n");
  EXPECT_EQ(silentServer.connections(), 1);
  EXPECT_EQ(peers::logLines(squid.path("access-log"), target, 1, 300).size(), 0u);
}

// The download runs inside the caller's transaction start: a caller without
// a time-out of its own is not held for ever by a server that stays silent.
TEST_F(ProxyScript, ADownloadForAnObjectWithoutTimeOutStillEnds) {
  peers::FaultScript silent;
  silent.readRequest().hang();
  peers::FaultServer silentServer(silent);
  setAutoConfigUrl("http://2130706433:" + std::to_string(silentServer.port()) + "/proxy.pac");
  ASSERT_LT(created_->get()->getTimeout(), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(proxiesFor("http://origin.test/x"), List{});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(silentServer.connections(), 1);
}

TEST_F(ProxyScript, AnEndlessDownloadStopsOnceLongerThanAScriptMayBe) {
  peers::FaultScript endless;
  endless.readRequest()
      .send("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nConnection: close\r\n\r\n")
      .sendRepeated(std::string(1 << 20, '/'), 96);
  peers::FaultServer server(endless);
  const long before = peakKiB();
  setAutoConfigUrl("http://2130706433:" + std::to_string(server.port()) + "/endless.pac");
  EXPECT_EQ(proxiesFor("http://origin.test/x"), List{});
  // The download held little more than the longest script kept (4 MiB),
  // not the 96 MiB sent.
  EXPECT_LT(peakKiB() - before, 32L << 10);
}

TEST_F(ProxyScript, TransactionsGoWhereTheScriptSays) {
  setAutoConfigUrl(servedScript(squidScript()));
  const std::string viaSquid = servedFile("via-squid");
  const auto proxied = fetch("http://origin.test:" + std::to_string(nginx.port("http")) + viaSquid);
  EXPECT_EQ(proxied.first, 200);
  EXPECT_EQ(proxied.second, "hello\n");
  EXPECT_EQ(peers::logLines(squid.path("access-log"), viaSquid).size(), 1u);

  const std::string direct = servedFile("direct");
  const auto straight = fetch("http://2130706433:" + std::to_string(nginx.port("http")) + direct);
  EXPECT_EQ(straight.first, 200);
  EXPECT_EQ(straight.second, "hello\n");
  EXPECT_EQ(peers::logLines(nginx.path("access-log"), direct).size(), 1u);
  EXPECT_EQ(peers::logLines(squid.path("access-log"), direct, 1, 300).size(), 0u);
}

TEST_F(ProxyScript, AnEntryThatCannotBeLoadedGivesWayToTheNext) {
  platform::setResolverLocalOnly(true);  // the first proxy's name never leaves the machine
  setAutoConfigUrl(
      servedScript("function FindProxyForURL(url, host) {\n"
                   "  return 'PROXY proxy.unresolvable.test:8080; PROXY 127.0.0.1:" +
                   std::to_string(squid.port("open")) + "';\n}\n"));
  TraceLevel level(2);
  TraceCapture trace;
  const std::string target = servedFile("next-entry");
  const auto result = fetch("http://origin.test:" + std::to_string(nginx.port("http")) + target);
  EXPECT_EQ(result.first, 200);
  EXPECT_EQ(result.second, "hello\n");
  EXPECT_EQ(peers::logLines(squid.path("access-log"), target).size(), 1u);
  EXPECT_EQ(countOf(trace.text(), "601Host not found."), 1u) << trace.text();
}

}  // namespace
}  // namespace vexlink_test
