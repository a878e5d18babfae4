// The date-text parser and the texts of the daylight-saving rules: the
// written forms it reads, the faults that make a date invalid, the zone
// table, and the engine's continue check stopping long texts. Local times
// are read in UTC (TZ=UTC0), which the tests set for their own executable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "script/core/Engine.h"
#include "script/javascript/DateText.h"
#include "script/javascript/JsEngine.h"
#include "script/javascript/Platform.h"

namespace {

// Feeds texts to the date parser and the daylight-rule parser and compares the records with
// literal times in milliseconds since 1970, or with the texts written back from them. Local times
// hang on process-wide state, the TZ variable and the standard offset read from it, so the suite
// sets both once and the test that changes them puts them back at its end. Most parses run without
// an engine; the last test supplies one that counts continue checks and then refuses, to show that
// a stopped parse leaves nothing valid.
constexpr double kInvalid = NAN;
constexpr double kDay = 86400000;
constexpr double kHour = 3600000;

class DateTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The order matters: the variable is set first, then the platform takes up the zone, then the
    // standard offset is read from it. Changing TZ alone would leave the earlier zone in use.
    setenv("TZ", "UTC0", 1);
    platformInitTimeZone(true);
    jsDateReadStandardOffset();
  }
};

// Folds the record's valid flag into the result, so one number carries both outcomes and NaN
// stands for an invalid date.
double parse(const std::u16string& text) {
  jsDateTime record;
  jsParseDateText(sUniString(text.c_str(), static_cast<int32_t>(text.size())), record, nullptr);
  return record.valid ? record.time : kInvalid;
}

// Cuts each unit down to a char, which garbles units such as U+3000. It serves failure messages
// only, never a comparison.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST_F(DateTextTest, WrittenFormsItReads) {
  // Parts may run over and carry: 25:70 is 26:10, and 0 Jan 2000 is 31 December 1999. A first
  // number above 12 is taken as the day, so 13/05/2020 and 05/13/2020 agree. Years below 100 count
  // from 1900, while 100 is the year 100. An offset is subtracted: 10:00 GMT+0100 is 09:00 UTC.
  const struct {
    std::u16string text;
    // A text with a clock time and no date counts from 1 January 1970, so "1:30 PM" gives 13.5
    // hours, 48600000.
    double time;
  } cases[] = {
      {u"", 0},
      {u"x", 0},  // a single letter means nothing
      {u"13/05/2020", 1589328000000},
      {u"05/13/2020", 1589328000000},
      {u"5-13-2020", 1589328000000},
      {u"5/ 13/ 2020", 1589328000000},
      {u"12/31/99", 946598400000},
      {u"1995-12-25", -1218931200000},  // day 1995 of December 1925
      {u"1:30 PM", 13.5 * kHour},
      {u"1:30pm", 13.5 * kHour},
      {u"12:00 AM", 0},
      {u"12:15 PM", 12.25 * kHour},
      {u"11:59:59 am", 11 * kHour + 59 * 60000 + 59000},
      {u"23:59:59", 23 * kHour + 59 * 60000 + 59000},
      {u"25:70", 26 * kHour + 10 * 60000},
      {u"Dec 25, 1995 10:00 PST", 819914400000},
      {u"Dec 25, 1995 10:00 GMT+0100", 819882000000},
      {u"Dec 25, 1995 10:00 GMT-0100", 819882000000 + 2 * kHour},
      {u"Dec 25, 1995 10:00 GMT+0199", 819882000000},  // minutes of 60 or more count as 0
      {u"Dec 25, 1995 10:00 gmt+0130", 819882000000 - 30 * 60000},
      {u"Mon, 25 Dec 1995 13:30:00 GMT", 819898200000},
      {u"Monday, 25 December 1995 13:30:00 UT", 819898200000},
      {u"Thu Jan 01, 00:00:00 GMT-0000 1970", 0},
      {u"Thu Jan 1, 00:00:00 UTC-0500 1970", 5 * kHour},
      {u"TuesDay, 05 Jan 2021 03:04:05 GMT", 1609815845000},
      {u"(a comment) 2020", 1577836800000},
      {u"((nested) comment) 2020", 1577836800000},
      {u"2020 (never closed", 1577836800000},
      {u"Ma 1 1999", 925516800000},   // December down to January: May before March
      {u"Ju 1 2021", 1625097600000},  // July before June
      {u"Sept 1 2021", 1630454400000},
      {u"1 Sep 2021", 1630454400000},
      {u"2021 1 Sep", 1630454400000},
      {u"0 Jan 2000", 946598400000},
      {u"Jan 1 99", 915148800000},
      {u"Jan 1 100", -59011459200000},
      {u"Jan 1 2020 Wed", 1577836800000},
      {u"Jan\u00A01\u30002020", 1577836800000},
      {u"Jan 1 2020 EST", 1577836800000 + 5 * kHour},
      {u"Jan 1 2020 MESZ", 1577836800000 - 2 * kHour},
      {u"Jan 1 2020 NST", 1577836800000 + 3.5 * kHour},
      {u"Jan 1 2020 ME", 1577836800000 - kHour},  // the first zone it begins: MET
      {u"Jan 1 2020 a.m.", kInvalid},
  };
  for (const auto& c : cases) {
    const double got = parse(c.text);
    // NaN is unequal even to itself, so an expected fault needs its own test; EXPECT_EQ would fail
    // on a correct result.
    if (std::isnan(c.time))
      EXPECT_TRUE(std::isnan(got)) << narrow(c.text) << " gave " << got;
    else
      EXPECT_EQ(got, c.time) << narrow(c.text);
  }
}

TEST_F(DateTextTest, FaultsMakeTheDateInvalid) {
  // Several are a small step from a form that is read: "Sept" begins September but "Janx" begins
  // no month, GMT+0100 is read but GMT+01 is not, and +0100 needs a zone name before it.
  const std::u16string faults[] = {
      u"13:30 PM",    u"1/2",
      u"1/2/",        u"1/2/3/4",
      u"/1/2",        u"1:",
      u"1:x",         u"1:00 2:00",
      u"Jan Feb 1",   u"1 2 3",
      u"2020 2021",   u"1/2/2020 3",
      u"3 1/2/2020",  u"GMT EST",
      u"GMT+01",      u"+0100",
      u"AM",          u"Janx 1 2020",
      u"Sep. 1",      u"1995.5",
      u"#",           u"Dec 25, 1995 10:00 XYZ",
      u"-5 Jan 2020", u"Jan 1 2020 Zulu",
  };
  for (const auto& text : faults) EXPECT_TRUE(std::isnan(parse(text))) << narrow(text);
}

TEST_F(DateTextTest, EveryZoneNameWithItsOffset) {
  // The zone table as the parser must know it: name, minutes west.
  const struct {
    std::u16string name;
    // Minutes to add to the written time to reach UTC, so zones east of Greenwich are negative.
    int32_t west;
  } zones[] = {
      {u"YST", 540}, {u"PST", 480}, {u"MST", 420}, {u"CST", 360},    {u"EST", 300},     {u"AST", 240},
      {u"NST", 210}, {u"GMT", 0},   {u"UTC", 0},   {u"UT", 0},       {u"WET", 0},       {u"MET", -60},
      {u"MEZ", -60}, {u"YDT", 480}, {u"PDT", 420}, {u"MDT", 360},    {u"CDT", 300},     {u"EDT", 240},
      {u"ADT", 180}, {u"NDT", 150}, {u"BST", -60}, {u"WETDST", -60}, {u"METDST", -120}, {u"MESZ", -120},
  };
  for (const auto& z : zones) {
    // PST gives 86400000 + 480 * 60000 = 115200000. Starting from 2 January keeps the eastern
    // zones above zero too: MESZ gives 79200000.
    EXPECT_EQ(parse(u"Jan 2 1970 00:00 " + z.name), kDay + z.west * 60000.0) << narrow(z.name);
  }
}

TEST_F(DateTextTest, LocalTextsFollowTheZoneAndHugeYearsAreInvalid) {
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  platformInitTimeZone(true);
  jsDateReadStandardOffset();
  // Noon in July is daylight time, four hours behind UTC, so 16:00 UTC; the January noon below is
  // standard time and becomes 17:00 UTC.
  EXPECT_EQ(parse(u"Jul 4 2021 12:00"), 1625414400000);
  EXPECT_EQ(parse(u"Jan 15 2021 12:00"), 1610730000000);
  // The year 300000 lies beyond the 8.64e15 milliseconds either side of 1970 that script dates
  // cover. The digit runs below overflow integers and must not wrap into a plausible year or hour.
  EXPECT_TRUE(std::isnan(parse(u"Jan 1 300000")));
  EXPECT_TRUE(std::isnan(parse(u"Jan 1 99999999999999999999999")));
  EXPECT_TRUE(std::isnan(parse(u"Jan 1 2020 99999999999999999999:00")));
  // Restores UTC for tests that run later in this process. The checks above are EXPECTs, so this
  // line is reached even when one fails; an ASSERT would return before it.
  SetUpTestSuite();
}

TEST_F(DateTextTest, TextFormsOfEachFlavour) {
  jsDateTime record;
  record.setFromNumber(1609815845000, false);  // a Tuesday, 03:04:05 UTC
  const struct {
    uint32_t flavour;
    const char16_t* text;
    // The capital D in "TuesDay" is part of the expected text, and the parser reads this same text
    // back in the first test.
    const char16_t* utc;
  } cases[] = {
      {kFlavourMozi, u"Tue Jan 05, 03:04:05 GMT-0000 2021", u"TuesDay, 05 Jan 2021 03:04:05 GMT"},
      {kFlavourEcma, u"Tue Jan 05, 03:04:05 GMT-0000 2021", u"TuesDay, 05 Jan 2021 03:04:05 GMT"},
      {kFlavourKrth, u"Tue Jan 05, 03:04:05 GMT-0000 2021", u"TuesDay, 05 Jan 2021 03:04:05 GMT"},
      {kFlavourMicr, u"Tue Jan 5, 03:04:05 UTC-0000 2021", u"TuesDay, 5 Jan 2021 03:04:05 UTC"},
  };
  // The first three flavours agree; kFlavourMicr writes the day without a leading zero and UTC in
  // place of GMT.
  for (const auto& c : cases) {
    EXPECT_TRUE(jsDateToString(record, c.flavour).equals(c.text));
    EXPECT_TRUE(jsDateToUTCString(record, c.flavour).equals(c.utc));
    EXPECT_TRUE(jsDateToDateString(record, c.flavour)
                    .equals(c.flavour == kFlavourMicr ? u"Tue Jan 5, 2021" : u"Tue Jan 05, 2021"));
    EXPECT_TRUE(jsDateToTimeString(record, c.flavour).equals(u"03:04:05 GMT-0000") ||
                jsDateToTimeString(record, c.flavour).equals(u"03:04:05 UTC-0000"));
  }
  record.setInvalid();
  EXPECT_TRUE(jsDateToString(record, kFlavourMozi).equals(u"Invalid Date"));
  EXPECT_TRUE(jsDateToDateString(record, kFlavourMozi).equals(u"Invalid Date"));
  EXPECT_TRUE(jsDateToTimeString(record, kFlavourMozi).equals(u"Invalid Date"));
  EXPECT_TRUE(jsDateToString(record, kFlavourMicr).equals(u"NaN"));
  EXPECT_TRUE(jsDateToTimeString(record, kFlavourMicr).equals(u"NaN"));
  // The UTC form reads NaN even in the flavour whose other forms say "Invalid Date".
  EXPECT_TRUE(jsDateToUTCString(record, kFlavourMozi).equals(u"NaN"));
}

// A text that cannot be read gives a rule that is not set, which jsDaylightRuleText writes as
// "Invalid".
jsDaylightRule rule(const std::u16string& text) {
  jsDaylightRule r;
  jsParseDaylightRule(sUniString(text.c_str(), static_cast<int32_t>(text.size())), r, nullptr);
  return r;
}

TEST_F(DateTextTest, DaylightRuleTexts) {
  // After a weekday the number is a week of the month, so 9 drops to 5; without one it is a day of
  // the month and 9 stays. Hours end at 23 and minutes at 59.
  const struct {
    std::u16string text;
    const char16_t* readBack;
  } cases[] = {
      {u"Sunday March 9 2:00", u"Sunday March 5 02:00"},  // the week lowered to the last
      {u"Sunday March 0 2:00", u"Invalid"},
      {u"sun mar 2 2:00", u"Sunday March 2 02:00"},
      {u"TUESDAY NOV 1 23:59", u"TuesDay November 1 23:59"},
      {u"March 9 2:00", u"March 9 02:00"},
      {u"  October   31   0:00  ", u"October 31 00:00"},
      {u"October 31", u"Invalid"},  // the number is also the last token: 31:00
      {u"October 31 7", u"October 31 07:00"},
      {u"March 9 24:00", u"Invalid"},
      {u"March 9 2:60", u"Invalid"},
      {u"March 9 -1:00", u"Invalid"},
      {u"Mars 9 2:00", u"Invalid"},
      {u"Sunday 9 2:00", u"Invalid"},
      {u"9 March 2:00", u"Invalid"},
      {u"", u"Invalid"},
  };
  for (const auto& c : cases) {
    const sUniString text = jsDaylightRuleText(rule(c.text));
    EXPECT_TRUE(text.equals(c.readBack)) << narrow(c.text) << " read back as " << text.toNarrow();
  }
  const jsDaylightRule r = rule(u"Saturday April 3 1:30");
  EXPECT_TRUE(r.set);
  // Weekdays count from Sunday as 0 and months from January as 0, but the week number is kept as
  // written. The time is held in minutes: 1:30 is 60 + 30 = 90.
  EXPECT_EQ(r.weekday, 6);
  EXPECT_EQ(r.month, 3);
  EXPECT_EQ(r.number, 3);
  EXPECT_EQ(r.minutes, 90);
}

// An engine whose continue check says stop after a number of calls.
class CountingEngine : public jsEngine {
 public:
  explicit CountingEngine(int allowed) : allowed_(allowed) {}
  // The refusing call is counted too: with 1000 allowed, calls 1 to 1000 say go on and call 1001
  // says stop.
  bool checkContinue() override { return ++calls <= allowed_; }
  int calls = 0;

 private:
  int allowed_;
};

TEST_F(DateTextTest, LongTextsAnswerTheContinueCheck) {
  // The library must be up before an engine is made, and the inner block destroys the engines
  // before sTerminate is called.
  ASSERT_TRUE(sInitialize(nullptr, 0));
  {
    // Each text holds over a million units of one kind, so the parser spends its time in a single
    // run: open comments, digits, blanks or the letters of a word.
    const std::u16string texts[] = {std::u16string(1 << 20, u'('), std::u16string(1 << 20, u'1'),
                                    std::u16string(1 << 20, u' '), u"Jan" + std::u16string(1 << 20, u'a')};
    for (const auto& t : texts) {
      // A new engine for each text, so the count starts again at 0.
      CountingEngine engine(1000);
      jsDateTime record;
      jsParseDateText(sUniString(t.c_str(), static_cast<int32_t>(t.size())), record, &engine);
      EXPECT_FALSE(record.valid) << "stopped: invalid";
      EXPECT_EQ(engine.calls, 1001) << "the check that said stop was the last one";
    }
    CountingEngine engine(1000);
    jsDaylightRule r;
    // The front alone is a complete rule, yet a stop in the blanks after it must still leave the
    // rule unset.
    const std::u16string blanks = u"March 9 2:00" + std::u16string(1 << 20, u' ') + u"x";
    jsParseDaylightRule(sUniString(blanks.c_str(), static_cast<int32_t>(blanks.size())), r, &engine);
    EXPECT_FALSE(r.set);
    EXPECT_EQ(engine.calls, 1001);
  }
  EXPECT_TRUE(sTerminate());
}

}  // namespace
