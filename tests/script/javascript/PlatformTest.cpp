// The platform layer's process-independent services: texts, the code-page
// name rule, the floating-point reset, the engine's NaN and the number
// classes, the clock, the tick counter across wraps of its millisecond
// source, and the kept module data.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "script/javascript/Platform.h"

namespace {

// Checks platform services against independent readings of the same facts, such as uname, the
// real-time clock and the raw bits of a double. Texts are compared through ascii(), which narrows
// unit by unit without an encoder and therefore suits only ASCII content. The tick source and the
// module are state kept by the platform layer, so the tests that set them put them back to null
// before they end.
std::string ascii(const sUniString& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
  return out;
}

TEST(PlatformTextTest, MessagesAreEmptyTheHostSuppliesThem) {
  // The string starts filled so that an empty one afterwards proves the call cleared it.
  sUniString text(u"left over");
  platformLoadString(text, 64);
  EXPECT_TRUE(text.isEmpty());
}

TEST(PlatformTextTest, OperatingSystemDescriptionNamesSystemReleaseAndMachine) {
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  sUniString text;
  platformOSVersionText(text);
  EXPECT_EQ(ascii(text), std::string(u.sysname) + " " + u.release + " " + u.machine);
}

TEST(PlatformTextTest, LineEndsAreLineFeeds) { EXPECT_EQ(platformLineEndMode(), 3); }

// Digits inside an item are not enough for the prefix: ANSI_X3.4-1968 has several and passes
// through unchanged.
TEST(PlatformCodePageTest, NumberedItemsGetTheCpPrefixOthersStay) {
  const struct {
    const char* item;
    const char* name;
  } cases[] = {
      {"1252", "CP1252"}, {"932", "CP932"}, {"UTF-8", "UTF-8"}, {"ANSI_X3.4-1968", "ANSI_X3.4-1968"}, {"", ""}};
  for (const auto& c : cases) {
    sUniString name(u"x");
    platformCodePageNameFrom(c.item, name);
    EXPECT_EQ(ascii(name), c.name) << c.item;
  }
  sUniString name;
  platformCodePageName(name);
  EXPECT_EQ(ascii(name), "UTF-8");
}

TEST(PlatformNumberTest, TheEngineNaNHasItsFixedBits) {
  const double nan = platformNaN();
  uint64_t bits;
  // Copied as bits because a NaN compares unequal even to itself, so == on the doubles could not
  // check it.
  std::memcpy(&bits, &nan, sizeof bits);
  EXPECT_EQ(bits, 0xFFFFFFFF7FFFFFFFull);
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_EQ(platformClassifyNumber(nan), kPlatformNumberNaN);
}

TEST(PlatformNumberTest, ClassesOfEveryKindOfNumber) {
  // Finite numbers share class 1 whatever their sign or size, denormals included. Negative zero
  // has class 16 to itself, which a comparison could not give, since -0.0 == 0.0.
  const struct {
    double x;
    int32_t cls;
  } cases[] = {
      {0.0, 1},
      {-0.0, 16},
      {1.5, 1},
      {-1e308, 1},
      {std::numeric_limits<double>::denorm_min(), 1},
      {-std::numeric_limits<double>::denorm_min(), 1},
      {std::numeric_limits<double>::infinity(), 4},
      {-std::numeric_limits<double>::infinity(), 8},
      {std::numeric_limits<double>::quiet_NaN(), 2},
      {-std::numeric_limits<double>::quiet_NaN(), 2},
      {std::numeric_limits<double>::signaling_NaN(), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(platformClassifyNumber(c.x), c.cls) << c.x;
}

TEST(PlatformNumberTest, ResetClearsExceptionFlagsAndRounding) {
  // Raises flags and changes the rounding first, so that the reset has something to undo.
  std::feraiseexcept(FE_DIVBYZERO | FE_INEXACT);
  std::fesetround(FE_UPWARD);
  platformResetFPU();
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

// (time() reads a coarser clock that may lag a little behind the real-time
// clock's second, so the bounds come from the real-time clock itself.)
double realTimeMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The integer division drops the part below a millisecond, so the bounds are whole numbers like
  // the value under test.
  return static_cast<double>(ts.tv_sec) * 1000 + static_cast<double>(ts.tv_nsec / 1000000);
}

TEST(PlatformClockTest, NowIsWholeMillisecondsOfTheRealTimeClock) {
  const double before = realTimeMilliseconds();
  const double now = platformNow();
  // The extra millisecond allows a strict upper bound. With all three readings at 5000 the check
  // is 5000 <= 5000 < 5001.
  const double after = realTimeMilliseconds() + 1;
  EXPECT_EQ(now, std::floor(now));
  EXPECT_GE(now, before);
  EXPECT_LT(now, after);
}

std::vector<uint32_t> gReadings;
size_t gNextReading = 0;
// Each call uses up one reading with no bounds check, so a case needs at least as many readings as
// expected ticks.
uint32_t scriptedMilliseconds() { return gReadings[gNextReading++]; }

TEST(PlatformTicksTest, TicksKeepRisingAcrossWrapsOfTheMillisecondCount) {
  // A tick is 50 ms: 49 gives 0, 50 gives 1, 1000 gives 20. A reading lower than the one before
  // counts as a wrap and adds 2^32 ms, so reading 0 after 0xFFFFFFFF gives 4294967296 / 50 =
  // 85899345 and not 0.
  const struct {
    std::vector<uint32_t> readings;
    std::vector<uint32_t> ticks;
  } cases[] = {
      {{0, 49, 50, 1000}, {0, 0, 1, 20}},
      // About to wrap, then wrapped: 2^32 ms are carried.
      {{0xFFFFFF00u, 0xFFFFFFFFu, 0x00000000u, 0x00000100u},
       {0xFFFFFF00u / 50, 0xFFFFFFFFu / 50, 0x100000000ull / 50, 0x100000100ull / 50}},
      // Two wraps.
      {{0xFFFFFFF0u, 10, 0xFFFFFFF0u, 10},
       {0xFFFFFFF0u / 50, 0x10000000Aull / 50, 0x1FFFFFFF0ull / 50, 0x20000000Aull / 50}},
  };
  for (const auto& c : cases) {
    gReadings = c.readings;
    gNextReading = 0;
    // Setting a source also drops the carried wraps: the second case ends with one, yet the third
    // expects its first reading without any. The null returned shows that the previous case
    // restored the default.
    EXPECT_EQ(platformSetTickSource(scriptedMilliseconds), nullptr);
    for (size_t i = 0; i < c.ticks.size(); ++i) EXPECT_EQ(platformTicks(), c.ticks[i]) << "reading " << i;
    EXPECT_EQ(platformSetTickSource(nullptr), scriptedMilliseconds);
  }
}

TEST(PlatformTicksTest, TheMonotonicClockNeverGoesBack) {
  uint32_t last = platformTicks();
  for (int i = 0; i < 1000; ++i) {
    const uint32_t t = platformTicks();
    // Equal values are normal here, as many calls fall within one 50 ms tick.
    EXPECT_GE(t, last);
    last = t;
  }
}

TEST(PlatformModuleTest, InitKeepsTheModuleAndStopForgetsIt) {
  int module = 0;
  platformInit(&module, 128);
  // The address of a local int serves as the module because only the pointer is compared; the
  // second init makes the platform forget it before the local goes away.
  EXPECT_EQ(platformModule(), &module);
  EXPECT_EQ(platformAboutDialogId(), 128);
  EXPECT_FALSE(platformAboutBox(sUniString(u"about"))) << "this platform shows no dialog boxes";
  platformInit(nullptr, 0);
  EXPECT_EQ(platformModule(), nullptr);
  EXPECT_EQ(platformLoadedLibraryCount(), 0);
}

}  // namespace
