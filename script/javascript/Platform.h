// The operating-system services of the script engine, behind plain functions
// so that the rest of the engine stays platform-free: module data, extension
// libraries beside the engine's module, texts, clock, time zone, ticks, the
// system code page, the floating-point unit and number classes. Linux build.
#pragma once

#include <cstdint>

#include "script/core/UniString.h"

// ---- Module data and extension libraries ----

// With a module handle: keeps it and the about-dialog resource id. With
// none (library stop): frees every extension library loaded by
// platformLoadLibrary and the list that held them.
void platformInit(void* module, int32_t dialogId);
void* platformModule();
int32_t platformAboutDialogId();

// Loads the library `name` + ".so" from the folder of the file that holds
// the script engine (an absolute path only; the name must not hold a
// folder), requires its "getVersion" (answer with the top bit cleared at
// most 0x20037) and the export `entry`, calls the entry with `argument` and
// puts its answer in `result` (0 first). A library already loaded is used
// again; a newly loaded one that fails the checks is freed.
bool platformLoadLibrary(const sUniString& name, const sUniString& entry, void* argument, void*& result);
// The extension libraries now loaded.
int32_t platformLoadedLibraryCount();

// The signatures the exports must have.
extern "C" {
typedef uint32_t (*sLibVersionProc)();
typedef void* (*sLibEntryProc)(void* argument);
}

// The highest engine-library version an extension may be built for.
constexpr uint32_t kPlatformLibraryMaxVersion = 0x20037;

// One loaded extension library: its path is the string's text; destroying
// it frees the module.
class sLibInfo : public sUniString {
 public:
  sLibInfo(const sUniString& path, void* handle) : sUniString(path), handle(handle) {}
  ~sLibInfo() override;
  sLibInfo(const sLibInfo&) = delete;
  sLibInfo& operator=(const sLibInfo&) = delete;

  void* handle;
};

// ---- Texts ----

// Empties the string: this component carries no message texts, so messages
// come from the host.
void platformLoadString(sUniString& text, int32_t id);
// A description of the operating system: "<system> <release> <machine>" from
// uname, e.g. "Linux 6.1.0-18-amd64 x86_64".
void platformOSVersionText(sUniString& text);
// The native line ends as a line-end mode of sUniString::convertLineEnds: 3,
// a line feed.
int32_t platformLineEndMode();
// The system's code-page name: "UTF-8" on this platform.
void platformCodePageName(sUniString& name);
// The naming rule for a system code-page item: a number gives "CP" followed
// by it, any other text stays as it is; read as ASCII.
void platformCodePageNameFrom(const char* item, sUniString& name);

// The about box: this platform shows no dialog boxes, so the debugger's
// about box shows nothing. Answers whether anything was shown (never).
bool platformAboutBox(const sUniString& text);

// ---- Numbers ----

// Resets the floating-point environment: no exception flags, round to
// nearest.
void platformResetFPU();
// The engine's NaN: the quiet NaN whose 64 bits are 0xFFFFFFFF7FFFFFFF.
double platformNaN();

constexpr int32_t kPlatformNumberFinite = 1;  // zero and denormals included
constexpr int32_t kPlatformNumberNaN = 2;
constexpr int32_t kPlatformNumberPlusInfinity = 4;
constexpr int32_t kPlatformNumberMinusInfinity = 8;
constexpr int32_t kPlatformNumberMinusZero = 16;
int32_t platformClassifyNumber(double x);

// ---- Time ----

// With `set`: runs the C library's time-zone set-up (TZ) and keeps the
// standard offset, minutes west of Greenwich times 60000. Answers 0 when the
// zone has no daylight saving (and without `set`), 1 when it is in standard
// time now, 2 in daylight time.
int32_t platformInitTimeZone(bool set);
// The kept standard offset in milliseconds west (0 until set).
double platformStandardOffset();
// The current UTC time in whole milliseconds since 1970-01-01.
double platformNow();
// 1 when daylight saving is in force now, 0 when not, -1 before any
// successful reading; read again at most once per minute of platformNow.
int32_t platformDaylightNow();
// The C library's daylight-saving flag of the local time at a UTC time in
// milliseconds (whole seconds count): 1, 0, or -1 when it cannot tell.
int32_t platformDaylightAt(double milliseconds);
// 50-millisecond units of a 32-bit millisecond count of the monotonic clock,
// carried across the count's wraps.
uint32_t platformTicks();

// ---- Threads ----

// Whether the calling thread's stack has room for more engine work below
// `here` (an address on that stack): true while more than 256 KiB remain.
// Deeply nested script calls and compilations end with an error instead of
// exhausting the native stack, whatever the stack size of the host's thread.
bool platformStackRoom(const void* here);
constexpr size_t kPlatformStackReserve = 256 * 1024;
// Sleeps the calling thread.
void platformSleepMilliseconds(int32_t milliseconds);

// ---- Test hooks ----

// Replaces the 32-bit millisecond count behind platformTicks (null: the
// monotonic clock) and starts the carry afresh; answers the previous source.
typedef uint32_t (*sPlatformMillisecondSource)();
sPlatformMillisecondSource platformSetTickSource(sPlatformMillisecondSource source);
// Replaces the UTC clock behind platformNow (null: the real-time clock);
// answers the previous one.
typedef double (*sPlatformClock)();
sPlatformClock platformSetClock(sPlatformClock clock);
