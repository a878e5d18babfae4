// The auto-config functions that proxy auto-config scripts call: host-name
// tests, name resolution, the address test, the shell-pattern match and the
// day, date and time ranges, offered as the global functions of the
// auto-config engine by the dispatcher "MyGlobalObject".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "script/core/Dispatcher.h"
#include "script/core/RegExp.h"

namespace vantrel {
namespace Vexlink {

// The compiled expressions of shell patterns that one engine keeps.
constexpr size_t kMaxShellPatterns = 4096;
constexpr size_t kMaxShellPatternUnits = size_t(1) << 20;  // UTF-16 units of all kept patterns

class GlobalDispatcher : public sDispatcher {
 public:
  // A parent dispatcher adds its members beside these (the script host's
  // own functions).
  explicit GlobalDispatcher(sDispatcher* parent = nullptr);
  ~GlobalDispatcher() override;

  // The expression of a shell pattern, compiled at its first use and kept
  // (the patterns of a script are few and used at every lookup); a pattern
  // beyond what is kept gets an expression of its own in `scratch`.
  sRegExp* shellExpression(const sUniString& pattern, std::unique_ptr<sRegExp>& scratch);
  size_t keptShellExpressions() const { return shellExpressions_.size(); }

 private:
  std::unordered_map<std::u16string, std::unique_ptr<sRegExp>> shellExpressions_;
  size_t shellUnits_ = 0;
};

// The pieces of the functions, for tests.
namespace autoconfig {

bool dnsDomainIs(const std::string& host, const std::string& domain);
bool localHostOrDomainIs(const std::string& host, const std::string& hostdom);
// The first address of a name as dotted text, "0.0.0.0" when it has none.
std::string resolveFirst(const std::string& name);
bool isInNet(const std::string& host, const std::string& pattern, const std::string& mask);
// The day (0 SUN .. 6 SAT) or month (0 JAN .. 11 DEC) of an upper-case name,
// -1 for any other text.
int32_t dayIndex(const std::string& name);
int32_t monthIndex(const std::string& name);
// The regular expression of a shell pattern: the whole text, "*" for any run
// of characters but line ends, "?" for one such character, every other
// character for itself.
sUniString shellPatternExpression(const sUniString& pattern);

}  // namespace autoconfig

}  // namespace Vexlink
}  // namespace vantrel
