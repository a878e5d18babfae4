// The auto-config script engine: started once per process, torn down at
// unload, and the evaluation of one script text in it. The client downloads
// the script and builds the text; this layer only runs it.
#pragma once

#include <string>

namespace vantrel {
namespace Vexlink {

// Starts the script engine once per process.
void createProxyScriptEngine();
// Deletes the engine and stops the engine library (at unload).
void releaseProxyScriptEngine();
// The answer of one evaluation of text (the script followed by its
// FindProxyForURL call); "" when there is no engine.
std::string runProxyScript(const std::string& text);

}  // namespace Vexlink
}  // namespace vantrel
