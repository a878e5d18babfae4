// The auto-config engine and the evaluation of a script in it, and the parse
// of the script's answer. The prelude and the script are held as the
// engine's libraries: every evaluation starts from fresh globals and runs
// both again, but neither is compiled again while its text stays the same.
#include "proxy/AutoConfig.h"

#include <cstring>

#include "proxy/AutoConfigFunctions.h"
#include "script/core/Allocator.h"
#include "script/core/Engine.h"
#include "script/javascript/Encoder.h"
#include "script/javascript/Platform.h"

namespace vantrel {
namespace Vexlink {

namespace {

// shExpMatch(str, shexp): a shell pattern matched against the whole text;
// "*" stands for any run of characters, "?" for one, every other character
// for itself. Its counters are local.
constexpr const char16_t* kPrelude =
    u"function shExpMatch(str, shexp) {\n"
    u"  var pattern = \"^\", i, c;\n"
    u"  shexp = String(shexp);\n"
    u"  for (i = 0; i < shexp.length; i++) {\n"
    u"    c = shexp.charAt(i);\n"
    u"    if (c == \"*\") pattern += \".*\";\n"
    u"    else if (c == \"?\") pattern += \".\";\n"
    u"    else if (\"\\\\^$.|+()[]{}/\".indexOf(c) >= 0) pattern += \"\\\\\" + c;\n"
    u"    else pattern += c;\n"
    u"  }\n"
    u"  return new RegExp(pattern + \"$\").test(String(str));\n"
    u"}\n";
constexpr const char16_t* kPreludeName = u"shExpMatch prelude";
constexpr const char16_t* kScriptName = u"auto-config script";
constexpr int32_t kAboutDialogId = 128;
// The limit in the engine's 50 ms ticks.
constexpr int32_t kLimitTicks = kAutoConfigTimeLimitMilliseconds / kTickMilliseconds;

AutoConfigEngine* gProcessEngine = nullptr;

sUniString fromUtf8(const std::string& text) {
  return sUniString(text.data(), static_cast<int32_t>(text.size()), systemEncoder());
}

bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

}  // namespace

AutoConfigEngine::AutoConfigEngine(sDispatcher* hostGlobals, uint32_t engineOptions) {
  if (!sInitialize(nullptr, kAboutDialogId)) return;
  started_ = true;
  getDefaultAllocator()->setLimit(kAutoConfigMemoryLimit);
  engine_ = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript, engineOptions));
  if (!engine_) return;
  globals_ = new GlobalDispatcher(hostGlobals);
  engine_->addDispatcher(globals_, true);
  engine_->addLibrary(sUniString(kPrelude), sUniString(kPreludeName), sUniString());
}

AutoConfigEngine::~AutoConfigEngine() {
  delete engine_;
  delete globals_;
  if (started_) sTerminate();
}

bool AutoConfigEngine::prepare(int32_t milliseconds) {
  if (!engine_) return false;
  engine_->clearError();
  return engine_->runLibraries(milliseconds);
}

std::string AutoConfigEngine::findProxy(const std::string& script, const std::string& url, const std::string& host) {
  if (!engine_) return std::string();
  if (!scriptHeld_ || script != script_) {
    engine_->removeLibrary(sUniString(kScriptName));
    engine_->clearError();
    engine_->addLibrary(fromUtf8(script), sUniString(kScriptName), sUniString());
    script_ = script;
    scriptHeld_ = true;
  }
  const uint32_t start = platformTicks();
  sXValue result;
  if (prepare(kAutoConfigTimeLimitMilliseconds)) {
    int32_t left = kLimitTicks - static_cast<int32_t>(platformTicks() - start);
    const std::string call =
        "FindProxyForURL(\"" + escapeScriptString(url) + "\", \"" + escapeScriptString(host) + "\")";
    engine_->evaluate(fromUtf8(call), result, left > 0 ? left : 1, kCallNumberHint, nullptr);
  }
  if (!engine_->canContinue()) result.setUndefined();
  sXValue text(result);
  return text.asString().toNarrow(systemEncoder());
}

void createProxyScriptEngine() {
  if (gProcessEngine && gProcessEngine->engine()) return;
  delete gProcessEngine;
  gProcessEngine = new AutoConfigEngine();
  if (!gProcessEngine->engine()) {
    delete gProcessEngine;
    gProcessEngine = nullptr;
  }
}

void releaseProxyScriptEngine() {
  delete gProcessEngine;
  gProcessEngine = nullptr;
}

std::string runProxyScript(const std::string& script, const std::string& url, const std::string& host) {
  if (!gProcessEngine) return std::string();
  return gProcessEngine->findProxy(script, url, host);
}

std::string escapeScriptString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::vector<std::string> parseProxyAnswer(const std::string& answer) {
  std::vector<std::string> list;
  std::string rest = answer;
  while (!rest.empty()) {
    if (startsWith(rest, "PROXY") || startsWith(rest, "SOCKS")) {
      if (rest.size() <= 6) break;  // a keyword with no host after it is no entry
      std::string after = rest.substr(6);
      const size_t semicolon = after.find(';');
      std::string entry = after.substr(0, semicolon);
      rest = semicolon == std::string::npos ? std::string() : after.substr(semicolon + 1);
      while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
      if (!entry.empty() && entry.find_first_of(std::string(" \t\r\n\0", 5)) == std::string::npos) {
        if (!startsWith(entry, "http://") && !startsWith(entry, "HTTP://")) entry = "http://" + entry;
        if (entry.size() > 7) list.push_back(entry);
      }
    } else if (startsWith(rest, "DIRECT")) {
      list.push_back(std::string());
      rest = rest.substr(6);
    } else {
      const size_t semicolon = rest.find(';');
      rest = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
    }
    const size_t text = rest.find_first_not_of(" \t");
    rest = text == std::string::npos ? std::string() : rest.substr(text);
  }
  return list;
}

std::string hostOfUrl(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace Vexlink
}  // namespace vantrel
