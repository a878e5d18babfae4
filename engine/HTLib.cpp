// Start and shut-down of the protocol engine: the application name and
// version, the process-wide user profile, the trace-output callback, and the
// order in which the engine's process-wide records are torn down.
#include "engine/HTLib.h"

#include <cstring>

#include "engine/HTAnchor.h"
#include "engine/HTChannl.h"
#include "engine/HTDNS.h"
#include "engine/HTFormat.h"
#include "engine/HTHost.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTProt.h"
#include "engine/HTString.h"
#include "engine/HTUTree.h"
#include "engine/HTUser.h"

namespace {

constexpr const char* kUnknownAppName = "UNKNOWN";
constexpr const char* kUnknownAppVersion = "0.0";
// The user name of the engine's own profile; the mail address comes from the
// environment, this only names the profile.
constexpr const char* kEngineUserName = "vexlink";

bool gInitialized = false;
char* gAppName = nullptr;
char* gAppVersion = nullptr;
HTUserProfile* gUserProfile = nullptr;
HTTraceCallback* gTraceCallback = nullptr;

// A heap copy with every white-space character replaced by "_", so that the
// texts can stand in a product token.
char* tokenCopy(const char* text) {
  char* copy = nullptr;
  HTSACopy(&copy, text);
  for (char* p = copy; p && *p; ++p)
    if (HTAscii_isspace(static_cast<unsigned char>(*p))) *p = '_';
  return copy;
}

}  // namespace

int HTLibInit(const char* appName, const char* appVersion) {
  if (gInitialized) return 1;
  if (appName) gAppName = tokenCopy(appName);
  if (appVersion) gAppVersion = tokenCopy(appVersion);
  gUserProfile = HTUserProfile_new(kEngineUserName, nullptr);
  HTUserProfile_localize(gUserProfile);
  gInitialized = true;
  return 1;
}

int HTLibTerminate() {
  if (!gInitialized) return 1;
  HTNet_killAll();
  HTHost_deleteAll();
  HTChannel_deleteAll();
  HTMemory_free(gAppName);
  HTMemory_free(gAppVersion);
  gAppName = nullptr;
  gAppVersion = nullptr;
  // Atoms go, but the coding and conversion registrations stay and keep
  // valid atoms of their names.
  HTFormat_resetAtoms();
  HTDNS_deleteAll();
  HTAnchor_deleteAll(nullptr);
  HTProtocol_deleteAll();
  HTUserProfile_delete(gUserProfile);
  gUserProfile = nullptr;
  HTUTree_deleteAll();
  gInitialized = false;
  return 1;
}

int HTLib_isInitialized() { return gInitialized ? 1 : 0; }

const char* HTLib_appName() { return gAppName ? gAppName : kUnknownAppName; }

const char* HTLib_appVersion() { return gAppVersion ? gAppVersion : kUnknownAppVersion; }

HTUserProfile* HTLib_userProfile() { return gUserProfile; }

void HTTrace_setCallback(HTTraceCallback* callback) { gTraceCallback = callback; }

HTTraceCallback* HTTrace_getCallback() { return gTraceCallback; }
