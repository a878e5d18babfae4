// The Object class: the constructor that makes plain and wrapper objects,
// and the members every object inherits through the Object prototype.
#include "script/javascript/ClassSupport.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

bool constructing(sCallContext* c) { return c->reason == kReasonConstruct || c->reason == kReasonConstructFlagged; }

void objectConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sValue& value = jsArgument(c, 0);
  int32_t wrapper = 0;
  switch (engine->getFlavour() == kFlavourKrth ? vtUndefined : value.getType()) {
    case vtBoolean:
      wrapper = kAtomBooleanClass;
      break;
    case vtNumber:
      wrapper = kAtomNumberClass;
      break;
    case vtString:
      wrapper = kAtomStringClass;
      break;
    case vtObject:
      engine->resolveObjectValue(value, true);
      c->result->assign(value);
      return;
    default:
      if (constructing(c)) return;
      c->result->setObject(engine->newObject(kAtomObjectClass, nullptr, nullptr, nullptr, kRoleOrdinary));
      return;
  }
  c->result->setObject(engine->newObject(wrapper, c->arguments, nullptr, nullptr, kRoleOrdinary));
}

void objectToString(sCallContext* c) {
  sObject* self = jsThisObject(c);
  sUniString text;
  text.format(u"[object %S]", pool().getName(self ? self->getClassAtom() : kAtomObjectClass));
  c->result->setString(text);
}

void objectValueOf(sCallContext* c) {
  if (c->thisValue) c->result->assign(*c->thisValue);
}

void objectHasOwnProperty(sCallContext* c) {
  sObject* self = jsThisObject(c);
  int32_t atom = pool().intern(jsToString(c, jsArgument(c, 0)));
  c->result->setBoolean(self && self->findProperty(atom, true) != nullptr);
}

void objectConstructorProperty(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (c->reason != kReasonGet) return;
  c->result->setObject(self ? self->getConstructorLink() : nullptr);
}

const sNativeMember kObjectMembers[] = {
    {"constructor", 0, 0xF, objectConstructorProperty},
    {"Object", 1, 0x1020, objectConstructor},
    {"toString", 0, 0x20, objectToString},
    {"hasOwnProperty", 1, 0x20, objectHasOwnProperty},
    {"valueOf", 0, 0x20, objectValueOf},
    {nullptr, 0, 0, nullptr},
};

class jsObjectClass : public sDispatcher {
 public:
  jsObjectClass() {
    addClassName(u"Object");
    addTable(kFlavourMozi, kObjectMembers);
  }
};

}  // namespace

sUniString jsToString(sCallContext* context, const sValue& value) {
  sXValue copy(value);
  if (copy.isObject()) {
    jsEngineOf(context)->resolveObjectValue(copy, true);
    jsEngineOf(context)->toPrimitiveWithHint(copy, true);
  }
  return copy.asString();
}

sDispatcher* jsMakeObjectClass() { return new jsObjectClass(); }
