// The date arithmetic beneath the Date class: calendar parts of time values
// against the C library's gmtime over the whole range a date can hold, the
// composition rules, the clip, the n-th weekday, the daylight-saving
// decision (the C library, the rules scripts set, the built-in United
// States rule) and the record set from numbers. The time zone is
// process-wide, so these tests have their own executable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "script/javascript/DateTime.h"
#include "script/javascript/Platform.h"

namespace {

// Standard time lies five hours west of UTC. Daylight time runs from the second Sunday of March to
// the first Sunday of November, and both switches come at 02:00 wall-clock time, the default when
// a rule names no hour.
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";

// The environment variable has to change first, since the two calls after it take up the new zone.
// The last argument of setenv replaces an existing value, which lets a test change zones midway.
void useZone(const char* rule) {
  setenv("TZ", rule, 1);
  platformInitTimeZone(true);
  jsDateReadStandardOffset();
}

// The day of the year (January 1 counting 1) of a date in the year.
int32_t dayOfYear(double year, int32_t month, int32_t date) {
  // The difference of two day numbers counts from 0, hence the added 1. March 14, 2021 gives 31 +
  // 28 + 13 = 72 days after January 1, so 73.
  return static_cast<int32_t>(jsMakeDay(year, month, date) - jsDayFromYear(year)) + 1;
}

// The zone and the daylight rules are shared by the whole process. SetUp restores the zone because
// a test may end in another one, and TearDown drops the rules. A replaced clock is not covered:
// the test that sets one has to take it out itself.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { useZone(kEastern); }
  void TearDown() override {
    jsDateSetUsRule(false);
    // Assigning through the returned references clears the stored rules. A pair left set would
    // decide the following tests in place of the zone.
    jsDaylightStart() = jsDaylightRule();
    jsDaylightEnd() = jsDaylightRule();
  }
};

// Days are counted by flooring, not by truncation: -1 ms belongs to day -1, and one millisecond
// before -kMsPerDay already lies in day -2. The time within a day therefore stays non-negative for
// times before 1970.
TEST_F(DateTimeTest, DayAndWeekdayAroundTheEpoch) {
  EXPECT_EQ(jsDay(-1), -1);
  EXPECT_EQ(jsDay(0), 0);
  EXPECT_EQ(jsDay(kMsPerDay - 1), 0);
  EXPECT_EQ(jsDay(-kMsPerDay), -1);
  EXPECT_EQ(jsDay(-kMsPerDay - 1), -2);
  EXPECT_EQ(jsTimeWithinDay(-1), kMsPerDay - 1);
  jsDateParts p;
  ASSERT_TRUE(jsSplitTime(0, p));
  EXPECT_EQ(p.weekday, 4) << "January 1, 1970 was a Thursday";
  ASSERT_TRUE(jsSplitTime(-1, p));
  // Day -1 is the day before a Thursday, so weekday 3. Months count from 0 and dates from 1, which
  // makes December 31 read as 11 and 31.
  EXPECT_EQ(p.weekday, 3);
  EXPECT_EQ(p.year, 1969);
  EXPECT_EQ(p.month, 11);
  EXPECT_EQ(p.date, 31);
  EXPECT_EQ(p.hours, 23);
  EXPECT_EQ(p.minutes, 59);
  EXPECT_EQ(p.seconds, 59);
  EXPECT_EQ(p.milliseconds, 999);
}

// Months outside 0 to 11 carry into the year by flooring: month -13 of 2021 is two years back plus
// month 11, so December 2019. The date is then a plain count of days from the first of that month,
// so date 0 is the last day of the month before and February 29, 1900 becomes March 1.
TEST_F(DateTimeTest, MakeDayAcceptsAnyMonthAndDate) {
  const struct {
    double year, month, date;
    int32_t wantYear, wantMonth, wantDate;
  } cases[] = {
      {2021, -1, 1, 2020, 11, 1}, {2020, 12, 1, 2021, 0, 1},      {2020, 1, 30, 2020, 2, 1},
      {2021, 2, 0, 2021, 1, 28},  {2020, 2, 0, 2020, 1, 29},      {2021, -13, 1, 2019, 11, 1},
      {2021, 24, 1, 2023, 0, 1},  {2021, 0, 366, 2022, 0, 1},     {1900, 1, 29, 1900, 2, 1},
      {2000, 1, 29, 2000, 1, 29}, {1600, 1, 29, 1600, 1, 29},     {-1, 11, 31, -1, 11, 31},
      {0, 0, -364, -1, 0, 1},     {275760, 8, 13, 275760, 8, 13}, {-271821, 3, 20, -271821, 3, 20},
  };
  for (const auto& c : cases) {
    jsDateParts p;
    ASSERT_TRUE(jsSplitTime(jsMakeDay(c.year, c.month, c.date) * kMsPerDay, p));
    EXPECT_EQ(p.year, c.wantYear) << c.year << "," << c.month << "," << c.date;
    EXPECT_EQ(p.month, c.wantMonth) << c.year << "," << c.month << "," << c.date;
    EXPECT_EQ(p.date, c.wantDate) << c.year << "," << c.month << "," << c.date;
  }
  // One part that is not finite is enough to make the whole day NaN, whichever position it has.
  EXPECT_TRUE(std::isnan(jsMakeDay(NAN, 0, 1)));
  EXPECT_TRUE(std::isnan(jsMakeDay(2020, INFINITY, 1)));
  EXPECT_TRUE(std::isnan(jsMakeDay(2020, 0, -INFINITY)));
  EXPECT_TRUE(std::isfinite(jsMakeDay(1e300, 1e300, 1e300))) << "huge parts stay numbers (then the clip refuses them)";
}

// Each year has to start where the one before ends, and its first and last day have to map back to
// it. Those two days are where a year search that is off by one shows.
TEST_F(DateTimeTest, YearsFollowOneAnotherWithTheirLengthsFarBeyondTheRange) {
  for (double year = -400000; year <= 400000; year++) {
    const double first = jsDayFromYear(year);
    const double next = jsDayFromYear(year + 1);
    ASSERT_EQ(next - first, jsIsLeapYear(year) ? 366 : 365) << year;
    ASSERT_EQ(jsYearFromDay(first), year);
    ASSERT_EQ(jsYearFromDay(next - 1), year);
  }
  EXPECT_EQ(jsDayFromYear(1970), 0);
  // Thirty years of 365 days make 10950, and the leap days of 1972 to 1996 add 7.
  EXPECT_EQ(jsDayFromYear(2000), 10957);
  EXPECT_TRUE(std::isnan(jsYearFromDay(NAN)));
  EXPECT_TRUE(std::isfinite(jsYearFromDay(1e300))) << "the search ends even where whole numbers run out";
}

// The seed is fixed, so each run tests the same times and a failure can be repeated from the value
// it prints.
TEST_F(DateTimeTest, SplittingAgreesWithTheCLibraryOverTheWholeRange) {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; i++) {
    // Unsigned arithmetic wraps modulo 2^64, which this generator relies on. Only the upper bits
    // are used below, as the low bits of such a sequence repeat after short periods.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Spread over +-8.64e15, denser near the present.
    const double spread = i % 2 ? kMaxTimeValue : 4e12;
    // The shift keeps 53 bits, as many as a double holds exactly. Dividing by 2^53 gives a value
    // from 0 up to but not including 1, which is stretched to run from -spread to spread.
    const double t = std::floor((static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1) * spread);
    // The cast alone would round toward zero and put -1 ms into second 0, while it belongs to
    // second -1.
    const time_t seconds = static_cast<time_t>(std::floor(t / 1000));
    tm expected{};
    ASSERT_NE(gmtime_r(&seconds, &expected), nullptr);
    jsDateParts p;
    ASSERT_TRUE(jsSplitTime(t, p));
    ASSERT_EQ(p.year, expected.tm_year + 1900) << t;
    ASSERT_EQ(p.month, expected.tm_mon) << t;
    ASSERT_EQ(p.date, expected.tm_mday) << t;
    ASSERT_EQ(p.weekday, expected.tm_wday) << t;
    ASSERT_EQ(p.hours, expected.tm_hour) << t;
    ASSERT_EQ(p.minutes, expected.tm_min) << t;
    ASSERT_EQ(p.seconds, expected.tm_sec) << t;
    // Measuring from the floored second keeps the remainder between 0 and 999: for t = -1 it is -1
    // - (-1000) = 999.
    ASSERT_EQ(p.milliseconds, static_cast<int32_t>(t - std::floor(t / 1000) * 1000)) << t;
  }
}

TEST_F(DateTimeTest, SplittingRefusesWhatNoRecordCanHold) {
  jsDateParts p;
  // A marker that a refused split must not overwrite. All the refused calls share the one record,
  // so the single check after them covers each.
  p.year = 7;
  EXPECT_FALSE(jsSplitTime(NAN, p));
  EXPECT_FALSE(jsSplitTime(INFINITY, p));
  EXPECT_FALSE(jsSplitTime(1e300, p));
  EXPECT_FALSE(jsSplitTime(-1e17, p));
  EXPECT_EQ(p.year, 7) << "parts left as they were";
  EXPECT_TRUE(jsSplitTime(kMaxTimeValue + kMsPerDay, p)) << "a local time may lie an offset beyond the range";
}

// The limits themselves are still valid, and one millisecond beyond either of them gives NaN
// rather than the nearest limit.
TEST_F(DateTimeTest, TimeClipTruncatesWithinTheRangeOnly) {
  const struct {
    double x, want;
  } cases[] = {
      {-1.5, -1},
      {1.5, 1},
      {0, 0},
      {kMaxTimeValue, kMaxTimeValue},
      {-kMaxTimeValue, -kMaxTimeValue},
      {kMaxTimeValue + 1, NAN},
      {-kMaxTimeValue - 1, NAN},
      {INFINITY, NAN},
      {-INFINITY, NAN},
      {NAN, NAN},
  };
  for (const auto& c : cases) {
    const double got = jsTimeClip(c.x);
    // NaN compares unequal even to itself, so these rows need a check of their own.
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(got)) << c.x;
    else
      EXPECT_EQ(got, c.want) << c.x;
  }
  // Negative zero equals zero in a comparison, so the sign has to be looked at separately.
  // Truncating -0.5 would also leave a negative zero.
  EXPECT_FALSE(std::signbit(jsTimeClip(-0.0)));
  EXPECT_FALSE(std::signbit(jsTimeClip(-0.5)));
}

// Week 5 means the last such weekday, even in a month with only four: the Sundays of February 2021
// end with the 28th. May 2021 has a real fifth Monday, the 31st.
TEST_F(DateTimeTest, NthWeekdayOfMonth) {
  const struct {
    int32_t month;
    double year;
    int32_t week, weekday;
    int32_t wantDate;  // in the month
  } cases[] = {
      {2, 2021, 2, 0, 14}, {10, 2021, 1, 0, 7}, {3, 1975, 5, 0, 27}, {9, 1975, 5, 0, 26},
      {3, 1987, 1, 0, 5},  {9, 1987, 5, 0, 25}, {1, 2021, 5, 0, 28}, {1, 2020, 5, 6, 29},
      {1, 2021, 4, 1, 22}, {4, 2021, 5, 1, 31}, {0, 2000, 1, 6, 1},  {11, 2099, 5, 4, 31},
  };
  for (const auto& c : cases) {
    // The function answers with a day of the year, so the expected date is converted first: March
    // 14, 2021 becomes 73.
    EXPECT_EQ(jsNthWeekdayOfMonth(c.month, c.year, c.week, c.weekday), dayOfYear(c.year, c.month, c.wantDate))
        << "week " << c.week << " weekday " << c.weekday << " of " << c.month << "/" << c.year;
  }
}

// A UTC time value from local standard time in the Eastern zone (UTC-5).
double easternStandard(double year, int32_t month, int32_t date, int32_t hours, int32_t minutes) {
  // Five hours are added in summer too, so 12:00 in July means 13:00 on a clock showing daylight
  // time. Expected switch times in the tables below have to be read as standard time.
  return jsMakeDay(year, month, date) * kMsPerDay + jsMakeTime(hours, minutes, 0, 0) + 5 * kMsPerHour;
}

TEST_F(DateTimeTest, BuiltInRuleGivesTheYearsItsDates) {
  jsDateSetUsRule(true);
  // Daylight time starts on the last Sunday of April up to 1986 and on the first from 1987, ends
  // on the last Sunday of October, and does not occur before 1970. Both switches come at 02:00
  // standard time. March 20 and October 31, 2021 are daylight time in the zone itself, so those
  // rows show that the zone is not asked.
  const struct {
    double year;
    int32_t month, date, hours, minutes;
    bool daylight;
  } cases[] = {
      {1975, 3, 26, 12, 0, false}, {1975, 3, 27, 1, 59, false}, {1975, 3, 27, 2, 0, true},  {1975, 9, 25, 12, 0, true},
      {1975, 9, 26, 1, 59, true},  {1975, 9, 26, 2, 0, false},  {1987, 3, 4, 12, 0, false}, {1987, 3, 5, 2, 0, true},
      {1987, 9, 24, 12, 0, true},  {1987, 9, 25, 2, 0, false},  {1986, 3, 6, 12, 0, false}, {1986, 3, 27, 12, 0, true},
      {1965, 6, 1, 12, 0, false},  {1966, 6, 1, 12, 0, false},  {1969, 6, 1, 12, 0, false}, {1970, 6, 1, 12, 0, true},
      {2021, 2, 20, 12, 0, false}, {2021, 3, 4, 12, 0, true},   {2021, 9, 30, 12, 0, true}, {2021, 9, 31, 12, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsIsDaylightSaving(easternStandard(c.year, c.month, c.date, c.hours, c.minutes)), c.daylight)
        << c.year << "-" << c.month + 1 << "-" << c.date << " " << c.hours << ":" << c.minutes;
  }
}

TEST_F(DateTimeTest, TheCLibraryDecidesWithoutRulesAndBeforeTheUnsignedLimit) {
  // The zone ends daylight time at 02:00 daylight time, which is 01:00 standard time, so November
  // 7 changes between hours 0 and 1. The unsigned limit falls in February 2106. March 30 and
  // October 27, 2110 would be daylight time by the zone's rule, and their false results show the
  // built-in rule at work.
  const struct {
    double year;
    int32_t month, date, hours;
    bool daylight;
  } cases[] = {
      {2021, 2, 14, 1, false},
      {2021, 2, 14, 2, true},
      {2021, 10, 7, 0, true},
      {2021, 10, 7, 1, false},
      {2021, 3, 1, 12, true},
      {2040, 6, 1, 12, true},
      {2105, 11, 1, 12, false},
      // Beyond 2^32 - 1 seconds the built-in rule decides (April to October).
      {2110, 2, 30, 12, false},
      {2110, 3, 6, 12, true},
      {2110, 9, 27, 12, false},
      // Local standard times before 1970 never have daylight saving.
      {1969, 6, 1, 12, false},
      {1800, 6, 1, 12, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsIsDaylightSaving(easternStandard(c.year, c.month, c.date, c.hours, 0)), c.daylight)
        << c.year << "-" << c.month + 1 << "-" << c.date << " " << c.hours << ":00";
  }
}

TEST_F(DateTimeTest, ScriptRulesDecideWhenBothAreSet) {
  // With no weekday given, number is a plain date. The period starts on October 1 at 02:00 and
  // ends on March 15 at 03:30, so it runs across the new year.
  jsDaylightRule start;
  start.number = 1;
  start.month = 9;  // October 1
  start.minutes = 120;
  start.set = true;
  jsDaylightRule end;
  end.number = 15;
  end.month = 2;  // March 15
  end.minutes = 210;
  end.set = true;
  jsDaylightStart() = start;
  const double july = easternStandard(2021, 6, 1, 12, 0);
  // July 1 lies outside the scripted period but inside the zone's, so the answer tells which of
  // the two decided.
  EXPECT_TRUE(jsIsDaylightSaving(july)) << "one rule alone changes nothing";
  jsDaylightEnd() = end;
  const struct {
    int32_t month, date, hours, minutes;
    bool daylight;
  } cases[] = {
      {0, 10, 12, 0, true}, {2, 15, 3, 29, true}, {2, 15, 3, 30, false},  {6, 1, 12, 0, false},
      {9, 1, 1, 59, false}, {9, 1, 2, 0, true},   {11, 31, 23, 59, true}, {2, 14, 23, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsIsDaylightSaving(easternStandard(2021, c.month, c.date, c.hours, c.minutes)), c.daylight)
        << "2021-" << c.month + 1 << "-" << c.date << " " << c.hours << ":" << c.minutes;
  }
  jsDateSetUsRule(true);
  EXPECT_TRUE(jsIsDaylightSaving(july)) << "__usdst__ prefers the built-in rule";
}

TEST_F(DateTimeTest, WeekdayRulesCountWeeksOfTheMonth) {
  jsDaylightRule start;
  start.number = 2;
  start.month = 2;
  start.weekday = 0;  // the second Sunday of March
  start.minutes = 120;
  start.set = true;
  // The copy carries over the Sunday, the 120 minutes and the set mark, so only week and month
  // differ. With a weekday present, number counts weeks, and 5 picks October 31 in 2021.
  jsDaylightRule end = start;
  end.number = 5;
  end.month = 9;  // the last Sunday of October
  jsDaylightStart() = start;
  jsDaylightEnd() = end;
  EXPECT_FALSE(jsIsDaylightSaving(easternStandard(2021, 2, 14, 1, 59)));
  EXPECT_TRUE(jsIsDaylightSaving(easternStandard(2021, 2, 14, 2, 0)));
  EXPECT_TRUE(jsIsDaylightSaving(easternStandard(2021, 9, 31, 1, 59)));
  EXPECT_FALSE(jsIsDaylightSaving(easternStandard(2021, 9, 31, 2, 0)));
  EXPECT_FALSE(jsIsDaylightSaving(easternStandard(2021, 10, 1, 12, 0))) << "the rules, not the zone's November end";
}

// The offset is what has to be added to local time to get UTC, so it is positive west of
// Greenwich. An invalid record holds NaN in both fields, and setting a proper number makes it
// valid again.
TEST_F(DateTimeTest, RecordFromNumbers) {
  jsDateTime record;
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.time, 0);
  EXPECT_EQ(record.offset, 5 * kMsPerHour);
  record.setFromNumber(NAN, false);
  EXPECT_FALSE(record.valid);
  EXPECT_TRUE(std::isnan(record.time));
  EXPECT_TRUE(std::isnan(record.offset));
  record.setFromNumber(0, false);
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.time, 0);
  EXPECT_EQ(record.offset, 5 * kMsPerHour);
  // July 4, 2021 12:00 local: the standard offset, then the daylight hour.
  const double local = jsMakeDay(2021, 6, 4) * kMsPerDay + 12 * kMsPerHour;
  record.setFromNumber(local, true);
  EXPECT_EQ(record.time, local + 4 * kMsPerHour);
  EXPECT_EQ(record.offset, 4 * kMsPerHour);
  EXPECT_EQ(record.localTime(), local);
  // The same moment given as UTC has to find the same offset as it did from local time.
  record.setFromNumber(local + 4 * kMsPerHour, false);
  EXPECT_EQ(record.offset, 4 * kMsPerHour);
}

// The clip applies after a local time has been moved to UTC. The upper limit taken as local time
// ends up beyond the range, while the lower limit moves five hours inward. A local time five hours
// and one millisecond below the lower limit misses it by that millisecond.
TEST_F(DateTimeTest, EveryStoredTimeValueIsClipped) {
  const struct {
    double x;
    bool local;
    bool valid;
  } cases[] = {
      {kMaxTimeValue, false, true},
      {-kMaxTimeValue, false, true},
      {kMaxTimeValue + 1, false, false},
      {-kMaxTimeValue - 1, false, false},
      {kMaxTimeValue, true, false},  // + 5 hours west
      {-kMaxTimeValue, true, true},
      {-kMaxTimeValue - 5 * kMsPerHour - 1, true, false},
      {1e300, false, false},
      {-1e300, true, false},
      {INFINITY, false, false},
      {-INFINITY, true, false},
      {jsMakeDay(300000, 0, 1) * kMsPerDay, true, false},
      {jsMakeDay(-300000, 0, 1) * kMsPerDay, false, false},
  };
  for (const auto& c : cases) {
    jsDateTime record;
    record.setFromNumber(c.x, c.local);
    EXPECT_EQ(record.valid, c.valid) << c.x << (c.local ? " local" : " UTC");
    if (c.valid) {
      EXPECT_LE(std::fabs(record.time), kMaxTimeValue);
    }
  }
}

double gNow = 0;
// A plain function has nowhere to keep its answer, so the time lives in a global that the test
// changes between calls.
double fixedClock() { return gNow; }

TEST_F(DateTimeTest, NowComesFromThePlatformClock) {
  platformSetClock(fixedClock);
  gNow = 1625414400000.0;  // 2021-07-04 16:00 UTC, in daylight saving
  jsDateTime record;
  record.setNow();
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.time, gNow);
  EXPECT_EQ(record.offset, 4 * kMsPerHour);
  gNow = 1610731800000.0;  // 2021-01-15, another minute: the state is read again
  record.setNow();
  EXPECT_EQ(record.time, gNow);
  EXPECT_EQ(record.offset, 5 * kMsPerHour);
  // The fixture does not undo the clock. The checks above are all EXPECT, which carry on after a
  // failure, so this line is still reached; an ASSERT could leave the fixed clock to later tests.
  platformSetClock(nullptr);
}

TEST_F(DateTimeTest, ZonesWithoutDaylightSavingStayStandardUpToTheUnsignedLimit) {
  useZone("UTC0");
  EXPECT_FALSE(jsIsDaylightSaving(jsMakeDay(2021, 6, 1) * kMsPerDay));
  EXPECT_FALSE(jsIsDaylightSaving(jsMakeDay(2105, 6, 1) * kMsPerDay));
  // Past 2^32 - 1 seconds the built-in rule decides even here, as it did
  // where the C library's time had 32 bits.
  EXPECT_TRUE(jsIsDaylightSaving(jsMakeDay(2110, 6, 1) * kMsPerDay));
  // A zone east of Greenwich has a negative offset, here ten hours. Its daylight time runs from
  // October to April across the new year, so January is inside it and July outside.
  useZone("AEST-10AEDT,M10.1.0,M4.1.0/3");
  EXPECT_EQ(jsDateStandardOffset(), -10 * kMsPerHour);
  EXPECT_TRUE(jsIsDaylightSaving(jsMakeDay(2021, 0, 15) * kMsPerDay));
  EXPECT_FALSE(jsIsDaylightSaving(jsMakeDay(2021, 6, 15) * kMsPerDay));
}

}  // namespace
