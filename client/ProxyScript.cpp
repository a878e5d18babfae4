// The auto-config step of a proxy lookup: the script that the Internet
// settings' AutoConfigURL names is downloaded with a private transaction
// object (bounded by the calling object's time-out, and stopped once longer
// than a script may be), held process-wide and fetched again when the URL
// changes or the last download gave nothing; the proxy layer runs it for the
// URL and the answer becomes the proxy list.
#include "client/ProxyScript.h"

#include "client/ProtocolComponentImpl.h"
#include "hostbridge/KroGen.h"
#include "hostbridge/Registry.h"
#include "proxy/AutoConfig.h"
#include "proxy/InternetSettings.h"

namespace vantrel {
namespace Vexlink {

namespace {

std::string readAutoConfigUrl() {
  std::string value;
  if (!readRegistryString(std::string(kInternetSettingsKey) + "\\AutoConfigURL", value)) return std::string();
  return value;
}

// Every pump round of the download: a script that has grown past what is
// kept is not read further.
void stopWhenTooLong(ProtocolComponent* download, void*) {
  if (download->getContentDownloaded() > kMaxProxyScriptBytes) download->stop();
}

// The download blocks the caller's transaction start: without a time-out of
// the caller's own, it still ends after this long.
constexpr long kProxyScriptDefaultTimeoutSeconds = 20;

// Downloads the script into HttpImpl::proxyScript (empty when the download
// fails, answers an error status, brings nothing or too much).
void downloadProxyScript(HttpImpl* caller, const std::string& url) {
  HttpImpl::proxyScriptURL = url;
  HttpImpl::proxyScript.clear();
  Http* download = Http::create();
  if (download == nullptr) return;
  const int timeout = caller->getTimeout();
  download->setTimeout(timeout >= 0 ? timeout : kProxyScriptDefaultTimeoutSeconds);
  download->setCallback(stopWhenTooLong, nullptr, -1);
  download->get(url.c_str(), nullptr);
  download->blockTillDone();
  const unsigned size = download->getContentDownloaded();
  if (!download->responseIsError() && size > 0 && size <= kMaxProxyScriptBytes && download->getData() != nullptr)
    HttpImpl::proxyScript.assign(download->getData(), size);
  download->deleteSoon();
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(caller);
  if (state != nullptr) state->setStatus(ProtocolComponent::Connecting);
}

}  // namespace

std::vector<std::string> evaluateProxyScript(HttpImpl* object, const char* url) {
  if (object == nullptr || url == nullptr) return {};
  const std::string autoConfigUrl = readAutoConfigUrl();
  if (autoConfigUrl.empty()) return {};
  if (HttpImpl::proxyScript.empty() || HttpImpl::proxyScriptURL != autoConfigUrl)
    downloadProxyScript(object, autoConfigUrl);
  if (HttpImpl::proxyScript.empty()) return {};
  vantrel::kro::gen::ParsedUrl parsed(url);
  const std::string host = parsed.Host() != nullptr ? parsed.Host() : "";
  return parseProxyAnswer(runProxyScript(HttpImpl::proxyScript, url, host));
}

}  // namespace Vexlink
}  // namespace vantrel
