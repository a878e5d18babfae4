// The Error class and its named variants (TypeError, RangeError ... one per
// class of the error table): error objects carry an error record, made by
// scripts or by the engine for an error thrown into a script.
#include <string>

#include "script/javascript/ClassSupport.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

constexpr uint32_t kCodeNumber = fourCharCode("code");
constexpr uint32_t kCodeText = fourCharCode("text");
constexpr uint32_t kCodeLine = fourCharCode("line");
constexpr uint32_t kCodeSource = fourCharCode("src ");
constexpr uint32_t kCodeName = fourCharCode("name");

constexpr int32_t kMaxCode = 32767;
// How far up the prototype chain a member read looks for the error record.
constexpr int32_t kMaxRecordDepth = 64;

// The native instance of an error object: the error record, the class name
// ("TypeError" ...), the count of constructor arguments taken (0 to 4), and
// whether the first argument was a message rather than a number.
class sErrorData : public sErrorInfo {
 public:
  explicit sErrorData(const sErrorInfo& record) : sErrorInfo(record) {}

  sUniString className;
  int32_t argumentCount = 0;
  bool messageForm = true;
};

// The record of the this object, or of the nearest prototype holding one.
sErrorData* recordOf(sCallContext* c) {
  sObject* object = jsThisObject(c);
  for (int32_t depth = 0; object && depth < kMaxRecordDepth; depth++, object = object->getPrototype())
    if (sErrorData* data = dynamic_cast<sErrorData*>(object->getNativeData())) return data;
  return nullptr;
}

// The text of a defined argument.
bool definedText(sCallContext* c, int32_t i, sUniString& text) {
  sValue& value = jsArgument(c, i);
  if (value.isUndefined()) return false;
  text = jsToString(c, value);
  return true;
}

// Error(...) and every variant, the member's name saying which class.
void errorConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const int32_t classAtom = pool().intern(sXValue(*c->name).asString());
  if (c->reason == kReasonCall) {
    c->result->setObject(engine->newObject(classAtom, c->arguments, nullptr, nullptr, kRoleOrdinary));
    return;
  }
  sObject* self = jsThisObject(c);
  if (!self) return;
  sErrorData* data = new sErrorData(engine->getError());
  self->setNativeData(data);
  data->className = pool().getName(classAtom);
  // An undefined first argument counts as none, so the message stays empty
  // (an Error made from a missing message does not read "undefined").
  if (jsArgumentCount(c) > 0 && !jsArgument(c, 0).isUndefined()) {
    data->argumentCount = 1;
    sXValue first(jsArgument(c, 0));
    if (first.isNumber()) {
      data->messageForm = false;
      data->code = static_cast<int16_t>(first.toClampedInteger(-kMaxCode, kMaxCode));
      if (definedText(c, 1, data->message)) data->argumentCount++;
      if (!jsArgument(c, 2).isUndefined()) {
        data->argumentCount++;
        data->line = jsToClampedInteger(c, jsArgument(c, 2), 0, sErrorInfo::kMaxLine);
      }
      if (definedText(c, 3, data->source)) data->argumentCount++;
    } else {
      data->code = 0;
      data->message = jsToString(c, first);
    }
  }
  // Each variant's prototype inherits from Error's.
  if (self->getRole() == kRolePrototype && classAtom != kAtomErrorClass) {
    sObject* errorPrototype = engine->findDetachedObject(kAtomErrorClass, kRolePrototype);
    if (errorPrototype && errorPrototype != self) self->setPrototype(errorPrototype);
  }
}

// The string form of a property of the this object (empty when missing).
sUniString propertyText(sCallContext* c, const sUniChar* name) {
  sObject* self = jsThisObject(c);
  sXValue value;
  if (self) self->get(pool().internChars(name), value);
  if (value.isUndefined() || !jsEngineOf(c)->canContinue()) return sUniString();
  return jsToString(c, value);
}

// The name, then ": " and the message when there is one. Both are read as
// properties, so that assigned values show.
void errorToString(sCallContext* c) {
  sUniString text = propertyText(c, u"name");
  sUniString message = propertyText(c, u"message");
  if (!jsEngineOf(c)->canContinue()) return;
  if (!message.isEmpty()) {
    text.appendChars(u": ");
    text.appendString(message);
  }
  c->result->setString(text);
}

void errorToSource(sCallContext* c) {
  const sErrorData* data = recordOf(c);
  if (!data) return;
  const int32_t code = data->code;
  sUniString text;
  if (data->messageForm) {
    if (data->argumentCount != 0)
      text.format(u"(new %S (%S))", data->className, data->message);
    else
      text.format(u"(new %S ())", data->className);
  } else {
    switch (data->argumentCount) {
      case 1:
        text.format(u"(new %S(%d))", data->className, code);
        break;
      case 2:
        text.format(u"(new %S(%d,\"%S\"))", data->className, code, data->message);
        break;
      case 3:
        text.format(u"(new %S(%d,\"%S\",%d))", data->className, code, data->message, data->line);
        break;
      case 4:
        text.format(u"(new %S(%d,\"%S\",%d,\"%S\"))", data->className, code, data->message, data->line, data->source);
        break;
      default:
        text.format(u"(new %S())", data->className);
        break;
    }
  }
  c->result->setString(text);
}

// The member rows with the flavour tables that list them. The properties
// are live: every read asks the record of the object it starts on, and an
// assignment to message or name goes into that record. A stored value
// would be fetched once on whichever object held it, so a read of
// Error.prototype.message would have left the prototype's value visible to
// every error that had not read its own yet.
constexpr uint32_t kAny = 1, kMozi = 2, kMicr = 4, kEcma = 8, kKrth = 16;
const uint32_t kFlavours[] = {0, kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};

const jsFlavourRow kErrorRows[] = {
    {{"Error", 1, 0x60, errorConstructor}, kAny | kMicr | kEcma | kKrth},
    {{"number", kCodeNumber, 0x9, nullptr}, kAny | kMicr | kEcma},
    {{"description", kCodeText, 0x9, nullptr}, kAny | kMicr | kEcma},
    {{"line", kCodeLine, 0x9, nullptr}, kAny | kMicr | kEcma},
    {{"source", kCodeSource, 0x9, nullptr}, kAny | kMicr | kEcma},
    {{"message", kCodeText, 0x8, nullptr}, kAny | kMicr | kEcma},
    {{"name", kCodeName, 0x8, nullptr}, kAny | kMicr | kEcma},
    {{"toString", 0, 0x420, errorToString}, kMozi | kMicr | kEcma},
    {{"toSource", 0, 0x420, errorToSource}, kMozi},
    {{"tostring", 0, 0x420, errorToString}, kKrth},
};

class jsErrorClass : public sDispatcher {
 public:
  jsErrorClass() {
    addClassName(u"Error");
    jsAddFlavourTables(this, kFlavours, 5, kErrorRows, sizeof kErrorRows / sizeof kErrorRows[0]);
  }

  void getProperty(sCallContext* c) override {
    const sErrorData* data = recordOf(c);
    if (!data) {
      sDispatcher::getProperty(c);
      return;
    }
    switch (c->reason) {
      case kCodeNumber:
        c->result->setInteger(data->code);
        return;
      case kCodeText:
        c->result->setString(data->message);
        return;
      case kCodeLine:
        c->result->setInteger(data->line + 1);
        return;
      case kCodeSource:
        c->result->setString(data->source);
        return;
      case kCodeName:
        c->result->setString(data->className);
        return;
      default:
        sDispatcher::getProperty(c);
        return;
    }
  }

  // An object that only inherits a record (its prototype is an error) gets
  // a copy of its own first, so that the assignment stays with it.
  void putProperty(sCallContext* c) override {
    sObject* self = jsThisObject(c);
    sErrorData* data = self ? dynamic_cast<sErrorData*>(self->getNativeData()) : nullptr;
    if (self && !data && !self->getNativeData() && (c->reason == kCodeText || c->reason == kCodeName)) {
      if (const sErrorData* inherited = recordOf(c)) {
        data = new sErrorData(*inherited);
        self->setNativeData(data);
      }
    }
    if (!data || (c->reason != kCodeText && c->reason != kCodeName)) {
      sDispatcher::putProperty(c);
      return;
    }
    const sUniString text = jsToString(c, jsArgument(c, 0));
    if (c->reason == kCodeText)
      data->message = text;
    else
      data->className = text;
  }
};

}  // namespace

void jsAddErrorClassNames(sDispatcher* errorClass) {
  tsArray<sUniString> names;
  try {
    if (sErrMsg::listClassNames(names)) {
      for (int32_t i = 0; i < names.count(); i++) {
        const sUniString& name = *names.at(i);
        if (errorClass->hasClassName(pool().intern(name))) continue;
        const std::string ascii = name.toNarrow();
        const sNativeMember rows[] = {{ascii.c_str(), 1, 0x60, errorConstructor}, {nullptr, 0, 0, nullptr}};
        errorClass->addClassTable(kFlavourMozi, rows, name.chars());
        errorClass->addClassTable(kFlavourEcma, rows, name.chars());
      }
    }
  } catch (...) {
    names.deleteAll();
    throw;
  }
  names.deleteAll();
}

sDispatcher* jsMakeErrorClass() { return new jsErrorClass(); }
