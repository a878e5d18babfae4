// The engine library's start and stop: the process-wide state every engine
// needs (allocator, time zone, values, encoders, module data, error table,
// atoms, the IDE debugger hook, the built-in classes), counted so that a
// second start and a start after a failed one leak nothing.
#include "script/core/Allocator.h"
#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/core/Errors.h"
#include "script/core/Value.h"
#include "script/javascript/EncoderRegistry.h"
#include "script/javascript/JsEngine.h"
#include "script/javascript/Platform.h"

namespace {

int32_t gStarts = 0;
sDebuggerInterface* gDebugger = nullptr;

// The IDE library beside the component and its entry.
constexpr const char16_t* kIdeLibrary = u"VeltoraIDE";
constexpr const char16_t* kIdeEntry = u"getDebugger";

void startDebuggerHook() {
  void* answer = nullptr;
  if (platformLoadLibrary(sUniString(kIdeLibrary), sUniString(kIdeEntry), nullptr, answer))
    gDebugger = static_cast<sDebuggerInterface*>(answer);
}

void stopDebuggerHook() {
  delete gDebugger;
  gDebugger = nullptr;
}

void stopAll() {
  jsInitClasses(false);
  // The Error class goes with the classes; the next start's one takes the
  // error class names again.
  sErrMsg::resetClassNameList();
  stopDebuggerHook();
  stopAtomTable();
  sErrMsg::initTable(false);
  platformInit(nullptr, 0);
  encoderRegistryStop();
  stopScriptValues();
  createDefaultAllocator(false);
}

}  // namespace

uint32_t sVersion() { return kEngineLibraryVersion; }

sDebuggerInterface* sProcessDebugger() { return gDebugger; }

bool sIsInitialized() { return gStarts > 0; }

bool sInitialize(void* module, int32_t aboutDialogId) {
  if (gStarts > 0) {
    gStarts++;
    return true;
  }
  try {
    createDefaultAllocator(true);
    platformInitTimeZone(true);
    startScriptValues();
    encoderRegistryStart();
    platformInit(module ? module : reinterpret_cast<void*>(&sInitialize), aboutDialogId);
    sErrMsg::initTable(true);
    startAtomTable();
    startDebuggerHook();
    jsInitClasses(true);
  } catch (...) {
    stopAll();
    return false;
  }
  gStarts = 1;
  return true;
}

bool sTerminate() {
  if (gStarts == 0) return true;
  if (gStarts == 1 && sLiveEngineCount() > 0) return false;
  if (--gStarts > 0) return true;
  stopAll();
  return true;
}
