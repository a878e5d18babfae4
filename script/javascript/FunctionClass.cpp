// The Function class: the constructor that compiles a function from
// parameter and body texts, and the members of every function object.
#include "script/core/Arguments.h"
#include "script/javascript/ClassSupport.h"
#include "script/javascript/JsFunction.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

void functionCallRow(sCallContext*) {}

void functionConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const int32_t n = jsArgumentCount(c);
  sUniString parameters;
  for (int32_t i = 0; i + 1 < n; i++) {
    if (i) parameters.appendChar(u',');
    parameters.appendString(jsToString(c, jsArgument(c, i)));
  }
  sUniString body = n > 0 ? jsToString(c, jsArgument(c, n - 1)) : sUniString();
  if (!engine->canContinue()) return;
  c->result->setObject(engine->compileFunction(0, &parameters, body));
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
  if ((self->getMemberFlags() & 0xFFFF) != 0) return;
  sObject* prototype = c->result->isObject() ? c->result->getObject() : nullptr;
  self->setPrototypeObject(prototype);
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

// Calls the this function with the object given as this.
void callWith(sCallContext* c, sObject* self, sStaticArgs* arguments) {
  sValue& first = jsArgument(c, 0);
  sRunEngine* engine = jsEngineOf(c);
  sObject* thisObject = nullptr;
  if (first.isObject()) {
    engine->resolveObjectValue(first, true);
    thisObject = first.getObject();
  } else if (first.isUndefined() || first.isNull()) {
    thisObject = engine->getGlobalObject();
  } else {
    sXValue wrapped(first);
    sStaticArgs one(&wrapped);
    int32_t cls = first.isString() ? kAtomStringClass : (first.isNumber() ? kAtomNumberClass : kAtomBooleanClass);
    thisObject = engine->newObject(cls, &one, nullptr, nullptr, kRoleOrdinary);
  }
  sObjectLock holdThis(thisObject);
  sObjectLock holdSelf(self);
  self->call(thisObject, arguments, *c->result);
}

void functionCall(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self) return;
  sStaticArgs rest;
  for (int32_t i = 1; i < jsArgumentCount(c); i++) rest.append(&jsArgument(c, i));
  callWith(c, self, &rest);
}

void functionApply(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self) return;
  sStaticArgs list;
  sValues made;
  sValue& second = jsArgument(c, 1);
  if (jsArgumentCount(c) == 2 && second.isObject() && second.getObject()) {
    // An array or an arguments object is spread.
    sObject* array = second.getObject();
    int32_t cls = array->getClassAtom();
    if (cls == kAtomArrayClass || cls == kAtomArgumentsClass) {
      sXValue length;
      array->get(kAtomLength, length);
      double n = length.toNumber();
      for (int32_t i = 0; i < n && jsEngineOf(c)->checkContinue(); i++) {
        sXValue element;
        if (sProperty* p = array->findProperty(pool().indexAtom(i), false)) p->getValue(array, element);
        list.append(made.addValue(element));
      }
      callWith(c, self, &list);
      return;
    }
  }
  for (int32_t i = 1; i < jsArgumentCount(c); i++) list.append(&jsArgument(c, i));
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

const sNativeMember kFunctionMembers[] = {
    {"", 0, 0x1020, functionCallRow},         {"Function", 1, 0x1020, functionConstructor},
    {"apply", 2, 0x420, functionApply},       {"call", 2, 0x420, functionCall},
    {"toString", 0, 0x420, functionToString}, {"prototype", 0, 0xE, functionPrototype},
    {"length", 0, 0xF, functionLength},       {nullptr, 0, 0, nullptr},
};

class jsFunctionClass : public sDispatcher {
 public:
  jsFunctionClass() {
    addClassName(u"Function");
    addTable(kFlavourMozi, kFunctionMembers);
  }
};

}  // namespace

sDispatcher* jsMakeFunctionClass() { return new jsFunctionClass(); }
