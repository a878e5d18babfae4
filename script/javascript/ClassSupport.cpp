// What the built-in classes share: string forms, guarded calls out of
// native code, the bound on the texts they build and the registration of
// member tables listed per flavour.
#include "script/javascript/ClassSupport.h"

#include <vector>

// These helpers stand between the built-in classes and the engine: values are converted on a copy,
// so the caller's value keeps its object. Calls and text growth report failure as false, which
// callers must pass on by returning early.
sUniString jsToString(sCallContext* context, const sValue& value) {
  sXValue copy(value);
  if (copy.isObject()) {
    jsEngineOf(context)->resolveObjectValue(copy, true);
    jsEngineOf(context)->toPrimitiveWithHint(copy, true);
  }
  return copy.asString();
}

bool jsCallWithThis(sCallContext* context, const sValue& function, sObject* thisObject, sStaticArgs* arguments,
                    sValue& result) {
  sRunEngine* engine = jsEngineOf(context);
  // Cleared before `function` is read, so the two must not be the same value.
  result.setUndefined();
  sObject* callee = function.isObject() ? function.getObject() : nullptr;
  if (!callee || !callee->isCallable() || !engine->canContinue()) return false;
  if (!engine->enterCall()) return false;
  // Pairs leaveCall with the successful enterCall on every way out; declared before the locks, it
  // runs after they are released.
  struct Leave {
    sRunEngine* engine;
    ~Leave() { engine->leaveCall(); }
  } leave{engine};
  sObjectLock holdCallee(callee);
  sObjectLock holdThis(thisObject);
  sStaticArgs none;
  callee->call(thisObject, arguments ? arguments : &none, result);
  return engine->canContinue();
}

bool jsReadElement(sObject* object, double index, sValue& out) {
  out.setUndefined();
  const int32_t atom = sDataPool::instance().findNumberAtom(index);
  // A negative atom means no such name exists, so no lookup is made. An element holding undefined
  // still returns true, which tells it from a hole.
  sProperty* p = atom >= 0 ? object->findProperty(atom, false) : nullptr;
  if (!p) return false;
  p->getValue(object, out);
  return true;
}

bool jsCheckTextLength(sCallContext* context, int64_t length) {
  // The bound itself passes: 16777216 units are accepted, 16777217 raise the error.
  if (length <= kMaxBuiltTextLength) return true;
  jsEngineOf(context)->raiseError(kErrRange, sUniString(u"Invalid string length"), -1);
  return false;
}

void jsAddFlavourTables(sDispatcher* dispatcher, const uint32_t* flavours, int32_t flavourCount,
                        const jsFlavourRow* rows, int32_t rowCount) {
  std::vector<sNativeMember> table;
  for (int32_t f = 0; f < flavourCount; f++) {
    table.clear();
    for (int32_t i = 0; i < rowCount; i++)
      if (rows[i].tables & (1u << f)) table.push_back(rows[i].row);
    // The null name ends the table, as addTable gets no row count.
    table.push_back(sNativeMember{nullptr, 0, 0, nullptr});
    dispatcher->addTable(flavours[f], table.data());
  }
}
