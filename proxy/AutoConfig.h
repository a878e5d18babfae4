// The auto-config engine: a JavaScript engine whose global object carries
// the auto-config functions (shExpMatch among them), and nothing else of the
// host. One is made per process for proxy lookups (started at the first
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

// A whole evaluation (fresh globals, the script, the FindProxyForURL call)
// ends within this.
constexpr int32_t kAutoConfigTimeLimitMilliseconds = 10000;
// The script engine's memory is held under this while auto-config runs.
constexpr size_t kAutoConfigMemoryLimit = size_t(256) << 20;
// A longer script is not run.
constexpr size_t kMaxProxyScriptBytes = size_t(4) << 20;
// The entries of an answer that are read; a list of this many is longer
// than any one a transaction gets through.
constexpr size_t kMaxProxyAnswerEntries = 32;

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
  // Fresh globals, with the script last given to findProxy run; false when
  // either failed.
  bool prepare(int32_t milliseconds);
  // The text of FindProxyForURL(url, host) for the script (UTF-8), with
  // fresh globals and the script run first; the compiled script is
  // kept for the next call with the same text. The URL goes without its
  // user information. "undefined" when the script is longer than
  // kMaxProxyScriptBytes or fails to compile, to run or to answer in time.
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

// The proxy list of an answer, in its order: "http://host:port" for each
// PROXY or SOCKS entry (its own "http://" or "HTTP://" kept), "" for DIRECT.
// An entry that is no host with an optional port (a keyword without a blank
// after it or without a host, a blank, CR, LF or zero left inside, a port
// that is no number up to 65535, user information or a path) is skipped;
// entries beyond the first kMaxProxyAnswerEntries are not read.
std::vector<std::string> parseProxyAnswer(const std::string& answer);
// The host of a URL: after "scheme://" and any "user@", up to ':', '/', '?'
// or '#'.
std::string hostOfUrl(const std::string& url);
// The URL without the "user:password@" of its authority: the script is
// never told the credentials (it could pass them on in a name lookup).
std::string urlWithoutUserInfo(const std::string& url);

}  // namespace Vexlink
}  // namespace vantrel
