// The JavaScript engine: the built-in classes registered on every engine in
// their fixed order, compilation through this layer's compiler, the array
// factory, workspaces and the error objects of engine errors.
#include "script/javascript/JsEngine.h"

#include "script/core/ApiObjects.h"
#include "script/core/Atoms.h"
#include "script/javascript/ArrayClass.h"
#include "script/javascript/ClassSupport.h"
#include "script/javascript/JsFunction.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

sDispatcher* gClasses[kBuiltinClassCount] = {};

// The factories in creation order; a class not built yet has none.
sDispatcher* (*const kClassMakers[kBuiltinClassCount])() = {
    jsMakeObjectClass, jsMakeArrayClass,  jsMakeMathClass,    jsMakeDateClass,   jsMakeFunctionClass, jsMakeGlobalClass,
    jsMakeStringClass, jsMakeNumberClass, jsMakeBooleanClass, jsMakeRegExpClass, jsMakeErrorClass,
};

}  // namespace

void jsInitClasses(bool create) {
  for (int32_t i = 0; i < kBuiltinClassCount; i++) {
    if (create) {
      if (!gClasses[i] && kClassMakers[i]) gClasses[i] = kClassMakers[i]();
    } else {
      delete gClasses[i];
      gClasses[i] = nullptr;
    }
  }
}

sDispatcher* jsBuiltinDispatcher(jsBuiltinClass which) {
  return which >= 0 && which < kBuiltinClassCount ? gClasses[which] : nullptr;
}

sEngine* sEngine::create(uint32_t code, uint32_t options) {
  if (code != kEngineTypeJavaScript || !sIsInitialized()) return nullptr;
  try {
    return new jsEngine(options);
  } catch (...) {
    return nullptr;
  }
}

jsEngine::jsEngine(uint32_t options) : options_(options) {
  flavour_ = kFlavourMozi;
  const jsBuiltinClass order[] = {kClassObject, kClassFunction, kClassGlobal, kClassArray, kClassBoolean,
                                  kClassNumber, kClassString,   kClassMath,   kClassDate,  kClassError};
  for (jsBuiltinClass which : order) {
    if (sDispatcher* d = jsBuiltinDispatcher(which)) addDispatcher(d, which == kClassGlobal);
  }
  if (sDispatcher* d = jsBuiltinDispatcher(kClassRegExp)) addDispatcher(d, false);
  // The engine's own debugger object; the run engine deletes it.
  if (options_ & kEngineDebuggerObject) {
    debuggerClass_ = jsMakeDebuggerClass();
    addDispatcher(debuggerClass_, false);
  }
}

jsEngine::~jsEngine() = default;

jsEngine* jsEngine::createEngine() { return new jsEngine(options_); }

sAPI* jsEngine::makeAPI(uint32_t code) {
  switch (code) {
    case kApiKorrath:
      return flavour_ == kFlavourKrth ? new sKorrathAPI(this) : nullptr;
    case kApiDebug:
      getBreakpointManager();
      return new sDebugAPI(this);
    case kApiHilite:
      return new sHiliteAPI(this);
    case kApiParser:
      return new sParserAPI(this);
    case kApiTokenStream:
      return new sTokenStreamAPI(this);
    default:
      return nullptr;
  }
}

bool jsEngine::initGlobals() {
  // The Error class takes the error table's class names first, and this
  // engine learns them, so that the base registers TypeError and the others.
  if (sDispatcher* errors = jsBuiltinDispatcher(kClassError)) {
    bool added = guardEngineCall(
        error_,
        [&]() {
          jsAddErrorClassNames(errors);
          if (findDispatcherByAtom(kAtomErrorClass) == errors) addDispatcher(errors, false);
          return true;
        },
        [&](int32_t code, const sUniString& detail) { raiseError(code, detail, -1); });
    if (!added) return false;
  }
  return sRunEngine::initGlobals();
}

sFunction* jsEngine::compileFunction(int32_t nameAtom, const sUniString* parameters, const sUniString& body) {
  if (parameters) return new jsFunction(this, nameAtom, *parameters, body, false);
  return new jsFunction(this, nameAtom, sUniString(), body, true);
}

void jsEngine::defineFunctions(sObject* function, sObject* target) {
  if (jsFunction* f = dynamic_cast<jsFunction*>(function)) f->defineFunctions(target);
}

void jsEngine::removeFunctions(sObject* function, sObject* target) {
  if (jsFunction* f = dynamic_cast<jsFunction*>(function)) f->removeFunctions(target);
}

void jsEngine::renewFunctions(sObject* function) {
  if (jsFunction* f = dynamic_cast<jsFunction*>(function)) f->renewFunctions();
}

void jsEngine::newArray(sStaticArgs* arguments, sValue& result) {
  sStaticArgs none;
  sObject* array = newObject(kAtomArrayClass, &none, nullptr, nullptr, kRoleOrdinary);
  sObjectLock hold(array);
  jsFillArray(this, array, arguments);
  result.setObject(array);
}

sObject* jsEngine::createWorkspace() { return new jsWorkspace(this, nullptr, nullptr); }

sRegExp* jsEngine::getRegExp(const sValue& value) { return jsRegExpOf(value); }

// The Error class's constructor copies the pending error's record into the
// object of its class (TypeError, RangeError ...).
void jsEngine::newErrorObject(sValue& result) {
  sUniString className;
  sErrMsg::getClassName(className, error_.code);
  sStaticArgs none;
  result.setObject(newObject(pool().intern(className), &none, nullptr, nullptr, kRoleOrdinary));
}
