// The proxy settings of the operating system's Internet settings, read from
// the registry at every lookup: whether a proxy is on, the proxy for a URL's
// scheme, and whether the bypass list (with the DNS search list) names a host.
#pragma once

#include <string>
#include <vector>

namespace vantrel {
namespace Vexlink {

constexpr const char* kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kSearchListPath = "SYSTEM\\ControlSet001\\Services\\Tcpip\\Parameters\\SearchList";

// The proxy of a ProxyServer value for a URL of the given scheme: the whole
// value unless it is in the per-scheme form "http=a:1;https=b:2", else the
// entry of "https=" for an https scheme and of "http=" for any other; ""
// when that entry is missing or there is no URL.
std::string proxyForScheme(const std::string& proxyServer, bool haveUrl, const std::string& scheme);
// ProxyEnable and ProxyServer applied to the URL; "" for none.
std::string readIEProxySetting(const char* url);

// The bypass patterns (ProxyOverride cut at ',' and ';', empty ones
// skipped, then every pattern but "<local>" with each non-empty DNS suffix
// added) and the suffixes to try ("" first, then the SearchList's pieces).
struct BypassLists {
  std::vector<std::string> patterns;
  std::vector<std::string> suffixes;
};
BypassLists makeBypassLists(const std::string& proxyOverride, const std::string& searchList);
bool isBypassedBy(const BypassLists& lists, const std::string& host);
// ProxyOverride and SearchList applied to the host.
bool isProxyBypassed(const std::string& host);

}  // namespace Vexlink
}  // namespace vantrel
