// vexlink end to end with a proxy auto-config script: the Internet settings
// (a registry file that VEXLINK_REGISTRY names) give an AutoConfigURL served
// by nginx; vexlink fetches an origin name that only squid resolves through
// the proxy the script returns (squid's log shows it), goes direct where the
// script says DIRECT, and goes direct when the script cannot be had or run
// (a 404, a refused port, a server that closes without an answer, a syntax
// error, a 10 MB script, an endless loop stopped by the 10 s limit), the next
// lookup working as usual. (-m bounds vexlink's whole transaction, the
// download of the script included, so a silent script server is shown at the
// component's interface, in tests/client/autoconfig.)

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "peers/Peers.h"
#include "tools/CliRunner.h"

namespace {

class VexlinkAutoConfig : public testing::Test {
 protected:
  void SetUp() override {
    registry_ = (std::filesystem::temp_directory_path() / (peers::uniqueName("autoconfig") + ".reg")).string();
  }
  void TearDown() override {
    unsetenv("VEXLINK_REGISTRY");
    std::filesystem::remove(registry_);
  }

  // The Internet settings name this script URL (and nothing else).
  void useAutoConfigUrl(const std::string& url) {
    std::ofstream(registry_)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
           "\"AutoConfigURL\"=\""
        << url << "\"\r\n";
    setenv("VEXLINK_REGISTRY", registry_.c_str(), 1);
  }
  // Serves the script from nginx under a name of its own: its URL.
  std::string servedScript(const std::string& text, std::string* name = nullptr) {
    const std::string file = peers::uniqueName("autoconfig") + ".pac";
    if (name != nullptr) *name = file;
    peers::putFile(nginx, file, text);
    return nginx.url("http", "/" + file);
  }
  std::string squidEntry() const { return "PROXY 127.0.0.1:" + std::to_string(squid.port("open")); }
  // A file of its own on nginx, and its URL under the host given.
  std::string servedFile(const std::string& prefix, const std::string& host, std::string* path) {
    *path = peers::putFile(nginx, peers::uniqueName(prefix) + ".txt", "hello\n");
    return "http://" + host + ":" + std::to_string(nginx.port("http")) + *path;
  }
  size_t squidSaw(const std::string& path, size_t atLeast = 1, int waitMs = 3000) {
    return peers::logLines(squid.path("access-log"), path, atLeast, waitMs).size();
  }
  size_t nginxSaw(const std::string& needle, size_t atLeast = 1, int waitMs = 3000) {
    return peers::logLines(nginx.path("access-log"), needle, atLeast, waitMs).size();
  }

  peers::Peer nginx = peers::get("nginx");
  peers::Peer squid = peers::get("squid");
  std::string registry_;
};

TEST_F(VexlinkAutoConfig, ThroughTheProxyTheScriptNamesAndDirectWhereItSaysDirect) {
  std::string pac;
  useAutoConfigUrl(
      servedScript("function FindProxyForURL(url, host) {\n"
                   "  if (shExpMatch(host, '*.test')) return '" +
                       squidEntry() +
                       "; DIRECT';\n"
                       "  return 'DIRECT';\n"
                       "}\n",
                   &pac));
  std::string first, second, direct;
  const std::vector<std::string> urls = {servedFile("pac-proxied", "origin.test", &first),
                                         servedFile("pac-direct", "2130706433", &direct),
                                         servedFile("pac-proxied", "web.test", &second)};
  const cli::Result r = cli::run(urls);
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "hello\nhello\nhello\n");
  EXPECT_EQ(squidSaw(first), 1u);
  EXPECT_EQ(squidSaw(second), 1u);
  EXPECT_EQ(squidSaw(direct, 1, 300), 0u);
  EXPECT_EQ(nginxSaw(direct), 1u);
  // One download of the script for all three.
  EXPECT_EQ(nginxSaw("GET /" + pac + " ", 2, 300), 1u);
}

TEST_F(VexlinkAutoConfig, DirectWhenTheScriptCannotBeHadOrRun) {
  peers::FaultScript unanswered;
  unanswered.readRequest().sleepMs(500).close();
  peers::FaultServer unansweredServer(unanswered);
  // Had it run, each script would send everything through squid.
  const std::string everything = "function FindProxyForURL(url, host) { return '" + squidEntry() + "'; }\n";
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"404", nginx.url("http", "/" + peers::uniqueName("missing") + ".pac")},
      {"a refused port", "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/proxy.pac"},
      {"a server that closes without an answer", unansweredServer.url("/proxy.pac")},
      {"a syntax error", servedScript(everything + "function broken( {\n")},
      {"a 10 MB script", servedScript(everything + "/*" + std::string(10 << 20, ' ') + "*/\n")},
  };
  for (const Case& c : cases) {
    useAutoConfigUrl(c.url);
    std::string path;
    const std::string url = servedFile("pac-fallback", "2130706433", &path);
    const cli::Result r = cli::run({"-m", "20", url});
    ASSERT_EQ(r.exitStatus, 0) << c.name << "\n" << cli::describe(r);
    EXPECT_EQ(r.out, "hello\n") << c.name;
    EXPECT_EQ(nginxSaw(path), 1u) << c.name;
    EXPECT_EQ(squidSaw(path, 1, 300), 0u) << c.name;
  }
}

TEST_F(VexlinkAutoConfig, AnEndlessScriptEndsAtTheTimeLimitAndTheNextLookupWorks) {
  // The real clock: the lookup for the numeric host loops until the 10 s
  // limit stops it and goes direct; the next URL's lookup answers squid.
  useAutoConfigUrl(
      servedScript("function FindProxyForURL(url, host) {\n"
                   "  if (host == 'origin.test') return '" +
                   squidEntry() +
                   "';\n"
                   "  for (;;) {}\n"
                   "}\n"));
  std::string looped, proxied;
  const std::vector<std::string> urls = {servedFile("pac-endless", "2130706433", &looped),
                                         servedFile("pac-after", "origin.test", &proxied)};
  const auto start = std::chrono::steady_clock::now();
  const cli::Result r = cli::run(urls);
  const auto spent = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "hello\nhello\n");
  // The limit, and a margin for the process, the download and two GETs.
  EXPECT_LT(spent, std::chrono::seconds(10 + 8));
  EXPECT_EQ(nginxSaw(looped), 1u);
  EXPECT_EQ(squidSaw(looped, 1, 300), 0u);
  EXPECT_EQ(squidSaw(proxied), 1u);
}

}  // namespace
