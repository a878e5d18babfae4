// The day, date and time ranges of the auto-config functions at fixed
// moments, through the script host's --now (the platform layer's clock seam)
// and a time zone ten hours east of Greenwich, so that local time and GMT
// fall on different days, months and hours: every day of one week, a month
// boundary and midnight in both forms, a year's end and a leap day, and the
// argument forms that answer false.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kEast = "XST-10";  // local time is UTC + 10 h, no daylight saving
constexpr const char* kUtc = "UTC0";

// One answer per expression, in order, of the functions at that moment.
std::vector<std::string> answersAt(const std::string& zone, const std::string& now,
                                   const std::vector<std::string>& expressions) {
  const std::string file = testing::TempDir() + "/ranges-" + std::to_string(getpid()) + ".js";
  {
    std::ofstream script(file);
    for (const std::string& e : expressions) script << "print(" << e << ");\n";
  }
  const char* js = std::getenv("VEXLINK_JS");
  std::vector<std::string> lines;
  if (js == nullptr) return lines;
  const std::string command = "TZ='" + zone + "' '" + js + "' --now '" + now + "' '" + file + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  std::remove(file.c_str());
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Expect {
  const char* expression;
  const char* answer;
};

void expectAt(const std::string& zone, const std::string& now, const std::vector<Expect>& table) {
  std::vector<std::string> expressions;
  for (const Expect& e : table) expressions.push_back(e.expression);
  const std::vector<std::string> got = answersAt(zone, now, expressions);
  ASSERT_EQ(got.size(), table.size()) << "TZ=" << zone << " --now " << now << ": " << (got.empty() ? "" : got[0]);
  for (size_t i = 0; i < table.size(); i++)
    EXPECT_EQ(got[i], table[i].answer) << table[i].expression << " at " << now << " (TZ=" << zone << ")";
}

class TimeRanges : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("VEXLINK_JS"), nullptr) << "run through ctest"; }
};

TEST_F(TimeRanges, WeekdayRangesOnEveryDayOfAWeek) {
  // Monday 1 April 2024 to Sunday 7 April, at noon local time: each mask
  // holds the answer of Monday first.
  struct Row {
    const char* expression;
    const char* mask;
  };
  const Row rows[] = {
      {"weekdayRange('MON', 'FRI')", "TTTTTFF"},        {"weekdayRange('FRI', 'MON')", "TFFFTTT"},
      {"weekdayRange('SAT', 'SUN')", "FFFFFTT"},        {"weekdayRange('SUN', 'SAT')", "TTTTTTT"},
      {"weekdayRange('THU', 'WED')", "TTTTTTT"},        {"weekdayRange('WED')", "FFTFFFF"},
      {"weekdayRange('WED', 'WED')", "FFTFFFF"},        {"weekdayRange('SUN')", "FFFFFFT"},
      {"weekdayRange('TUE', 'THU', 'GMT')", "FTTTFFF"},
  };
  for (int day = 0; day < 7; day++) {
    std::vector<Expect> table;
    for (const Row& r : rows) table.push_back({r.expression, r.mask[day] == 'T' ? "true" : "false"});
    expectAt(kEast, "2024-04-0" + std::to_string(day + 1) + " 12:00:00", table);
  }
}

TEST_F(TimeRanges, LocalMidnightOfAMonthIsStillTheDayBeforeInGmt) {
  // Monday 1 April 2024, 00:00:00 local: Sunday 31 March, 14:00:00 GMT.
  expectAt(kEast, "2024-04-01 00:00:00",
           {
               {"weekdayRange('MON')", "true"},
               {"weekdayRange('MON', 'GMT')", "false"},
               {"weekdayRange('SUN', 'GMT')", "true"},
               {"weekdayRange('SAT', 'SUN')", "false"},
               {"weekdayRange('SAT', 'SUN', 'GMT')", "true"},
               {"dateRange(1)", "true"},
               {"dateRange(31, 'GMT')", "true"},
               {"dateRange('APR')", "true"},
               {"dateRange('APR', 'GMT')", "false"},
               {"dateRange('MAR', 'GMT')", "true"},
               {"dateRange(31, 'MAR', 1, 'APR')", "true"},
               {"dateRange(1, 'APR', 30, 'APR', 'GMT')", "false"},
               {"dateRange(1, 'APR', 2024, 1, 'APR', 2024)", "true"},
               {"dateRange(1, 'APR', 2024, 1, 'APR', 2024, 'GMT')", "false"},
               {"dateRange(31, 'MAR', 2024, 31, 'MAR', 2024, 'GMT')", "true"},
               {"dateRange('MAR', 2024, 'APR', 2024)", "true"},
               {"dateRange('JAN', 2024, 'MAR', 2024)", "false"},
               {"dateRange('JAN', 2024, 'MAR', 2024, 'GMT')", "true"},
               {"timeRange(0)", "true"},
               {"timeRange(0, 'GMT')", "false"},
               {"timeRange(14, 'GMT')", "true"},
               {"timeRange(0, 0, 0, 30)", "true"},
               {"timeRange(0, 0, 0, 0, 0, 0)", "true"},
               {"timeRange(0, 0, 1, 23, 59, 59)", "false"},
               {"timeRange(13, 59, 14, 0, 'GMT')", "true"},
               {"timeRange(23, 0)", "false"},  // ranges do not wrap past midnight
               {"timeRange(23, 59, 59, 0, 0, 0)", "false"},
           });
}

TEST_F(TimeRanges, TheLastSecondOfAMonth) {
  // Sunday 31 March 2024, 23:59:59 local: 13:59:59 GMT the same day.
  expectAt(kEast, "2024-03-31 23:59:59",
           {
               {"weekdayRange('SUN')", "true"},
               {"weekdayRange('MON')", "false"},
               {"dateRange(31)", "true"},
               {"dateRange('MAR')", "true"},
               {"dateRange(31, 'MAR', 1, 'APR')", "true"},
               {"dateRange(1, 'APR', 30, 'APR')", "false"},
               {"timeRange(23)", "true"},
               {"timeRange(12, 23)", "true"},
               {"timeRange(13, 'GMT')", "true"},
               {"timeRange(23, 59, 59, 23, 59, 59)", "true"},
               {"timeRange(0, 0, 0, 23, 59, 58)", "false"},
               {"timeRange(23, 59, 0, 0)", "false"},
           });
}

TEST_F(TimeRanges, GmtMidnightOfAMonth) {
  // Monday 1 April 2024, 10:00:00 local is 00:00:00 GMT; a second earlier
  // it is Sunday 31 March 23:59:59 GMT.
  expectAt(kEast, "2024-04-01 10:00:00",
           {
               {"weekdayRange('MON', 'GMT')", "true"},
               {"dateRange('APR', 'GMT')", "true"},
               {"dateRange(1, 'GMT')", "true"},
               {"timeRange(0, 'GMT')", "true"},
               {"timeRange(0, 0, 0, 0, 0, 0, 'GMT')", "true"},
               {"timeRange(10)", "true"},
           });
  expectAt(kEast, "2024-04-01 09:59:59",
           {
               {"weekdayRange('SUN', 'GMT')", "true"},
               {"weekdayRange('MON', 'GMT')", "false"},
               {"dateRange(31, 'MAR', 2024, 31, 'MAR', 2024, 'GMT')", "true"},
               {"dateRange('APR', 'GMT')", "false"},
               {"timeRange(23, 'GMT')", "true"},
               {"timeRange(23, 59, 59, 23, 59, 59, 'GMT')", "true"},
               {"timeRange(9)", "true"},
           });
}

TEST_F(TimeRanges, TheEndOfAYear) {
  expectAt(kUtc, "2023-12-31 23:59:59Z",
           {
               {"dateRange(2023)", "true"},
               {"dateRange(2024)", "false"},
               {"dateRange(2023, 2024)", "true"},
               {"dateRange('DEC')", "true"},
               {"dateRange('NOV', 'DEC')", "true"},
               {"dateRange('DEC', 'JAN')", "false"},  // no wrap into the next year
               {"dateRange(31, 'DEC', 1, 'JAN')", "false"},
               {"dateRange(31, 'DEC', 2023, 1, 'JAN', 2024)", "true"},
               {"dateRange('DEC', 2023, 'JAN', 2024)", "true"},
               {"weekdayRange('SUN')", "true"},
               {"timeRange(23, 59, 0, 23, 59, 59)", "true"},
           });
  expectAt(kUtc, "2024-01-01 00:00:00Z",
           {
               {"dateRange(2024)", "true"},
               {"dateRange(1)", "true"},
               {"dateRange('JAN')", "true"},
               {"dateRange(1, 'JAN')", "false"},  // a day form: 'JAN' is read as the day 0
               {"dateRange(31, 'DEC', 2023, 1, 'JAN', 2024)", "true"},
               {"dateRange(1, 'JAN', 2024, 31, 'DEC', 2024)", "true"},
               {"dateRange(2, 'JAN', 2024, 31, 'DEC', 2024)", "false"},
               {"weekdayRange('MON')", "true"},
               {"timeRange(0)", "true"},
               {"timeRange(0, 0, 0, 0)", "true"},
           });
}

TEST_F(TimeRanges, ALeapDay) {
  expectAt(kUtc, "2024-02-29 12:00:00Z",
           {
               {"dateRange(29)", "true"},
               {"dateRange('FEB')", "true"},
               {"dateRange(28, 'FEB', 1, 'MAR')", "true"},
               {"dateRange(1, 'MAR', 31, 'MAR')", "false"},
               {"dateRange(29, 'FEB', 2024, 29, 'FEB', 2024)", "true"},
               {"weekdayRange('THU')", "true"},
           });
}

TEST_F(TimeRanges, ArgumentsAreReadAsTextsAndIntegers) {
  // Saturday 10 February 2024, 12:00:10 UTC.
  expectAt(kUtc, "2024-02-10 12:00:10Z",
           {
               {"dateRange('feb')", "false"},  // names are upper case
               {"dateRange('Feb')", "false"},
               {"weekdayRange('SAT', 'gmt')", "false"},  // neither a day nor "GMT"
               {"weekdayRange('SAT', 'SAT', 'GMT')", "true"},
               {"weekdayRange('SUN', 'FRI', 'GMT')", "false"},
               {"timeRange('12')", "true"},
               {"timeRange(12.9)", "true"},  // the integer part
               {"timeRange('x')", "false"},  // no number: 0
               {"dateRange(10.5)", "true"},
               {"dateRange('2024')", "true"},
               {"dateRange(32)", "false"},  // 32 and more are years
               {"dateRange(31, 'GMT')", "false"},
               {"timeRange(12, 'GMT', 'x')", "false"},  // three arguments
               {"dateRange()", "false"},
               {"dateRange('GMT')", "false"},
               {"weekdayRange('GMT')", "false"},
           });
}

}  // namespace
