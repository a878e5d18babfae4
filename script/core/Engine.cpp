// The run engine's calls: the error record and its hook, runCall with its
// saved and restored state, evaluation of text and named scripts, property
// access and calls for the embedding code, the value stack, runtimes, the
// context and iterator stacks, and stopping.
#include "script/core/Engine.h"

#include "script/core/ApiObjects.h"
#include "script/core/Arguments.h"
#include "script/core/Atoms.h"
#include "script/core/Breakpoints.h"
#include "script/core/Function.h"
#include "script/javascript/Platform.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// Raised by the sEngine constructor and lowered by its destructor, so it counts the engines of the
// whole process, whatever their derived class.
int32_t gLiveEngines = 0;

// Hands message texts to the host callback's localize.
class HostLocalizer : public sMessageLocalizer {
 public:
  // The callback is called without a check, so raiseError passes a localizer on only when a
  // callback exists. Both pointers are borrowed for the length of one record call.
  HostLocalizer(sEngine* engine, sEngineCallback* callback) : engine_(engine), callback_(callback) {}
  void localize(sUniString& text) override { callback_->localize(engine_, text); }

 private:
  sEngine* engine_;
  sEngineCallback* callback_;
};

// Restores the process-wide flavour on every way out of a call.
class FlavourScope {
 public:
  // setCurrentFlavour hands back the flavour it replaces, so nested scopes unwind to the outer
  // call's flavour in reverse order.
  explicit FlavourScope(uint32_t flavour) : saved_(setCurrentFlavour(flavour)) {}
  ~FlavourScope() { setCurrentFlavour(saved_); }
  FlavourScope(const FlavourScope&) = delete;
  FlavourScope& operator=(const FlavourScope&) = delete;

 private:
  uint32_t saved_;
};

}  // namespace

int32_t sLiveEngineCount() { return gLiveEngines; }

// ---- sEngine ----

sEngine::sEngine() : flavour_(kFlavourMozi), data_(new sEngineData()) { gLiveEngines++; }

sEngine::~sEngine() {
  delete data_;
  gLiveEngines--;
}

// Out-of-range levels are clamped to -2..2, so 5 is stored as 2 and -7 as -2.
void sEngine::setDebugLevel(int32_t level) { debugLevel_ = level < -2 ? -2 : (level > 2 ? 2 : level); }

// Returns 0 when nothing was recorded, otherwise what onError leaves as the pending code. A line
// of -1 is what callers without a position pass.
int32_t sEngine::raiseError(int32_t code, const sUniString& detail, int32_t line) {
  // A native that converted a value by calling script (toString, valueOf)
  // and then fails would otherwise leave an error beside the exception that
  // conversion threw, which no catch could then take.
  if (code > 0 && exceptionTravelling()) return 0;
  sEngineCallback* callback = getHostCallback();
  HostLocalizer localizer(this, callback);
  if (!error_.record(code, detail, line, getSourceName(), callback ? &localizer : nullptr)) return 0;
  return onError();
}

// The text of the atom's value becomes the detail of the error.
int32_t sEngine::raiseErrorForName(int32_t code, int32_t atom) {
  sValue name(pool().getValue(atom));
  return raiseError(code, name.asString(), -1);
}

// Takes a record that is already filled in, such as a function's compile error. Unlike raiseError
// it neither looks for a travelling exception nor hands the text to the host's localizer.
int32_t sEngine::raiseErrorInfo(const sErrorInfo& info) {
  if (!error_.recordInfo(info)) return 0;
  return onError();
}

// ---- Runtimes ----

sRuntime::sRuntime(sRunEngine* engine, sObject* function, sObject* thisObject, sObject* scope)
    : function(function), thisObject(thisObject), scope(scope), engine(engine) {}

// leave does nothing on a runtime that was not entered or has already left, so an explicit leave
// before destruction does no harm.
sRuntime::~sRuntime() { leave(); }

void sRuntime::mark() {
  if (function) function->mark();
  if (thisObject) thisObject->mark();
  if (scope) scope->mark();
}

// Makes this the engine's current runtime and links it to the one before. Entering twice is
// ignored, because a second link would make the runtime its own predecessor.
void sRuntime::enter() {
  if (entered) return;
  previous = engine->getCurrentRuntime();
  sBPManager* breakpoints = engine->findBreakpointManager();
  // A caller being stepped by lines passes the stepping on to the function it calls, unless it is
  // stepping over calls. Otherwise a requested break at the next call can start it.
  if (previous && (previous->stepFlags & kStepLines) && !(previous->stepFlags & kStepOver)) {
    stepFlags |= kStepLines;
  } else if (engine->getDebugLevel() != 0 && breakpoints && breakpoints->breakAtNextCall()) {
    // The request serves one call: it is withdrawn here, or each later call would start stepping
    // as well.
    breakpoints->setBreakAtNextCall(false);
    stepFlags |= kStepLines;
  }
  engine->setCurrentRuntime(this);
  entered = true;
}

// Undoes enter and hands line stepping back to the caller. A fatal error clears the caller's
// flags, so that stepping ends. Otherwise the caller gains kStepLines if this runtime had it,
// keeps its own kStepLines and kStepAtEnd, and loses kStepOver, which has served its purpose once
// the call returns.
void sRuntime::leave() {
  if (!entered) return;
  entered = false;
  engine->setCurrentRuntime(previous);
  if (!previous) return;
  if (engine->getError().isFatal())
    previous->stepFlags = 0;
  else
    previous->stepFlags = ((stepFlags & kStepLines) | previous->stepFlags) & (kStepLines | kStepAtEnd);
}

// ---- The value stack ----

sExprStack::sExprStack() { reset(); }

sExprStack::~sExprStack() { slots_.deleteAll(); }

// The vector holds pointers to separately allocated values, so growing it moves the pointers but
// not the values. References handed out by push stay valid.
void sExprStack::grow() {
  for (int32_t i = 0; i < kGrain; i++) slots_.append(new sXValue());
}

// The slot may have been used before, so it is set to undefined. The reference is good until the
// stack is cut back below it and trimmed.
sXValue& sExprStack::push() {
  if (top_ >= slots_.count()) grow();
  sXValue& slot = *slots_.at(top_++);
  slot.setUndefined();
  return slot;
}

// The value may itself be a live stack entry, since growing does not move entries.
sXValue& sExprStack::push(const sValue& value) {
  sXValue& slot = push();
  slot.assign(value);
  return slot;
}

// Clears each dropped slot on the way down but keeps it allocated for the next push. A depth at or
// above the top changes nothing, which lets runCall cut back after resetRunState has already
// emptied the stack.
void sExprStack::cutBack(int32_t depth) {
  if (depth < 0) depth = 0;
  while (top_ > depth) slots_.at(--top_)->setUndefined();
}

void sExprStack::trim() {
  // Keeps the grains in use plus room for at least one more push: a top of 0 keeps one grain, and
  // a top of exactly kGrain keeps two.
  int32_t keep = (top_ / kGrain + 1) * kGrain;
  if (slots_.count() <= keep) return;
  for (int32_t i = keep; i < slots_.count(); i++) delete slots_.at(i);
  slots_.setCount(keep);
}

// The constructor uses this too: with no slots yet, the first two steps do nothing and the loop
// allocates the first grain.
void sExprStack::reset() {
  cutBack(0);
  trim();
  while (slots_.count() < kGrain) slots_.append(new sXValue());
}

// Slots from top_ upwards are spare and hold undefined, so the walk ends at the top.
void sExprStack::mark() {
  for (int32_t i = 0; i < top_; i++)
    if (sObject* o = slots_.at(i)->getObject()) o->mark();
}

// ---- Run engine: construction ----

sRunEngine::sRunEngine() { debugger_ = sProcessDebugger(); }

// The order matters. A run is stopped first, then contexts and iterators go while the objects they
// unlock still exist. Global and prototype pointers are nulled before the objects are deleted, and
// the script tables are emptied last because their functions are among those objects.
sRunEngine::~sRunEngine() {
  stop();
  while (contexts_) popContext(nullptr);
  deleteIterators();
  clearTasks();
  for (sAPI* api : apis_) delete api;
  apis_.clear();
  for (sMethodData* m : methods_) delete m;
  methods_.clear();
  global_ = nullptr;
  objectConstructor_ = objectPrototype_ = functionConstructor_ = functionPrototype_ = nullptr;
  // Every object goes before the dispatchers they refer to.
  sObject::deleteAllObjects(this);
  libraries_.clear();
  namedScripts_.removeAll();
  namedScriptList_.clear();
  clearDetachedTable();
  delete breakpoints_;
  delete debuggerClass_;
}

// ---- Errors ----

int32_t sRunEngine::onError() {
  // The facts are gathered into a plain state, so that errorHookAction can decide without touching
  // the engine.
  sErrorHookState state;
  state.halted = stopped_;
  state.running = isRunning();
  state.hasDebugger = debugger_ != nullptr;
  state.debugLevel = debugLevel_;
  state.pendingCode = error_.code;
  state.hasHostCallback = getHostCallback() != nullptr;
  switch (errorHookAction(state)) {
    case sErrorHookAction::kBreakIntoDebugger:
      debuggerBreak(sUniString());
      break;
    case sErrorHookAction::kCallHost:
      getHostCallback()->errorRaised(this);
      break;
    case sErrorHookAction::kNothing:
      break;
  }
  // Read after the hook, so a host or debugger that changed the error record is reflected in the
  // result.
  return error_.code;
}

// While nothing runs, the name comes from the error record, where evaluate puts the text it is
// about to run.
const sUniString& sRunEngine::getSourceName() {
  if (runtime_) return runtime_->getSourceName();
  return error_.source;
}

// ---- Calls ----

bool sRunEngine::enterCall() {
  // The address of this local tells the platform check how deep the native stack has grown. The
  // depth limit alone would not cover natives that use a lot of stack per call.
  char here = 0;
  if (callDepth_ >= kMaxCallDepth || !platformStackRoom(&here)) {
    // The depth has not been raised at this point, so a caller that gets false must not call
    // leaveCall.
    raiseError(kErrTooDeep, sUniString(u"too many nested calls"), -1);
    return false;
  }
  callDepth_++;
  return true;
}

void sRunEngine::leaveCall() {
  // resetRunState sets the depth to 0, and the test keeps a leave after that from making it
  // negative.
  if (callDepth_ > 0) callDepth_--;
}

void sRunEngine::setThrowing(const sValue& value) {
  thrown_.assign(value);
  throwing_ = true;
}

// Hands the exception over once: the stored value is cleared with the flag, so a second call
// returns false and leaves its argument alone.
bool sRunEngine::takeThrown(sValue& value) {
  if (!throwing_) return false;
  value.assign(thrown_);
  thrown_.setUndefined();
  throwing_ = false;
  return true;
}

// Drops everything a run was using. The collection comes last, after the exception, the stack and
// the iterators have let go of their objects, so that these can be collected too.
void sRunEngine::resetRunState() {
  platformResetFPU();
  thrown_.setUndefined();
  throwing_ = false;
  runtime_ = nullptr;
  callDepth_ = 0;
  continueCalls_ = 0;
  stopped_ = false;
  stack_.reset();
  deleteIterators();
  collectGarbage();
}

// Turns a failure caught by guardEngineCall into an engine error. Callers ask for a reset only
// with no call around them, since it would pull the runtime and the stack from under an enclosing
// run. The reset precedes raiseError, so the source name then comes from the error record.
void sRunEngine::raiseCaughtFailure(int32_t code, const sUniString& detail, bool reset) {
  if (reset) resetRunState();
  sUniString text = detail;
  if (text.isEmpty()) text = code == kErrOutOfMemory ? sUniString(u"out of memory") : sUniString(u"Unknown");
  raiseError(code, text, -1);
}

// The common path for calls, gets and puts. For kReasonPut, result carries the value to store on
// entry; for every reason it is overwritten on the way out. Returns whether the engine can
// continue, not whether the value is defined.
bool sRunEngine::runCall(uint32_t reason, sObject* target, sObject* thisObject, sStaticArgs* arguments, sValue& result,
                         uint32_t flags, int32_t limit) {
  if (!global_) {
    result.setUndefined();
    raiseError(kErrGeneral, sUniString(u"Engine not initialized"), -1);
    return false;
  }
  // Outermost means no call depth and no current runtime. Such a run takes the default time limit
  // when none is given, and a failure in it may reset the whole run state.
  const bool outermost = callDepth_ == 0 && runtime_ == nullptr;
  if (outermost && limit == 0) limit = defaultLimit_;
  FlavourScope flavour(flavour_);
  sObjectLock holdTarget(target);
  sObjectLock holdThis(thisObject);
  const int32_t savedTop = stack_.depth();
  const uint32_t savedDeadline = deadline_;
  if (limit > 0) {
    // A nested call never runs longer than the run around it.
    uint32_t deadline = platformTicks() + static_cast<uint32_t>(limit);
    // A deadline of 0 means no limit, so a sum that wraps to exactly 0 is moved to 1.
    if (deadline == 0) deadline = 1;
    // The signed difference keeps the comparison right when the tick counter wraps: a saved
    // deadline of 0xFFFFFFF0 and a new one of 0x10 differ by 32, so the new one is later and the
    // saved one is used.
    if (!outermost && savedDeadline != 0 && static_cast<int32_t>(deadline - savedDeadline) > 0)
      deadline = savedDeadline;
    deadline_ = deadline;
  } else if (outermost) {
    // A nested call without a limit falls through both branches and keeps the deadline of the run
    // around it.
    deadline_ = 0;
  }
  // Remembers that runBegins was sent, so that runEnded matches it even if the debug level changes
  // during the run.
  bool toldDebugger = false;
  if (debugLevel_ != 0) {
    getBreakpointManager();
    if (debugger_ && callDepth_ == 0 && reason != kReasonStart) {
      debugger_->runBegins(this);
      toldDebugger = true;
    }
  }
  // The next sRuntime::enter consumes this request and starts stepping by lines.
  if ((flags & kCallBreakAtStart) && debugger_ && debugLevel_ > 1) getBreakpointManager()->setBreakAtNextCall(true);

  guardEngineCall(
      error_,
      [&]() {
        // Returns before the Leave guard exists, because a refused enterCall has no depth to give
        // back.
        if (!enterCall()) return;
        struct Leave {
          sRunEngine* e;
          ~Leave() { e->leaveCall(); }
        } leave{this};
        sXValue value;
        if (reason == kReasonCall || reason == kReasonStart) {
          target->call(thisObject, arguments, value);
        } else if (reason == kReasonGet) {
          sValue* name = arguments ? arguments->get(0) : nullptr;
          target->get(name ? pool().internValue(*name) : 0, value);
        } else if (reason == kReasonPut) {
          sValue* name = arguments ? arguments->get(0) : nullptr;
          // The value to store is moved through a local, so that the put works on its own copy of
          // the caller's result.
          value.assign(result);
          target->put(name ? pool().internValue(*name) : 0, value, true);
        }
        value.dereference();
        if (!hasPendingError()) {
          // With flags of 0 the object value is passed on unresolved, as callMethod does when it
          // fetches a function.
          if (value.isObject() && flags != 0) resolveObjectValue(value, true);
          if (value.isObject() && value.getObject() && (flags & (kCallNumberHint | kCallPrimitive))) {
            sObject* object = value.getObject();
            sObjectLock hold(object);
            sObject* savedNative = nativeThis_;
            // While the conversion runs, text evaluated by a native sees this object as its this
            // value, since evaluate looks at nativeThis_ first. Restore puts the old one back on
            // every way out.
            nativeThis_ = object;
            struct Restore {
              sRunEngine* e;
              sObject* saved;
              ~Restore() { e->nativeThis_ = saved; }
            } restore{this, savedNative};
            object->defaultValue(value, (flags & kCallNumberHint) != 0);
            if (value.isObject() && !hasPendingError()) raiseError(kErrObjectResult, sUniString(), -1);
          } else if ((flags & kCallLockResult) && value.isObject() && value.getObject()) {
            // This lock outlives the call, so whoever passes kCallLockResult has to unlock the
            // object.
            value.getObject()->lock();
          }
        }
        // A run that cannot continue yields undefined, not a half-finished value.
        if (!canContinue()) value.setUndefined();
        result.assign(value);
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, outermost); });

  // Drops whatever a failed or abandoned call left on the stack, then gives back the grains it no
  // longer needs.
  stack_.cutBack(savedTop);
  stack_.trim();
  if (toldDebugger && debugger_) debugger_->runEnded(this);
  deadline_ = savedDeadline;
  // Done after the result was set, because the error object replaces the undefined of a failed
  // run.
  if ((flags & kCallErrorObject) && hasPendingError()) newErrorObject(result);
  return canContinue();
}

// Runs text as a script, or the named script whose name equals the text: after
// compileScript(source, u"main"), evaluating u"main" runs that source. Empty text succeeds with
// undefined.
bool sRunEngine::evaluate(const sUniString& text, sValue& result, int32_t limit, uint32_t flags,
                          const sValue* thisValue) {
  result.setUndefined();
  if (text.isEmpty()) return true;
  sUniString savedSource = error_.source;
  bool ran = guardEngineCall(
      error_,
      [&]() -> bool {
        error_.source = text;
        if (!global_ && !initGlobals()) return false;
        // Without a given this value, the object of a running native conversion comes first, then
        // the current runtime's this, then the global object. The choice follows initGlobals,
        // which may have just created the global object.
        sObject* thisObject = nativeThis_ ? nativeThis_ : (runtime_ ? runtime_->thisObject : global_);
        sXValue given;
        if (thisValue) {
          given.assign(*thisValue);
          if (given.isObject()) resolveObjectValue(given, true);
          if (!given.isObject() || !given.getObject()) {
            raiseError(kErrNotAnObject, given.toText(), -1);
            return false;
          }
          thisObject = given.getObject();
        }
        sObjectLock holdThis(thisObject);
        sFunction* function = findNamedScript(text);
        bool temporary = function == nullptr;
        if (temporary) {
          function = compileFunction(kAtomEvalName, nullptr, text);
          defineFunctions(function, global_);
        }
        sObjectLock holdFunction(function);
        // A named script outlives this call, so the default this set here has to be taken back by
        // ClearThis, even when the run fails.
        if (flags & kCallGlobalThis) function->setDefaultThis(global_);
        struct ClearThis {
          sFunction* f;
          bool on;
          ~ClearThis() {
            if (on) f->setDefaultThis(nullptr);
          }
        } clearThis{function, (flags & kCallGlobalThis) != 0};
        // kCallOnlyReturned is handled here and masked out, since runCall would take any nonzero
        // flags as a request to resolve the object value.
        runCall(kReasonCall, function, thisObject, nullptr, result, flags & ~kCallOnlyReturned, limit);
        if ((flags & kCallOnlyReturned) && !function->lastResultWasReference()) result.setUndefined();
        return true;
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, callDepth_ == 0); });
  (void)ran;
  // After an error the evaluated text stays as the source, so that the pending error still refers
  // to it.
  if (!hasPendingError()) error_.source = savedSource;
  return checkContinue();
}

// Evaluates text on the side, as debuggerBreak does for its conditions, without disturbing the
// errors of the surrounding run. The time limit is its own, but runCall caps it at the enclosing
// deadline.
bool sRunEngine::evaluateInContext(sObject* thisObject, const sUniString& text, sValue& result) {
  result.setUndefined();
  if (!global_ || text.isEmpty()) return checkContinue();
  sErrorInfo saved(error_);
  guardEngineCall(
      error_,
      [&]() {
        sFunction* function = compileFunction(kAtomEvalName, nullptr, text);
        sObjectLock holdFunction(function);
        error_.source = text;
        defineFunctions(function, global_);
        runCall(kReasonCall, function, thisObject ? thisObject : global_, nullptr, result, kCallNumberHint,
                kContextEvaluationTicks);
      },
      [&](int32_t code, const sUniString&) { error_.recordCode(code); });
  // A fatal code (a stop, the time limit) belongs to the run around this
  // evaluation and stays; everything else is forgotten.
  bool fatal = error_.isFatal() && !saved.isFatal();
  if (!fatal) error_ = saved;
  return checkContinue();
}

// Compiles the source and registers it under the name, replacing an earlier script of that name. A
// script with a compile error is registered as well; the error is raised afterwards and the result
// is false.
bool sRunEngine::compileScript(const sUniString& source, const sUniString& name) {
  return guardEngineCall(
      error_,
      [&]() -> bool {
        if (!global_ && !initGlobals()) return false;
        sFunction* function = compileFunction(pool().intern(name), nullptr, source);
        sObjectLock hold(function);
        // The old script goes before the new functions are defined. In the other order, removing
        // the old script's functions from the global object could take away new ones of the same
        // name.
        dropNamedScript(name);
        defineFunctions(function, global_);
        // The registration holds its own lock, which dropNamedScript releases; the scoped lock
        // above ends with this block.
        function->lock();
        namedScripts_.insert(name, function);
        namedScriptList_.push_back(function);
        if (sErrorInfo* compileError = function->getCompileError()) raiseErrorInfo(*compileError);
        return !hasPendingError();
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, false); });
}

sFunction* sRunEngine::findNamedScript(const sUniString& name) const { return namedScripts_.find(name); }

void sRunEngine::dropNamedScript(const sUniString& name) {
  // The map entry and the list entry have to go together, since both point at the same function.
  // The unlock comes last, because removeFunctions still reads the old script.
  sFunction* old = namedScripts_.remove(name);
  if (!old) return;
  for (size_t i = 0; i < namedScriptList_.size(); i++)
    if (namedScriptList_[i] == old) {
      namedScriptList_.erase(namedScriptList_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (global_) removeFunctions(old, global_);
  old->unlock();
}

// Calls with the running function's this object, or the global object when nothing runs. Object
// arguments are resolved in place, so the caller's argument list is changed.
bool sRunEngine::callFunction(const sValue& function, sStaticArgs* arguments, sValue& result, uint32_t flags) {
  result.setUndefined();
  sXValue callee(function);
  resolveObjectValue(callee, true);
  if (!callee.isObject() || !callee.getObject()) {
    raiseError(kErrNotAnObject, callee.toText(), -1);
    return false;
  }
  if (arguments)
    for (int32_t i = 0; i < arguments->count(); i++)
      if (sValue* a = arguments->at(i)) resolveObjectValue(*a, true);
  sObject* thisObject = runtime_ && runtime_->thisObject ? runtime_->thisObject : global_;
  return runCall(kReasonCall, callee.getObject(), thisObject, arguments, result, flags, 0);
}

bool sRunEngine::callMethod(const sValue& object, const sUniString& method, sStaticArgs* arguments, sValue& result,
                            uint32_t flags) {
  result.setUndefined();
  sXValue holder(object);
  resolveObjectValue(holder, true);
  if (!holder.isObject() || !holder.getObject()) {
    raiseError(kErrNotAnObject, holder.toText(), -1);
    return false;
  }
  sObjectLock holdHolder(holder.getObject());
  // A missing method is no error.
  if (!holder.getObject()->findProperty(pool().intern(method), false)) return false;
  sXValue name(method);
  sStaticArgs nameArgument(&name);
  sXValue function;
  // The method is fetched through runCall, so a property that computes its value runs under the
  // same guards and time limit as any call. A value that is no object ends the call without an
  // error.
  if (!runCall(kReasonGet, holder.getObject(), holder.getObject(), &nameArgument, function, 0, 0)) return false;
  if (!function.isObject() || !function.getObject()) return false;
  sObjectLock holdFunction(function.getObject());
  if (arguments)
    for (int32_t i = 0; i < arguments->count(); i++)
      if (sValue* a = arguments->at(i)) resolveObjectValue(*a, true);
  return runCall(kReasonCall, function.getObject(), holder.getObject(), arguments, result, flags, 0);
}

bool sRunEngine::getProperty(const sValue& object, const sValue& name, sValue& result, uint32_t flags) {
  result.setUndefined();
  sXValue holder(object);
  resolveObjectValue(holder, true);
  // Unlike callFunction, a holder that is no object gives false without raising an error;
  // putProperty does the same.
  if (!holder.isObject() || !holder.getObject()) return false;
  sXValue key(name);
  sStaticArgs argument(&key);
  return runCall(kReasonGet, holder.getObject(), holder.getObject(), &argument, result, flags, 0);
}

bool sRunEngine::putProperty(const sValue& object, const sValue& name, const sValue& value, uint32_t flags) {
  sXValue holder(object);
  resolveObjectValue(holder, true);
  if (!holder.isObject() || !holder.getObject()) return false;
  sXValue key(name);
  sStaticArgs argument(&key);
  // runCall takes the value to store through its result parameter and overwrites it, so it gets a
  // copy and the caller's value stays untouched.
  sXValue stored(value);
  return runCall(kReasonPut, holder.getObject(), holder.getObject(), &argument, stored, flags, 0);
}

void sRunEngine::toPrimitiveWithHint(sValue& value, bool stringHint) {
  if (!value.isObject()) return;
  resolveObjectValue(value, true);
  sObject* object = value.getObject();
  if (!object) {
    value.setUndefined();
    return;
  }
  sObjectLock hold(object);
  sObject* savedNative = nativeThis_;
  nativeThis_ = object;
  object->defaultValue(value, stringHint);
  nativeThis_ = savedNative;
  // A conversion that still yields an object has failed: the value becomes undefined and an error
  // is raised.
  if (value.isObject()) {
    value.setUndefined();
    raiseError(kErrObjectResult, sUniString(), -1);
  }
}

// Converts in place and asks for no reset on failure, so an enclosing run keeps its runtime and
// stack.
bool sRunEngine::toPrimitive(sValue& value) {
  guardEngineCall(
      error_, [&]() { toPrimitiveWithHint(value, false); },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, false); });
  return checkContinue();
}

void sRunEngine::stop() {
  clearTasks();
  // Uses findAPI, not getAPI, so that stopping does not create a debug object just to tell it.
  if (stopped_)
    if (sAPI* api = findAPI(kApiDebug)) static_cast<sDebugAPI*>(api)->command(sUniString(u"st"));
  if (isRunning()) raiseError(kErrStopped, sUniString(u"stopped"), -1);
  // Clearing the flag ends the wait in debuggerBreak. It stays set until the error is raised, so
  // that the error hook still sees a halted engine.
  if (stopped_) stopped_ = false;
}

// ---- Contexts and iterators ----

bool sRunEngine::pushContext(sValue& value) {
  resolveObjectValue(value, true);
  if (!value.isObject() || !value.getObject()) return false;
  value.getObject()->lock();
  contexts_ = new sContextInfo{contexts_, value.getObject()};
  return true;
}

bool sRunEngine::popContext(sValue* value) {
  sContextInfo* top = contexts_;
  if (!top) return false;
  sObject* object = top->object;
  // The caller receives a detached description, made from the role, class name and native data
  // while the object is still locked. The unlock follows the last use of the object.
  if (value)
    value->setDetachedObject(object->getRole(), pool().getName(object->getClassAtom()), object->getNativeData());
  contexts_ = top->previous;
  delete top;
  object->unlock();
  return true;
}

void sRunEngine::pushIterator(sObject* object) {
  sIterator* iterator = new sIterator();
  iterator->object = object;
  if (object) {
    object->lock();
    sVector atoms;
    // The names are a snapshot: properties added during the enumeration are not visited. A null
    // object still pushes an iterator, with no names, so the depth stays balanced.
    object->collectPropertyNames(atoms);
    iterator->names.reserve(static_cast<size_t>(atoms.count()));
    for (int32_t i = 0; i < atoms.count(); i++) iterator->names.push_back(slotToAtom(atoms.at(i)));
  }
  iterators_.push_back(iterator);
}

// Returns 0 at the end and pops the finished iterator itself, so the caller must not pop it again
// after a 0.
int32_t sRunEngine::nextIteratorName() {
  if (iterators_.empty()) return 0;
  sIterator* top = iterators_.back();
  while (++top->position < static_cast<int32_t>(top->names.size())) {
    int32_t atom = top->names[static_cast<size_t>(top->position)];
    // A name deleted during the enumeration is not visited.
    if (!top->object || top->object->findProperty(atom, false)) return atom;
  }
  popIterators(iteratorDepth() - 1);
  return 0;
}

// Unwinds to a remembered depth, unlocking each iterated object, for example when a loop is left
// early. A depth at or above the current one does nothing.
void sRunEngine::popIterators(int32_t depth) {
  if (depth < 0) depth = 0;
  while (static_cast<int32_t>(iterators_.size()) > depth) {
    sIterator* top = iterators_.back();
    iterators_.pop_back();
    if (top->object) top->object->unlock();
    delete top;
  }
}

void sRunEngine::deleteIterators() { popIterators(0); }

// ---- Debugging and API objects ----

sBPManager* sRunEngine::getBreakpointManager() {
  // Created on first use and deleted with the engine; runCall creates it once debugging is on.
  if (!breakpoints_) breakpoints_ = new sBPManager();
  return breakpoints_;
}

sAPI* sRunEngine::findAPI(uint32_t code) const {
  for (sAPI* api : apis_)
    if (api->code == code) return api;
  return nullptr;
}

// Knows no codes, so getAPI returns null for an absent object and stores nothing.
sAPI* sRunEngine::makeAPI(uint32_t) { return nullptr; }

sAPI* sRunEngine::getAPI(uint32_t code) {
  if (sAPI* found = findAPI(code)) return found;
  sAPI* made = makeAPI(code);
  // A stored object belongs to the engine, whose destructor deletes it.
  if (made) apis_.push_back(made);
  return made;
}

uint32_t sRunEngine::korrathOptions() const {
  const sAPI* api = findAPI(kApiKorrath);
  return api ? static_cast<const sKorrathAPI*>(api)->options : 0;
}

// Answers only while the engine is halted. Frame 0 is the innermost; a number beyond the last
// caller stops at the outermost frame, so 5 with two frames gives the second.
sObject* sRunEngine::getDebugFrameObject() {
  const sAPI* api = findAPI(kApiDebug);
  if (!stopped_ || !api || !runtime_) return nullptr;
  sRuntime* frame = runtime_;
  for (int32_t i = static_cast<const sDebugAPI*>(api)->selectedFrame; i > 0 && frame->previous; i--)
    frame = frame->previous;
  return frame->scope;
}

void sRunEngine::debuggerBreak(const sUniString& condition) {
  // A break inside a halt is ignored, because the wait below cannot be nested.
  if (!debugger_ || stopped_) return;
  if (!condition.isEmpty()) {
    // A conditional break happens only when its condition holds; one whose
    // evaluation fails counts as false.
    sXValue answer;
    sObject* thisObject = runtime_ ? runtime_->thisObject : global_;
    if (!evaluateInContext(thisObject, condition, answer) || !answer.toBoolean()) return;
  }
  suspendTimeout(true);
  // Set before the host and the debugger are told, so that both see a halted engine. If the
  // debugger clears it inside breakInto, the wait is skipped.
  stopped_ = true;
  if (sEngineCallback* callback = getHostCallback()) callback->beforeBreak(this);
  debugger_->breakInto(this);
  // The debugger resumes the engine from its break or tick handling; the
  // wait sleeps between looks, so that a halted engine costs no core.
  while (stopped_ && !error_.isFatal()) {
    debugger_->tick(this);
    // Looks again after the tick, so that a resume takes effect without another sleep.
    if (!stopped_) break;
    platformSleepMilliseconds(2);
  }
  stopped_ = false;
  // Worked out after the wait, since the step flags may be changed during the halt. A caller
  // marked kStepAtEnd counts as stepping too, as it is to break once this function returns.
  bool step = runtime_ && (runtime_->stepFlags != 0 ||
                           (runtime_->previous && (runtime_->previous->stepFlags & sRuntime::kStepAtEnd)));
  debugger_->resume(this, step);
  if (sEngineCallback* callback = getHostCallback()) callback->afterBreak(this, step);
  suspendTimeout(false);
}

// Without a host callback or an object the answer is left untouched and the result is false.
bool sRunEngine::queryHost(sObject* object, int32_t atom, sValue& answer) {
  sEngineCallback* callback = getHostCallback();
  if (!callback || !object) return false;
  return callback->query(this, pool().getValue(atom), answer);
}
