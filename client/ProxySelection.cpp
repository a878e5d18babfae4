// The ordered list of proxies a transaction tries for its URL: direct for
// disabled proxies and loopback hosts, else the object's own proxy, else the
// Internet settings' proxy for the URL's scheme unless the bypass list names
// the host, else the auto-config script's answer.
#include <string>
#include <vector>

#include "client/ProtocolComponentImpl.h"
#include "client/ProxyScript.h"
#include "hostbridge/KroGen.h"
#include "platform/NoCase.h"
#include "proxy/AutoConfig.h"
#include "proxy/InternetSettings.h"

namespace vantrel {
namespace Vexlink {

bool HttpImpl::loadingProxyScript = false;

namespace {

// HttpImpl::loadingProxyScript is set for the life of one auto-config step
// and cleared however it ends.
class LoadingProxyScript {
 public:
  LoadingProxyScript() { HttpImpl::loadingProxyScript = true; }
  ~LoadingProxyScript() { HttpImpl::loadingProxyScript = false; }
  LoadingProxyScript(const LoadingProxyScript&) = delete;
  LoadingProxyScript& operator=(const LoadingProxyScript&) = delete;
};

bool isLoopbackHost(const std::string& host) {
  return equalsNoCase(host, "localhost") || host.compare(0, 4, "127.") == 0;
}

}  // namespace

std::vector<std::string> HttpImpl::getProxiesForURL(const char* url) {
  if (url == nullptr) return {};
  if (!ProtocolComponent::proxiesEnabled()) return {};
  vantrel::kro::gen::ParsedUrl parsed(url);
  const std::string host = parsed.Host() != nullptr ? parsed.Host() : "";
  if (isLoopbackHost(host)) return {};

  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(this);
  if (state != nullptr && state->hasUserProxy()) return {ProtocolComponent::getProxy()};

  createProxyScriptEngine();
  const std::string setting = readIEProxySetting(url);
  if (!setting.empty() && !isProxyBypassed(host)) return {setting};

  if (loadingProxyScript) return {};
  LoadingProxyScript loading;
  return evaluateProxyScript(this, url);
}

}  // namespace Vexlink
}  // namespace vantrel
