// Script functions: compilation from source text, calls and construction
// through a runtime of the interpreter, the functions a unit declares, source
// text regenerated from the lexer's tokens, and the workspace of one call
// with its lazily made callee, length and arguments.
#include "script/javascript/JsFunction.h"

#include <vector>

#include "script/core/Arguments.h"
#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/javascript/Compiler.h"
#include "script/javascript/Interpreter.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// Declared functions are not enumerated in flavour micr.
constexpr int16_t kMicrFunctionFlags = kPropDontEnum;
// The lazily made names of a call's workspace.
constexpr int16_t kWorkspaceNameFlags = kPropDontEnum;

// Joins the parameter names with commas. Zero atoms are skipped, and the comma depends on a name
// having been written, so atoms for a, 0 and b give "a,b". A null unit gives an empty text.
sUniString parameterText(jsCodeUnit* unit) {
  sUniString text;
  if (!unit) return text;
  bool first = true;
  for (int32_t p : unit->parameters) {
    if (!p) continue;
    if (!first) text.appendChar(u',');
    text.appendString(pool().getName(p));
    first = false;
  }
  return text;
}

}  // namespace

// With wholeSource the body is compiled as it stands, the parameters are ignored and sourceText_
// stays empty, so that getSourceText later regenerates it from the tokens. Otherwise the parameter
// list and body are put together here, and the readable text is stored at once.
jsFunction::jsFunction(sRunEngine* engine, int32_t nameAtom, const sUniString& parameters, const sUniString& body,
                       bool wholeSource)
    : sFunction(engine, nameAtom) {
  const sUniString& name = pool().getName(nameAtom);
  sUniString text;
  if (wholeSource) {
    text = body;
  } else {
    // Parameters "a,b" and body "return a" compile as "(a,b) return a"; the name goes to the
    // compiler separately and appears only in sourceText_.
    text.format(u"(%S) %S", parameters, body);
    sourceText_.format(u"function %S(%S) {\n\t%S\n}", name.isEmpty() ? sUniString(u"anonymous") : name, parameters,
                       body);
  }
  jsTokenStreamBag* bag = new jsTokenStreamBag(engine, name, text);
  const uint32_t flavour = engine ? engine->getFlavourCode() : kFlavourMozi;
  bag->krthOptions = engine ? engine->korrathOptions() : 0;
  try {
    jsCompileBag(bag, name, !wholeSource, flavour, bag->krthOptions);
  } catch (...) {
    takeStream(static_cast<jsTokenStream*>(bag->getStream(1)));
    if (!code_) delete bag;
    throw;
  }
  // Stream 1 holds the compiled code, while getSourceText reads the tokens from stream 0. Once a
  // stream is taken, the bag is let go through releaseStream in the destructor; without one
  // nothing would release it, so it is deleted here.
  takeStream(static_cast<jsTokenStream*>(bag->getStream(1)));
  if (!code_) {
    delete bag;
    return;
  }
  // A recorded syntax error still leaves a function object behind. Its text is replaced by a
  // placeholder, and the kept error makes call() run it without a workspace.
  if (bag->hasError()) {
    takeCompileError(bag->errorRecord);
    sourceText_.format(u"function %S (%S) {\n    [syntax errors]\n}", name, parameterText(unit()));
  }
}

// A function taken from a bag that is already compiled. The name is unknown until the unit is
// reached, so the base starts with atom 0. The source range is kept for getSourceText, which
// regenerates just those tokens.
jsFunction::jsFunction(jsTokenStreamBag* bag, int32_t streamIndex, int32_t sourceStart, int32_t sourceCount)
    : sFunction(bag && bag->engine ? static_cast<sRunEngine*>(bag->engine) : nullptr, 0),
      sourceStart_(sourceStart),
      sourceCount_(sourceCount) {
  takeStream(bag ? static_cast<jsTokenStream*>(bag->getStream(streamIndex)) : nullptr);
  if (jsCodeUnit* u = unit()) setNameAtom(u->name);
  if (bag && bag->hasError()) {
    takeCompileError(bag->errorRecord);
    sourceText_.format(u"function %S (%S) {\n    [syntax errors]\n}", pool().getName(getNameAtom()),
                       parameterText(unit()));
  }
}

jsFunction::~jsFunction() {
  delete compileError_;
  if (code_) code_->bag()->releaseStream(code_);
}

// Sets hasDeclaredFunctions_, which is true only when a unit exists; defineFunctions and
// removeFunctions rely on that and use the unit without testing it. The internal value becomes the
// parameter count.
void jsFunction::takeStream(jsTokenStream* stream) {
  code_ = stream;
  if (!code_) return;
  jsCodeUnit* u = code_->unit();
  hasDeclaredFunctions_ = u && u->declaredFunctions.count() > 0;
  getInternalValue()->setNumber(static_cast<double>(parameterCount()));
}

// Keeps a copy of its own, so the error does not depend on how long the bag's record lives.
void jsFunction::takeCompileError(const sErrorInfo& error) {
  delete compileError_;
  compileError_ = new sErrorInfo(error);
}

sRunEngine* jsFunction::runEngine() const { return static_cast<sRunEngine*>(getEngine()); }

int32_t jsFunction::parameterCount() const {
  jsCodeUnit* u = unit();
  return u ? static_cast<int32_t>(u->parameters.size()) : 0;
}

// Answers the position of the first match, or -1. Atom 0 is refused up front because unnamed
// parameters may stand in the list as 0 and must not match.
int32_t jsFunction::findParameter(int32_t atom) const {
  jsCodeUnit* u = unit();
  if (!u || atom == 0) return -1;
  for (size_t i = 0; i < u->parameters.size(); i++)
    if (u->parameters[i] == atom) return static_cast<int32_t>(i);
  return -1;
}

bool jsFunction::hasLocalName(int32_t atom) const {
  jsCodeUnit* u = unit();
  if (!u) return false;
  for (int32_t v : u->variables)
    if (v == atom) return true;
  return false;
}

// Nested functions are held by the code unit rather than by properties, so they have to be marked
// from here to survive a collection while this function lives.
void jsFunction::pushReferences(tsArray<sObject>& work) {
  sFunction::pushReferences(work);
  pushForMarking(defaultThis_, work);
  if (jsCodeUnit* u = unit()) {
    for (int32_t i = 0; i < u->declaredFunctions.count(); i++) pushForMarking(u->declaredFunctions.at(i), work);
    for (int32_t i = 0; i < u->otherFunctions.count(); i++) pushForMarking(u->otherFunctions.at(i), work);
  }
}

void jsFunction::makePrototype(bool) {
  // The prototype of a script function is a plain object.
  sFunction::makePrototype(true);
}

void jsFunction::call(sObject* thisObject, sStaticArgs* arguments, sValue& result) {
  result.setUndefined();
  sRunEngine* engine = runEngine();
  if (!engine) return;
  // The script may drop the last reference to this function while its code is running, so it is
  // locked until the call ends.
  sObjectLock holdSelf(this);
  jsCodeUnit* u = unit();
  if (!u || u->wholeScript || compileError_) {
    jsRuntime runtime(this, nullptr, thisObject, arguments);
    runtime.enter();
    lastResultWasReference_ = runtime.run(result);
    runtime.leave();
    return;
  }
  // The workspace of the call goes with it, however the call ends.
  struct Workspace {
    jsWorkspace* w;
    ~Workspace() {
      w->endCall();
      w->unlock();
      delete w;
    }
  } workspace{new jsWorkspace(engine, this, arguments)};
  workspace.w->lock();
  // Declared after the workspace guard, so the runtime is destroyed first and never outlives the
  // variable object it was given.
  jsRuntime runtime(this, workspace.w, thisObject, arguments);
  runtime.enter();
  lastResultWasReference_ = runtime.run(result);
  runtime.leave();
}

void jsFunction::construct(sObject* newObject, sStaticArgs* arguments, sValue& result, bool) {
  result.setUndefined();
  sRunEngine* engine = runEngine();
  if (!engine || !newObject) return;
  jsCodeUnit* u = unit();
  if (u && u->wholeScript) {
    engine->raiseErrorForName(kErrCannotConstruct, getNameAtom());
    return;
  }
  sObjectLock holdSelf(this);
  sObjectLock holdNew(newObject);
  newObject->setClassName(kAtomObjectClass);
  sXValue prototype;
  // The prototype is read anew at each construction and set before the body runs, so the body can
  // already use inherited members through this. A value that is not an object leaves the new
  // object's prototype as it was.
  if (sProperty* p = findProperty(kAtomPrototype, false)) p->getValue(this, prototype);
  if (prototype.isObject() && prototype.getObject()) newObject->setPrototype(prototype.getObject());
  call(newObject, arguments, result);
  // A constructor that returns 5 or nothing yields the new object; one that returns an object
  // yields that object instead.
  if (!result.isObject() || !result.getObject()) result.setObject(newObject);
}

void jsFunction::defineFunctions(sObject* target) {
  if (!hasDeclaredFunctions_ || !target) return;
  sRunEngine* engine = runEngine();
  // In this flavour the functions go to the context object, whatever target was passed.
  // removeFunctions makes the same choice, so the two must change together.
  if (engine && engine->getFlavourCode() == kFlavourKrth && engine->getContextObject())
    target = engine->getContextObject();
  const int16_t flags = engine && engine->getFlavourCode() == kFlavourMicr ? kMicrFunctionFlags : 0;
  jsCodeUnit* u = unit();
  for (int32_t i = 0; i < u->declaredFunctions.count(); i++) {
    jsFunction* f = u->declaredFunctions.at(i);
    if (!f || !f->getNameAtom()) continue;
    sXValue value(f);
    // Only own properties are looked up, so an inherited name is hidden rather than overwritten.
    // When two declarations share a name, the second finds the first one's property and replaces
    // its value. The flags apply only to properties added here.
    if (sProperty* own = target->findOwnProperty(f->getNameAtom()))
      target->putToProperty(own, value);
    else
      target->addProperty(f->getNameAtom(), value, flags);
  }
}

void jsFunction::removeFunctions(sObject* target) {
  if (!hasDeclaredFunctions_ || !target) return;
  sRunEngine* engine = runEngine();
  if (engine && engine->getFlavourCode() == kFlavourKrth && engine->getContextObject())
    target = engine->getContextObject();
  jsCodeUnit* u = unit();
  for (int32_t i = 0; i < u->declaredFunctions.count(); i++) {
    jsFunction* f = u->declaredFunctions.at(i);
    if (f && f->getNameAtom()) target->deleteProperty(f->getNameAtom(), true);
  }
}

// Walks the nested functions with a work list instead of recursion, so deep nesting does not use
// up the stack. No visited set is kept, so the nesting must be free of cycles.
void jsFunction::renewFunctions() {
  std::vector<jsFunction*> work{this};
  while (!work.empty()) {
    jsFunction* f = work.back();
    work.pop_back();
    f->renew();
    if (jsCodeUnit* u = f->unit()) {
      for (int32_t i = 0; i < u->declaredFunctions.count(); i++)
        if (jsFunction* inner = u->declaredFunctions.at(i)) work.push_back(inner);
      for (int32_t i = 0; i < u->otherFunctions.count(); i++)
        if (jsFunction* inner = u->otherFunctions.at(i)) work.push_back(inner);
    }
  }
}

const sUniString& jsFunction::getSourceText() {
  if (!sourceText_.isEmpty() || !code_) return sourceText_;
  sTokenStream* tokens = code_->bag()->getStream(0);
  sUniString body = tokens ? tokens->regenerate(sourceStart_, sourceCount_, 1) : sUniString();
  // The template below already breaks the line after the opening brace, so one leading line break
  // is dropped to avoid an empty first line.
  if (body.charAt(0) == u'\n') body.erase(0, 1);
  sourceText_.format(u"function %S(%S) {\n%S\n}", pool().getName(getNameAtom()), parameterText(unit()), body);
  return sourceText_;
}

// ---- Workspaces ----

jsWorkspace::jsWorkspace(sRunEngine* engine, jsFunction* function, sStaticArgs* arguments)
    : sWorkspace(engine, function, arguments), function_(function), arguments_(arguments) {
  setClassName(pool().internChars(u"Workspace"));
}

jsWorkspace::~jsWorkspace() { endCall(); }

// A script may have stored the arguments object somewhere that outlives the call, so it is cut off
// from the argument list here. The pointers are cleared, which makes a second run, as from the
// destructor, harmless and stops findProperty from making a new arguments object.
void jsWorkspace::endCall() {
  if (argumentsObject_) argumentsObject_->detach();
  argumentsObject_ = nullptr;
  arguments_ = nullptr;
  detachArguments();
}

void jsWorkspace::beforeCollect() {
  endCall();
  sWorkspace::beforeCollect();
}

// Marked apart from its property, because a script may overwrite or delete that property while
// endCall still needs the object.
void jsWorkspace::pushReferences(tsArray<sObject>& work) {
  sWorkspace::pushReferences(work);
  pushForMarking(argumentsObject_, work);
}

// Own properties come first, so callee, length and arguments are made at the first lookup and
// found as ordinary properties afterwards. Null means the name does not belong to this call.
sProperty* jsWorkspace::findProperty(int32_t atom, bool ownOnly) {
  if (sProperty* own = findOwnProperty(atom)) return own;
  // The exact spelling has been tried already; here "Count" may also find an own property stored
  // as "count", but not the other way round.
  if (engine_ && engine_->getFlavour() == kFlavourKrth) {
    sUniString lower(pool().getName(atom));
    if (lower.toLowerCase())
      if (sProperty* own = findOwnProperty(pool().intern(lower))) return own;
  }
  if (getRole() == kRoleGlobal) return sObject::findProperty(atom, ownOnly);
  // Parameters and locals of these names hide the call's own names.
  if (!function_ || function_->findParameter(atom) >= 0 || function_->hasLocalName(atom)) return nullptr;
  if (atom == kAtomCallee) return addProperty(atom, sXValue(function_), kWorkspaceNameFlags);
  // This is the number of declared parameters, not of values passed: a function with two
  // parameters called with five values gives 2.
  if (atom == kAtomLength) return addProperty(atom, sXValue(function_->parameterCount()), kWorkspaceNameFlags);
  if (atom == kAtomArgumentsName && arguments_) {
    sArguments* made = new sArguments(engine_, function_, arguments_);
    argumentsObject_ = made;
    return addProperty(atom, sXValue(static_cast<sObject*>(made)), kWorkspaceNameFlags);
  }
  return nullptr;
}
