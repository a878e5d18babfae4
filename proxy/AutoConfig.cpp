// The auto-config engine and the evaluation of a script in it, and the parse
// of the script's answer. The script is held as the engine's library: every
// evaluation starts from fresh globals and runs it again, but it is not
// compiled again while its text stays the same.
#include "proxy/AutoConfig.h"

#include <cstdlib>
#include <cstring>

#include "proxy/AutoConfigFunctions.h"
#include "script/core/Allocator.h"
#include "script/core/Engine.h"
#include "script/javascript/Encoder.h"
#include "script/javascript/Platform.h"

namespace vantrel {
namespace Vexlink {

namespace {

constexpr const char16_t* kScriptName = u"auto-config script";
constexpr const char16_t* kEntryName = u"FindProxyForURL";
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
  if (script.size() > kMaxProxyScriptBytes) return "undefined";
  if (!scriptHeld_ || script != script_) {
    engine_->removeLibrary(sUniString(kScriptName));
    engine_->clearError();
    engine_->addLibrary(fromUtf8(script), sUniString(kScriptName), sUniString());
    script_ = script;
    scriptHeld_ = true;
  }
  const uint32_t end = platformTicks() + static_cast<uint32_t>(kLimitTicks);
  auto ticksLeft = [end]() {
    const int32_t left = static_cast<int32_t>(end - platformTicks());
    return left > 0 ? left : 1;
  };
  sXValue result;
  if (prepare(kAutoConfigTimeLimitMilliseconds)) {
    // The URL and host go to the call as values: no text of theirs is ever
    // read as code, and the function gets them exactly.
    sObject* global = engine_->getGlobalObject();
    sXValue name{sUniString(kEntryName)};
    sStaticArgs nameArgument(&name);
    sXValue function;
    if (engine_->runCall(kReasonGet, global, global, &nameArgument, function, 0, ticksLeft()) && function.isObject() &&
        function.getObject()) {
      sStaticArgs arguments;
      arguments.addString(fromUtf8(urlWithoutUserInfo(url)));
      arguments.addString(fromUtf8(host));
      engine_->runCall(kReasonCall, function.getObject(), global, &arguments, result, kCallNumberHint, ticksLeft());
    }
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

namespace {

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// A proxy entry's "host[:port]", after its optional "http://": a host, a
// port of one to five digits up to 65535 when there is a ':', and nothing
// that is no part of an authority (blanks, controls, user information, a
// path or a query).
bool isProxyAuthority(const std::string& text) {
  if (text.empty()) return false;
  for (char ch : text) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u <= ' ' || u == 0x7f || ch == '/' || ch == '\\' || ch == '@' || ch == '?' || ch == '#') return false;
  }
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return true;
  if (colon == 0) return false;
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const long number = std::strtol(port.c_str(), nullptr, 10);
  return number >= 1 && number <= 65535;
}

// The proxy URL of the text after "PROXY " or "SOCKS " up to its ';' ("" when
// it is no proxy): trailing blanks go; "http://" is put in front unless it
// (or "HTTP://") is there; a final '/' after the port is allowed.
std::string proxyEntry(std::string entry) {
  while (!entry.empty() && isBlank(entry.back())) entry.pop_back();
  std::string scheme = "http://";
  if (startsWith(entry, "http://") || startsWith(entry, "HTTP://")) {
    scheme = entry.substr(0, 7);
    entry.erase(0, 7);
  }
  if (!entry.empty() && entry.back() == '/') entry.pop_back();
  return isProxyAuthority(entry) ? scheme + entry : std::string();
}

}  // namespace

std::vector<std::string> parseProxyAnswer(const std::string& answer) {
  std::vector<std::string> list;
  const size_t size = answer.size();
  size_t at = 0;
  // One pass over the text: an answer of any length costs its length.
  while (at < size && list.size() < kMaxProxyAnswerEntries) {
    const size_t semicolon = answer.find(';', at);
    const size_t end = semicolon == std::string::npos ? size : semicolon;
    const size_t next = semicolon == std::string::npos ? size : semicolon + 1;
    const bool proxy = answer.compare(at, 5, "PROXY") == 0 || answer.compare(at, 5, "SOCKS") == 0;
    if (proxy && at + 5 < end && isBlank(answer[at + 5])) {
      // The keyword, its one separator, then host and port up to the ';'.
      const std::string entry = proxyEntry(answer.substr(at + 6, end - at - 6));
      if (!entry.empty()) list.push_back(entry);
      at = next;
    } else if (answer.compare(at, 6, "DIRECT") == 0) {
      list.push_back(std::string());
      at += 6;
    } else {
      // Anything else, a keyword without a host among it, is skipped.
      at = next;
    }
    while (at < size && isBlank(answer[at])) at++;
  }
  return list;
}

namespace {

// Where the authority of a URL stands: after "scheme://" up to '/', '?' or
// '#'.
void authorityOf(const std::string& url, size_t& start, size_t& end) {
  start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
}

}  // namespace

std::string hostOfUrl(const std::string& url) {
  size_t start = 0, end = 0;
  authorityOf(url, start, end);
  std::string authority = url.substr(start, end - start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  return authority.substr(0, authority.find(':'));
}

std::string urlWithoutUserInfo(const std::string& url) {
  size_t start = 0, end = 0;
  authorityOf(url, start, end);
  const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace Vexlink
}  // namespace vantrel
