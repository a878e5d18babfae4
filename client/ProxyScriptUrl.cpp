// The process-wide record of the auto-config script: the URL it came from,
// its text and whether the host named a URL, and the setter of that URL.
#include "client/Setup.h"
#include "client/TraceLog.h"
#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

std::string HttpImpl::proxyScriptURL;
std::string HttpImpl::proxyScript;
bool HttpImpl::proxyScriptSpecifiedByUser = false;

void Http::setProxyScriptURL(const char* url) {
  try {
    MutexHold hold(processMutex(ProcessMutex::ProxyScriptUrl));
    if (!httpLayerReady()) initHttpLayer();
    HttpImpl::proxyScriptURL = url != nullptr ? url : "";
    HttpImpl::proxyScriptSpecifiedByUser = !HttpImpl::proxyScriptURL.empty();
  } catch (...) {
    traceLine("[Http::setProxyScriptURL()] " + currentExceptionText(), kTraceLevelErrors);
  }
}

}  // namespace Vexlink
}  // namespace vantrel
