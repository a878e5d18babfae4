// The interpreter's loop and instructions: names and property chains through
// the variable object and its lookup caches, the operators with their
// conversions (ECMA-262 3rd edition, section 11) and operator members, calls
// and construction, for-in enumeration, switch dispatch, try statements with
// their finally parts, and the engine's stop and time-limit checks.
#include "script/javascript/Interpreter.h"

#include "script/core/Arguments.h"
#include "script/core/Atoms.h"
#include "script/core/Breakpoints.h"
#include "script/core/Workspace.h"
#include "script/javascript/Operators.h"
#include "script/javascript/TokenWords.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// Words between the collector and time checks.
constexpr int32_t kCheckInterval = 256;
// The atoms of the type names typeof answers.
constexpr int32_t kAtomBooleanName = 50;
constexpr int32_t kAtomFunctionName = 73;
constexpr int32_t kAtomNumberName = 133;
constexpr int32_t kAtomStringName = 134;
constexpr int32_t kAtomObjectName = 135;
// Operator members: the atoms of the operators' texts.
constexpr int32_t kAtomInName = 78;
constexpr int32_t kAtomInstanceofName = 79;
// Variables an assignment creates are not deletable, except in whole-script
// code and in flavour micr.
constexpr int16_t kLocalFlags = kPropDontDelete;

// The answer is the atom under which an object can carry its own version of the operator.
// Operators that have none, such as kTokAnd, kTokOr and kTokNot, give -1, and operatorMember and
// unaryMember then answer false at once.
int32_t memberAtomOf(int32_t op) {
  switch (op) {
    case kTokMul:
      return 12;
    case kTokDiv:
      return 13;
    case kTokMod:
      return 14;
    case kTokAdd:
      return 15;
    case kTokSub:
      return 16;
    case kTokShl:
      return 17;
    case kTokShr:
      return 18;
    case kTokUShr:
      return 19;
    case kTokLess:
      return 20;
    case kTokLessEq:
      return 21;
    case kTokGreater:
      return 22;
    case kTokGreaterEq:
      return 23;
    case kTokEq:
      return 26;
    case kTokNotEq:
      return 27;
    case kTokStrictEq:
      return 28;
    case kTokStrictNotEq:
      return 29;
    case kTokBitAnd:
      return 30;
    case kTokBitOr:
      return 31;
    case kTokBitXor:
      return 32;
    case kTokIdentifierIn:
      return kAtomInName;
    case kTokIdentifierInstanceof:
      return kAtomInstanceofName;
    case kTokBitNot:
      return 8;
    case kTokUnaryPlus:
      return 10;
    case kTokUnaryMinus:
      return 11;
    default:
      return -1;
  }
}

// Letters, digits, "$" and "_", not starting with a digit.
bool isIdentifierText(const sUniString& text) {
  // An empty name is refused, so holderDetail writes it in brackets. A digit passes only after the
  // first place: "a1" is accepted and "1a" is not. Characters from 0x80 up count as letters.
  if (text.isEmpty()) return false;
  for (int32_t i = 0; i < text.length(); i++) {
    sUniChar c = text.charAt(i);
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'$' || c == u'_' || c >= 0x80;
    bool digit = c >= u'0' && c <= u'9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Cuts a workspace's scopes back to a depth.
void cutScopes(sWorkspace* workspace, int32_t depth) {
  // The workspace is null when a run's scope is some other kind of object; there is nothing to cut
  // then. A depth at or above the current one changes nothing either.
  if (!workspace) return;
  while (workspace->scopeDepth() > depth) workspace->popScope();
}

}  // namespace

jsRuntime::jsRuntime(jsFunction* function, sObject* variableObject, sObject* thisObject, sStaticArgs* arguments)
    : sRuntime(function->runEngine(), function, thisObject, variableObject),
      engine_(function->runEngine()),
      jsFunction_(function),
      code_(function->code()),
      stack_(engine_->getStack()),
      arguments_(arguments) {
  // Without code, words_, size_ and pool_ are not set here, and run() returns before it reads
  // them.
  if (code_) {
    words_ = code_->words().data();
    size_ = static_cast<int32_t>(code_->words().size());
    pool_ = &code_->bag()->constantPool;
  }
  // No variable object means top-level code. The flag set here decides much later on: return is an
  // error, statements leave a completion value, and the unit's variables are declared before the
  // first instruction.
  if (!scope) {
    topLevel_ = true;
    // The first object that is not null becomes the scope: the debug frame's object, the
    // function's default this, the scope of the runtime now running, and last the global object.
    sObject* chosen = engine_->getDebugFrameObject();
    if (!chosen) chosen = function->getDefaultThis();
    if (!chosen) {
      if (sRuntime* caller = engine_->getCurrentRuntime()) chosen = caller->scope;
    }
    if (!chosen) chosen = engine_->getGlobalObject();
    scope = chosen;
  }
  // Null when the scope is not a workspace. Names are then looked up only in the scope and the
  // global object, so each use of workspace_ has to test it first.
  workspace_ = dynamic_cast<sWorkspace*>(scope);
  if (!thisObject) this->thisObject = engine_->getGlobalObject();
  if (scope && scope != engine_->getGlobalObject()) function->defineFunctions(scope);
}

jsRuntime::~jsRuntime() {
  // The records are owned here as raw pointers. A run that ends inside a switch or try statement
  // leaves some behind, and they are freed at this point.
  for (jsCaseInfo* c : cases_) delete c;
  for (jsExceptionInfo* e : exceptions_) delete e;
}

const sUniString& jsRuntime::getSourceName() {
  if (code_) return code_->bag()->getSourceText();
  return sUniString::emptyString;
}

// Switch values and thrown values live in records outside the operand stack, so the collector
// would not learn of them from the stack. A new field that holds a value across instructions has
// to be marked here too, because run() may collect between two instructions.
void jsRuntime::mark() {
  sRuntime::mark();
  if (result_)
    if (sObject* o = result_->getObject()) o->mark();
  for (jsCaseInfo* c : cases_)
    if (sObject* o = c->value.getObject()) o->mark();
  for (jsExceptionInfo* e : exceptions_)
    if (sObject* o = e->value.getObject()) o->mark();
}

// Builds text such as f(1,2), with no blank after the comma. Each argument is copied before it is
// turned into text.
sUniString jsRuntime::getCallText() {
  sUniString text(pool().getName(jsFunction_->getNameAtom()));
  text.appendChar(u'(');
  if (arguments_) {
    for (int32_t i = 0; i < arguments_->count(); i++) {
      if (i) text.appendChar(u',');
      sXValue a(*arguments_->get(i));
      text.appendString(a.toText());
    }
  }
  text.appendChar(u')');
  return text;
}

// The name kept with the code comes before the function object's own. The breakpoint lookup in
// kTokLine uses this name, so a change here also changes which breakpoints are found.
sUniString jsRuntime::getFunctionName() {
  if (code_ && !code_->bag()->name.isEmpty()) return code_->bag()->name;
  return pool().getName(jsFunction_->getNameAtom());
}

bool jsRuntime::hasHandler() const { return handlerRecord() != nullptr; }

// ---- The loop ----

bool jsRuntime::run(sValue& result) {
  // The return value tells whether the completion value came from a reference, not whether the run
  // succeeded. The early exits answer false as well, so a caller must ask the engine about errors.
  result.setUndefined();
  result_ = &result;
  // Nothing starts while an error is pending or an exception travels.
  if (!engine_->canContinue()) return false;
  if (!engine_->enterCall()) return false;
  // Created only after enterCall() has succeeded, so a refused call is not counted as left. From
  // here on each return goes through leaveCall().
  struct Leave {
    sRunEngine* e;
    ~Leave() { e->leaveCall(); }
  } leave{engine_};
  // An error found at compile time is raised only when the function is run, and nothing of the
  // function is executed.
  if (sErrorInfo* error = jsFunction_->getCompileError()) {
    line_ = error->line;
    engine_->raiseErrorInfo(*error);
    return false;
  }
  if (!code_) return false;
  // The operand stack and the iterators belong to the engine and are shared by nested runs. These
  // depths mark where this run's part begins; nothing below them may be popped here.
  entryDepth_ = stack_.depth();
  scopeEntry_ = workspace_ ? workspace_->scopeDepth() : 0;
  iteratorEntry_ = engine_->iteratorDepth();
  // What the run leaves is undone on every way out, a failure included.
  struct Cleanup {
    jsRuntime* r;
    ~Cleanup() {
      r->stack_.cutBack(r->entryDepth_);
      cutScopes(r->workspace_, r->scopeEntry_);
      r->engine_->popIterators(r->iteratorEntry_);
    }
  };
  {
    // The inner block ends the cleanup's life before the completion value and the stop at the end
    // are dealt with, so both find stack, scopes and iterators as they were on entry.
    Cleanup cleanup{this};
    // Has to come before the first instruction, since constWord() raises an internal error for a
    // constant that has not been declared.
    declareConstants();
    int32_t countdown = kCheckInterval;
    while (!stopped_ && pc_ >= 0 && pc_ < size_) {
      // The counter already points at the following word while an instruction runs, so jump
      // operands count from there. A jump at word 10 with operand 3 goes on at word 14.
      const int32_t word = words_[pc_++];
      execute(wordKind(word), wordOperand(word));
      // The full check, with collection, comes on each 256th instruction; the others make do with
      // canContinue(). In both cases handleStop() decides whether a script handler lets the loop
      // go on.
      if (--countdown == 0) {
        countdown = kCheckInterval;
        engine_->collectIfNeeded();
        if (!engine_->checkContinue() && !handleStop()) break;
      } else if (!engine_->canContinue() && !handleStop()) {
        break;
      }
    }
  }
  sXValue completion(result);
  // kTokSemicolon has dereferenced the value of top-level code before it gets here, so the answer
  // comes from the flag that instruction set.
  const bool wasReference = completion.isReference() || (topLevel_ && completionWasReference_);
  completion.dereference();
  result.assign(completion);
  result_ = nullptr;
  // An exception that left this run does not stop at the end of the function. The result lies on
  // the stack while the debugger is stopped and is taken off again afterwards.
  if (!escaped_ && engine_->canContinue() && (stepFlags & kStepAtEnd)) {
    stepFlags &= static_cast<uint8_t>(~kStepAtEnd);
    line_ = lastLine_;
    engine_->errorRecord().line = lastLine_;
    stack_.push(result);
    debuggerStop(nullptr);
    stack_.pop();
    // debuggerStop() clears the flags first, so a flag found here was set during the stop. The
    // step then goes on line by line in the caller.
    if (stepFlags != 0 && previous) previous->stepFlags = kStepLines;
  }
  return wasReference;
}

// The engine says stop: an exception travelling out of a callee, or an
// error. Answers whether the loop goes on (the exception was taken here).
bool jsRuntime::handleStop() {
  // A value thrown in a callee is taken before errors are looked at. throwValue() either lands it
  // in this run or hands it on to the next caller, in which case the loop ends.
  sXValue thrown;
  if (engine_->takeThrown(thrown)) {
    throwValue(thrown);
    return !stopped_;
  }
  const sErrorInfo& error = engine_->getError();
  // Stopped without a pending script error, or with a fatal one: no try statement gets a chance.
  if (!error.isPending() || error.isFatal()) {
    stopped_ = true;
    return false;
  }
  // A script error a try statement here or in a caller can take becomes an
  // error object thrown into the script; a fatal one always ends the run.
  if (!hasHandler() && !callerHasHandler()) {
    stopped_ = true;
    return false;
  }
  sXValue object;
  engine_->newErrorObject(object);
  // Making the error object can itself fail fatally; then nothing is thrown into the script.
  if (engine_->getError().isFatal()) {
    stopped_ = true;
    return false;
  }
  // The error has to go before the object is thrown. Left pending, it would stop the loop again
  // after the next instruction, though the script has taken the exception.
  engine_->clearError();
  throwValue(object);
  return !stopped_;
}

// Searches from the innermost try statement outwards. A record whose finally part is running is
// passed over, so an exception raised there goes to an outer statement. One whose catch clause was
// entered still counts if its end is a finally part: in try {a} catch (e) {throw 1} finally {b}, b
// runs before 1 travels on.
jsExceptionInfo* jsRuntime::handlerRecord() const {
  for (size_t i = exceptions_.size(); i > 0; i--) {
    jsExceptionInfo* record = exceptions_[i - 1];
    if (record->inFinally) continue;
    if (!record->caught) return record;
    // In a catch clause: an exception still runs the finally part.
    if (record->endPc >= 0 && record->endPc < size_ && wordKind(words_[record->endPc]) == kTokFinally) return record;
  }
  return nullptr;
}

bool jsRuntime::callerHasHandler() const {
  // Callers that are not script runtimes are passed over, not taken as the end of the search, so a
  // handler beyond a native caller still counts.
  for (sRuntime* r = previous; r; r = r->previous) {
    jsRuntime* js = dynamic_cast<jsRuntime*>(r);
    if (js && js->hasHandler()) return true;
  }
  return false;
}

// Goes on at the record's handler or finally part with the state kOpTry noted. The value is read
// after the inner records have been deleted, so it must not live in one of them; kOpRethrow copies
// it out first for this reason.
void jsRuntime::land(jsExceptionInfo* record, const sValue& value) {
  while (!exceptions_.empty() && exceptions_.back() != record) {
    delete exceptions_.back();
    exceptions_.pop_back();
  }
  record->value.assign(value);
  record->value.dereference();
  // A place to resume would win over the exception in kOpRethrow, so it is taken back.
  record->resumePc = -1;
  if (!record->caught) {
    pc_ = record->handler;
  } else {
    // The catch clause was already entered, so only the finally part is left to run. With ended
    // false, kOpRethrow throws the new value on once that part is done.
    record->ended = false;
    pc_ = record->endPc;
  }
  // An exception can leave with scopes, for-in loops and switch statements half done inside the
  // try part. Each is cut back to its depth at kOpTry; otherwise names would still be looked up in
  // a scope the script has left.
  cutScopes(workspace_, record->scopeDepth);
  engine_->popIterators(record->iteratorDepth);
  while (static_cast<int32_t>(cases_.size()) > record->caseDepth) {
    delete cases_.back();
    cases_.pop_back();
  }
  // The record holds no operand depth, so this removes all operands of the run. A try statement
  // therefore has to begin with none of them on the stack.
  stack_.cutBack(entryDepth_);
}

// The search starts in this run. If a caller has the handler, the engine carries the value and the
// caller's loop picks it up in handleStop(). escaped_ keeps run() from making its stop at the end
// of the function.
void jsRuntime::throwValue(const sValue& value) {
  if (jsExceptionInfo* record = handlerRecord()) {
    land(record, value);
    return;
  }
  stopped_ = true;
  escaped_ = true;
  stack_.cutBack(entryDepth_);
  if (callerHasHandler()) {
    engine_->setThrowing(value);
    return;
  }
  // Nothing takes it: the run ends with the value's text.
  sXValue text(value);
  text.dereference();
  // The object is asked for its text with the string hint. If what comes back is still not a
  // string, toText() supplies the detail.
  if (text.isObject()) engine_->toPrimitiveWithHint(text, true);
  sUniString detail = text.isString() ? text.getText() : sUniString(text.toText());
  engine_->raiseError(kErrFailure, detail, -1);
}

// Called with null for steps and the debugger statement, and with a breakpoint otherwise. Clearing
// the flags first makes a step request good for one stop; the debugger has to set them again to go
// on stepping.
void jsRuntime::debuggerStop(sBreakpointInfo* breakpoint) {
  stepFlags = 0;
  sUniString condition;
  if (breakpoint) {
    if (!breakpoint->enabled) return;
    // With a count of 3 the first two passes go on and the third stops, after which counting
    // starts again from 0. A count of 0 or 1 stops on each pass.
    if (++breakpoint->hits < breakpoint->count) return;
    breakpoint->hits = 0;
    condition = breakpoint->condition;
    if (breakpoint->temporary) {
      // Script, line and condition are copied beforehand, so nothing is read from the breakpoint
      // once the manager has removed it.
      sUniString script = breakpoint->script;
      int32_t line = breakpoint->line;
      if (sBPManager* manager = engine_->findBreakpointManager()) manager->removeBreakpoint(script, line);
    }
  }
  engine_->debuggerBreak(condition);
}

// ---- Values ----

void jsRuntime::makePrimitive(sXValue& value, bool stringHint) {
  // Converting an object can fail, and this method does not report it. Callers test canContinue()
  // before they use the value.
  value.dereference();
  if (value.isObject()) engine_->toPrimitiveWithHint(value, stringHint);
}

// Turns a value into an object: primitives into wrapper objects; undefined
// and null are error 21 with the detail given.
bool jsRuntime::makeObject(sXValue& value, const sUniString& detail) {
  value.dereference();
  int32_t classAtom = 0;
  switch (value.getType()) {
    case vtObject:
      // An object value may hold no object yet; the engine is asked to supply it, and the answer
      // is false if there is still none.
      if (!value.getObject()) engine_->resolveObjectValue(value, true);
      return value.getObject() != nullptr;
    case vtBoolean:
      classAtom = kAtomBooleanClass;
      break;
    case vtNumber:
      classAtom = kAtomNumberClass;
      break;
    case vtString:
      classAtom = kAtomStringClass;
      break;
    default: {
      // Without a detail the value's own text names the culprit. Only null gets the extra mark,
      // which tells it from undefined.
      sUniString text = detail.isEmpty() ? sUniString(value.toText()) : detail;
      if (value.isNull()) text.appendChars(u" (=null)");
      engine_->raiseError(kErrNotAnObject, text, -1);
      return false;
    }
  }
  sXValue primitive(value);
  sStaticArgs arguments(&primitive);
  sObject* object = engine_->newObject(classAtom, &arguments, nullptr, nullptr, kRoleOrdinary);
  value.setObject(object);
  return object != nullptr && engine_->canContinue();
}

// The detail that names a property for error 21.
sUniString jsRuntime::holderDetail(sObject* holder, int32_t atom) const {
  const sUniString& name = pool().getName(atom);
  // Variables are named alone, without the object that holds them. Otherwise the holder's name
  // comes first, or its class if it has no name: Shape.size, but Shape["a b"] for a name that is
  // no identifier.
  if (!holder || dynamic_cast<sWorkspace*>(holder)) return name;
  sUniString holderName = pool().getName(holder->getNameAtom() ? holder->getNameAtom() : holder->getClassAtom());
  sUniString text;
  if (isIdentifierText(name))
    text.format(u"%S.%S", holderName, name);
  else
    text.format(u"%S[\"%S\"]", holderName, name);
  return text;
}

// ---- Names and property chains ----

sProperty* jsRuntime::findName(int32_t atom, sObject*& holder) {
  // The read cache is asked before the full lookup along the scopes. Both set the holder, which
  // the caller needs for the reference even if no property is found.
  if (workspace_) {
    if (sProperty* p = workspace_->readCache().find(atom, holder)) return p;
    return workspace_->lookupName(atom, holder);
  }
  if (sProperty* p = scope->findProperty(atom, false)) {
    holder = scope;
    return p;
  }
  // The holder becomes the global object even when the name is missing there, so an unresolved
  // reference still has an object it belongs to.
  holder = engine_->getGlobalObject();
  return holder ? holder->findProperty(atom, false) : nullptr;
}

// Reading and assigning differ in what happens to a missing name. A read leaves an unresolved
// reference, which typeof can answer without an error; the local form creates the property, so
// what follows gets a resolved one.
void jsRuntime::symbol(int32_t atom, bool local) {
  sXValue& slot = stack_.push();
  sObject* holder = nullptr;
  sProperty* property = nullptr;
  if (!local) {
    property = findName(atom, holder);
  } else {
    if (workspace_) {
      property = workspace_->assignCache().find(atom, holder);
      if (!property) property = workspace_->lookupNameForAssign(atom, holder);
      if (!property && holder == workspace_) {
        // A parameter or local of the function is made as reading makes it.
        sObject* found = nullptr;
        property = workspace_->lookupName(atom, found);
        if (found != workspace_) property = nullptr;
      }
    } else {
      holder = scope;
      property = scope->findProperty(atom, true);
    }
    // The holder found for the assignment decides where the new variable goes. If there is no
    // holder, nothing is created and the reference stays unresolved.
    if (!property && holder) {
      int16_t flags = (engine_->getFlavour() == kFlavourMicr || jsFunction_->unit()->wholeScript) ? 0 : kLocalFlags;
      property = holder->declareProperty(atom, flags);
    }
  }
  propertyChain(slot, holder, property, atom);
}

// One step of a chain: the value of the property so far becomes the holder
// of the next name. False when the chain cannot go on (an error is raised).
bool jsRuntime::chainStep(sXValue& slot, sObject*& holder, sProperty*& property, int32_t& atom, int32_t nextAtom) {
  sXValue value;
  if (property) {
    // The holder is locked while the property is read, as the slot that kept it alive is about to
    // be given the next holder.
    sObjectLock hold(holder);
    property->getValue(holder, value);
    if (!engine_->canContinue()) return false;
  } else {
    sXValue answer;
    // A name the object lacks may still be known to the host. A defined answer is put on the
    // holder, so later lookups find it as an ordinary property.
    if (holder && engine_->queryHost(holder, atom, answer) && !answer.isUndefined()) {
      holder->put(atom, answer, true);
      value.assign(answer);
    } else {
      sObject* global = engine_->getGlobalObject();
      // A missing variable and a missing member are different errors. With x undeclared, x.y
      // reports the undefined name x; with b missing on an object a, a.b.c reports that a.b is not
      // an object.
      bool onGlobal = holder == global || holder == engine_->getContextObject() || holder == workspace_;
      engine_->raiseError(onGlobal ? kErrUndefinedName : kErrNotAnObject,
                          onGlobal ? pool().getName(atom) : holderDetail(holder, atom), -1);
      return false;
    }
  }
  // A primitive in the middle of a chain is wrapped, so the next name is looked up on the wrapper
  // and its prototypes, as with s.length where s holds a string.
  if (!value.isObject() || !value.getObject()) {
    if (!makeObject(value, holderDetail(holder, atom))) return false;
  }
  slot.assign(value);  // keeps the new holder alive on the stack
  holder = value.getObject();
  atom = nextAtom;
  property = holder->findProperty(atom, false);
  return true;
}

// Takes the names that follow in the same instruction, so a.b.c is one step of the loop. Only the
// last name stays a reference; the ones before it are read. Keeping a reference lets an
// assignment, delete or call that follows still know the holder.
void jsRuntime::propertyChain(sXValue& slot, sObject* holder, sProperty* property, int32_t atom) {
  while (pc_ < size_ && wordKind(words_[pc_]) == kTokDotSymbol) {
    const int32_t nextAtom = wordOperand(words_[pc_++]);
    if (!chainStep(slot, holder, property, atom, nextAtom)) {
      slot.setUndefined();
      return;
    }
  }
  if (property)
    slot.setResolvedReference(holder, property);
  else
    slot.setUnresolvedReference(holder, atom);
  // A postfix operator right behind an existing property is done here and its word skipped. For an
  // unresolved reference the word stays and increment() handles it.
  if (property && pc_ < size_) {
    int32_t next = wordKind(words_[pc_]);
    if (next == kTokPostInc || next == kTokPostDec) {
      pc_++;
      postIncrement(slot, holder, property, next == kTokPostInc);
    }
  }
}

void jsRuntime::postIncrement(sXValue& slot, sObject* holder, sProperty* property, bool up) {
  (void)holder;
  (void)property;
  sXValue value(slot);
  makePrimitive(value);
  if (!engine_->canContinue()) return;
  double old = value.toNumber();
  sXValue stored(old + (up ? 1 : -1));
  // The new number must be stored while the slot is still a reference; setNumber() ends that. If x
  // holds "5", x++ stores 6 and leaves the number 5, not the string.
  slot.putReferenced(stored);
  slot.setNumber(old);
}

// ---- Operators ----

// An operator member of an object operand: called with the other operand
// (and true when the object was the right one); a defined answer is the
// result.
// The callable member of an object that stands for an operator, or null.
sObject* jsRuntime::memberFunction(sObject* object, int32_t atom, sXValue& holder) {
  // The function returned is held by the value in holder, so the caller keeps that value for as
  // long as it uses the function. A member that is not callable counts as missing.
  sProperty* member = object->lookupProperty(atom);
  if (!member) return nullptr;
  member->getValue(object, holder);
  sObject* function = holder.isObject() ? holder.getObject() : nullptr;
  return function && function->isCallable() ? function : nullptr;
}

// Asks the left operand first, then the right. If only b has the member, a - b calls it on b with
// a and true. An undefined answer declines and the search goes on. On success the answer is in
// left, but the right operand is still on the stack for the caller to pop.
bool jsRuntime::operatorMember(int32_t op, sXValue& left, sXValue& right) {
  const int32_t atom = memberAtomOf(op);
  if (atom < 0) return false;
  for (int32_t side = 0; side < 2; side++) {
    sXValue& mine = side == 0 ? left : right;
    sXValue& other = side == 0 ? right : left;
    if (!mine.isObject() || !mine.getObject()) continue;
    sObject* object = mine.getObject();
    sXValue function;
    if (!memberFunction(object, atom, function)) continue;
    sXValue otherCopy(other);
    sXValue isRight(side == 1);
    sStaticArgs arguments(&otherCopy);
    if (side == 1) arguments.append(&isRight);
    sXValue answer;
    // The member is script code that may drop the last other reference to its own object or
    // function, so both are locked for the call.
    sObjectLock holdObject(object);
    sObjectLock holdFunction(function.getObject());
    function.getObject()->call(object, &arguments, answer);
    answer.dereference();
    if (answer.isUndefined()) continue;
    if (op == kTokGreater || op == kTokGreaterEq) answer.setBoolean(!answer.toBoolean());
    left.assign(answer);
    return true;
  }
  return false;
}

// The same protocol for one operand, called without arguments. An undefined answer leaves the
// operand unchanged for the ordinary conversion.
bool jsRuntime::unaryMember(int32_t op, sXValue& operand) {
  const int32_t atom = memberAtomOf(op);
  if (atom < 0 || !operand.isObject() || !operand.getObject()) return false;
  sObject* object = operand.getObject();
  sXValue function;
  if (!memberFunction(object, atom, function)) return false;
  sStaticArgs none;
  sXValue answer;
  sObjectLock holdObject(object);
  sObjectLock holdFunction(function.getObject());
  function.getObject()->call(object, &none, answer);
  answer.dereference();
  if (answer.isUndefined()) return false;
  operand.assign(answer);
  return true;
}

// True means the caller has to return at once. Either a member answered and one operand is gone,
// or reading an operand failed and both still lie there until the stack is cut back. On false both
// operands are plain values, no longer references.
bool jsRuntime::operandsAnswered(int32_t op) {
  sXValue& left = stack_.top(1);
  sXValue& right = stack_.top(0);
  left.dereference();
  right.dereference();
  if (!engine_->canContinue()) return true;
  if (convertOperands_ && (left.isObject() || right.isObject()) && operatorMember(op, left, right)) {
    stack_.pop();
    return true;
  }
  return false;
}

void jsRuntime::binaryOperator(int32_t op) {
  if (operandsAnswered(op)) return;
  sXValue& left = stack_.top(1);
  sXValue& right = stack_.top(0);
  if (op == kTokAdd) {
    // Dates ask for text when added, other objects use the default hint. A date + 1 is thus its
    // text followed by 1, while a date - 1 is a number.
    if (left.isObject()) makePrimitive(left, left.getObject() && left.getObject()->getClassAtom() == kAtomDateClass);
    if (right.isObject())
      makePrimitive(right, right.getObject() && right.getObject()->getClassAtom() == kAtomDateClass);
  } else {
    if (left.isObject()) makePrimitive(left);
    if (right.isObject()) makePrimitive(right);
  }
  // A failed conversion leaves both operands in place; landing in a handler or ending the run
  // removes them.
  if (!engine_->canContinue()) return;
  sXValue out;
  jsApplyBinary(op, left, right, out);
  left.assign(out);
  stack_.pop();
}

void jsRuntime::equality(int32_t op) {
  if (operandsAnswered(op)) return;
  sXValue& left = stack_.top(1);
  sXValue& right = stack_.top(0);
  bool equal;
  if (op == kTokStrictEq || op == kTokStrictNotEq) {
    equal = jsStrictEquals(left, right);
  } else {
    // Undefined and null are left out on purpose of the comparison: an object is converted only
    // against a boolean, number or string. Two objects are compared unconverted, and so is an
    // object with null.
    auto primitiveKind = [](const sValue& v) { return v.isBoolean() || v.isNumber() || v.isString(); };
    if (left.isObject() && primitiveKind(right)) makePrimitive(left);
    if (right.isObject() && primitiveKind(left)) makePrimitive(right);
    if (!engine_->canContinue()) return;
    equal = jsLooseEquals(left, right);
  }
  left.setBoolean((op == kTokEq || op == kTokStrictEq) ? equal : !equal);
  stack_.pop();
}

// The target reference lies under the value. Its slot ends up with the value itself, not a
// reference, which is what makes a = b = 3 work: the inner assignment leaves 3 for the outer one.
void jsRuntime::assign() {
  sXValue& target = stack_.top(1);
  sXValue& value = stack_.top(0);
  if (!target.isReference()) {
    engine_->raiseError(kErrNotAReference, target.toText(), -1);
    return;
  }
  value.dereference();
  // Reading the value can fail, for instance on a name that does not exist. The target must not be
  // written then.
  if (!engine_->canContinue()) return;
  target.putReferenced(value);
  target.assign(value);
  stack_.pop();
}

// Builds the plain operation above the target and ends as an ordinary assignment. For x += 2 with
// x at 5 the stack goes from x, 5, 2 to x, 7 and finally 7.
void jsRuntime::compoundAssign(int32_t op) {
  sXValue value(stack_.top(0));
  stack_.pop();
  sXValue& target = stack_.top(0);
  if (!target.isReference()) {
    engine_->raiseError(kErrNotAReference, target.toText(), -1);
    return;
  }
  sXValue& current = stack_.push(target);
  current.dereference();
  if (!engine_->checkContinue()) return;
  stack_.push(value);
  // Operator members are switched off for this one operation. The flag belongs to the whole run,
  // so it has to be set back before any return.
  convertOperands_ = false;
  // Adding the offset turns the compound token into its plain operator. The two groups of tokens
  // have to keep the same distance from each other.
  binaryOperator(op + kCompoundOffset);
  convertOperands_ = true;
  if (!engine_->canContinue()) return;
  assign();
}

void jsRuntime::increment(int32_t op) {
  sXValue& target = stack_.top(0);
  if (!target.isReference()) {
    engine_->raiseError(kErrNotAReference, target.toText(), -1);
    return;
  }
  // The work is done on a copy, because the target must still be a reference when the new number
  // is stored. Prefix forms leave the new number and postfix forms the old one: from 5, ++x leaves
  // 6 and x++ leaves 5.
  sXValue value(target);
  makePrimitive(value);
  if (!engine_->canContinue()) return;
  double old = value.toNumber();
  double changed = old + ((op == kTokPreInc || op == kTokPostInc) ? 1 : -1);
  sXValue stored(changed);
  target.putReferenced(stored);
  target.setNumber((op == kTokPreInc || op == kTokPreDec) ? changed : old);
}

void jsRuntime::typeOf() {
  sXValue& top = stack_.top(0);
  // Has to come before the dereference, which would raise an error for a name that does not exist.
  // typeof answers "undefined" for it instead.
  if (top.getType() == vtUnresolvedReference && !top.resolveReference()) {
    top.assign(pool().getValue(kAtomUndefined));
    return;
  }
  top.dereference();
  int32_t atom = kAtomUndefined;
  switch (top.getType()) {
    case vtNull:
      atom = kAtomObjectName;
      break;
    case vtBoolean:
      atom = kAtomBooleanName;
      break;
    case vtNumber:
      atom = kAtomNumberName;
      break;
    case vtString:
      atom = kAtomStringName;
      break;
    case vtObject: {
      sObject* o = top.getObject();
      atom = o && (o->isCallable() || o->getClassAtom() == kAtomFunctionClass) ? kAtomFunctionName : kAtomObjectName;
      break;
    }
    default:
      break;
  }
  top.assign(pool().getValue(atom));
}

void jsRuntime::deleteReference() {
  sXValue& top = stack_.top(0);
  // Deleting something that is no reference removes nothing and still answers true.
  if (!top.isReference() || !top.getObject()) {
    top.setBoolean(true);
    return;
  }
  sObject* holder = top.getObject();
  int32_t atom = top.getType() == vtUnresolvedReference ? top.getReferenceAtom() : -1;
  if (atom < 0) {
    // The property behind a resolved reference may have gone since the reference was made. The
    // atom then comes from the reference, as there is no property left to ask.
    if (!top.revalidateReference()) {
      atom = top.getReferenceAtom();
    } else {
      atom = top.getReferenceProperty()->atom;
    }
  }
  // The caches answer with property pointers, so they must be empty before one of those properties
  // is deleted.
  if (workspace_) workspace_->clearLookupCaches();
  sObjectLock hold(holder);
  // Only the holder's own property goes, never one of a prototype.
  bool answer = holder->deleteProperty(atom, false);
  top.setBoolean(answer);
}

void jsRuntime::inOperator() {
  sXValue& left = stack_.top(1);
  sXValue& right = stack_.top(0);
  left.dereference();
  right.dereference();
  if (!engine_->canContinue()) return;
  // The right side must be an object even if the left one has an operator member, so this test
  // comes before the members are asked.
  if (!right.isObject() || !right.getObject()) {
    engine_->raiseError(kErrNotAnObject, right.toText(), -1);
    return;
  }
  if (convertOperands_ && operatorMember(kTokIdentifierIn, left, right)) {
    stack_.pop();
    return;
  }
  makePrimitive(left, true);
  if (!engine_->canContinue()) return;
  int32_t atom = pool().internValue(left);
  bool found = right.getObject()->findProperty(atom, false) != nullptr;
  left.setBoolean(found);
  stack_.pop();
}

void jsRuntime::instanceOf() {
  if (operandsAnswered(kTokIdentifierInstanceof)) return;
  sXValue& left = stack_.top(1);
  sXValue& right = stack_.top(0);
  bool answer = false;
  sObject* function = right.isObject() ? right.getObject() : nullptr;
  sObject* object = left.isObject() ? left.getObject() : nullptr;
  // A right side without a prototype object, or a left side that is a primitive, gives false and
  // no error.
  if (function && object) {
    sObject* prototype = function->getPrototypeObject();
    // A chain cannot have more members than there are live objects, so this bound ends the walk if
    // prototypes form a ring. The walk begins at the object's prototype; the object itself is not
    // compared.
    int32_t steps = engine_->liveObjectCount() + 1;
    for (sObject* o = object->getPrototype(); prototype && o && steps-- > 0; o = o->getPrototype()) {
      if (o == prototype) {
        answer = true;
        break;
      }
    }
  }
  left.setBoolean(answer);
  stack_.pop();
}

// ---- Calls ----

bool jsRuntime::takeOperands(int32_t count, sStaticArgs& list) {
  // A count is accepted up to the number of values this run has on the stack: with two there, 2
  // passes and 3 is an internal error. Values of the calling run are never taken as arguments.
  if (count < 0 || count >= stack_.depth() - entryDepth_ + 1) {
    engine_->raiseError(kErrInternal, sUniString(), -1);
    return false;
  }
  // The last one is on top.
  for (int32_t i = 0; i < count; i++) {
    // The first argument lies deepest. With a count of 3, argument 0 is top(2) and argument 2 is
    // top(0).
    sXValue& value = stack_.top(count - 1 - i);
    value.dereference();
    list.append(&value);
  }
  return true;
}

// The callee lies under its arguments, and its slot takes the result. The arguments are popped
// only at the end, so they stay on the stack while the function runs.
void jsRuntime::call(int32_t count, bool construct) {
  sStaticArgs arguments;
  if (!takeOperands(count, arguments)) return;
  sXValue& callee = stack_.top(count);
  // The holder must be read before the callee is dereferenced, because the plain function value no
  // longer tells which object it was found on.
  sObject* holder = callee.isReference() ? callee.getObject() : nullptr;
  // Evaluating the arguments may have removed the property. The reference is checked first, so the
  // name is taken from a property that still exists or else from the atom.
  if (callee.getType() == vtResolvedReference) callee.revalidateReference();
  int32_t name = 0;
  if (callee.getType() == vtResolvedReference)
    name = callee.getReferenceProperty()->atom;
  else if (callee.getType() == vtUnresolvedReference)
    name = callee.getReferenceAtom();
  // A function found among the variables is called with the global object
  // as this; one found on an object (a with scope included) with that object.
  sObject* global = engine_->getGlobalObject();
  sObject* thisObject = holder;
  // In o.f() the function gets o as this. A plain f() found in the function's own scope gets the
  // global object, unless that scope is also this run's own this.
  if (holder == scope && holder != this->thisObject) thisObject = global;
  if (!thisObject || (dynamic_cast<sWorkspace*>(thisObject) && thisObject->getRole() != kRoleGlobal))
    thisObject = global;
  sObjectLock holdThis(thisObject);
  callee.dereference();
  if (!engine_->canContinue()) {
    stack_.pop(count);
    return;
  }
  sObject* function = callee.isObject() ? callee.getObject() : nullptr;
  if (function && function->getNameAtom()) name = function->getNameAtom();
  // Only construction demands a callable object here. In a plain call an object that is not
  // callable still goes on to its own call().
  if (function && construct && !function->isCallable()) function = nullptr;
  if (!function) {
    sUniString detail(pool().getName(name));
    if (holder && holder != engine_->getGlobalObject() && !dynamic_cast<sWorkspace*>(holder)) {
      sUniString prefix(pool().getName(holder->getNameAtom() ? holder->getNameAtom() : holder->getClassAtom()));
      prefix.appendChar(u'.');
      detail.insertString(prefix, 0);
    }
    if (!engine_->getError().isFatal()) engine_->clearError();
    engine_->raiseError(construct ? kErrCannotConstruct : kErrNotCallable, detail, -1);
    stack_.pop(count);
    return;
  }
  // The slot that held the function is overwritten for the result, so the lock is what keeps the
  // function alive during the call.
  sObjectLock holdFunction(function);
  sFunction* native = dynamic_cast<sFunction*>(function);
  const uint32_t memberFlags = native ? native->getMemberFlags() : 0;
  // Some native functions want their arguments as primitives. They are converted here before the
  // call, and if one conversion fails the function does not run.
  if (memberFlags & (kMemberPrimitiveArguments | kMemberStringArguments)) {
    for (int32_t i = 0; i < count; i++) {
      sXValue& a = stack_.top(i);
      if (a.isObject()) makePrimitive(a, (memberFlags & kMemberStringArguments) != 0);
    }
    if (!engine_->canContinue()) {
      stack_.pop(count);
      return;
    }
  }
  if (construct) {
    sObject* made = engine_->newObject(function->getNameAtom(), &arguments, function, nullptr, kRoleOrdinary);
    callee.setObject(made);
  } else if (memberFlags & (kMemberPrimitiveThis | kMemberStringThis)) {
    // Functions of this kind get a value as this, not an object. The class atom is noted from the
    // object first, because the converted value no longer shows it.
    sXValue thisValue(thisObject);
    int32_t classAtom = thisObject ? thisObject->getClassAtom() : 0;
    if (thisObject) {
      sObjectLock hold(thisObject);
      thisObject->defaultValue(thisValue, (memberFlags & kMemberStringThis) != 0);
    }
    callee.setUndefined();
    if (engine_->canContinue()) function->callAs(thisValue, classAtom, &arguments, callee);
  } else {
    callee.setUndefined();
    function->call(thisObject, &arguments, callee);
  }
  // The callee's own lines have overwritten the record, so the calling line is put back. After a
  // failure it stays, so that the error keeps the line where it happened.
  if (engine_->canContinue()) engine_->errorRecord().line = line_;
  stack_.pop(count);
}

// A slot has to be on the stack under the elements; it is overwritten with the new array after
// they are popped.
void jsRuntime::arrayLiteral(int32_t count) {
  sStaticArgs elements;
  if (!takeOperands(count, elements)) return;
  sXValue array;
  engine_->newArray(&elements, array);
  stack_.pop(count);
  stack_.top(0).assign(array);
}

void jsRuntime::constWord(int32_t atom) {
  sProperty* p = scope ? scope->findOwnProperty(atom) : nullptr;
  if (!p) {
    engine_->raiseError(kErrInternal, pool().getName(atom), -1);
    return;
  }
  sXValue& top = stack_.top(0);
  top.dereference();
  // A stored value other than undefined means the constant has been set before. The value is
  // written straight to storage because the property was declared read-only.
  if (!p->storedValue().isUndefined()) {
    engine_->raiseError(kErrConstAlreadySet, pool().getName(atom), -1);
    return;
  }
  p->storedValue().assign(top);
  stack_.pop();
}

void jsRuntime::declareConstants() {
  jsCodeUnit* unit = jsFunction_->unit();
  if (!unit || !scope) return;
  for (int32_t atom : unit->constants) {
    // The scope of top-level code may hold the constant already. It is not declared again and
    // keeps the value it has.
    if (topLevel_ && scope->findOwnProperty(atom)) continue;
    scope->declareProperty(atom, kPropReadOnly | kPropDontDelete);
  }
  // The variables of top-level code exist (undefined) from its start, as a
  // function's locals do: a read before the declaration's line is no error.
  if (!topLevel_) return;
  // Only variables not yet there are created, so a value that an earlier script left in the same
  // scope survives.
  for (int32_t atom : unit->variables)
    if (!scope->findProperty(atom, true)) scope->declareProperty(atom, 0);
}

// ---- Instructions ----

void jsRuntime::execute(int32_t op, int32_t operand) {
  // Instructions report failure through the engine and simply return, often with operands still on
  // the stack. The loop notices after each one and clears up, so a new instruction needs no
  // cleanup of its own.
  switch (op) {
    case kTokNop:
    case kTokArgBegin:
    case kTokEnter:
    case kTokEndOfStream:
    case kOpTryInfo:
      return;
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 24:
    case 25:
    case 26:
    case 36:
    case 37:
    case 38:
      compoundAssign(op);
      return;
    case kTokAssign:
      assign();
      return;
    case kOpPop:
      // The value is dropped without being read, unlike at the end of an expression statement, so
      // an unresolved name raises no error here.
      stack_.pop();
      return;
    case kTokMul:
    case kTokDiv:
    case kTokMod:
    case kTokAdd:
    case kTokSub:
    case kTokShl:
    case kTokShr:
    case kTokUShr:
    case kTokLess:
    case kTokLessEq:
    case kTokGreater:
    case kTokGreaterEq:
    case kTokBitAnd:
    case kTokBitOr:
    case kTokBitXor:
      binaryOperator(op);
      return;
    case kTokEq:
    case kTokNotEq:
    case kTokStrictEq:
    case kTokStrictNotEq:
      equality(op);
      return;
    case kTokAnd:
    case kTokOr: {
      sXValue& left = stack_.top(1);
      sXValue& right = stack_.top(0);
      makePrimitive(left);
      makePrimitive(right);
      sXValue out;
      jsApplyBinary(op, left, right, out);
      left.assign(out);
      stack_.pop();
      return;
    }
    case kTokIdentifierIn:
      inOperator();
      return;
    case kTokIdentifierInstanceof:
      instanceOf();
      return;
    case kTokBitNot:
    case kTokUnaryPlus:
    case kTokUnaryMinus: {
      sXValue& top = stack_.top(0);
      top.dereference();
      // The member is asked before the conversion, since a primitive no longer has it.
      if (convertOperands_ && top.isObject() && unaryMember(op, top)) return;
      makePrimitive(top);
      if (!engine_->canContinue()) return;
      sXValue out;
      jsApplyUnary(op, top, out);
      top.assign(out);
      return;
    }
    case kTokNot: {
      sXValue& top = stack_.top(0);
      top.dereference();
      top.setBoolean(!top.toBoolean());
      return;
    }
    case kTokPreInc:
    case kTokPreDec:
    case kTokPostInc:
    case kTokPostDec:
      increment(op);
      return;
    case kTokRBracket: {
      // Key and holder are converted in copies, so a failure leaves the stack as it was.
      // Afterwards the holder's slot gets the object, which keeps a new wrapper alive while the
      // names that follow are looked up.
      sXValue key(stack_.top(0));
      makePrimitive(key);
      if (!engine_->canContinue()) return;
      sXValue& slot = stack_.top(1);
      sXValue holderValue(slot);
      if (!makeObject(holderValue, sUniString())) return;
      sObject* holder = holderValue.getObject();
      int32_t atom = pool().internValue(key);
      sProperty* property = holder->findProperty(atom, false);
      stack_.pop();
      sXValue& target = stack_.top(0);
      target.assign(holderValue);
      propertyChain(target, holder, property, atom);
      return;
    }
    case kTokSemicolon:
      if (stack_.depth() > entryDepth_) {
        // An expression statement reads its value (a name that does not
        // exist is an error here, as anywhere it is read).
        completionWasReference_ = stack_.top(0).isReference();
        stack_.top(0).dereference();
        if (topLevel_ && result_) result_->assign(stack_.top(0));
        stack_.cutBack(entryDepth_);
      } else if (topLevel_ && result_) {
        // A statement that leaves no value takes back the completion value of the one before it.
        result_->setUndefined();
      }
      return;
    case kTokSymbol:
      symbol(operand, false);
      return;
    case kOpLocalSymbol:
      symbol(operand, true);
      return;
    case kTokDotSymbol: {
      sXValue& top = stack_.top(0);
      // Reached when the holder is a computed value, such as the result of a call. Names that
      // follow a variable or an index directly are taken by propertyChain().
      sXValue holderValue(top);
      if (!makeObject(holderValue, sUniString())) return;
      sObject* holder = holderValue.getObject();
      top.assign(holderValue);
      propertyChain(top, holder, holder->findProperty(operand, false), operand);
      return;
    }
    case kTokPropty:
    case kOpNumberProperty: {
      sObject* object = stack_.top(0).getObject();
      int32_t atom = op == kTokPropty ? operand : pool().indexAtom(operand);
      // The object stays on the stack beneath the reference, ready for the next property. No
      // lookup is made, so a property of the same name on a prototype is not picked up.
      stack_.push().setUnresolvedReference(object, atom);
      return;
    }
    case kTokFunction:
    case kTokString:
    case kTokNumber: {
      const sXValue* entry = pool_->at(operand);
      stack_.push(entry ? static_cast<const sValue&>(*entry) : sValue());
      return;
    }
    case kTokRegExp: {
      const sXValue* entry = pool_->at(operand);
      sUniString text = entry ? entry->getText() : sUniString();
      // The entry holds the pattern, a line feed and the flags, and is split at the first line
      // feed. An entry without one gives the constructor the pattern alone. Each evaluation makes
      // a new object.
      int32_t cut = text.findChar(u'\n');
      sXValue pattern(cut >= 0 ? text.substring(0, cut) : text);
      sXValue flags(cut >= 0 ? text.substring(cut + 1) : sUniString());
      sStaticArgs arguments(&pattern);
      if (cut >= 0) arguments.append(&flags);
      sXValue& slot = stack_.push();
      slot.setObject(engine_->newObject(kAtomRegExpClass, &arguments, nullptr, nullptr, kRoleOrdinary));
      return;
    }
    case kOpExcept: {
      if (exceptions_.empty()) {
        engine_->raiseError(kErrInternal, sUniString(), -1);
        return;
      }
      jsExceptionInfo* record = exceptions_.back();
      // From now on this clause no longer takes exceptions; only a finally part of the same
      // statement still does. The caught value gets an object of its own as the innermost scope,
      // so its name hides an outer one until the scope is popped.
      record->caught = true;
      sObject* holder = new sObject(engine_);
      sObjectLock hold(holder);
      holder->put(operand, record->value, true);
      if (workspace_) workspace_->pushScope(holder);
      return;
    }
    case kOpNaN:
      stack_.push().setNaN();
      return;
    case kOpMinusZero:
      stack_.push().setNegativeZero();
      return;
    case kOpPlusInfinity:
      stack_.push().setPositiveInfinity();
      return;
    case kOpMinusInfinity:
      stack_.push().setNegativeInfinity();
      return;
    case kTokInteger:
      stack_.push().setInteger(operand);
      return;
    case kTokCase: {
      // The switch value moves off the stack into a record that the case labels are compared with.
      // Switch statements nest, and the last record belongs to the innermost.
      jsCaseInfo* info = new jsCaseInfo();
      info->value.assign(stack_.top(0));
      info->value.dereference();
      cases_.push_back(info);
      stack_.pop();
      return;
    }
    case kTokConst:
      constWord(operand);
      return;
    case kTokDebugger:
      if (engine_->getDebugger()) debuggerStop(nullptr);
      return;
    case kTokDelete:
      deleteReference();
      return;
    case kTokFalse:
      stack_.push().setBoolean(false);
      return;
    case kTokTrue:
      stack_.push().setBoolean(true);
      return;
    case kTokFinally:
      // Takes the record out of the search in handlerRecord(), so an exception inside the finally
      // part does not start it again.
      if (!exceptions_.empty()) exceptions_.back()->inFinally = true;
      return;
    case kTokIn: {
      sXValue object(stack_.top(0));
      if (!makeObject(object, sUniString())) return;
      engine_->pushIterator(object.getObject());
      stack_.pop();
      return;
    }
    case kTokNull:
      stack_.push().setNull();
      return;
    case kTokThis:
      stack_.push().setObject(thisObject);
      return;
    case kTokReturn:
    case kOpReturnValue:
      if (topLevel_) {
        engine_->raiseError(kErrTopLevelReturn, sUniString(), -1);
        return;
      }
      if (result_) {
        // The value is fixed at once. In a function with x at 1, return x followed by a finally
        // part that sets x to 2 still returns 1. Only kTokReturn ends the run; after
        // kOpReturnValue it goes on, so finally parts can still run before kOpStop.
        sXValue value(stack_.top(0));
        value.dereference();
        result_->assign(value);
      }
      stack_.pop();
      if (op == kTokReturn) stopped_ = true;
      return;
    case kOpStop:
      if (topLevel_) {
        engine_->raiseError(kErrTopLevelReturn, sUniString(), -1);
        return;
      }
      stopped_ = true;
      return;
    case kTokThrow: {
      sXValue value(stack_.top(0));
      value.dereference();
      stack_.pop();
      // If reading the value raised an error, that error takes its place and nothing is thrown
      // here.
      if (engine_->canContinue()) throwValue(value);
      return;
    }
    case kTokTypeof:
      typeOf();
      return;
    case kTokVoid:
      // The operand is read although its value is dropped, so a name that does not exist is still
      // an error.
      stack_.top(0).dereference();
      stack_.top(0).setUndefined();
      return;
    case kTokLine:
      line_ = operand;
      // A pending error keeps the line on which it arose.
      if (!engine_->hasPendingError()) engine_->errorRecord().line = operand;
      // While stepping, breakpoints are not looked up, so passing one does not count as a hit.
      if (stepFlags & kStepLines) {
        debuggerStop(nullptr);
      } else if (engine_->getDebugger()) {
        if (sBPManager* manager = engine_->findBreakpointManager()) {
          if (sBreakpointInfo* b = manager->findBreakpoint(getFunctionName(), operand)) debuggerStop(b);
        }
      }
      return;
    case kOpJump:
      pc_ += operand;
      return;
    case kOpJumpFalse: {
      sXValue& top = stack_.top(0);
      top.dereference();
      bool truth = top.toBoolean();
      stack_.pop();
      if (!truth) pc_ += operand;
      return;
    }
    case kOpTestTrue:
    case kOpTestFalse: {
      // The value stays on the stack if the jump is taken and goes if it is not. In a || b,
      // kOpTestTrue with a true a keeps a as the result and jumps past b; otherwise a is popped
      // and b takes its place.
      sXValue& top = stack_.top(0);
      top.dereference();
      bool truth = top.toBoolean();
      if (truth == (op == kOpTestTrue))
        pc_ += operand;
      else
        stack_.pop();
      return;
    }
    case kOpJumpCase: {
      if (cases_.empty()) {
        engine_->raiseError(kErrInternal, sUniString(), -1);
        return;
      }
      sXValue& label = stack_.top(0);
      label.dereference();
      // Labels are compared without conversion, so case "1" does not match the number 1. The label
      // goes either way, while the switch value stays for the next one.
      bool equal = jsStrictEquals(label, cases_.back()->value);
      stack_.pop();
      if (equal) pc_ += operand;
      return;
    }
    case kOpCall:
      call(operand, false);
      return;
    case kOpConstruct:
      call(operand, true);
      return;
    case kOpArrayLiteral:
      arrayLiteral(operand);
      return;
    case kOpNextProperty: {
      int32_t atom = engine_->nextIteratorName();
      sXValue& target = stack_.top(0);
      // Atom 0 means there are no more names. The loop variable's reference is dropped and the
      // jump leaves the loop; the iterator itself stays until kOpPopIterator or a cut back.
      if (atom == 0) {
        stack_.pop();
        pc_ += operand;
        return;
      }
      if (!target.isReference()) {
        engine_->raiseError(kErrNameExpected, target.toText(), -1);
        return;
      }
      sXValue name(pool().getValue(atom));
      // Names reach the script as strings, so an index of an array arrives as "0" and not as a
      // number.
      name.asString();
      sXValue text(name.getText());
      target.putReferenced(text);
      stack_.pop();
      return;
    }
    case kOpPushScope: {
      sXValue object(stack_.top(0));
      if (!makeObject(object, sUniString())) return;
      if (workspace_) workspace_->pushScope(object.getObject());
      stack_.pop();
      return;
    }
    case kOpPopScope:
      if (workspace_) workspace_->popScope();
      return;
    case kOpDup:
      stack_.push(stack_.top(0));
      return;
    case kOpTry: {
      jsExceptionInfo* record = new jsExceptionInfo();
      // Both places count from the word behind the one that names them. With kOpTry at word 10 and
      // operand 20 the handler is at 31; with kOpTryInfo at 11 and operand 30 the end is at 42.
      // Without that word the two are the same.
      record->handler = pc_ + operand;
      record->endPc = record->handler;
      if (pc_ < size_ && wordKind(words_[pc_]) == kOpTryInfo) {
        record->endPc = pc_ + 1 + wordOperand(words_[pc_]);
        pc_++;
      }
      record->scopeDepth = workspace_ ? workspace_->scopeDepth() : 0;
      record->iteratorDepth = engine_->iteratorDepth();
      record->caseDepth = static_cast<int32_t>(cases_.size());
      exceptions_.push_back(record);
      return;
    }
    case kOpEndTry:
      // A part that came to its end has nothing left to throw, so kOpRethrow will only drop the
      // record.
      if (!exceptions_.empty()) exceptions_.back()->ended = true;
      pc_ += operand;
      return;
    case kOpRethrow: {
      if (exceptions_.empty()) return;
      jsExceptionInfo* record = exceptions_.back();
      // The record is removed before the value is thrown on; otherwise the search could find the
      // same statement again. A place to resume comes first, then an exception still open, and
      // with neither the code just goes on.
      exceptions_.pop_back();
      sXValue value(record->value);
      const bool rethrow = !record->ended;
      const int32_t resume = record->resumePc;
      delete record;
      if (resume >= 0)
        pc_ = resume;
      else if (rethrow)
        throwValue(value);
      return;
    }
    case kOpEndCase:
      if (!cases_.empty()) {
        delete cases_.back();
        cases_.pop_back();
      }
      return;
    case kOpLastLine:
      lastLine_ = operand;
      return;
    case kOpUndefined:
      stack_.push();
      return;
    case kOpFunctionDeclaration: {
      const sXValue* entry = pool_->at(operand);
      sObject* function = entry ? entry->getObject() : nullptr;
      if (function && scope) scope->put(function->getNameAtom(), *entry, true);
      return;
    }
    case kOpCatchCondition: {
      sXValue& top = stack_.top(0);
      top.dereference();
      bool truth = top.toBoolean();
      stack_.pop();
      if (!truth) {
        // The clause does not want this value, so the scope kOpExcept pushed for it is removed
        // before the jump.
        if (workspace_) workspace_->popScope();
        pc_ += operand;
      }
      return;
    }
    case kOpPopTry:
      if (!exceptions_.empty()) {
        delete exceptions_.back();
        exceptions_.pop_back();
      }
      return;
    case kOpGoFinally: {
      if (exceptions_.empty()) {
        engine_->raiseError(kErrInternal, sUniString(), -1);
        return;
      }
      jsExceptionInfo* record = exceptions_.back();
      // Runs the finally part like a subroutine when the code leaves the statement early. At word
      // 40 it notes 41 as the place to resume, and kOpRethrow returns there. Marking the record as
      // caught keeps a later exception away from the catch clause.
      record->ended = true;
      record->caught = true;
      record->resumePc = pc_;
      pc_ = record->endPc;
      return;
    }
    case kOpPopIterator:
      engine_->popIterators(engine_->iteratorDepth() - 1);
      return;
    case kOpDereference:
      stack_.top(0).dereference();
      return;
    default:
      engine_->raiseError(kErrInternal, sUniString(), -1);
      return;
  }
}
