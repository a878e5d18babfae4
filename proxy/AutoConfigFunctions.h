// The auto-config functions that proxy auto-config scripts call: host-name
// tests, name resolution, the address test and the day, date and time
// ranges, offered as the global functions of the auto-config engine by the
// dispatcher "MyGlobalObject".
#pragma once

#include <cstdint>
#include <string>

#include "script/core/Dispatcher.h"

namespace vantrel {
namespace Vexlink {

class GlobalDispatcher : public sDispatcher {
 public:
  // A parent dispatcher adds its members beside these (the script host's
  // own functions).
  explicit GlobalDispatcher(sDispatcher* parent = nullptr);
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

}  // namespace autoconfig

}  // namespace Vexlink
}  // namespace vantrel
