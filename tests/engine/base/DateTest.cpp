// HTTP dates: the accepted forms, field ranges, years after 2020, daylight
// saving, fixed English names whatever the locale, and message identifiers.
// Its own executable: it changes TZ and the C library's locale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "engine/HTUser.h"
#include "engine/HTWWWStr.h"

namespace {

constexpr time_t kRfcExample = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// tzset makes the C library read TZ again. The setting holds for the whole process, so a test that
// picks another zone goes back to UTC0 before it ends.
void setZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

TEST(HTGetTimeZoneOffset, IsSecondsEastOfUtcAndKept) {
  setZone("EST5");
  // "EST5" means five hours west of UTC, hence -18000 seconds. The value is kept from the first
  // call on, so nothing earlier in the process may have asked for it under another zone.
  EXPECT_EQ(HTGetTimeZoneOffset(), -5 * 3600);
  setZone("UTC0");
  EXPECT_EQ(HTGetTimeZoneOffset(), -5 * 3600);  // computed once
}

struct DateCase {
  const char* text;
  time_t expected;
};

TEST(HTParseTime, OneInstantInEveryForm) {
  // The table covers the comma form with a four-digit year, the dashed form with a two-digit year,
  // the asctime form with its padded day, leading blanks, ISO with a numeric offset, lower case,
  // and a missing space after the comma.
  const DateCase cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kRfcExample}, {"Sunday, 06-Nov-94 08:49:37 GMT", kRfcExample},
      {"Sun Nov  6 08:49:37 1994", kRfcExample},      {"  Sun Nov  6 08:49:37 1994", kRfcExample},
      {"1994-11-06T08:49:37+00:00", kRfcExample},     {"sun, 06 nov 1994 08:49:37 gmt", kRfcExample},
      {"Sun,06 Nov 1994 08:49:37 GMT", kRfcExample},
  };
  for (const DateCase& c : cases) EXPECT_EQ(HTParseTime(c.text, nullptr, 0), c.expected) << c.text;
}

TEST(HTParseTime, IsoDateOfExactlyTwentyCharactersIsRefused) {
  // Nineteen characters of date and time plus "Z" make exactly 20; adding ".0" makes 22, and the
  // same instant is accepted.
  EXPECT_EQ(HTParseTime("1994-11-06T08:49:37Z", nullptr, 0), 0);
  EXPECT_EQ(HTParseTime("1994-11-06T08:49:37.0Z", nullptr, 0), kRfcExample);
}

TEST(HTParseTime, YearsAfter2020AndTwoDigitYears) {
  struct tm tm {};
  tm.tm_year = 2033 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 15;
  tm.tm_hour = 10;
  // timegm reads the fields as UTC whatever TZ says, so the expected value does not depend on the
  // zone. Years count from 1900 and months from 0, so 2 is March.
  const time_t t2033 = timegm(&tm);
  EXPECT_EQ(HTParseTime("Tue, 15 Mar 2033 10:00:00 GMT", nullptr, 0), t2033);
  EXPECT_EQ(HTParseTime("Tuesday, 15-Mar-33 10:00:00 GMT", nullptr, 0), t2033);
  EXPECT_EQ(HTParseTime("Tue Mar 15 10:00:00 2033", nullptr, 0), t2033);
  // This value does not fit in 32 bits with a sign, so the result has to stay a 64-bit time_t
  // throughout.
  EXPECT_EQ(HTParseTime("Fri, 01 Jan 2100 00:00:00 GMT", nullptr, 0), 4102444800);
  // Two-digit years turn at 70: 70 is 1970, 94 is 1994 and 33 is 2033. One second past the epoch
  // is used because 0 is also the answer for a failed parse.
  EXPECT_EQ(HTParseTime("Thursday, 01-Jan-70 00:00:01 GMT", nullptr, 0), 1);
  EXPECT_EQ(HTParseTime("Sunday, 06-Nov-1994 08:49:37 GMT", nullptr, 0), kRfcExample);
}

TEST(HTParseTime, DaylightSavingDoesNotShiftTheHour) {
  // A zone with summer time: both dates are universal time, one hour apart
  // from nothing but their own clock fields.
  setZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(HTParseTime("Mon, 15 Jul 2024 12:00:00 GMT", nullptr, 0), 1721044800);
  EXPECT_EQ(HTParseTime("Wed, 15 Jan 2025 12:00:00 GMT", nullptr, 0), 1736942400);
  setZone("UTC0");
}

TEST(HTParseTime, OutOfRangeFieldsAndNonDatesGiveZero) {
  // The entries go one step past a limit (hour 24, minute 60, second 60, day 0 and 32, month 13, a
  // year before 1970), leave out fields, or overflow the year. A leap second is thus refused too.
  const char* bad[] = {
      "Sun, 06 Nov 1994 24:00:00 GMT",
      "Sun, 06 Nov 1994 08:60:00 GMT",
      "Sun, 06 Nov 1994 08:49:60 GMT",
      "Sun, 00 Nov 1994 08:49:37 GMT",
      "Sun, 32 Nov 1994 08:49:37 GMT",
      "Sun, 06 Nov 1969 08:49:37 GMT",
      "Sun, 06 Nov 94",
      "Sunday, 6-Nov-94",
      "Sun Nov  6 08:49:37",
      "garbage",
      "",
      "Sun, xx Nov 1994 08:49:37 GMT",
      "1994-13-06T08:49:37+00:00",
      "Sun, 06 Nov 99999999999 08:49:37 GMT",
  };
  for (const char* text : bad) EXPECT_EQ(HTParseTime(text, nullptr, 0), 0) << text;
  EXPECT_EQ(HTParseTime(nullptr, nullptr, 0), 0);
}

TEST(HTParseTime, UnknownMonthCountsAsJanuary) {
  // "Xyz" is read as January, so the expected value is 6 January 1994 at 08:49:37 GMT.
  EXPECT_EQ(HTParseTime("Thu, 06 Xyz 1994 08:49:37 GMT", nullptr, 0), 757846177);
}

TEST(HTParseTime, DeltaSecondsAddNowOnlyWhenExpanding) {
  EXPECT_EQ(HTParseTime("120", nullptr, 0), 120);
  // The clock may tick during the call, so it is read before and after, and the result must lie
  // between the two readings plus 120.
  time_t before = time(nullptr);
  time_t got = HTParseTime("120", nullptr, 1);
  time_t after = time(nullptr);
  EXPECT_GE(got, before + 120);
  EXPECT_LE(got, after + 120);
}

TEST(HTDateTimeStr, GmtAndLocalTexts) {
  EXPECT_STREQ(HTDateTimeStr(kRfcExample, 0), "Sun, 06 Nov 1994 08:49:37 GMT");
  setZone("EST5");
  // The local text is five hours behind, 03:49:37 for 08:49:37, and carries no zone name.
  EXPECT_STREQ(HTDateTimeStr(kRfcExample, 1), "Sun, 06 Nov 1994 03:49:37");
  setZone("UTC0");
  EXPECT_STREQ(HTDateTimeStr(4102444800, 0), "Fri, 01 Jan 2100 00:00:00 GMT");
  // Formatting and parsing must undo each other, also at 2147483648, the first second that a
  // signed 32-bit time cannot hold.
  for (time_t t : {time_t{0}, kRfcExample, time_t{1700000000}, time_t{2147483648}})
    EXPECT_EQ(HTParseTime(HTDateTimeStr(t, 0), nullptr, 0), t) << t;
}

// A non-English locale, generated into a private folder when the system has
// the locale sources; C.UTF-8 otherwise.
std::string foreignLocale(const std::string& folder) {
  if (access("/usr/bin/localedef", X_OK) == 0) {
    std::string command = "localedef -i fr_FR -f UTF-8 " + folder + "/fr_FR.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) == 0) {
      // LOCPATH makes setlocale look in the private folder. If generating or selecting the locale
      // fails, control falls through to C.UTF-8 and then to "C", so the test still runs without
      // the locale sources.
      setenv("LOCPATH", folder.c_str(), 1);
      if (setlocale(LC_ALL, "fr_FR.UTF-8")) return "fr_FR.UTF-8";
    }
  }
  if (setlocale(LC_ALL, "C.UTF-8")) return "C.UTF-8";
  return "C";
}

TEST(HTDateTimeStr, EnglishNamesWhateverTheLocale) {
  char folder[] = "/tmp/vx-locale-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string used = foreignLocale(folder);
  char native[64];
  time_t t = kRfcExample;
  // strftime follows the locale, so the trace shows on failure whether foreign day and month names
  // were really in force.
  strftime(native, sizeof(native), "%a %b", gmtime(&t));
  SCOPED_TRACE("locale " + used + ", its own names: " + native);
  EXPECT_STREQ(HTDateTimeStr(kRfcExample, 0), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(HTParseTime("Sun, 06 Nov 1994 08:49:37 GMT", nullptr, 0), kRfcExample);
  EXPECT_EQ(HTParseTime("Sun Nov  6 08:49:37 1994", nullptr, 0), kRfcExample);
  // The locale belongs to the whole process and must not leak into the tests that follow.
  setlocale(LC_ALL, "C");
  std::filesystem::remove_all(folder);
}

TEST(HTMessageIdStr, AddressOrAUniqueLocalText) {
  HTUserProfile profile{};
  // A writable array, because the profile's email member takes a pointer to non-const char.
  char email[] = "user@example.test";
  profile.email = email;
  std::string id = HTMessageIdStr(&profile);
  EXPECT_EQ(id.front(), '<');
  EXPECT_NE(id.find("Zuser@example.test>"), std::string::npos);
  std::string anonymous = HTMessageIdStr(nullptr);
  EXPECT_NE(anonymous.find("Z/tmp/vx"), std::string::npos);
  std::string longAddress(200, 'a');
  profile.email = longAddress.data();
  // An address of 200 characters does not fit: the identifier is cut to 79 characters instead of
  // growing.
  EXPECT_EQ(std::string(HTMessageIdStr(&profile)).size(), 79u);
}

}  // namespace
