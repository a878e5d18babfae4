// Script values: setters, conversions to text, number, boolean and integer,
// equality and ordering, live objects and references, the owning and
// borrowing argument lists, and the value step of the library start (shared
// missing-argument value, flavour).
#include "script/core/Value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "script/core/Atoms.h"
#include "script/core/NumberText.h"
#include "script/core/Object.h"

namespace {

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kInt32Min = -2147483648.0;
constexpr double kInt32Max = 2147483647.0;
constexpr double kUint32Max = 4294967295.0;
// compare's answer when either side is NaN (unordered).
constexpr int32_t kUnordered = 2147483647;
// sXValue::formatNumber's limits.
constexpr int32_t kMaxFormatMode = 2;
constexpr int32_t kMaxFormatDigits = 20;
// The precision of the general number text.
constexpr int32_t kGeneralPrecision = 15;
// String to number: the number must fill the text except trailing white
// space; a leading '0' is not octal; "0x" is hexadecimal.
constexpr int32_t kValueParseFlags = kParseSpaceAfter | kParseNoOctal;

uint32_t currentFlavour = kFlavourMozi;

// What the value step makes: the shared missing-argument value and the
// texts of the fixed conversions, shared by every value that asks for them.
struct ValueStepState {
  sValue* missingArgument = nullptr;
  sUniString undefinedText;
  sUniString nullText;
  sUniString trueText;
  sUniString falseText;
};
ValueStepState* valueStep = nullptr;

bool krth() { return currentFlavour == kFlavourKrth; }

// A fixed text: the value step's shared copy, or a new one before the start.
sUniString fixedText(const sUniString ValueStepState::*member, const sUniChar* literal) {
  return valueStep ? valueStep->*member : sUniString(literal);
}

// The low 32 bits of an integral double, as a two's-complement int32.
int32_t low32Bits(double integral) {
  if (std::fabs(integral) < kTwoTo63)
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(integral)));
  // Beyond 2^63 the 64-bit truncation has no value; the low 32 bits of the
  // mathematical integer are taken instead (the same rule below 2^63).
  double m = std::fmod(integral, kTwoTo32);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(m)));
}

// True when x is a 32-bit integer, so that it prints through intToText.
bool isInt32(double x) { return x >= kInt32Min && x <= kInt32Max && static_cast<double>(static_cast<int32_t>(x)) == x; }

int32_t signOf(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

uint32_t getCurrentFlavour() { return currentFlavour; }

uint32_t setCurrentFlavour(uint32_t flavour) {
  uint32_t previous = currentFlavour;
  currentFlavour = flavour;
  return previous;
}

sNumberClass classifyNumber(double x) {
  if (std::isnan(x)) return ncNaN;
  if (std::isinf(x)) return x > 0 ? ncPlusInfinity : ncMinusInfinity;
  if (x == 0 && std::signbit(x)) return ncNegativeZero;
  return ncFinite;
}

// ---- Setters ----

void sValue::setUndefined() noexcept {
  text_.clear();
  object_ = nullptr;
  payload_ = Payload{};
  type_ = vtUndefined;
}

void sValue::setNull() noexcept {
  setUndefined();
  type_ = vtNull;
}

void sValue::setBoolean(bool b) noexcept {
  setUndefined();
  payload_.boolean = b;
  type_ = vtBoolean;
}

void sValue::setNumber(double x) noexcept {
  setUndefined();
  payload_.number = x;
  numberClass_ = classifyNumber(x);
  type_ = vtNumber;
}

void sValue::setInteger(int32_t i) noexcept {
  setUndefined();
  payload_.number = i;
  numberClass_ = ncFinite;
  type_ = vtNumber;
}

void sValue::setNaN() noexcept { setNumber(std::numeric_limits<double>::quiet_NaN()); }
void sValue::setPositiveInfinity() noexcept { setNumber(std::numeric_limits<double>::infinity()); }
void sValue::setNegativeInfinity() noexcept { setNumber(-std::numeric_limits<double>::infinity()); }
void sValue::setNegativeZero() noexcept { setNumber(-0.0); }

void sValue::setString(const sUniString& s) noexcept {
  setUndefined();
  text_.assign(s);
  type_ = vtString;
}

void sValue::setStringChars(const sUniChar* text) {
  sUniString copy(text);
  setString(copy);
}

void sValue::setDetachedObject(int32_t role, const sUniString& className, sBase* nativeInstance) noexcept {
  setUndefined();
  text_.assign(className);
  payload_.detached.role = role;
  payload_.detached.native = nativeInstance;
  type_ = vtObject;
}

void sValue::setObject(sObject* object) noexcept {
  if (object)
    setObjectUnchecked(object);
  else
    setNull();
}

void sValue::setObjectUnchecked(sObject* object) noexcept {
  setUndefined();
  object_ = object;
  type_ = vtObject;
}

void sValue::detachObject() noexcept {
  if (type_ != vtObject) return;
  if (object_) {
    // The object is going: keep its role, but not its native instance, which
    // goes with it.
    payload_.detached.role = object_->getRole();
    payload_.detached.native = nullptr;
  }
  object_ = nullptr;
  if (text_.isEmpty()) setNull();
}

int32_t sValue::getRole() const {
  if (type_ != vtObject) return 0;
  return object_ ? object_->getRole() : payload_.detached.role;
}

sUniString sValue::textOfStringOrObject() const {
  if (type_ == vtObject && object_) return sDataPool::instance().getName(object_->getClassAtom());
  return text_;
}

void sValue::assign(const sValue& other) noexcept {
  if (&other == this) return;
  text_.assign(other.text_);
  object_ = other.object_;
  payload_ = other.payload_;
  numberClass_ = other.numberClass_;
  type_ = other.type_;
}

// ---- Native data ----

sBase* sValue::getNativeData() const {
  if (type_ != vtObject) return nullptr;
  return object_ ? object_->getNativeData() : payload_.detached.native;
}

void sValue::setNativeData(sBase* nativeInstance) {
  if (type_ != vtObject) return;
  if (object_)
    object_->setNativeData(nativeInstance);
  else
    payload_.detached.native = nativeInstance;
}

// ---- Conversions ----

const sUniString& sValue::toText(int32_t radix) {
  switch (type_) {
    case vtUndefined:
      if (krth())
        text_.clear();
      else
        text_ = fixedText(&ValueStepState::undefinedText, u"undefined");
      break;
    case vtNull:
      text_ = fixedText(&ValueStepState::nullText, u"null");
      break;
    case vtBoolean:
      text_ = payload_.boolean ? fixedText(&ValueStepState::trueText, u"true")
                               : fixedText(&ValueStepState::falseText, u"false");
      break;
    case vtNumber:
      if ((radix == 10 || radix == 0) && numberClass_ == ncFinite && isInt32(payload_.number))
        intToText(static_cast<int32_t>(payload_.number), text_);
      else
        ::formatNumber(payload_.number, radix, kNumberGeneral, kGeneralPrecision, text_);
      break;
    case vtObject:
      if (object_) text_ = sDataPool::instance().getName(object_->getClassAtom());
      break;
    default:
      // Strings, detached objects and references keep their text.
      break;
  }
  return text_;
}

const sUniString& sValue::asString() {
  if (type_ != vtString) toText(10);
  return text_;
}

double sValue::toNumber() const {
  switch (type_) {
    case vtUndefined:
      return krth() ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    case vtNull:
      return 0.0;
    case vtBoolean:
      return payload_.boolean ? 1.0 : 0.0;
    case vtNumber:
      return payload_.number;
    case vtString:
      return parseNumber(text_, kValueParseFlags);
    case vtObject:
      return getRole();
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

bool sValue::toBoolean() const {
  switch (type_) {
    case vtBoolean:
      return payload_.boolean;
    case vtNumber:
      return numberClass_ != ncNaN && payload_.number != 0;
    case vtString:
      if (krth()) return toNumber() != 0;  // NaN counts as true
      return !text_.isEmpty();
    case vtObject:
      return true;
    default:
      return false;
  }
}

int32_t sValue::toInteger() const {
  if (type_ == vtObject) return getRole();
  double x = toNumber();
  if (!std::isfinite(x)) return 0;
  return low32Bits(std::trunc(x));
}

int32_t sValue::toClampedInteger(int32_t min, int32_t max) const {
  if (type_ == vtObject) return getRole();
  double x = toNumber();
  double t = std::isnan(x) ? 0.0 : std::trunc(x);  // the infinities stay, then clamp
  if (t < static_cast<double>(min)) return min;
  if (t > static_cast<double>(max)) return max;
  return static_cast<int32_t>(t);
}

void sValue::convertTo(sValueType type) {
  if (type == type_) return;
  switch (type) {
    case vtUndefined:
      setUndefined();
      break;
    case vtBoolean:
      setBoolean(toBoolean());
      break;
    case vtNumber:
      setNumber(toNumber());
      break;
    case vtString: {
      sUniString text(asString());
      setString(text);
      break;
    }
    default:
      // Object: the value becomes null; a conversion cannot make a
      // reference, so those give null too.
      setNull();
      break;
  }
}

bool sValue::isNaN() const {
  if (type_ == vtNumber) return numberClass_ == ncNaN;
  return std::isnan(toNumber());
}

bool sValue::isFinite() const {
  sNumberClass c = type_ == vtNumber ? numberClass_ : classifyNumber(toNumber());
  return c == ncFinite || c == ncNegativeZero;
}

bool sValue::isNegativeZero() const {
  if (type_ == vtNumber) return numberClass_ == ncNegativeZero;
  return classifyNumber(toNumber()) == ncNegativeZero;
}

bool sValue::isIntegralInRange(bool unsignedRange) const {
  if (type_ != vtNumber || !(numberClass_ == ncFinite || numberClass_ == ncNegativeZero)) return false;
  double x = payload_.number;
  if (std::floor(x) != x) return false;
  return unsignedRange ? x >= 0 && x <= kUint32Max : x >= kInt32Min && x <= kInt32Max;
}

bool sValue::equals(const sValue& other) const {
  if (type_ != other.type_ || object_ != other.object_) return false;
  switch (type_) {
    case vtBoolean:
      return payload_.boolean == other.payload_.boolean;
    case vtNumber:
      return payload_.number == other.payload_.number;
    case vtString:
      return text_.equals(other.text_);
    case vtObject:
      // Equal pointers of live objects were tested above.
      return object_ != nullptr || payload_.detached.role == other.payload_.detached.role;
    default:
      return true;
  }
}

int32_t sValue::compare(const sValue& other) const {
  if (type_ == vtUndefined) return -1;
  if (other.type_ == vtUndefined) return 1;
  auto textual = [](sValueType t) { return t == vtString || t == vtObject; };
  if (textual(type_) && textual(other.type_)) return textOfStringOrObject().compare(other.textOfStringOrObject());
  double a = toNumber();
  double b = other.toNumber();
  if (std::isnan(a) || std::isnan(b)) return kUnordered;
  double inf = std::numeric_limits<double>::infinity();
  if (a == -inf) return b == -inf ? 0 : -1;
  if (a == inf) return b == inf ? 0 : 1;
  if (b == -inf) return 1;
  if (b == inf) return -1;
  return signOf(a - b);
}

const sUniString& sXValue::formatNumber(int32_t mode, int32_t digits) {
  if (type_ != vtNumber) return toText(10);
  mode = std::clamp(mode, 0, kMaxFormatMode);
  digits = std::clamp(digits, 0, kMaxFormatDigits);
  ::formatNumber(payload_.number, 10, mode, digits, text_);
  return text_;
}

// ---- References ----

void sXValue::setUnresolvedReference(sObject* object, int32_t atom) noexcept {
  setUndefined();
  object_ = object;
  payload_.atom = atom;
  type_ = vtUnresolvedReference;
}

void sXValue::setResolvedReference(sObject* object, sProperty* property) noexcept {
  setUndefined();
  object_ = object;
  payload_.resolved.property = property;
  payload_.resolved.atom = property ? property->atom : 0;
  type_ = vtResolvedReference;
}

bool sXValue::revalidateReference() {
  if (type_ != vtResolvedReference) return false;
  sProperty* property = payload_.resolved.property;
  int32_t atom = payload_.resolved.atom;
  // The pointer is only followed once the object (or a prototype) is known
  // to hold it under the name.
  if (object_ && property && object_->holdsProperty(property, atom)) return true;
  setUnresolvedReference(object_, atom);
  return false;
}

sProperty* sXValue::resolveReference() {
  if (type_ == vtResolvedReference && revalidateReference()) return payload_.resolved.property;
  if (type_ != vtUnresolvedReference || !object_) return nullptr;
  sObject* object = object_;
  sProperty* property = object->findProperty(payload_.atom, false);
  if (property) setResolvedReference(object, property);
  return property;
}

void sXValue::dereference() {
  if (!isReference()) return;
  if (type_ == vtResolvedReference) revalidateReference();
  sObject* object = object_;
  sValueType type = type_;
  Payload payload = payload_;
  // The object pointer is cleared first: the value now receives what the
  // reference reads.
  setUndefined();
  if (!object) return;
  if (type == vtResolvedReference) {
    if (payload.resolved.property) payload.resolved.property->getValue(object, *this);
  } else {
    object->get(payload.atom, *this);
  }
}

void sXValue::putReferenced(const sValue& value) {
  if (!object_) return;
  if (type_ == vtResolvedReference) revalidateReference();
  sObject* object = object_;
  sProperty* property = nullptr;
  int32_t atom;
  if (type_ == vtResolvedReference) {
    atom = payload_.resolved.atom;
    property = object->putToProperty(payload_.resolved.property, value);
  } else if (type_ == vtUnresolvedReference) {
    atom = payload_.atom;
    property = object->put(atom, value, false);
  } else {
    return;
  }
  // A write may have copied an inherited property onto the object: the
  // reference names the property written (or the name again, when native
  // code removed the property meanwhile).
  if (property)
    setResolvedReference(object, property);
  else
    setUnresolvedReference(object, atom);
}

// ---- Argument lists ----

sValues::~sValues() { deleteValues(); }

void sValues::deleteValues() noexcept {
  if (isShared()) return;
  // Each value once, even when the list holds it twice.
  std::vector<sValue*> owned;
  owned.reserve(static_cast<size_t>(count()));
  for (int32_t i = 0; i < count(); i++)
    if (sValue* v = at(i)) owned.push_back(v);
  std::sort(owned.begin(), owned.end());
  owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
  setCount(0);
  for (sValue* v : owned) delete v;
}

sValue* sValues::adopt(sValue* value) {
  append(value);
  return value;
}

sValue* sValues::addBoolean(bool b) { return addValue(sValue(b)); }
sValue* sValues::addNumber(double x) { return addValue(sValue(x)); }
sValue* sValues::addString(const sUniString& s) { return addValue(sValue(s)); }

sValue* sValues::addValue(const sValue& value) {
  sValue* v = new sValue(value);
  try {
    return adopt(v);
  } catch (...) {
    delete v;
    throw;
  }
}

namespace {
// Before the value step starts (and after it stops) the missing-argument
// value still exists, so that get never answers null.
sValue& missingArgumentValue() {
  static sValue fallback;
  return valueStep && valueStep->missingArgument ? *valueStep->missingArgument : fallback;
}
}  // namespace

sValue* sValues::get(int32_t index) const {
  if (sValue* v = at(index)) return v;
  sValue& missing = missingArgumentValue();
  missing.setUndefined();
  return &missing;
}

sStaticArgs::sStaticArgs(sValue* value) {
  if (value) append(value);
}

sStaticArgs::~sStaticArgs() {
  // The borrowed values survive; made_ deletes the ones add* made.
  setCount(0);
}

sValue* sStaticArgs::adopt(sValue* value) {
  made_.append(value);
  try {
    append(value);
  } catch (...) {
    made_.removeAt(made_.count() - 1);
    throw;
  }
  return value;
}

// ---- Value step ----

void startScriptValues() {
  if (valueStep) return;
  ValueStepState* state = new ValueStepState();
  try {
    state->missingArgument = new sValue();
    state->undefinedText = u"undefined";
    state->nullText = u"null";
    state->trueText = u"true";
    state->falseText = u"false";
  } catch (...) {
    delete state->missingArgument;
    delete state;
    throw;
  }
  valueStep = state;
  currentFlavour = kFlavourMozi;
}

void stopScriptValues() {
  if (!valueStep) return;
  ValueStepState* state = valueStep;
  valueStep = nullptr;
  delete state->missingArgument;
  delete state;
  currentFlavour = kFlavourMozi;
}

bool scriptValuesStarted() { return valueStep != nullptr; }
