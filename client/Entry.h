// Where the host enters the component: the exported functions that initialise
// and terminate the library and report its version, and the module's own
// handle and path kept when the library is loaded.
#pragma once

#include <string>

#include "client/Version.h"
#include "hostbridge/HostAbi.h"
#include "platform/Export.h"

extern "C" {

// Binds the component to the host framework through the host's lookup
// function. 1 on success, 0 on failure (nothing is then owed to
// VexlinkHttpTerminate). Calls nest: each success needs one terminate.
VEXLINK_EXPORT unsigned char VexlinkHttpInitialize(QORLookupFunction lookup);
// Ends one successful initialisation; the last one lets go of the host.
VEXLINK_EXPORT void VexlinkHttpTerminate(void);
// The component's version packed as major * 2^27 + build (3.0.0.278 gives 0x18000116).
VEXLINK_EXPORT unsigned int VexlinkHttpVersion(void);
}

namespace vantrel {
namespace Vexlink {

// The packed version and its parts. Minor and revision are not packed, so they
// must stay 0, and the build must fit in the low 27 bits.
static_assert(kVersionMinor == 0 && kVersionRevision == 0, "the packed version has no minor or revision");
static_assert(kVersionBuild < (1u << 27) && kVersionMajor < (1u << 5), "the packed version's fields overflow");
constexpr unsigned int kVersion = (kVersionMajor << 27) | kVersionBuild;
constexpr unsigned int versionMajor(unsigned int packed) { return packed >> 27; }
constexpr unsigned int versionBuild(unsigned int packed) { return packed & ((1u << 27) - 1u); }

// The loaded module: its base address (the handle) and file path, recorded by
// the module entry routine; null and "" when they could not be had.
const void* moduleHandle();
const std::string& modulePath();

// Successful initialisations not yet terminated.
int initialisationCount();

}  // namespace Vexlink
}  // namespace vantrel
