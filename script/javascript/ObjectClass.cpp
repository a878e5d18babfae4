// The Object class: the constructor that makes plain and wrapper objects,
// and the members every object inherits through the Object prototype (the
// conversions, the own-property tests, source text, watch handlers and the
// __proto__, __count__, __class__ and constructor properties).
#include "script/javascript/ClassSupport.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// The flavour tables in their order of registration, and their bits.
const uint32_t kFlavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};
// Bit i stands for entry i of kFlavours: 1 goes with kFlavourMozi, 8 with kFlavourKrth. Reordering
// one list without the other would put members in the wrong flavour's table.
constexpr uint32_t kMozi = 1, kMicr = 2, kEcma = 4, kKrth = 8, kAll = 15;

// Under kFlavourKrth the argument's type is ignored and every call takes the default branch.
// Otherwise a boolean, number or string selects its wrapper class, which receives the original
// arguments, and an object is handed back rather than wrapped.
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
      // Resolving works on the argument itself, through the reference, so it has to come before
      // the assignment for the result to hold the resolved value.
      engine->resolveObjectValue(value, true);
      c->result->assign(value);
      return;
    default:
      // With no primitive to wrap, kReasonConstruct leaves the result untouched; any other reason
      // gets a new plain object.
      if (c->reason == kReasonConstruct) return;
      wrapper = kAtomObjectClass;
      break;
  }
  c->result->setObject(engine->newObject(wrapper, c->arguments, nullptr, nullptr, kRoleOrdinary));
}

// Without a this object the name falls back to that of the Object class, so callers need no null
// test of their own.
const sUniString& classNameOf(sCallContext* c) {
  sObject* self = jsThisObject(c);
  return pool().getName(self ? self->getClassAtom() : kAtomObjectClass);
}

void objectToString(sCallContext* c) {
  sUniString text;
  text.format(u"[object %S]", classNameOf(c));
  c->result->setString(text);
}

// The host localizes the pattern while it still holds the %1 placeholder, and the class name goes
// in afterwards, so the name itself is never offered for translation. With no host callback the
// text equals that of objectToString.
void objectToLocaleString(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sUniString text(u"[object %1]");
  if (sEngineCallback* host = engine->getHostCallback()) host->localize(engine, text);
  text.replaceAll(u"%1", classNameOf(c).chars());
  c->result->setString(text);
}

void objectValueOf(sCallContext* c) {
  if (c->thisValue) c->result->assign(*c->thisValue);
}

// The true passed to findProperty limits the search to the object itself; sourceTextOf passes
// false to find inherited members too. The name is converted even without a this object, in which
// case the answer is false.
void objectHasOwnProperty(sCallContext* c) {
  sObject* self = jsThisObject(c);
  int32_t atom = pool().intern(jsToString(c, jsArgument(c, 0)));
  c->result->setBoolean(self && self->findProperty(atom, true) != nullptr);
}

// A property that is missing or only inherited gives false, just like one marked kPropDontEnum.
void objectPropertyIsEnumerable(sCallContext* c) {
  sObject* self = jsThisObject(c);
  int32_t atom = pool().intern(jsToString(c, jsArgument(c, 0)));
  sProperty* p = self ? self->findProperty(atom, true) : nullptr;
  c->result->setBoolean(p && !(p->flags & kPropDontEnum));
}

// Whether `self` is `object` or on its prototype chain (a chain that loops
// is cut after as many steps as the engine has objects).
bool onChainOf(sRunEngine* engine, sObject* object, const sObject* self) {
  // A chain without a loop cannot hold more objects than are alive, so this limit never cuts a
  // valid one: with 3 live objects up to 4 steps are allowed. A null object ends the loop at once
  // and gives false.
  int32_t left = engine->liveObjectCount() + 1;
  for (sObject* o = object; o && left-- > 0; o = o->getPrototype())
    if (o == self) return true;
  return false;
}

void objectIsPrototypeOf(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  sXValue value(jsArgument(c, 0));
  if (value.isObject()) engine->resolveObjectValue(value, true);
  c->result->setBoolean(self && value.isObject() && onChainOf(engine, value.getObject(), self));
}

// The text of one member value in an object's source: "this" for the object
// itself, a nested object's own toSource, a string between double quotes.
bool sourceTextOf(sCallContext* c, sObject* self, sXValue& value, sUniString& text) {
  sRunEngine* engine = jsEngineOf(c);
  if (value.isObject()) engine->resolveObjectValue(value, true);
  sObject* object = value.isObject() ? value.getObject() : nullptr;
  if (!object) {
    if (value.isString()) {
      text.assignChar(u'"');
      text.appendString(value.getText());
      text.appendChar(u'"');
    } else {
      text = value.asString();
    }
    return true;
  }
  if (object == self) {
    text = u"this";
    return true;
  }
  // Reading the member and calling it can both run script, which might drop the last other
  // reference to the object while it is still needed here.
  sObjectLock hold(object);
  sXValue method;
  if (sProperty* p = object->findProperty(pool().internChars(u"toSource"), false)) p->getValue(object, method);
  // The read above may have run a getter that failed, so the engine's state is checked before the
  // method is looked at.
  if (!engine->canContinue()) return false;
  sXValue source;
  if (!method.isObject() || !method.getObject() || !method.getObject()->isCallable()) {
    // Only an object outside the Object prototype's reach lacks toSource.
    text.format(u"[object %S]", pool().getName(object->getClassAtom()));
    return true;
  }
  if (!jsCallWithThis(c, method, object, nullptr, source)) return false;
  // A result that is not a string is converted, which can itself fail; hence the last check of the
  // engine.
  text = source.isString() ? source.getText() : jsToString(c, source);
  return engine->canContinue();
}

// Builds the text of an object literal in parentheses: members a = 1 and b = "x" give ({a:1,
// b:"x"}). When the script has to stop, or the text grows too long, it returns early and sets no
// result.
void objectToSource(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  sUniString text(u"({");
  if (self) {
    sVector names;
    // The names are gathered before any member is read, so the loop keeps its count and order even
    // when a member's toSource adds or deletes properties.
    self->collectPropertyNames(names);
    for (int32_t i = 0; i < names.count(); i++) {
      if (!engine->checkContinue()) return;
      const int32_t atom = slotToAtom(names.at(i));
      sXValue value;
      // An earlier member's toSource may have deleted this one.
      if (sProperty* p = self->findProperty(atom, false)) p->getValue(self, value);
      sUniString item;
      if (!engine->canContinue() || !sourceTextOf(c, self, value, item)) return;
      if (i) text.appendChars(u", ");
      text.appendString(pool().getName(atom));
      text.appendChar(u':');
      text.appendString(item);
      // Checked after each member rather than once at the end, so that a huge object stops early
      // instead of first building its whole text.
      if (!jsCheckTextLength(c, text.length())) return;
    }
  }
  text.appendChars(u"})");
  c->result->setString(text);
}

// The handler is checked before the property name is converted, so a bad handler raises its error
// first. It must be an object, but is not tested for being callable here.
void objectWatch(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  sXValue handler(jsArgument(c, 1));
  if (handler.isObject()) engine->resolveObjectValue(handler, true);
  if (!handler.isObject() || !handler.getObject()) {
    engine->raiseError(kErrWrongKind, jsToString(c, handler), -1);
    return;
  }
  int32_t atom = pool().intern(jsToString(c, jsArgument(c, 0)));
  // Converting the name can run script and fail, so nothing is registered unless the engine may go
  // on.
  if (self && engine->canContinue()) self->watch(atom, handler.getObject());
}

void objectUnwatch(sCallContext* c) {
  sObject* self = jsThisObject(c);
  int32_t atom = pool().intern(jsToString(c, jsArgument(c, 0)));
  if (self && jsEngineOf(c)->canContinue()) self->unwatch(atom);
}

// __proto__: the prototype; assigning one that would make the chain loop is
// refused, since every later lookup would then walk the loop.
void objectProto(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  if (!self) return;
  if (c->reason == kReasonGet) {
    c->result->setObject(self->getPrototype());
    return;
  }
  if (c->reason != kReasonPut) return;
  sXValue value(jsAssignedValue(c));
  if (value.isObject()) engine->resolveObjectValue(value, true);
  // A value that is not an object becomes a null prototype; onChainOf gives false for null, so
  // such an assignment passes the test and ends the chain at this object.
  sObject* prototype = value.isObject() ? value.getObject() : nullptr;
  // The walk starts at the new prototype itself, so a.__proto__ = a is refused. So is a.__proto__
  // = b when b already inherits from a: the walk visits b, then finds a.
  if (onChainOf(engine, prototype, self)) {
    engine->raiseError(kErrWrongKind, sUniString(u"Cyclic __proto__ value"), -1);
    return;
  }
  self->setPrototype(prototype);
}

// Counts the same list of names that objectToSource writes out.
void objectCount(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self || c->reason != kReasonGet) return;
  sVector names;
  self->collectPropertyNames(names);
  c->result->setInteger(names.count());
}

void objectClassName(sCallContext* c) {
  if (c->reason == kReasonGet) c->result->setString(classNameOf(c));
}

void objectConstructorLink(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (c->reason == kReasonGet) c->result->setObject(self ? self->getConstructorLink() : nullptr);
}

// The first four rows are properties whose handlers test c->reason themselves; the others are
// functions. kFlavourKrth has lower-case names for some of the same handlers, and kFlavourMicr has
// neither __proto__ nor __count__.
const jsFlavourRow kObjectRows[] = {
    {{"__proto__", 0, 0xE, objectProto}, kMozi | kEcma | kKrth},
    {{"__count__", 0, 0xF, objectCount}, kMozi | kEcma | kKrth},
    {{"__class__", 0, 0xF, objectClassName}, kAll},
    {{"constructor", 0, 0xF, objectConstructorLink}, kAll},
    {{"Object", 1, 0x1020, objectConstructor}, kAll},
    {{"toString", 0, 0x20, objectToString}, kMozi | kMicr | kEcma},
    {{"toLocaleString", 1, 0x20, objectToLocaleString}, kMozi | kMicr | kEcma},
    {{"hasOwnProperty", 1, 0x20, objectHasOwnProperty}, kMozi | kMicr | kEcma},
    {{"propertyIsEnumerable", 1, 0x20, objectPropertyIsEnumerable}, kMozi | kMicr | kEcma},
    {{"isPrototypeOf", 1, 0x20, objectIsPrototypeOf}, kMozi | kMicr | kEcma},
    {{"valueOf", 0, 0x20, objectValueOf}, kMozi | kMicr | kEcma},
    {{"toSource", 0, 0x20, objectToSource}, kMozi},
    {{"unwatch", 0, 0x20, objectUnwatch}, kMozi | kKrth},
    {{"watch", 0, 0x20, objectWatch}, kMozi | kKrth},
    {{"tostring", 0, 0x20, objectToString}, kKrth},
    {{"valueof", 0, 0x20, objectValueOf}, kKrth},
    {{"tosource", 0, 0x20, objectToSource}, kKrth},
};

// Needs no getProperty override, unlike the Math and Number classes, because its property rows
// carry handlers instead of codes.
class jsObjectClass : public sDispatcher {
 public:
  jsObjectClass() {
    addClassName(u"Object");
    jsAddFlavourTables(this, kFlavours, 4, kObjectRows, sizeof kObjectRows / sizeof kObjectRows[0]);
  }
};

}  // namespace

sDispatcher* jsMakeObjectClass() { return new jsObjectClass(); }
