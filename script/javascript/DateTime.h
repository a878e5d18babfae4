// The calendar and clock arithmetic beneath the Date class: time values
// split into calendar parts and composed from them, the local time-zone
// offset, the daylight-saving decision (the C library's local time, rules
// set by scripts, and a built-in United States rule), the record every Date
// object carries, and the month, weekday and time-zone name tables.
#pragma once

#include <cstdint>

#include "script/core/Base.h"

// A time value counts milliseconds since 1970-01-01 00:00:00 UTC; NaN is an
// invalid date.
constexpr double kMsPerSecond = 1000;
constexpr double kMsPerMinute = 60000;
constexpr double kMsPerHour = 3600000;
constexpr double kMsPerDay = 86400000;
// The largest magnitude a stored time value may have (100,000,000 days).
constexpr double kMaxTimeValue = 8.64e15;
// Beyond this many seconds of local standard time the C library is not
// asked about daylight saving (the range of an unsigned 32-bit time).
constexpr double kMaxLibrarySeconds = 4294967295.0;

// ---- The record of a Date object ----

// The native data of a Date object: the time value (UTC), the offset in
// milliseconds west of Greenwich that gives local time (local = time -
// offset; it includes the daylight-saving hour when daylight saving
// applies) and whether the date is valid.
class jsDateTime : public sBase {
 public:
  // Time 0, the standard offset, valid.
  jsDateTime();

  // Time and offset NaN, the flag clear.
  void setInvalid();
  // From a number: as local time (the standard offset and, when daylight
  // saving applies, its hour taken off) or as UTC. A value that is not
  // finite, or that ends up beyond +-8.64e15, makes the date invalid.
  void setFromNumber(double x, bool local);
  // The platform's current time and daylight-saving state.
  void setNow();
  // The local time value (time - offset; NaN when invalid).
  double localTime() const { return time - offset; }

  double time;
  double offset;
  bool valid;
};

// ---- Process-wide state ----

// One daylight-saving rule: a day of the month, or with a weekday the week
// 1 to 5 (5: the last); month 0 to 11; weekday -1 (none) or 0 (Sunday) to
// 6; minutes of the day 0 to 1439.
struct jsDaylightRule {
  int32_t number = 0;
  int32_t month = 0;
  int32_t weekday = -1;
  int32_t minutes = 0;
  bool set = false;
};

// Reads the platform's standard offset (when the Date class is made, after
// the platform's time-zone set-up).
void jsDateReadStandardOffset();
// The standard offset in milliseconds west of Greenwich.
double jsDateStandardOffset();
// The `__usdst__` flag: true makes the built-in United States rule decide.
bool jsDateUsRule();
void jsDateSetUsRule(bool on);
// The start and end rules set by scripts (both unset at start).
jsDaylightRule& jsDaylightStart();
jsDaylightRule& jsDaylightEnd();

// ---- Arithmetic ----

bool jsIsLeapYear(double year);
// floor(t / 86400000).
double jsDay(double t);
// The time within the day, 0 to 86399999.
double jsTimeWithinDay(double t);
// The day number of January 1 of the year.
double jsDayFromYear(double year);
// The year holding the day number.
double jsYearFromDay(double day);
// The day of the year (0-based) at which month 0..11 begins; month 12 gives
// the year's length.
int32_t jsMonthStart(double year, int32_t month);
// (h * 60 + m) * 60000 + s * 1000 + ms.
double jsMakeTime(double hours, double minutes, double seconds, double milliseconds);
// The day number of the date; any integer month and date are allowed
// (month 12 is January of the next year, date 0 the previous month's last
// day). NaN when a part is not finite.
double jsMakeDay(double year, double month, double date);
// A finite value of magnitude at most 8.64e15 truncated toward zero;
// anything else NaN.
double jsTimeClip(double x);
// The day of the year (January 1 counting 1) of the week-th (1 to 5, 5: the
// last) weekday (0 Sunday to 6) of month 0..11 of the year.
int32_t jsNthWeekdayOfMonth(int32_t month, double year, int32_t week, int32_t weekday);

// The calendar parts of a time value.
struct jsDateParts {
  int32_t year = 1970;
  int32_t month = 0;    // 0 to 11
  int32_t date = 1;     // 1 to 31
  int32_t weekday = 4;  // 0 Sunday to 6
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t milliseconds = 0;
};
// Splits a time value; false (parts left as they were) when it is not
// finite or lies beyond the range a record can hold.
bool jsSplitTime(double t, jsDateParts& parts);

// Whether daylight saving applies at the UTC time value.
bool jsIsDaylightSaving(double t);

// ---- Names ----

// Index 0 to 11.
extern const char16_t* const kMonthNames[12];
// Index 0 (Sunday) to 6; the third is written "TuesDay".
extern const char16_t* const kWeekdayNames[7];
// A time-zone name for the date-text parser and its offset in minutes west.
struct jsZoneName {
  const char16_t* name;
  int32_t minutesWest;
};
// The parser's zone names in table order; a null name ends the table.
extern const jsZoneName kZoneNames[];
