// The Function class: the constructor that compiles a function from
// parameter and body texts, and the members of every function object (call
// and apply, the source text, prototype, arguments and length).
#include <cmath>

#include "script/core/Arguments.h"
#include "script/javascript/ClassSupport.h"
#include "script/javascript/JsFunction.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// The flavour tables in their order of registration, and their bits.
const uint32_t kFlavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};
constexpr uint32_t kMozi = 1, kMicr = 2, kEcma = 4, kKrth = 8, kAll = 15;

// apply spreads at most this many elements: each becomes an argument value,
// and an array's length alone may say 4294967295.
constexpr double kMaxApplyArguments = 1 << 18;

void functionCallRow(sCallContext*) {}

void functionConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  if (engine->getFlavour() == kFlavourKrth) {
    if (!c->thisValue || c->thisValue->getRole() != kRolePrototype)
      engine->raiseError(kErrNotCallable, sUniString(u"Function"), -1);
    return;
  }
  const int32_t n = jsArgumentCount(c);
  sUniString parameters;
  for (int32_t i = 0; i + 1 < n && engine->canContinue(); i++) {
    if (i) parameters.appendChar(u',');
    parameters.appendString(jsToString(c, jsArgument(c, i)));
  }
  sUniString body = n > 0 ? jsToString(c, jsArgument(c, n - 1)) : sUniString();
  if (!engine->canContinue()) return;
  sFunction* function = engine->compileFunction(0, &parameters, body);
  c->result->setObject(function);
  // A text that does not compile is a syntax error here, where it is given.
  if (sErrorInfo* error = function->getCompileError()) engine->raiseErrorInfo(*error);
}

void functionPrototype(sCallContext* c) {
  sFunction* self = dynamic_cast<sFunction*>(jsThisObject(c));
  if (!self) return;
  if (c->reason == kReasonGet) {
    self->makePrototype(false);
    c->result->setObject(self->getPrototypeObject());
    return;
  }
  // Only a function made from no member row takes a new prototype.
  if (c->reason != kReasonPut || (self->getMemberFlags() & 0xFFFF) != 0) return;
  sXValue value(jsAssignedValue(c));
  jsEngineOf(c)->resolveObjectValue(value, true);
  sObject* prototype = value.isObject() ? value.getObject() : nullptr;
  // Marks the prototype as made, so that none replaces the one assigned.
  self->setPrototypeObject(prototype ? prototype : self);
  self->makePrototype(true);
  self->setPrototypeObject(prototype);
}

// The arguments object of the function's activation when that runs
// innermost; null otherwise.
void functionArguments(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self || c->reason != kReasonGet) return;
  c->result->setNull();
  sRuntime* runtime = jsEngineOf(c)->getCurrentRuntime();
  if (!runtime || runtime->function != self || !runtime->scope) return;
  if (sProperty* p = runtime->scope->findProperty(kAtomArgumentsName, true)) p->getValue(runtime->scope, *c->result);
}

void functionLength(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self || c->reason != kReasonGet) return;
  sXValue* internal = self->getInternalValue();
  if (internal->isUndefined())
    c->result->setInteger(0);
  else
    c->result->assign(*internal);
}

// The this object of call and apply: the global object for null and
// undefined, a wrapper object for another primitive.
sObject* thisObjectOf(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sXValue first(jsArgument(c, 0));
  if (first.isObject()) engine->resolveObjectValue(first, true);
  if (first.isObject()) return first.getObject();
  if (first.isUndefined() || first.isNull()) return engine->getGlobalObject();
  sStaticArgs one(&first);
  int32_t cls = first.isString() ? kAtomStringClass : (first.isNumber() ? kAtomNumberClass : kAtomBooleanClass);
  return engine->newObject(cls, &one, nullptr, nullptr, kRoleOrdinary);
}

void callWith(sCallContext* c, sObject* self, sStaticArgs* arguments) {
  sObject* thisObject = thisObjectOf(c);
  sObjectLock holdThis(thisObject);
  if (!jsEngineOf(c)->canContinue()) return;
  sXValue function(self);
  jsCallWithThis(c, function, thisObject, arguments, *c->result);
}

void functionCall(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self) return;
  sStaticArgs rest;
  for (int32_t i = 1; i < jsArgumentCount(c); i++) rest.append(&jsArgument(c, i));
  callWith(c, self, &rest);
}

// Appends the elements 0 to length - 1 of an array or arguments object.
bool spreadElements(sCallContext* c, sObject* list, sStaticArgs& out) {
  sRunEngine* engine = jsEngineOf(c);
  sXValue length;
  if (sProperty* p = list->findProperty(kAtomLength, false)) p->getValue(list, length);
  const double n = std::floor(length.toNumber());
  if (n > kMaxApplyArguments) {
    engine->raiseError(kErrRange, sUniString(u"Too many arguments for apply"), -1);
    return false;
  }
  for (double i = 0; i < n; i++) {
    if (!engine->checkContinue()) return false;
    sXValue element;
    jsReadElement(list, i, element);
    out.addValue(element);
  }
  return engine->canContinue();
}

void functionApply(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self) return;
  sStaticArgs list;
  sValue& second = jsArgument(c, 1);
  sObject* spread = second.isObject() ? second.getObject() : nullptr;
  const bool spreads =
      spread && (spread->getClassAtom() == kAtomArrayClass || spread->getClassAtom() == kAtomArgumentsClass);
  if (jsArgumentCount(c) == 2 && spreads) {
    if (!spreadElements(c, spread, list)) return;
  } else if (jsArgumentCount(c) != 2 || !(second.isUndefined() || second.isNull())) {
    // No list (null or undefined) passes no arguments; anything else passes
    // what follows the first argument as it is.
    for (int32_t i = 1; i < jsArgumentCount(c); i++) list.append(&jsArgument(c, i));
  }
  callWith(c, self, &list);
}

void functionToString(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self) return;
  sUniString text(self->getSourceText());
  if (text.isEmpty()) text.format(u"function %S() {\n    [native code]\n}\n", pool().getName(self->getNameAtom()));
  if (text.length() > 10 && text.charAt(9) == u'(') text.insertChars(u"anonymous", 9);
  if (jsEngineOf(c)->getFlavour() != kFlavourMicr) text.insertChar(u'\n', 0);
  c->result->setString(text);
}

const jsFlavourRow kFunctionRows[] = {
    {{"", 0, 0x1020, functionCallRow}, kAll},
    {{"Function", 1, 0x1020, functionConstructor}, kAll},
    {{"apply", 2, 0x420, functionApply}, kAll},
    {{"call", 2, 0x420, functionCall}, kAll},
    {{"toSource", 0, 0x420, functionToString}, kMozi},
    {{"toString", 0, 0x420, functionToString}, kMozi | kMicr | kEcma},
    {{"prototype", 0, 0xE, functionPrototype}, kAll},
    {{"arguments", 0, 0xE, functionArguments}, kAll},
    {{"length", 0, 0xF, functionLength}, kAll},
    {{"tosource", 0, 0x420, functionToString}, kKrth},
    {{"tostring", 0, 0x420, functionToString}, kKrth},
};

class jsFunctionClass : public sDispatcher {
 public:
  jsFunctionClass() {
    addClassName(u"Function");
    jsAddFlavourTables(this, kFlavours, 4, kFunctionRows, sizeof kFunctionRows / sizeof kFunctionRows[0]);
  }
};

}  // namespace

sDispatcher* jsMakeFunctionClass() { return new jsFunctionClass(); }
