// Script values: the typed value every engine operation passes around, with
// its number classes, conversions and comparisons; live and detached object
// values; the references of assignable expressions (sXValue); the argument
// lists that own (sValues) or borrow (sStaticArgs) their values; the
// process-wide current flavour and the shared value of a missing argument.
#pragma once

#include <cstdint>

#include "script/core/Base.h"
#include "script/core/Containers.h"
#include "script/core/UniString.h"

class sObject;
class sProperty;

// A four-character code: the letters read in big-endian order.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}

// The language flavours.
constexpr uint32_t kFlavourMozi = fourCharCode("mozi");  // JavaScript
constexpr uint32_t kFlavourMicr = fourCharCode("micr");  // JScript
constexpr uint32_t kFlavourEcma = fourCharCode("ecma");  // ECMAScript
constexpr uint32_t kFlavourKrth = fourCharCode("krth");  // Korrath

// The flavour of the engine whose public operation is running ('mozi' when
// none runs). The engine saves the previous flavour and restores it after
// each call; the setter answers the previous one for that.
uint32_t getCurrentFlavour();
uint32_t setCurrentFlavour(uint32_t flavour);

enum sValueType : int32_t {
  vtUndefined = 0,
  vtNull = 1,
  vtBoolean = 2,
  vtNumber = 3,
  vtString = 4,
  vtObject = 5,
  vtUnresolvedReference = 6,  // object + name atom
  vtResolvedReference = 7,    // object + property
};

// Kept with every stored number, so that the NaN, infinity and negative-zero
// tests need no floating-point classification.
enum sNumberClass : uint8_t {
  ncFinite = 1,  // any finite number other than negative zero
  ncNaN = 2,
  ncPlusInfinity = 4,
  ncMinusInfinity = 8,
  ncNegativeZero = 16,
};

sNumberClass classifyNumber(double x);

class sValue : public sBase {
 public:
  sValue() noexcept {}
  explicit sValue(bool b) noexcept { setBoolean(b); }
  // Class finite directly.
  explicit sValue(int32_t i) noexcept { setInteger(i); }
  explicit sValue(double x) noexcept { setNumber(x); }
  // Shares the string's buffer.
  explicit sValue(const sUniString& s) noexcept { setString(s); }
  // Copies the text (null gives "").
  explicit sValue(const sUniChar* text) { setStringChars(text); }
  // A detached object value: role number, class-name text and a borrowed
  // native instance.
  sValue(int32_t role, const sUniString& className, sBase* nativeInstance) noexcept {
    setDetachedObject(role, className, nativeInstance);
  }
  sValue(const sValue& other) noexcept { assign(other); }
  // Null gives undefined.
  explicit sValue(const sValue* other) noexcept {
    if (other) assign(*other);
  }
  // Narrow text would silently become a boolean.
  sValue(const char*) = delete;
  ~sValue() override = default;

  sValue& operator=(const sValue& other) noexcept {
    assign(other);
    return *this;
  }

  // ---- Reading ----
  sValueType getType() const { return type_; }
  bool isUndefined() const { return type_ == vtUndefined; }
  bool isNull() const { return type_ == vtNull; }
  bool isBoolean() const { return type_ == vtBoolean; }
  bool isNumber() const { return type_ == vtNumber; }
  bool isString() const { return type_ == vtString; }
  bool isObject() const { return type_ == vtObject; }
  bool isReference() const { return type_ == vtUnresolvedReference || type_ == vtResolvedReference; }
  // Meaningful for numbers.
  sNumberClass getNumberClass() const { return numberClass_; }
  // The stored number (0 for other types).
  double getNumber() const { return type_ == vtNumber ? payload_.number : 0.0; }
  // The stored boolean (false for other types).
  bool getBoolean() const { return type_ == vtBoolean && payload_.boolean; }
  // The string, the cached text of another value, or a detached object's
  // class name.
  const sUniString& getText() const { return text_; }
  // The live object of an object value, or the object of a reference.
  sObject* getObject() const { return object_; }
  // An object value's role number: a live object's, or the detached value's
  // own (0 for other types).
  int32_t getRole() const;

  // ---- Setters (each drops the cached text) ----
  void setUndefined() noexcept;
  void setNull() noexcept;
  void setBoolean(bool b) noexcept;
  // Classifies the number.
  void setNumber(double x) noexcept;
  void setInteger(int32_t i) noexcept;
  void setNaN() noexcept;
  void setPositiveInfinity() noexcept;
  void setNegativeInfinity() noexcept;
  void setNegativeZero() noexcept;
  // Shares the string's buffer.
  void setString(const sUniString& s) noexcept;
  // Copies the text (null gives "").
  void setStringChars(const sUniChar* text);
  void setDetachedObject(int32_t role, const sUniString& className, sBase* nativeInstance) noexcept;
  // A live object value; null gives null.
  void setObject(sObject* object) noexcept;
  // A live object value of an object known to be there.
  void setObjectUnchecked(sObject* object) noexcept;
  // Forgets the object pointer of an object value: it stays a detached
  // object value (the object's role, no native instance) when it holds a
  // class-name text, else it becomes null.
  void detachObject() noexcept;
  // Copies type, object, payload, class and text; assigning a value to
  // itself does nothing.
  void assign(const sValue& other) noexcept;

  // ---- Native data ----
  // An object value's native instance: a live object's (through its object
  // data) or the detached value's own; null for other types.
  sBase* getNativeData() const;
  // A live object receives (and owns) the instance; a detached value
  // replaces its own. A detached value only borrows its instance (the live
  // object that receives it owns it), so a replaced one is not deleted.
  void setNativeData(sBase* nativeInstance);

  // ---- Conversions ----
  // Fills the text field with the value's text and keeps the type; answers
  // the text field.
  const sUniString& toText(int32_t radix = 10);
  // toText(10) unless the value is a string; answers the text field.
  const sUniString& asString();
  // References are not defined here (callers resolve them first): they
  // read as NaN, false and their text.
  double toNumber() const;
  bool toBoolean() const;
  // The low 32 bits of the number truncated toward zero (0 for NaN and the
  // infinities); an object value gives its role number.
  int32_t toInteger() const;
  // The truncated number limited to [min, max] (NaN 0, infinities the int32
  // ends); an object value gives its role number unclamped.
  int32_t toClampedInteger(int32_t min, int32_t max) const;
  // Changes the value into the type: boolean, number (classified), string,
  // undefined or null; object and the reference types give null.
  void convertTo(sValueType type);
  bool isNaN() const;
  // Class finite or negative zero.
  bool isFinite() const;
  bool isNegativeZero() const;
  // A finite number whose floor equals it, within [0, 4294967295] when
  // unsigned, else within [-2147483648, 2147483647]; false for other types.
  bool isIntegralInRange(bool unsignedRange) const;
  // Same type and object pointer, then the same content: numbers by double
  // equality (NaN equals nothing, +0 equals -0), detached objects by role.
  bool equals(const sValue& other) const;
  // The order of relational operators and sorting: an undefined receiver
  // -1, an undefined argument 1; strings and objects by the string order
  // (any size); else numerically -1, 0, 1, or 2147483647 with NaN.
  int32_t compare(const sValue& other) const;

 protected:
  // The text of a string or object value without changing the value (a
  // live object's class name).
  sUniString textOfStringOrObject() const;

  sUniString text_;
  sObject* object_ = nullptr;
  // Pointer-sized fields where a 32-bit build packs them in 8 bytes.
  union Payload {
    double number;
    bool boolean;
    struct {
      int32_t role;
      sBase* native;
    } detached;
    int32_t atom;  // unresolved reference: the name
    struct {
      sProperty* property;
      int32_t atom;  // its name, to find it again should it go
    } resolved;      // resolved reference
  } payload_{};
  sNumberClass numberClass_ = ncFinite;
  sValueType type_ = vtUndefined;
};

// The value kind of the expression stack and call contexts, which also
// holds references.
class sXValue : public sValue {
 public:
  using sValue::sValue;
  sXValue() noexcept = default;
  sXValue(const sValue& other) noexcept : sValue(other) {}  // NOLINT: implicit like a copy
  // Always an object value.
  explicit sXValue(sObject& object) noexcept { setObjectUnchecked(&object); }
  // An object value, or null for a null pointer.
  explicit sXValue(sObject* object) noexcept { setObject(object); }
  sXValue& operator=(const sValue& other) noexcept {
    assign(other);
    return *this;
  }

  // Numbers: `mode` (clamped to 0..2: general, fixed, exponential) with
  // `digits` (clamped to 0..20) as precision or decimals; other types
  // toText(10). Answers the text field.
  const sUniString& formatNumber(int32_t mode, int32_t digits);

  // ---- References ----
  // The reference to a name of an object, not yet looked up.
  void setUnresolvedReference(sObject* object, int32_t atom) noexcept;
  // The reference to a property found on (or for) an object.
  void setResolvedReference(sObject* object, sProperty* property) noexcept;
  // An unresolved reference's name atom (0 otherwise).
  int32_t getReferenceAtom() const { return type_ == vtUnresolvedReference ? payload_.atom : 0; }
  // A resolved reference's property (null otherwise).
  sProperty* getReferenceProperty() const {
    return type_ == vtResolvedReference ? payload_.resolved.property : nullptr;
  }
  // A resolved reference's property that script removed since becomes an
  // unresolved reference to the name again; answers whether the value
  // still is a resolved reference.
  bool revalidateReference();
  // An unresolved reference looks its name up on its object (prototypes
  // included) and, when found, becomes a resolved one. Answers the property
  // or null.
  sProperty* resolveReference();
  // A reference becomes the value it reads; other values stay.
  void dereference();
  // Writes through the reference; an unresolved one puts the name on its
  // object (without searching prototypes) and becomes resolved.
  void putReferenced(const sValue& value);
};

// An argument list that owns its values: they are deleted with the list
// (once each, even when held twice), unless its block is shared. Not
// copyable, since two owners would delete the same values.
class sValues : public tsArray<sValue> {
 public:
  sValues() = default;
  virtual ~sValues();
  sValues(const sValues&) = delete;
  sValues& operator=(const sValues&) = delete;
  // Sharing or bulk-copying another list's pointers would give them two
  // owners.
  void assign(const sVector&) = delete;
  void appendAll(const sVector&) = delete;

  // Each appends a new value that the list owns and answers it.
  sValue* addBoolean(bool b);
  sValue* addNumber(double x);
  sValue* addString(const sUniString& s);
  // A copy of the value.
  sValue* addValue(const sValue& value);

  // Argument i; a missing argument (out of range, or an empty slot) gives
  // the shared missing-argument value, reset to undefined on every such
  // call, so that what a caller wrote into it is never read back.
  sValue* get(int32_t index) const;

 protected:
  // Takes a value that add* made into the list.
  virtual sValue* adopt(sValue* value);
  void deleteValues() noexcept;
};

// The argument list handed to native functions and script calls: it borrows
// its values (appended with append), which survive the list. Values that
// add* makes on it are its own and go with it.
class sStaticArgs : public sValues {
 public:
  sStaticArgs() = default;
  // Starts with that one borrowed value (null: an empty list).
  explicit sStaticArgs(sValue* value);
  ~sStaticArgs() override;

 protected:
  sValue* adopt(sValue* value) override;

 private:
  sValues made_;
};

// The value step of the library start: the shared missing-argument value and
// the texts of the fixed conversions; the flavour starts as 'mozi'. A second
// start does nothing; stop deletes what start made (and does nothing when
// not started).
void startScriptValues();
void stopScriptValues();
bool scriptValuesStarted();
