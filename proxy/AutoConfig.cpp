// The auto-config script engine and the evaluation of FindProxyForURL for one
// URL. Until the script engine exists there is no auto-config answer: every
// lookup that reaches this step goes direct.
#include "proxy/AutoConfig.h"

namespace vantrel {
namespace Vexlink {

// Still to come: starting the script engine with the auto-config functions.
void createProxyScriptEngine() {}

// Still to come: deleting the engine and stopping the engine library.
void releaseProxyScriptEngine() {}

// Still to come: downloading the script and parsing its answer.
std::vector<std::string> evaluateProxyScript(HttpImpl*, const char*) { return {}; }

}  // namespace Vexlink
}  // namespace vantrel
