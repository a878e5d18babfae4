// The Array class: arrays are objects whose elements are properties named by
// index atoms, with the object's length word as their length (0 to
// 4294967295). Every loop over a length calls the engine's continue check,
// and a missing element costs nothing (no name is interned, no element
// made), so that walks over long sparse arrays stop at the time limit with
// their memory bounded.
#include <algorithm>
#include <cmath>
#include <vector>

#include "script/core/Arguments.h"
#include "script/javascript/ArrayClass.h"
#include "script/javascript/ClassSupport.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// The flavour tables in their order of registration (0: any flavour; mozi
// and micr share one table), and their bits.
const uint32_t kFlavours[] = {0, kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};
constexpr uint32_t kAny = 1, kMozi = 2, kMicr = 4, kEcma = 8, kKrth = 16;

constexpr double kMaxLength = 4294967295.0;
constexpr double kMaxInt32 = 2147483647.0;

// A valid length is a whole number from 0 to 4294967295; otherwise error 41.
bool checkLength(sRunEngine* engine, double x) {
  if (x >= 0 && x <= kMaxLength && std::trunc(x) == x) return true;
  sUniString detail;
  detail.format(u"%lg", x);
  engine->raiseError(kErrRange, detail, -1);
  return false;
}

// ---- Elements ----

int32_t elementAtom(double index) {
  return index <= 99 ? pool().indexAtom(static_cast<int32_t>(index)) : pool().internNumber(index);
}

void writeElement(sObject* object, double index, const sValue& value) { object->put(elementAtom(index), value, true); }

void deleteElement(sObject* object, double index) {
  const int32_t atom = pool().findNumberAtom(index);
  if (atom >= 0) object->deleteProperty(atom, false);
}

// Element copy: a missing source element deletes the target's.
void copyElement(sObject* source, double from, sObject* target, double to) {
  sXValue value;
  if (jsReadElement(source, from, value))
    writeElement(target, to, value);
  else
    deleteElement(target, to);
}

// The indexes below `end` of the object's own elements, in rising order.
std::vector<double> ownIndexes(sObject* object, double end) {
  std::vector<double> indexes;
  for (int32_t i = 0; i < object->propertyCount(); i++) {
    const int32_t atom = object->propertyAt(i)->atom;
    if (!pool().isArrayIndexAtom(atom, true)) continue;
    const double index = pool().atomToNumber(atom);
    if (index < end) indexes.push_back(index);
  }
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

sObject* newArray(sRunEngine* engine) {
  sStaticArgs none;
  return engine->newObject(kAtomArrayClass, &none, nullptr, nullptr, kRoleOrdinary);
}

// Gives a made array its length word, which may cover missing elements.
bool setLengthWord(sRunEngine* engine, sObject* array, double length) {
  if (!checkLength(engine, length)) return false;
  array->setLength(static_cast<uint32_t>(length));
  return true;
}

// Part 5.104 integer conversion, an object through its number value first.
int32_t integerOf(sCallContext* c, const sValue& value) {
  sXValue x(value);
  if (x.isObject()) jsEngineOf(c)->toPrimitiveWithHint(x, false);
  return x.toInteger();
}

double lengthOf(sObject* self) { return self ? static_cast<double>(self->getLength()) : 0; }

// ---- Construction and length ----

void arrayConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  if (c->reason == kReasonCall) {
    c->result->setObject(engine->newObject(kAtomArrayClass, c->arguments, nullptr, nullptr, kRoleOrdinary));
    return;
  }
  sObject* self = jsThisObject(c);
  if (!self) return;
  // Every array owns its length property, as hasOwnProperty reports.
  if (!self->findOwnProperty(kAtomLength))
    if (sPropertyInfo* member = c->dispatcher->findMember(kAtomArrayClass, engine, kAtomLength, false))
      self->addNativeProperty(c->dispatcher, member, kAtomLength);
  if (c->reason == kReasonConstruct && jsArgumentCount(c) == 1 && jsArgument(c, 0).isNumber()) {
    const sValue& n = jsArgument(c, 0);
    checkLength(engine, n.getNumber());
    self->setLength(static_cast<uint32_t>(n.toInteger()));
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
  if (c->reason != kReasonPut) return;
  sRunEngine* engine = jsEngineOf(c);
  sXValue value(jsAssignedValue(c));
  if (value.isObject()) engine->toPrimitiveWithHint(value, false);
  if (value.isObject() || !engine->canContinue()) return;
  const double x = value.toNumber();
  if (!checkLength(engine, x)) return;
  const uint32_t length = static_cast<uint32_t>(x);
  if (length < self->getLength()) self->removeIndexRange(length, self->getLength());
  self->setLength(length);
}

// ---- concat, join, toSource ----

// Appends the elements 0 to length - 1 of `from` to `to` from index `next`
// on; a missing element stays missing, so that a long sparse array makes
// no elements.
bool appendElements(sRunEngine* engine, sObject* from, sObject* to, double& next) {
  const double n = lengthOf(from);
  for (double j = 0; j < n; j++, next++) {
    if (!engine->checkContinue()) return false;
    sXValue value;
    if (jsReadElement(from, j, value)) writeElement(to, next, value);
  }
  return engine->canContinue();
}

void arrayConcat(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  sObject* result = newArray(engine);
  sObjectLock hold(result);
  double next = 0;
  if (self && !appendElements(engine, self, result, next)) return;
  for (int32_t a = 0; a < jsArgumentCount(c); a++) {
    if (!engine->checkContinue()) return;
    sXValue argument(jsArgument(c, a));
    if (argument.isObject()) engine->resolveObjectValue(argument, true);
    sObject* other = argument.isObject() ? argument.getObject() : nullptr;
    if (other && other->getClassAtom() == kAtomArrayClass) {
      if (!appendElements(engine, other, result, next)) return;
    } else {
      writeElement(result, next++, argument);
    }
  }
  if (setLengthWord(engine, result, next)) c->result->setObject(result);
}

// An object element (or separator) of join becomes the result of its
// conversion member; error 18 when that is no function or answers an object.
bool convertElement(sCallContext* c, sXValue& value, int32_t member) {
  sRunEngine* engine = jsEngineOf(c);
  if (!value.isObject()) return true;
  engine->resolveObjectValue(value, true);
  sObject* object = value.getObject();
  if (!object) return true;
  sObjectLock hold(object);
  sXValue method;
  if (sProperty* p = object->findProperty(member, false)) p->getValue(object, method);
  if (!engine->canContinue()) return false;
  sXValue converted;
  if (!jsCallWithThis(c, method, object, nullptr, converted)) {
    if (engine->canContinue()) engine->raiseError(kErrObjectResult, pool().getName(member), -1);
    return false;
  }
  if (converted.isObject()) {
    engine->raiseError(kErrObjectResult, pool().getName(member), -1);
    return false;
  }
  value.assign(converted);
  return true;
}

// join, toString and toLocaleString: the elements' texts between
// separators, undefined and null elements (and holes) as nothing.
void arrayJoin(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  const bool locale = c->name && c->name->getText().equals(u"toLocaleString");
  const int32_t member = pool().internChars(locale ? u"toLocaleString" : u"toString");
  sUniString separator(u",");
  if (jsArgumentCount(c) > 0) {
    sXValue given(jsArgument(c, 0));
    if (!convertElement(c, given, member)) return;
    separator = given.asString();
  }
  sUniString text;
  const double n = lengthOf(self);
  for (double i = 0; i < n; i++) {
    if (!engine->checkContinue()) return;
    if (i > 0) {
      if (!jsCheckTextLength(c, int64_t(text.length()) + separator.length())) return;
      text.appendString(separator);
    }
    sXValue element;
    jsReadElement(self, i, element);
    if (element.isUndefined() || element.isNull()) continue;
    if (!convertElement(c, element, member)) return;
    const sUniString& piece = element.asString();
    if (!jsCheckTextLength(c, int64_t(text.length()) + piece.length())) return;
    text.appendString(piece);
  }
  c->result->setString(text);
}

void arrayToSource(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  const bool krth = engine->getFlavour() == kFlavourKrth;
  sUniString text(u"[");
  const double n = lengthOf(self);
  for (double i = 0; i < n; i++) {
    if (!engine->checkContinue()) return;
    if (i > 0) text.appendChars(u", ");
    sXValue element;
    jsReadElement(self, i, element);
    if (element.isObject()) engine->resolveObjectValue(element, true);
    if (element.isString()) {
      text.appendChar(u'"');
      text.appendString(element.getText());
      text.appendChar(u'"');
    } else if (element.isObject() && element.getObject()) {
      text.appendString(pool().getName(element.getObject()->getClassAtom()));
    } else if (!(krth && element.isUndefined())) {
      text.appendString(element.asString());
    }
    if (!jsCheckTextLength(c, text.length())) return;
  }
  text.appendChar(u']');
  c->result->setString(text);
}

// ---- pop, push, shift, unshift ----

void arrayPop(sCallContext* c) {
  sObject* self = jsThisObject(c);
  const double n = lengthOf(self);
  if (n == 0) return;
  jsReadElement(self, n - 1, *c->result);
  sObjectLock holdResult(c->result->getObject());
  deleteElement(self, n - 1);
  self->setLength(static_cast<uint32_t>(n - 1));
}

// Assigns the new length through the ordinary put, so that its check runs.
void assignLength(sCallContext* c, sObject* self, double length) {
  sXValue value(length);
  c->result->assign(value);
  self->put(kAtomLength, value, true);
}

void arrayPush(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  if (!self) return;
  const double n = lengthOf(self);
  const int32_t k = jsArgumentCount(c);
  for (int32_t i = 0; i < k && engine->canContinue(); i++) {
    if (!checkLength(engine, n + i)) break;
    writeElement(self, n + i, jsArgument(c, i));
  }
  assignLength(c, self, n + k);
}

void arrayShift(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  const double n = lengthOf(self);
  if (n == 0) return;
  jsReadElement(self, 0, *c->result);
  sObjectLock holdResult(c->result->getObject());
  for (double b = 0; b + 1 < n; b++) {
    if (!engine->checkContinue()) return;
    copyElement(self, b + 1, self, b);
  }
  deleteElement(self, n - 1);
  self->setLength(static_cast<uint32_t>(n - 1));
}

void arrayUnshift(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  if (!self) return;
  const double n = lengthOf(self);
  const int32_t k = jsArgumentCount(c);
  // Without items nothing moves.
  for (double b = n - 1; k > 0 && b >= 0; b--) {
    if (!engine->checkContinue()) return;
    copyElement(self, b, self, b + k);
  }
  for (int32_t i = 0; i < k && engine->canContinue(); i++) writeElement(self, i, jsArgument(c, i));
  assignLength(c, self, n + k);
}

// ---- reverse, slice, splice ----

void arrayReverse(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  if (!self) return;
  const double n = lengthOf(self);
  const double half = std::floor(n / 2);
  for (double b = 0; b < half; b++) {
    if (!engine->checkContinue()) return;
    sXValue lower, upper;
    const bool hasLower = jsReadElement(self, b, lower);
    const bool hasUpper = jsReadElement(self, n - 1 - b, upper);
    // Two holes stay two holes, so that reversing a long sparse array
    // makes no elements; a hole facing an element becomes undefined.
    if (!hasLower && !hasUpper) continue;
    sObjectLock holdLower(lower.getObject());
    sObjectLock holdUpper(upper.getObject());
    writeElement(self, b, upper);
    writeElement(self, n - 1 - b, lower);
  }
  c->result->setObject(self);
}

void arraySlice(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  const double n = lengthOf(self);
  double s = jsArgumentCount(c) > 0 ? integerOf(c, jsArgument(c, 0)) : 0;
  double e = jsArgumentCount(c) > 1 ? integerOf(c, jsArgument(c, 1)) : kMaxInt32;
  if (!engine->canContinue()) return;
  if (s < 0) s = std::max(s + n, 0.0);
  if (e < 0) e += n;
  const double end = std::min(n, e);
  sObject* result = newArray(engine);
  sObjectLock hold(result);
  double i = 0;
  for (; s < end; s++, i++) {
    if (!engine->checkContinue()) return;
    copyElement(self, s, result, i);
  }
  if (setLengthWord(engine, result, i)) c->result->setObject(result);
}

void arraySplice(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  const int32_t argc = jsArgumentCount(c);
  if (!self || argc == 0 || jsArgument(c, 0).isUndefined()) return;
  const double n = lengthOf(self);
  double s = integerOf(c, jsArgument(c, 0));
  sXValue count(jsArgument(c, 1));
  if (count.isObject()) engine->toPrimitiveWithHint(count, false);
  if (!engine->canContinue()) return;
  double d = count.toClampedInteger(0, static_cast<int32_t>(kMaxInt32));
  const int32_t k = std::max(argc - 2, 0);
  if (s < 0) s = std::max(s + n, 0.0);
  if (s > n) s = n;
  if (s + d > n || argc < 2 || count.isUndefined()) d = n - s;
  sObject* removed = d > 0 ? newArray(engine) : nullptr;
  sObjectLock holdRemoved(removed);
  for (double i = 0; i < d; i++) {
    if (!engine->checkContinue()) return;
    copyElement(self, s + i, removed, i);
  }
  if (removed && !setLengthWord(engine, removed, d)) return;
  const double diff = k - d;
  if (diff > 0) {
    for (double b = n - 1; b >= s + d; b--) {
      if (!engine->checkContinue()) return;
      copyElement(self, b, self, b + diff);
    }
  } else if (diff < 0) {
    for (double b = s + d; b < n; b++) {
      if (!engine->checkContinue()) return;
      copyElement(self, b, self, b + diff);
    }
    for (double b = n + diff; b < n; b++) {
      if (!engine->checkContinue()) return;
      deleteElement(self, b);
    }
  }
  for (int32_t i = 0; i < k && engine->canContinue(); i++) writeElement(self, s + i, jsArgument(c, 2 + i));
  // Missing elements moved up still count in the length.
  if (n + diff <= kMaxLength && (diff < 0 || self->getLength() < n + diff))
    self->setLength(static_cast<uint32_t>(n + diff));
  if (removed) c->result->setObject(removed);
}

// ---- sort ----

// The values being sorted. Their objects stay locked while native code
// holds them (a comparator may delete them from the array); the locks are
// kept apart from the values, which the sort moves about.
class SortList {
 public:
  ~SortList() {
    for (sObject* o : locked_) o->unlock();
  }
  void add(const sValue& value) {
    values.emplace_back(value);
    if (sObject* o = value.getObject()) {
      locked_.push_back(o);
      o->lock();
    }
  }
  std::vector<sXValue> values;

 private:
  std::vector<sObject*> locked_;
};

// The order of two values (negative puts a first). False when the run
// stops (the comparator failed, the time ran out).
class SortOrder {
 public:
  SortOrder(sCallContext* c, sObject* array, const sValue* comparator)
      : c_(c), engine_(jsEngineOf(c)), array_(array), comparator_(comparator) {}

  bool compare(const sValue& a, const sValue& b, int32_t& order) {
    if (!engine_->checkContinue()) return false;
    order = comparator_ ? byComparator(a, b) : byText(a, b);
    return engine_->canContinue();
  }

 private:
  int32_t byComparator(const sValue& a, const sValue& b) {
    sXValue first(a), second(b), answer;
    sStaticArgs arguments(&first);
    arguments.append(&second);
    if (!jsCallWithThis(c_, *comparator_, array_, &arguments, answer)) return 0;
    if (answer.isObject()) engine_->toPrimitiveWithHint(answer, false);
    const double x = answer.toNumber();
    return x < 0 ? -1 : (x > 0 ? 1 : 0);  // NaN counts as 0
  }

  int32_t byText(const sValue& a, const sValue& b) {
    if (a.equals(b)) return 0;
    if (a.isUndefined() || b.isUndefined()) return a.isUndefined() ? 1 : -1;
    sXValue x(a), y(b);
    engine_->toPrimitiveWithHint(x, true);
    engine_->toPrimitiveWithHint(y, true);
    const int32_t order = x.asString().compare(y.asString());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }

  sCallContext* c_;
  sRunEngine* engine_;
  sObject* array_;
  const sValue* comparator_;
};

// Quicksort with the pivot at lo, recursing into the smaller side. The list
// stays a permutation of its values whenever the sort stops.
bool quicksort(SortOrder& order, std::vector<sXValue>& list, int64_t lo, int64_t hi) {
  while (lo < hi) {
    const sXValue pivot(list[lo]);
    int64_t i = lo, j = hi, hole = lo;
    int32_t cmp = 0;
    bool going = true;
    while (going && i < j) {
      while (i < j && (going = order.compare(list[j], pivot, cmp)) && cmp > 0) j--;
      if (!going) break;
      list[i] = list[j];
      hole = j;
      while (i < j && (going = order.compare(list[i], pivot, cmp)) && cmp <= 0) i++;
      if (!going) break;
      list[j] = list[i];
      hole = i;
    }
    list[hole] = pivot;
    if (!going) return false;
    if (i - lo < hi - i) {
      if (!quicksort(order, list, lo, i - 1)) return false;
      lo = i + 1;
    } else {
      if (!quicksort(order, list, i + 1, hi)) return false;
      hi = i - 1;
    }
  }
  return true;
}

// Undefined values and missing elements sort last and end as missing
// elements: only the other values are collected (walking the existing
// elements, so that a long sparse array costs nothing), sorted and written
// back to 0, 1, ...; the rest of the elements below the length go.
void arraySort(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  sXValue function(jsArgument(c, 0));
  const bool compared = jsArgumentCount(c) > 0;
  if (compared) {
    engine->resolveObjectValue(function, true);
    if (!function.isObject() || !function.getObject() || !function.getObject()->isCallable()) {
      engine->raiseError(kErrNotCallable, jsToString(c, function), -1);
      return;
    }
  }
  if (!self) return;
  sObjectLock holdFunction(function.getObject());
  const double n = lengthOf(self);
  SortList list;
  for (double index : ownIndexes(self, n)) {
    if (!engine->checkContinue()) return;
    sXValue value;
    if (jsReadElement(self, index, value) && !value.isUndefined()) list.add(value);
  }
  SortOrder order(c, self, compared ? &function : nullptr);
  quicksort(order, list.values, 0, static_cast<int64_t>(list.values.size()) - 1);
  const double count = static_cast<double>(list.values.size());
  for (double i = 0; i < count; i++) writeElement(self, i, list.values[static_cast<size_t>(i)]);
  for (double index : ownIndexes(self, n))
    if (index >= count) deleteElement(self, index);
  self->setLength(static_cast<uint32_t>(n));
  if (engine->canContinue()) c->result->setObject(self);
}

const jsFlavourRow kArrayRows[] = {
    {{"Array", 1, 0x1020, arrayConstructor}, kAny},
    {{"concat", 0, 0x20, arrayConcat}, kAny},
    {{"join", 1, 0x20, arrayJoin}, kAny},
    {{"reverse", 0, 0x20, arrayReverse}, kAny | kKrth},
    {{"slice", 0, 0x20, arraySlice}, kAny | kKrth},
    {{"sort", 0, 0x20, arraySort}, kAny | kKrth},
    {{"length", 0, 0x200E, arrayLength}, kAny},
    {{"pop", 0, 0x20, arrayPop}, kMozi | kMicr | kKrth},
    {{"push", 1, 0x20, arrayPush}, kMozi | kMicr | kKrth},
    {{"splice", 0, 0x20, arraySplice}, kMozi | kMicr | kKrth},
    {{"shift", 0, 0x20, arrayShift}, kMozi | kMicr | kKrth},
    {{"toSource", 0, 0x420, arrayToSource}, kMozi | kMicr},
    {{"toString", 0, 0x20, arrayJoin}, kMozi | kMicr | kEcma},
    {{"toLocaleString", 1, 0x20, arrayJoin}, kMozi | kMicr},
    {{"unshift", 1, 0x20, arrayUnshift}, kMozi | kMicr | kKrth},
    {{"tosource", 0, 0x420, arrayToSource}, kKrth},
    {{"tostring", 0, 0x20, arrayJoin}, kKrth},
};

class jsArrayClass : public sDispatcher {
 public:
  jsArrayClass() {
    addClassName(u"Array");
    jsAddFlavourTables(this, kFlavours, 5, kArrayRows, sizeof kArrayRows / sizeof kArrayRows[0]);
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
