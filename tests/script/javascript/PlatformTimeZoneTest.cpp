// The platform layer's time zone under POSIX TZ rule strings: the standard
// offset kept at set-up, the answer of the set-up, and the daylight-saving
// state with its once-a-minute refresh. TZ is process-wide, so these tests
// have their own executable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "script/javascript/Platform.h"

namespace {

// Always daylight saving: from the year's first moment to past its last.
constexpr const char* kAllYearDaylight = "EST5EDT,0/0,J365/25";

void useZone(const char* rule) {
  setenv("TZ", rule, 1);
  tzset();
}

double gFixedNow = 0;
double fixedClock() { return gFixedNow; }

class PlatformTimeZoneTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platformSetClock(nullptr);
    useZone("UTC0");
    platformInitTimeZone(true);
  }
};

TEST_F(PlatformTimeZoneTest, StandardOffsetIsMinutesWestInMilliseconds) {
  const struct {
    const char* rule;
    double offset;
  } cases[] = {
      {"UTC0", 0},
      {"CET-1CEST,M3.5.0,M10.5.0/3", -3600000},
      {"EST5EDT,M3.2.0/2,M11.1.0/2", 18000000},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", -36000000},
      {"IST-5:30", -19800000},
      {"NPT-5:45", -20700000},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.rule, 1);
    platformInitTimeZone(true);
    EXPECT_EQ(platformStandardOffset(), c.offset) << c.rule;
  }
}

TEST_F(PlatformTimeZoneTest, SetUpAnswersWhetherTheZoneHasDaylightSavingNow) {
  const struct {
    const char* rule;
    int32_t answer;
  } cases[] = {{"UTC0", 0}, {"IST-5:30", 0}, {kAllYearDaylight, 2}};
  for (const auto& c : cases) {
    setenv("TZ", c.rule, 1);
    EXPECT_EQ(platformInitTimeZone(true), c.answer) << c.rule;
  }
}

TEST_F(PlatformTimeZoneTest, WithoutTheFlagNothingIsSetUp) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  platformInitTimeZone(true);
  setenv("TZ", "UTC0", 1);
  EXPECT_EQ(platformInitTimeZone(false), 0);
  EXPECT_EQ(platformStandardOffset(), -3600000);
}

TEST_F(PlatformTimeZoneTest, DaylightStateFollowsTheZoneRulesAtTheClockTime) {
  // 2021-07-01 12:00 and 2021-01-15 12:00 UTC.
  const double july = 1625140800000.0;
  const double january = 1610712000000.0;
  const struct {
    const char* rule;
    double now;
    int32_t state;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", july, 1},
      {"CET-1CEST,M3.5.0,M10.5.0/3", january, 0},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", july, 0},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", january, 1},
      {"UTC0", july, 0},
  };
  platformSetClock(fixedClock);
  for (const auto& c : cases) {
    useZone(c.rule);
    gFixedNow = c.now;  // each case lies in another minute than the one before
    EXPECT_EQ(platformDaylightNow(), c.state) << c.rule << " at " << c.now;
  }
}

TEST_F(PlatformTimeZoneTest, DaylightFlagAtAnInstant) {
  const double july = 1625140800000.0;     // 2021-07-01 12:00 UTC
  const double january = 1610712000000.0;  // 2021-01-15 12:00 UTC
  const struct {
    const char* rule;
    double at;
    int32_t flag;
  } cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", july, 1},
      {"EST5EDT,M3.2.0,M11.1.0", january, 0},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", july, 0},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", january, 1},
      {"UTC0", july, 0},
      {"EST5EDT,M3.2.0,M11.1.0", NAN, -1},
      {"EST5EDT,M3.2.0,M11.1.0", 1e300, -1},
  };
  for (const auto& c : cases) {
    useZone(c.rule);
    EXPECT_EQ(platformDaylightAt(c.at), c.flag) << c.rule << " at " << c.at;
  }
}

TEST_F(PlatformTimeZoneTest, DaylightStateIsReadAgainOnlyInANewMinute) {
  platformSetClock(fixedClock);
  gFixedNow = 1654041600000.0;  // 2022-06-01 00:00 UTC, a minute no other test uses
  useZone("UTC0");
  ASSERT_EQ(platformDaylightNow(), 0);
  useZone(kAllYearDaylight);
  gFixedNow += 59999;
  EXPECT_EQ(platformDaylightNow(), 0) << "same minute: the kept state";
  gFixedNow += 1;
  EXPECT_EQ(platformDaylightNow(), 1) << "next minute: read again";
}

}  // namespace
