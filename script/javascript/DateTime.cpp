// Date arithmetic in the proleptic Gregorian calendar on time values (ECMA-262
// 3rd edition, 15.9.1), the local offset with its daylight-saving hour, and
// the daylight-saving decision.
#include "script/javascript/DateTime.h"

#include <cmath>
#include <limits>

#include "script/javascript/Platform.h"

const char16_t* const kMonthNames[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                         u"July",    u"August",   u"September", u"October", u"November", u"December"};

const char16_t* const kWeekdayNames[7] = {u"Sunday",   u"Monday", u"TuesDay", u"Wednesday",
                                          u"Thursday", u"Friday", u"Saturday"};

const jsZoneName kZoneNames[] = {
    {u"YST", 540},    {u"PST", 480},     {u"MST", 420},   {u"CST", 360}, {u"EST", 300}, {u"AST", 240}, {u"NST", 210},
    {u"GMT", 0},      {u"UTC", 0},       {u"UT", 0},      {u"WET", 0},   {u"MET", -60}, {u"MEZ", -60}, {u"YDT", 480},
    {u"PDT", 420},    {u"MDT", 360},     {u"CDT", 300},   {u"EDT", 240}, {u"ADT", 180}, {u"NDT", 150}, {u"BST", -60},
    {u"WETDST", -60}, {u"METDST", -120}, {u"MESZ", -120}, {nullptr, 0},
};
static_assert(sizeof kZoneNames / sizeof kZoneNames[0] == 25, "24 zone names and the end of the table");

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Keeps exact hour, minute and second boundaries from falling one unit short.
constexpr double kBoundaryNudge = 1e-15;
// The built-in rule: no daylight saving before 1966; the start moves from
// the last to the first Sunday of April in 1987; both switches at 2:00.
constexpr double kUsRuleFirstYear = 1966;
constexpr double kUsRuleFirstSundayYear = 1987;
constexpr int32_t kUsRuleMinutes = 120;
constexpr int32_t kApril = 3;
constexpr int32_t kOctober = 9;
// Splitting is refused beyond the stored range plus a margin for offsets.
constexpr double kMaxSplitTime = kMaxTimeValue + 2 * kMsPerDay;

const int32_t kMonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

double gStandardOffset = 0;
bool gUsRule = false;
jsDaylightRule gStart;
jsDaylightRule gEnd;

// a modulo b made non-negative (b > 0).
double positiveModulo(double a, double b) {
  double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

// The day of the year (January 1 counting 1) on which a rule falls.
int32_t ruleDay(const jsDaylightRule& rule, double year) {
  if (rule.weekday < 0) return jsMonthStart(year, rule.month) + rule.number;
  return jsNthWeekdayOfMonth(rule.month, year, rule.number, rule.weekday);
}

}  // namespace

// ---- Process-wide state ----

void jsDateReadStandardOffset() { gStandardOffset = platformStandardOffset(); }
double jsDateStandardOffset() { return gStandardOffset; }
bool jsDateUsRule() { return gUsRule; }
void jsDateSetUsRule(bool on) { gUsRule = on; }
jsDaylightRule& jsDaylightStart() { return gStart; }
jsDaylightRule& jsDaylightEnd() { return gEnd; }

// ---- Arithmetic ----

bool jsIsLeapYear(double year) {
  return std::fmod(year, 4) == 0 && (std::fmod(year, 100) != 0 || std::fmod(year, 400) == 0);
}

double jsDay(double t) { return std::floor(t * (1 / kMsPerDay)); }

double jsTimeWithinDay(double t) { return positiveModulo(t, kMsPerDay); }

double jsDayFromYear(double year) {
  return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
         std::floor((year - 1601) / 400);
}

double jsYearFromDay(double day) {
  if (!std::isfinite(day)) return kNaN;
  // The year lies between the estimates by 366-day and by 365-day years
  // (one more on each side for safety); the search narrows to the last
  // year whose first day is at or below `day`.
  double a = std::floor(day / 366) + 1970;
  double b = std::floor(day / 365) + 1970;
  double low = std::fmin(a, b) - 1;
  double high = std::fmax(a, b) + 1;
  while (high - low > 1) {
    const double middle = std::floor((low + high) / 2);
    if (middle <= low || middle >= high) break;  // beyond whole-number precision
    if (jsDayFromYear(middle) <= day)
      low = middle;
    else
      high = middle;
  }
  return low;
}

int32_t jsMonthStart(double year, int32_t month) {
  if (month < 0) month = 0;
  if (month > 12) month = 12;
  return kMonthStarts[jsIsLeapYear(year) ? 1 : 0][month];
}

double jsMakeTime(double hours, double minutes, double seconds, double milliseconds) {
  return (hours * 60 + minutes) * kMsPerMinute + seconds * kMsPerSecond + milliseconds;
}

double jsMakeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return kNaN;
  const double y = year + std::floor(month / 12);
  const double m = positiveModulo(month, 12);
  return jsDayFromYear(y) + jsMonthStart(y, static_cast<int32_t>(m)) + date - 1;
}

double jsTimeClip(double x) {
  if (!std::isfinite(x) || std::fabs(x) > kMaxTimeValue) return kNaN;
  return std::trunc(x) + 0.0;  // -0 becomes +0
}

int32_t jsNthWeekdayOfMonth(int32_t month, double year, int32_t week, int32_t weekday) {
  const int32_t start = jsMonthStart(year, month);
  const int32_t length = jsMonthStart(year, month + 1) - start;
  const double first = jsDayFromYear(year) + start;
  const int32_t firstWeekday = static_cast<int32_t>(positiveModulo(first + 4, 7));
  int32_t date = 1 + ((weekday - firstWeekday) % 7 + 7) % 7 + 7 * (week - 1);
  while (date > length) date -= 7;
  return start + date;
}

bool jsSplitTime(double t, jsDateParts& parts) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxSplitTime) return false;
  const double day = jsDay(t);
  const double year = jsYearFromDay(day);
  const int32_t inYear = static_cast<int32_t>(day - jsDayFromYear(year));
  const int32_t leap = jsIsLeapYear(year) ? 1 : 0;
  int32_t month = 11;
  while (month > 0 && kMonthStarts[leap][month] > inYear) month--;
  parts.year = static_cast<int32_t>(year);
  parts.month = month;
  parts.date = inYear - kMonthStarts[leap][month] + 1;
  parts.weekday = static_cast<int32_t>(positiveModulo(day + 4, 7));
  parts.hours = static_cast<int32_t>(positiveModulo(std::floor(t / kMsPerHour + kBoundaryNudge), 24));
  parts.minutes = static_cast<int32_t>(positiveModulo(std::floor(t / kMsPerMinute + kBoundaryNudge), 60));
  parts.seconds = static_cast<int32_t>(positiveModulo(std::floor(t / kMsPerSecond + kBoundaryNudge), 60));
  parts.milliseconds = static_cast<int32_t>(positiveModulo(t, 1000));
  return true;
}

// ---- Daylight saving ----

bool jsIsDaylightSaving(double t) {
  const double s = t - gStandardOffset;  // local standard time
  if (!std::isfinite(s) || s < 0 || s > kMaxSplitTime) return false;
  const bool scriptRules = gStart.set && gEnd.set;
  if (!gUsRule && s / 1000 < kMaxLibrarySeconds && !scriptRules) {
    const int32_t flag = platformDaylightAt(t);
    if (flag >= 0) return flag > 0;
  }
  const double day = jsDay(s);
  const double year = jsYearFromDay(day);
  const double dayOfYear = day - jsDayFromYear(year) + 1;
  const double minute = std::floor(jsTimeWithinDay(s) / kMsPerMinute);
  int32_t startDay, endDay, startMinute, endMinute;
  if (!gUsRule && scriptRules) {
    startDay = ruleDay(gStart, year);
    endDay = ruleDay(gEnd, year);
    startMinute = gStart.minutes;
    endMinute = gEnd.minutes;
  } else {
    if (year < kUsRuleFirstYear) return false;
    startDay = jsNthWeekdayOfMonth(kApril, year, year < kUsRuleFirstSundayYear ? 5 : 1, 0);
    endDay = jsNthWeekdayOfMonth(kOctober, year, 5, 0);
    startMinute = endMinute = kUsRuleMinutes;
  }
  if (dayOfYear == startDay) return minute >= startMinute;
  if (dayOfYear == endDay) return minute < endMinute;
  if (startDay > endDay) return dayOfYear < endDay || dayOfYear > startDay;  // southern rules
  return dayOfYear > startDay && dayOfYear < endDay;
}

// ---- The record ----

jsDateTime::jsDateTime() : time(0), offset(gStandardOffset), valid(true) {}

void jsDateTime::setInvalid() {
  time = kNaN;
  offset = kNaN;
  valid = false;
}

void jsDateTime::setFromNumber(double x, bool local) {
  // Every stored value stays within +-8.64e15, so that no year computed
  // from a record can overflow; the margin lets offsets move a local time
  // at the edge back into range.
  if (!std::isfinite(x) || std::fabs(x) > kMaxSplitTime) {
    setInvalid();
    return;
  }
  valid = true;
  offset = gStandardOffset;
  time = x;
  if (local) {
    time = x + gStandardOffset;
    if (jsIsDaylightSaving(time)) {
      time -= kMsPerHour;
      offset -= kMsPerHour;
    }
  } else if (jsIsDaylightSaving(x)) {
    offset -= kMsPerHour;
  }
  if (std::fabs(time) > kMaxTimeValue) setInvalid();
}

void jsDateTime::setNow() {
  time = platformNow();
  valid = true;
  offset = gStandardOffset;
  const int32_t daylight = platformDaylightNow();
  if (daylight == 1 || (daylight < 0 && jsIsDaylightSaving(time))) offset -= kMsPerHour;
}
