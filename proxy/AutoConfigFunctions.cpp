// The auto-config functions. Every function reads its arguments as texts (or
// their decimal integers) and never fails: an unusable argument gives false,
// or the address "0.0.0.0". Names resolve through the platform layer, and
// "now" is the script engine's clock, so that tests answer both. shExpMatch
// matches with the engine's regular-expression searcher under the engine's
// time limit, each pattern compiled once.
#include "proxy/AutoConfigFunctions.h"

#include <netinet/in.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/NoCase.h"
#include "script/core/Engine.h"
#include "script/core/Errors.h"
#include "platform/Sockets.h"
#include "script/javascript/ClassSupport.h"
#include "script/javascript/Encoder.h"
#include "script/javascript/Platform.h"

namespace vantrel {
namespace Vexlink {

namespace {

const char* const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kGmt = "GMT";
constexpr const char* kNoAddress = "0.0.0.0";

// Argument i as narrow text (a missing argument is undefined: its text).
std::string text(sCallContext* c, int32_t i) { return jsArgument(c, i).asString().toNarrow(systemEncoder()); }
// Argument i read as a decimal integer ("9.5" gives 9, other text 0).
int number(sCallContext* c, int32_t i) { return std::atoi(text(c, i).c_str()); }

bool isDottedNumber(const std::string& s) {
  for (char ch : s)
    if (!(ch == '.' || (ch >= '0' && ch <= '9'))) return false;
  return true;
}

// The address of dotted text; all ones when the text is no address.
uint32_t addressOf(const std::string& s) {
  in_addr address{};
  if (!platform::parseDottedAddress(s.c_str(), &address)) return 0xFFFFFFFFu;
  return address.s_addr;
}

// Now, as local time or UTC; false when the clock gives none.
bool now(bool gmt, std::tm& fields) {
  const double ms = platformNow();
  if (!std::isfinite(ms)) return false;
  const time_t seconds = static_cast<time_t>(std::floor(ms / 1000));
  return gmt ? gmtime_r(&seconds, &fields) != nullptr : localtime_r(&seconds, &fields) != nullptr;
}

void setBoolean(sCallContext* c, bool b) { c->result->setBoolean(b); }

void isPlainHostName(sCallContext* c) { setBoolean(c, text(c, 0).find('.') == std::string::npos); }

void dnsDomainIsHandler(sCallContext* c) { setBoolean(c, autoconfig::dnsDomainIs(text(c, 0), text(c, 1))); }

void localHostOrDomainIsHandler(sCallContext* c) {
  setBoolean(c, autoconfig::localHostOrDomainIs(text(c, 0), text(c, 1)));
}

void isResolvable(sCallContext* c) {
  platform::HostEntry entry;
  setBoolean(c, platform::resolveHost(text(c, 0).c_str(), entry) == 0 && !entry.addresses.empty());
}

void dnsResolve(sCallContext* c) { c->result->setString(sUniString(autoconfig::resolveFirst(text(c, 0)).c_str())); }

void myIpAddress(sCallContext* c) { c->result->setString(sUniString(autoconfig::resolveFirst("localhost").c_str())); }

void isInNetHandler(sCallContext* c) { setBoolean(c, autoconfig::isInNet(text(c, 0), text(c, 1), text(c, 2))); }

void dnsDomainLevels(sCallContext* c) {
  int32_t dots = 0;
  for (char ch : text(c, 0)) dots += ch == '.';
  c->result->setInteger(dots);
}

void weekdayRange(sCallContext* c) {
  const int32_t n = jsArgumentCount(c);
  if (n == 0) return setBoolean(c, false);
  const int32_t first = autoconfig::dayIndex(text(c, 0));
  if (first < 0) return setBoolean(c, false);
  int32_t last = -1;
  bool gmt = false;
  if (n >= 2) {
    const std::string second = text(c, 1);
    last = autoconfig::dayIndex(second);
    if (last < 0) {
      if (second != kGmt) return setBoolean(c, false);
      gmt = true;
    }
  }
  if (n >= 3 && text(c, 2) == kGmt) gmt = true;
  std::tm today{};
  if (!now(gmt, today)) return setBoolean(c, false);
  if (last < 0) return setBoolean(c, today.tm_wday == first);
  // Forward through the week from the first day: today before the last day
  // is passed.
  for (int32_t day = first, steps = 0; steps < 7; day = (day + 1) % 7, steps++) {
    if (day == today.tm_wday) return setBoolean(c, true);
    if (day == last) return setBoolean(c, false);
  }
  setBoolean(c, false);
}

// The argument count without a final "GMT", and whether it was there.
int32_t countWithoutGmt(sCallContext* c, bool& gmt) {
  int32_t n = jsArgumentCount(c);
  gmt = n > 0 && text(c, n - 1) == kGmt;
  return gmt ? n - 1 : n;
}

// a <= b, comparing (year, month, day) or (hour, minute, second) in turn.
bool notAfter(int a1, int a2, int a3, int b1, int b2, int b3) {
  if (a1 != b1) return a1 < b1;
  if (a2 != b2) return a2 < b2;
  return a3 <= b3;
}

void dateRange(sCallContext* c) {
  bool gmt = false;
  const int32_t n = countWithoutGmt(c, gmt);
  std::tm today{};
  if (n <= 0 || !now(gmt, today)) return setBoolean(c, false);
  const int day = today.tm_mday, month = today.tm_mon, year = today.tm_year + 1900;
  const std::string first = text(c, 0);
  enum { kDay, kMonth, kYear } form;
  if (first.empty() || !(first[0] >= '0' && first[0] <= '9'))
    form = kMonth;
  else
    form = std::atoi(first.c_str()) < 32 ? kDay : kYear;
  auto monthAt = [&](int32_t i) { return autoconfig::monthIndex(text(c, i)); };
  bool answer = false;
  if (n == 1) {
    answer = form == kDay ? day == number(c, 0) : form == kMonth ? month == monthAt(0) : year == number(c, 0);
  } else if (n == 2) {
    if (form == kMonth) {
      const int32_t m1 = monthAt(0), m2 = monthAt(1);
      answer = m1 >= 0 && m2 >= 0 && m1 <= month && month <= m2;
    } else {
      const int value = form == kDay ? day : year;
      answer = number(c, 0) <= value && value <= number(c, 1);
    }
  } else if (n == 4 && form == kDay) {
    const int32_t m1 = monthAt(1), m2 = monthAt(3);
    answer = m1 >= 0 && m2 >= 0 && notAfter(m1, number(c, 0), 0, month, day, 0) &&
             notAfter(month, day, 0, m2, number(c, 2), 0);
  } else if (n == 4 && form == kMonth) {
    const int32_t m1 = monthAt(0), m2 = monthAt(2);
    answer = m1 >= 0 && m2 >= 0 && notAfter(number(c, 1), m1, 0, year, month, 0) &&
             notAfter(year, month, 0, number(c, 3), m2, 0);
  } else if (n == 6 && form == kDay) {
    const int32_t m1 = monthAt(1), m2 = monthAt(4);
    answer = m1 >= 0 && m2 >= 0 && notAfter(number(c, 2), m1, number(c, 0), year, month, day) &&
             notAfter(year, month, day, number(c, 5), m2, number(c, 3));
  }
  setBoolean(c, answer);
}

void timeRange(sCallContext* c) {
  bool gmt = false;
  const int32_t n = countWithoutGmt(c, gmt);
  std::tm time{};
  if (n <= 0 || !now(gmt, time)) return setBoolean(c, false);
  const int hour = time.tm_hour, minute = time.tm_min, second = time.tm_sec;
  bool answer = false;
  if (n == 1) {
    answer = hour == number(c, 0);
  } else if (n == 2) {
    answer = number(c, 0) <= hour && hour <= number(c, 1);
  } else if (n == 4) {
    answer = notAfter(number(c, 0), number(c, 1), 0, hour, minute, 0) &&
             notAfter(hour, minute, 0, number(c, 2), number(c, 3), 0);
  } else if (n == 6) {
    answer = notAfter(number(c, 0), number(c, 1), number(c, 2), hour, minute, second) &&
             notAfter(hour, minute, second, number(c, 3), number(c, 4), number(c, 5));
  }
  setBoolean(c, answer);
}

// The engine's continue check stops the search (the time limit) and is put
// back as it was afterwards, whatever search runs around this one.
class EngineSearchStop {
 public:
  explicit EngineSearchStop(sRunEngine* engine) : previous_(sRegExp::continueCheck(&previousContext_)) {
    sRegExp::setContinueCheck(check, engine);
  }
  ~EngineSearchStop() { sRegExp::setContinueCheck(previous_, previousContext_); }
  EngineSearchStop(const EngineSearchStop&) = delete;
  EngineSearchStop& operator=(const EngineSearchStop&) = delete;

 private:
  static bool check(void* engine) { return static_cast<sRunEngine*>(engine)->checkContinue(); }
  void* previousContext_ = nullptr;
  reContinueCheck previous_;
};

// shExpMatch(str, shexp): both read as texts (the pattern first).
void shExpMatch(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const sUniString pattern = jsToString(c, jsArgument(c, 1));
  if (!engine->canContinue()) return;
  const sUniString text = jsToString(c, jsArgument(c, 0));
  if (!engine->canContinue()) return;
  std::unique_ptr<sRegExp> scratch;
  GlobalDispatcher* globals = dynamic_cast<GlobalDispatcher*>(c->dispatcher);
  sRegExp* expression = globals ? globals->shellExpression(pattern, scratch) : nullptr;
  if (!expression) {
    scratch.reset(new sRegExp(autoconfig::shellPatternExpression(pattern)));
    expression = scratch.get();
  }
  if (expression->errorPosition() >= 0) return setBoolean(c, false);
  expression->setCurrentIndex(0);
  bool found;
  {
    EngineSearchStop stop(engine);
    found = expression->exec(text, false, false);
  }
  expression->clearCaptures();
  const sRegExp::StopReason why = expression->stopReason();
  if (why != sRegExp::kNotStopped && why != sRegExp::kStoppedByCheck && engine->canContinue()) {
    engine->raiseError(kErrRange, sUniString(u"shExpMatch: pattern too complex"), -1);
    return;
  }
  setBoolean(c, found);
}

const sNativeMember kMembers[] = {
    {"isPlainHostName", 1, 0x20, isPlainHostName},
    {"dnsDomainIs", 1, 0x20, dnsDomainIsHandler},
    {"localHostOrDomainIs", 1, 0x20, localHostOrDomainIsHandler},
    {"isResolvable", 1, 0x20, isResolvable},
    {"isInNet", 1, 0x20, isInNetHandler},
    {"dnsResolve", 1, 0x20, dnsResolve},
    {"myIpAddress", 1, 0x20, myIpAddress},
    {"dnsDomainLevels", 1, 0x20, dnsDomainLevels},
    {"weekdayRange", 1, 0x20, weekdayRange},
    {"dateRange", 1, 0x20, dateRange},
    {"timeRange", 1, 0x20, timeRange},
    {"shExpMatch", 2, 0x20, shExpMatch},
    {nullptr, 0, 0, nullptr},
};

}  // namespace

GlobalDispatcher::GlobalDispatcher(sDispatcher* parent) : sDispatcher(parent) {
  addClassName(u"MyGlobalObject");
  addTable(0, kMembers);
}

GlobalDispatcher::~GlobalDispatcher() = default;

sRegExp* GlobalDispatcher::shellExpression(const sUniString& pattern, std::unique_ptr<sRegExp>& scratch) {
  std::u16string key(pattern.chars(), static_cast<size_t>(pattern.length()));
  const auto found = shellExpressions_.find(key);
  if (found != shellExpressions_.end()) return found->second.get();
  std::unique_ptr<sRegExp> made(new sRegExp(autoconfig::shellPatternExpression(pattern)));
  if (key.size() > kMaxShellPatternUnits) {
    scratch = std::move(made);
    return scratch.get();
  }
  if (shellExpressions_.size() >= kMaxShellPatterns || shellUnits_ + key.size() > kMaxShellPatternUnits) {
    shellExpressions_.clear();
    shellUnits_ = 0;
  }
  shellUnits_ += key.size();
  return shellExpressions_.emplace(std::move(key), std::move(made)).first->second.get();
}

namespace autoconfig {

// A suffix test, ASCII case ignored: "corp.example.com.evil.test" is not in
// ".corp.example.com".
bool dnsDomainIs(const std::string& host, const std::string& domain) {
  if (domain.size() > host.size()) return false;
  return equalsNoCase(host.substr(host.size() - domain.size()), domain);
}

// The host itself, or a host without a domain that is the first label of
// hostdom.
bool localHostOrDomainIs(const std::string& host, const std::string& hostdom) {
  if (equalsNoCase(host, hostdom)) return true;
  if (host.find('.') != std::string::npos || hostdom.size() <= host.size()) return false;
  return hostdom[host.size()] == '.' && equalsNoCase(hostdom.substr(0, host.size()), host);
}

std::string resolveFirst(const std::string& name) {
  platform::HostEntry entry;
  if (platform::resolveHost(name.c_str(), entry) != 0 || entry.addresses.empty()) return kNoAddress;
  char buffer[32];
  const char* dotted = platform::formatAddress(entry.addresses[0], buffer, sizeof buffer);
  return dotted && *dotted ? std::string(dotted) : std::string(kNoAddress);
}

bool isInNet(const std::string& host, const std::string& pattern, const std::string& mask) {
  const std::string address = isDottedNumber(host) ? host : resolveFirst(host);
  const uint32_t m = addressOf(mask);
  return (m & addressOf(address)) == (m & addressOf(pattern));
}

int32_t dayIndex(const std::string& name) {
  for (int32_t i = 0; i < 7; i++)
    if (name == kDays[i]) return i;
  return -1;
}

int32_t monthIndex(const std::string& name) {
  for (int32_t i = 0; i < 12; i++)
    if (name == kMonths[i]) return i;
  return -1;
}

sUniString shellPatternExpression(const sUniString& pattern) {
  // The characters an expression reads otherwise than as themselves.
  const std::u16string_view special(u"\\^$.|+()[]{}/");
  sUniString expression(u"^");
  for (int32_t i = 0; i < pattern.length(); i++) {
    const sUniChar c = pattern.charAt(i);
    if (c == u'*') {
      expression.appendChars(u".*");
    } else if (c == u'?') {
      expression.appendChar(u'.');
    } else {
      if (special.find(c) != std::u16string_view::npos) expression.appendChar(u'\\');
      expression.appendChar(c);
    }
  }
  expression.appendChar(u'$');
  return expression;
}

}  // namespace autoconfig

}  // namespace Vexlink
}  // namespace vantrel
