// Library start and shut-down of the engine: application name and version,
// the process-wide user profile, and the trace-output callback.
#pragma once

#include <cstdarg>

#include "engine/HTUtils.h"

// Trace output (format, arguments); stored, never called by the engine.
typedef int HTTraceCallback(const char* fmt, va_list pArgs);

// Once only: stores name and version (white space as "_") and makes the user
// profile; 1.
int HTLibInit(const char* appName, const char* appVersion);
// Kills every net, deletes hosts, channels, atoms, DNS cache, anchors,
// protocols, the profile and URL trees; 1.
int HTLibTerminate();
int HTLib_isInitialized();
const char* HTLib_appName();     // "UNKNOWN" when unset
const char* HTLib_appVersion();  // "0.0" when unset
HTUserProfile* HTLib_userProfile();

void HTTrace_setCallback(HTTraceCallback* callback);
HTTraceCallback* HTTrace_getCallback();
