// The auto-config engine: a JavaScript engine whose global object carries
// the auto-config functions and the shExpMatch prelude, and nothing else of
// the host. One is made per process for proxy lookups (started at the first
// lookup that needs it, torn down at unload); the script host makes its own
// the same way. An evaluation runs with fresh globals every time, within a
// time limit and a memory limit, so that no script can hold the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class sDispatcher;
class sRunEngine;

namespace vantrel {
namespace Vexlink {

class GlobalDispatcher;

// A whole evaluation (prelude, script, FindProxyForURL call) ends within this.
constexpr int32_t kAutoConfigTimeLimitMilliseconds = 10000;
// The script engine's memory is held under this while auto-config runs.
constexpr size_t kAutoConfigMemoryLimit = size_t(256) << 20;
// A longer script is not run.
constexpr size_t kMaxProxyScriptBytes = size_t(4) << 20;

class AutoConfigEngine {
 public:
  // Starts the engine library and makes the engine; `hostGlobals` (may be
  // null) adds its members to the global functions. `engineOptions` are
  // those of sEngine::create: the component's engine takes none (so no
  // debugger object); the script host may ask for one.
  explicit AutoConfigEngine(sDispatcher* hostGlobals = nullptr, uint32_t engineOptions = 0);
  ~AutoConfigEngine();
  AutoConfigEngine(const AutoConfigEngine&) = delete;
  AutoConfigEngine& operator=(const AutoConfigEngine&) = delete;

  // Null when the engine could not be made.
  sRunEngine* engine() const { return engine_; }
  // Fresh globals with the prelude (and the script last given to
  // findProxy); false when one of them failed.
  bool prepare(int32_t milliseconds);
  // The text of FindProxyForURL(url, host) for the script (UTF-8), with
  // fresh globals, the prelude and the script first; the compiled script is
  // kept for the next call with the same text. "undefined" when the script
  // fails to compile, to run or to answer in time.
  std::string findProxy(const std::string& script, const std::string& url, const std::string& host);

 private:
  sRunEngine* engine_ = nullptr;
  GlobalDispatcher* globals_ = nullptr;
  std::string script_;
  bool scriptHeld_ = false;
  bool started_ = false;
};

// The process's engine for proxy lookups.
void createProxyScriptEngine();
void releaseProxyScriptEngine();
// The answer of the script for the URL and its host; "" without an engine.
std::string runProxyScript(const std::string& script, const std::string& url, const std::string& host);

// The text as the body of a double-quoted script string: backslash, double
// quote, carriage return, line feed and zero are escaped.
std::string escapeScriptString(const std::string& text);
// The proxy list of an answer: "http://host:port" for each PROXY or SOCKS
// entry, "" for DIRECT; entries that are empty or hold a blank, CR, LF or
// zero inside their host and port are skipped.
std::vector<std::string> parseProxyAnswer(const std::string& answer);
// The host of a URL: after "scheme://" and any "user@", up to ':', '/', '?'
// or '#'.
std::string hostOfUrl(const std::string& url);

}  // namespace Vexlink
}  // namespace vantrel
