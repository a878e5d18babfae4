// The auto-config script engine and the evaluation of one script text in it.
// Until the script engine exists there is no engine to start and no answer:
// every lookup that reaches the auto-config step goes direct.
#include "proxy/AutoConfig.h"

namespace vantrel {
namespace Vexlink {

// Still to come: starting the script engine with the auto-config functions.
void createProxyScriptEngine() {}

// Still to come: deleting the engine and stopping the engine library.
void releaseProxyScriptEngine() {}

// Still to come: the fresh globals, the prelude and the evaluation.
std::string runProxyScript(const std::string&) { return std::string(); }

}  // namespace Vexlink
}  // namespace vantrel
