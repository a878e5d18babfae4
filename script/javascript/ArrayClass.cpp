// The Array class: arrays are objects whose elements are properties named by
// index atoms, with the object's length word as their length (0 to
// 4294967295).
#include <cmath>

#include "script/javascript/ArrayClass.h"
#include "script/javascript/ClassSupport.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

constexpr double kMaxLength = 4294967295.0;

// A valid length is a whole number from 0 to 4294967295; otherwise error 41.
bool checkLength(sRunEngine* engine, double x) {
  if (x >= 0 && x <= kMaxLength && std::trunc(x) == x) return true;
  sUniString detail;
  detail.format(u"%lg", x);
  engine->raiseError(kErrRange, detail, -1);
  return false;
}

void arrayConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  if (c->reason == kReasonCall) {
    c->result->setObject(engine->newObject(kAtomArrayClass, c->arguments, nullptr, nullptr, kRoleOrdinary));
    return;
  }
  sObject* self = jsThisObject(c);
  if (!self) return;
  if (c->reason == kReasonConstruct && jsArgumentCount(c) == 1 && jsArgument(c, 0).isNumber()) {
    double n = jsArgument(c, 0).getNumber();
    if (checkLength(engine, n)) self->setLength(static_cast<uint32_t>(n));
    return;
  }
  jsFillArray(engine, self, c->arguments);
}

void arrayLength(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self) return;
  if (c->reason == kReasonGet) {
    c->result->setNumber(static_cast<double>(self->getLength()));
    return;
  }
  sRunEngine* engine = jsEngineOf(c);
  sXValue value(*c->result);
  if (value.isObject()) engine->toPrimitiveWithHint(value, false);
  if (value.isObject() || !engine->canContinue()) return;
  double x = value.toNumber();
  if (!checkLength(engine, x)) return;
  uint32_t length = static_cast<uint32_t>(x);
  if (length < self->getLength()) self->removeIndexRange(length, self->getLength());
  self->setLength(length);
}

const sNativeMember kArrayMembers[] = {
    {"Array", 1, 0x1020, arrayConstructor},
    {"length", 0, 0x200E, arrayLength},
    {nullptr, 0, 0, nullptr},
};

class jsArrayClass : public sDispatcher {
 public:
  jsArrayClass() {
    addClassName(u"Array");
    addTable(0, kArrayMembers);
  }
};

}  // namespace

void jsFillArray(sRunEngine* engine, sObject* array, sStaticArgs* values) {
  const int32_t n = values ? values->count() : 0;
  array->setLength(static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; i++) {
    sXValue element(*values->get(i));
    if (element.isObject()) engine->resolveObjectValue(element, true);
    array->put(pool().indexAtom(i), element, false);
  }
}

sDispatcher* jsMakeArrayClass() { return new jsArrayClass(); }
