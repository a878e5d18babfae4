// The platform layer on Linux: texts from uname, the UTF-8 code page, the
// floating-point environment, number classes, the real-time and monotonic
// clocks, and the time zone through tzset and localtime_r.
#include "script/javascript/Platform.h"

#include <pthread.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "script/javascript/Encoder.h"

namespace {

constexpr double kMsPerMinute = 60000;
constexpr uint64_t kMsPerTick = 50;
constexpr int32_t kLineFeedMode = 3;
constexpr const char* kSystemCodePage = "UTF-8";

// Time-zone and daylight-saving state.
double gStandardOffset = 0;
int32_t gDaylight = -1;
bool gDaylightRead = false;
int64_t gDaylightMinute = 0;

double realClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}
sPlatformClock gClock = realClock;

uint32_t monotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  return static_cast<uint32_t>(ms);  // a 32-bit count that wraps: ticks are compared by difference
}
sPlatformMillisecondSource gTickSource = monotonicMilliseconds;
uint32_t gLastTickReading = 0;
uint64_t gTickCarry = 0;  // milliseconds added by the wraps seen so far

}  // namespace

// ---- Texts ----

void platformLoadString(sUniString& text, int32_t) { text.clear(); }

void platformOSVersionText(sUniString& text) {
  utsname name{};
  if (uname(&name) != 0) {
    text.assignNarrow("Linux", -1, asciiEncoder());
    return;
  }
  const std::string description = std::string(name.sysname) + " " + name.release + " " + name.machine;
  text.assignNarrow(description.c_str(), -1, asciiEncoder());
}

int32_t platformLineEndMode() { return kLineFeedMode; }

void platformCodePageNameFrom(const char* item, sUniString& name) {
  if (!item) {
    name.clear();
    return;
  }
  const std::string text = item[0] >= '0' && item[0] <= '9' ? std::string("CP") + item : std::string(item);
  name.assignNarrow(text.c_str(), -1, asciiEncoder());
}

void platformCodePageName(sUniString& name) { platformCodePageNameFrom(kSystemCodePage, name); }

bool platformAboutBox(const sUniString&) { return false; }

// ---- Numbers ----

void platformResetFPU() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetenv(FE_DFL_ENV);
}

double platformNaN() {
  const uint64_t bits = 0xFFFFFFFF7FFFFFFFull;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

int32_t platformClassifyNumber(double x) {
  switch (std::fpclassify(x)) {
    case FP_NAN:
      return kPlatformNumberNaN;
    case FP_INFINITE:
      return std::signbit(x) ? kPlatformNumberMinusInfinity : kPlatformNumberPlusInfinity;
    case FP_ZERO:
      return std::signbit(x) ? kPlatformNumberMinusZero : kPlatformNumberFinite;
    default:
      return kPlatformNumberFinite;
  }
}

// ---- Time ----

int32_t platformInitTimeZone(bool set) {
  if (!set) return 0;
  tzset();
  // glibc's `timezone` is the standard time's offset in seconds west; the
  // engine keeps whole minutes west in milliseconds.
  gStandardOffset = static_cast<double>(timezone / 60) * kMsPerMinute;
  if (!daylight) return 0;
  return platformDaylightAt(platformNow()) == 1 ? 2 : 1;
}

double platformStandardOffset() { return gStandardOffset; }

int32_t platformDaylightAt(double milliseconds) {
  // time_t holds any finite time value of a date; others have no answer.
  if (!(std::fabs(milliseconds) < 1e18)) return -1;
  const time_t seconds = static_cast<time_t>(std::floor(milliseconds / 1000));
  tm local{};
  if (!localtime_r(&seconds, &local) || local.tm_isdst < 0) return -1;
  return local.tm_isdst > 0 ? 1 : 0;
}

double platformNow() { return gClock(); }

int32_t platformDaylightNow() {
  const double now = platformNow();
  const int64_t minute = static_cast<int64_t>(std::floor(now / kMsPerMinute));
  if (!gDaylightRead || minute != gDaylightMinute) {
    gDaylightRead = true;
    gDaylightMinute = minute;
    const int32_t state = platformDaylightAt(now);
    if (state >= 0) gDaylight = state;  // a failed reading keeps the last state
  }
  return gDaylight;
}

uint32_t platformTicks() {
  const uint32_t reading = gTickSource();
  if (reading < gLastTickReading) gTickCarry += uint64_t(1) << 32;
  gLastTickReading = reading;
  return static_cast<uint32_t>((gTickCarry + reading) / kMsPerTick);
}

sPlatformMillisecondSource platformSetTickSource(sPlatformMillisecondSource source) {
  sPlatformMillisecondSource previous = gTickSource;
  gTickSource = source ? source : monotonicMilliseconds;
  gLastTickReading = 0;
  gTickCarry = 0;
  return previous == monotonicMilliseconds ? nullptr : previous;
}

sPlatformClock platformSetClock(sPlatformClock clock) {
  sPlatformClock previous = gClock;
  gClock = clock ? clock : realClock;
  return previous == realClock ? nullptr : previous;
}

// ---- Threads ----

namespace {

// The lowest address of the calling thread's stack (the stack grows down),
// read once per thread; 0 when the system cannot tell.
uintptr_t stackLimit() {
  thread_local uintptr_t limit = [] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return uintptr_t(0);
    void* low = nullptr;
    size_t size = 0;
    uintptr_t found = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) found = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attributes);
    return found;
  }();
  return limit;
}

}  // namespace

bool platformStackRoom(const void* here) {
  const uintptr_t low = stackLimit();
  const uintptr_t at = reinterpret_cast<uintptr_t>(here);
  if (low == 0 || at <= low) return true;
  return at - low > kPlatformStackReserve;
}

void platformSleepMilliseconds(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  timespec delay{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}
