// What the built-in classes share: reading a native call's arguments and
// this value, the engine behind a call, and the factories of the classes.
// Native code holds objects it keeps across anything that may run script in
// a lock (sObjectLock): the collector sees the value stack, the globals and
// locked objects, never a native function's locals.
#pragma once

#include <cstdint>
#include <limits>

#include "script/core/Atoms.h"
#include "script/core/Dispatcher.h"
#include "script/core/Engine.h"
#include "script/core/Function.h"
#include "script/core/Object.h"

// The run engine of a call.
inline sRunEngine* jsEngineOf(sCallContext* context) { return static_cast<sRunEngine*>(context->engine); }
// Argument i (undefined when missing).
inline sValue& jsArgument(sCallContext* context, int32_t i) { return *context->arguments->get(i); }
inline int32_t jsArgumentCount(sCallContext* context) { return context->arguments->count(); }
// The this object of a call (null when this is no live object).
inline sObject* jsThisObject(sCallContext* context) {
  return context->thisValue && context->thisValue->isObject() ? context->thisValue->getObject() : nullptr;
}
// The string form of a value (objects through their default value).
sUniString jsToString(sCallContext* context, const sValue& value);
// The value a write through a property handler assigns: the call's one
// argument (the result slot when there is none).
inline const sValue& jsAssignedValue(sCallContext* context) {
  return jsArgumentCount(context) > 0 ? jsArgument(context, 0) : *context->result;
}

// Calls the function value with the object as this, one native nesting
// deeper: native code calling native code (an array holding itself, apply
// applied to apply) meets the same depth and stack limits as script calls
// (error -27). False when the value is no function or the run stops.
bool jsCallWithThis(sCallContext* context, const sValue& function, sObject* thisObject, sStaticArgs* arguments,
                    sValue& result);

// Reads element `index` of the object by the ordinary lookup (prototypes
// included) into `out`: false, with `out` undefined, for a missing element.
// A missing element interns no name.
bool jsReadElement(sObject* object, double index, sValue& out);

// Texts that built-ins make from attacker-sized inputs (join, toSource)
// stop at this many units with error 41, so that their memory stays bounded.
constexpr int64_t kMaxBuiltTextLength = int64_t(1) << 24;
// False, with error 41 raised, when a text would grow past the bound.
bool jsCheckTextLength(sCallContext* context, int64_t length);

// A member row with the flavour tables that list it: bit i of `tables`
// stands for the i-th flavour given to jsAddFlavourTables.
struct jsFlavourRow {
  sNativeMember row;
  uint32_t tables;
};
// Registers one table per flavour, in the order given, each holding the
// rows whose bit is set (the dispatcher merges them into its first table).
void jsAddFlavourTables(sDispatcher* dispatcher, const uint32_t* flavours, int32_t flavourCount,
                        const jsFlavourRow* rows, int32_t rowCount);
// The number of a value, objects through their default value (a native
// function called through call or apply gets its arguments unconverted).
inline double jsToNumber(sCallContext* context, const sValue& value) {
  sXValue copy(value);
  if (copy.isObject()) {
    jsEngineOf(context)->resolveObjectValue(copy, true);
    jsEngineOf(context)->toPrimitiveWithHint(copy, false);
    if (copy.isObject()) return std::numeric_limits<double>::quiet_NaN();
  }
  return copy.toNumber();
}
// The number of a value truncated and limited to [min, max] (NaN gives 0).
inline int32_t jsToClampedInteger(sCallContext* context, const sValue& value, int32_t min, int32_t max) {
  return sXValue(jsToNumber(context, value)).toClampedInteger(min, max);
}
// The this object's internal value, where a wrapper object (Boolean,
// Number, String) keeps its primitive; null when this is no live object.
inline sXValue* jsInternalValue(sCallContext* context) {
  sObject* self = jsThisObject(context);
  return self ? self->getInternalValue() : nullptr;
}
// The valueOf of the wrapper classes: a copy of the internal value.
inline void jsInternalValueOf(sCallContext* context) {
  if (sXValue* internal = jsInternalValue(context)) context->result->assign(*internal);
}
// The toSource of a wrapper class: "(new Name(text))" with the string form
// of the internal value.
inline void jsWrapperToSource(sCallContext* context, const sUniChar* className) {
  sXValue* internal = jsInternalValue(context);
  if (!internal) return;
  sXValue value(*internal);
  sUniString text;
  text.format(u"(new %ls(%S))", className, value.asString());
  context->result->setString(text);
}

// The built-in class dispatchers; each file makes its own.
sDispatcher* jsMakeObjectClass();
sDispatcher* jsMakeFunctionClass();
sDispatcher* jsMakeArrayClass();
sDispatcher* jsMakeDateClass();
sDispatcher* jsMakeGlobalClass();
sDispatcher* jsMakeStringClass();
sDispatcher* jsMakeRegExpClass();
sDispatcher* jsMakeNumberClass();
sDispatcher* jsMakeBooleanClass();
sDispatcher* jsMakeMathClass();
sDispatcher* jsMakeErrorClass();

// Adds the error table's class names (TypeError, RangeError ...) to the
// Error class, once per library start; the engine then registers them.
void jsAddErrorClassNames(sDispatcher* errorClass);

class sRegExp;
// The compiled expression of a RegExp value (live or detached), else null.
sRegExp* jsRegExpOf(const sValue& value);
// The debugger object "$": one per engine that asks for it, not a built-in.
sDispatcher* jsMakeDebuggerClass();
