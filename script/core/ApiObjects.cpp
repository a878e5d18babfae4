// The debug API: breaks and breakpoints passed on to the engine and its
// breakpoint manager, the engine's debugger state, and the commands with
// which an attached debugger resumes, steps or stops a halted engine.
#include "script/core/ApiObjects.h"

#include "script/core/Breakpoints.h"

namespace {

struct StepCommand {
  const sUniChar* code;
  uint8_t stepFlags;
};

// The commands that resume a halted engine, with the step state they leave
// on the current runtime.
const StepCommand kStepCommands[] = {
    {u"ru", 0},
    {u"si", sRuntime::kStepLines},
    {u"so", sRuntime::kStepAtEnd},
    {u"ss", sRuntime::kStepLines | sRuntime::kStepOver},
};

}  // namespace

void sDebugAPI::debugBreak(const sUniString& condition) {
  if (engine->getDebugger()) engine->debuggerBreak(condition);
}

void sDebugAPI::setBreakAtNextCall() { engine->getBreakpointManager()->setBreakAtNextCall(true); }

void sDebugAPI::clearBreakAtNextCall() { engine->getBreakpointManager()->setBreakAtNextCall(false); }

bool sDebugAPI::isBreakAtNextCall() { return engine->getBreakpointManager()->breakAtNextCall(); }

sBreakpointInfo* sDebugAPI::setBreakpoint(const sUniString& script, int32_t line, const sUniString& condition,
                                          int32_t count) {
  return engine->getBreakpointManager()->setBreakpoint(script, line, condition, count);
}

void sDebugAPI::removeBreakpoint(const sUniString& script, int32_t line) {
  engine->getBreakpointManager()->removeBreakpoint(script, line);
}

void sDebugAPI::clearBreakpoints() { engine->getBreakpointManager()->clearAll(); }

sUniChar sDebugAPI::state() const {
  if (!engine->isStopped()) return kStateRunning;
  const int32_t code = engine->getError().code;
  if (code > 0) return kStateError;
  return code < 0 ? kStateFatal : kStateBreak;
}

bool sDebugAPI::command(const sUniString& code) {
  // Commands act on a run: outside one there is nothing to break, resume
  // or stop.
  if (!engine->getDebugger() || !engine->isRunning()) return false;
  sRuntime* runtime = engine->getCurrentRuntime();
  const sUniChar now = state();
  if (code.equals(u"st")) {
    engine->raiseError(kErrStopped, sUniString(u"stopped"), -1);
    engine->setStopped(false);
    return true;
  }
  if (code.equals(u"br")) {
    if (now != kStateRunning || !runtime) return false;
    selectedFrame = 0;
    engine->debuggerBreak(sUniString());
    return true;
  }
  for (const StepCommand& step : kStepCommands) {
    if (!code.equals(step.code)) continue;
    if (now != kStateError && now != kStateBreak) return false;
    engine->clearError();
    // A break outside any runtime (an error in native code called from the
    // host) still resumes; there is just no step state to leave.
    if (runtime) runtime->stepFlags = step.stepFlags;
    selectedFrame = 0;
    engine->setStopped(false);
    return true;
  }
  return false;
}
