// What the built-in classes share: reading a native call's arguments and
// this value, the engine behind a call, and the factories of the classes.
// Native code holds objects it keeps across anything that may run script in
// a lock (sObjectLock): the collector sees the value stack, the globals and
// locked objects, never a native function's locals.
#pragma once

#include <cstdint>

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

// The built-in class dispatchers; each file makes its own.
sDispatcher* jsMakeObjectClass();
sDispatcher* jsMakeFunctionClass();
sDispatcher* jsMakeArrayClass();
sDispatcher* jsMakeGlobalClass();
