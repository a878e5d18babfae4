// A host built against the installed component alone: it binds the component to
// its framework, makes and hands back one transaction object, and prints the
// component's version and the file the component was loaded from.
#include <dlfcn.h>

#include <cstdio>

#include "client/Authentication.h"
#include "client/ComponentErrors.h"
#include "client/Entry.h"
#include "client/VexlinkHttp.h"

// The host framework's lookup function (the host's own library provides it).
extern "C" void* standinLookup(const char* suite, const char* selector, const char* procType);

int main() {
  if (VexlinkHttpInitialize(&standinLookup) == 0) {
    std::fputs("the component could not be initialised\n", stderr);
    return 1;
  }
  vantrel::Vexlink::Http* http = vantrel::Vexlink::Http::create();
  if (http == nullptr) {
    std::fputs("the component made no object\n", stderr);
    return 1;
  }
  http->setTimeout(5);
  http->deleteSoon();
  vantrel::Vexlink::Http::pump();
  VexlinkFlushAuthHeaders();

  // The version the library reports, which must be the one its headers give.
  const unsigned int version = VexlinkHttpVersion();
  if (version != vantrel::Vexlink::kVersion || vantrel::Vexlink::kLastComponentError != 607) {
    std::fputs("the installed headers do not match the installed library\n", stderr);
    return 1;
  }
  std::printf("%u.0.0.%u\n", vantrel::Vexlink::versionMajor(version), vantrel::Vexlink::versionBuild(version));
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&VexlinkHttpVersion), &info) != 0 && info.dli_fname != nullptr) {
    std::printf("%s\n", info.dli_fname);
  }
  VexlinkHttpTerminate();
  return 0;
}
