// The auto-config step of a proxy lookup. Until the script engine exists
// there is no auto-config answer: every lookup that reaches this step goes
// direct, and no script is downloaded.
#include "client/ProxyScript.h"

namespace vantrel {
namespace Vexlink {

// Still to come: downloading the script, running it through the proxy layer
// and parsing its answer.
std::vector<std::string> evaluateProxyScript(HttpImpl*, const char*) { return {}; }

}  // namespace Vexlink
}  // namespace vantrel
