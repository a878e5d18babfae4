// The library's entry: VexlinkHttpInitialize / VexlinkHttpTerminate count
// nested initialisations around the broker client and the framework library;
// the module entry routine keeps the module's handle and path (dladdr).
#include "client/Entry.h"

#include <dlfcn.h>

#include "hostbridge/QORClient.h"

namespace {

int gInitialisationCount = 0;
const void* gModuleHandle = nullptr;
// Made when the module is loaded and never freed: modulePath() may be asked
// from destructors that run at exit in any order.
std::string* gModulePath = nullptr;

enum class ModuleReason { ProcessAttach, ProcessDetach };

// Keeps the module's handle on process attach; true for every reason.
bool moduleEntry(ModuleReason reason, const void* handle, const char* path) {
  if (reason == ModuleReason::ProcessAttach) {
    gModuleHandle = handle;
    if (gModulePath == nullptr) gModulePath = new std::string(path != nullptr ? path : "");
  }
  return true;
}

__attribute__((constructor)) void attachModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&VexlinkHttpVersion), &info) != 0) {
    moduleEntry(ModuleReason::ProcessAttach, info.dli_fbase, info.dli_fname);
  } else {
    moduleEntry(ModuleReason::ProcessAttach, nullptr, nullptr);
  }
}

}  // namespace

extern "C" {

unsigned char VexlinkHttpInitialize(QORLookupFunction lookup) {
  if (!QORClientInitialize(lookup)) return 0;
  if (gInitialisationCount++ != 0) return 1;
  if (CommonSymbolsInitialize(lookup) != 0) return 1;
  // The framework library did not start: undo this initialisation so that
  // the failure is not counted as one and the host owes no terminate.
  --gInitialisationCount;
  QORClientTerminate();
  return 0;
}

void VexlinkHttpTerminate(void) {
  if (gInitialisationCount <= 0) return;
  if (--gInitialisationCount != 0) return;
  CommonSymbolsTerminate();
  QORClientTerminate();
}

unsigned int VexlinkHttpVersion(void) { return vantrel::Vexlink::kVersion; }
}

namespace vantrel {
namespace Vexlink {

const void* moduleHandle() { return gModuleHandle; }

const std::string& modulePath() {
  static const std::string kNone;
  return gModulePath != nullptr ? *gModulePath : kNone;
}

int initialisationCount() { return gInitialisationCount; }

}  // namespace Vexlink
}  // namespace vantrel
