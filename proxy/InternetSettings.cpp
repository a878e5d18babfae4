// The Internet settings' proxy for a URL and their bypass list, read through
// the registry reader (current user before local machine) at every lookup:
// nothing is cached, so a change of the settings applies to the next request.
#include "proxy/InternetSettings.h"

#include <cstdint>

#include "hostbridge/KroGen.h"
#include "platform/NoCase.h"
#include "hostbridge/Registry.h"
#include "proxy/Bypass.h"

namespace vantrel {
namespace Vexlink {

namespace {

// The prefixes that mark a ProxyServer value as per-scheme.
const char* const kSchemePrefixes[] = {"socks=", "gopher=", "ftp=", "https=", "http="};

std::string settingPath(const char* valueName) { return std::string(kInternetSettingsKey) + "\\" + valueName; }

std::string readString(const std::string& path) {
  std::string value;
  if (!readRegistryString(path, value)) return std::string();
  return value;
}

bool isPerSchemeForm(const std::string& value) {
  for (const char* prefix : kSchemePrefixes) {
    const std::size_t at = value.find(prefix);
    if (at != std::string::npos && (at == 0 || value[at - 1] == ';')) return true;
  }
  return false;
}

// Cuts text at every character of separators; the last piece is always kept.
std::vector<std::string> cut(const std::string& text, const char* separators) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::string proxyForScheme(const std::string& proxyServer, bool haveUrl, const std::string& scheme) {
  if (!isPerSchemeForm(proxyServer)) return proxyServer;
  if (!haveUrl) return std::string();
  const char* key = equalsNoCase(scheme, "https") ? "https=" : "http=";
  const std::size_t at = asciiLowerCopy(proxyServer).find(key);
  if (at == std::string::npos) return std::string();
  const std::size_t begin = proxyServer.find('=', at) + 1;
  const std::size_t end = proxyServer.find(';', begin);
  return proxyServer.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string readIEProxySetting(const char* url) {
  uint32_t enabled = 0;
  if (!readRegistryDword(settingPath("ProxyEnable"), &enabled) || enabled == 0) return std::string();
  const std::string server = readString(settingPath("ProxyServer"));
  if (server.empty()) return std::string();
  if (!isPerSchemeForm(server)) return server;
  if (url == nullptr || *url == '\0') return std::string();
  vantrel::kro::gen::ParsedUrl parsed(url);
  const char* scheme = parsed.Protocol();
  return proxyForScheme(server, true, scheme != nullptr ? scheme : "");
}

BypassLists makeBypassLists(const std::string& proxyOverride, const std::string& searchList) {
  BypassLists lists;
  for (std::string& pattern : cut(proxyOverride, ",;")) {
    // An empty pattern would match every host and turn the proxy off for all.
    if (!pattern.empty()) lists.patterns.push_back(std::move(pattern));
  }
  lists.suffixes.push_back(std::string());
  for (std::string& suffix : cut(searchList, ",")) lists.suffixes.push_back(std::move(suffix));

  std::vector<std::string> derived;
  for (const std::string& pattern : lists.patterns) {
    if (pattern == "<local>") continue;
    for (const std::string& suffix : lists.suffixes) {
      if (!suffix.empty()) derived.push_back(pattern + "." + suffix);
    }
  }
  lists.patterns.insert(lists.patterns.end(), derived.begin(), derived.end());
  return lists;
}

bool isBypassedBy(const BypassLists& lists, const std::string& host) {
  for (const std::string& suffix : lists.suffixes) {
    const std::string candidate = suffix.empty() ? host : host + "." + suffix;
    for (const std::string& pattern : lists.patterns) {
      if (patternMatchesHost(pattern, candidate)) return true;
    }
  }
  return false;
}

bool isProxyBypassed(const std::string& host) {
  const std::string proxyOverride = readString(settingPath("ProxyOverride"));
  if (proxyOverride.empty()) return false;
  return isBypassedBy(makeBypassLists(proxyOverride, readString(kSearchListPath)), host);
}

}  // namespace Vexlink
}  // namespace vantrel
