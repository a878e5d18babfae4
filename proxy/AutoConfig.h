// The proxy auto-config step: the script engine that runs the script named
// by the Internet settings' AutoConfigURL, and the list its FindProxyForURL
// answer gives for a URL.
#pragma once

#include <string>
#include <vector>

#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

// Starts the script engine once per process.
void createProxyScriptEngine();
// Deletes the engine and stops the engine library (at unload).
void releaseProxyScriptEngine();
// The auto-config list for the URL ("" entries are direct); empty when there
// is no script or it names nothing.
std::vector<std::string> evaluateProxyScript(HttpImpl* object, const char* url);

}  // namespace Vexlink
}  // namespace vantrel
