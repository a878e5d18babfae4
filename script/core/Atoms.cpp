// The atom table: the fixed names interned at start in table order, run-time
// interning through the text index, the one-unit atoms, and the numeric and
// array-index tests on atoms.
#include "script/core/Atoms.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "script/core/NumberText.h"

namespace {

// Operators and their spellings, atoms 0..48.
const sUniChar* const kOperatorNames[] = {
    u"",   u"typeof", u"delete", u"void", u"++",  u"--",   u"++",  u"--", u"~",  u"!",  u"+",  u"-",  u"*",
    u"/",  u"%",      u"+",      u"-",    u"<<",  u">>",   u">>>", u"<",  u"<=", u">",  u">=", u"in", u"instanceof",
    u"==", u"!=",     u"===",    u"!==",  u"&",   u"|",    u"^",   u"&&", u"||", u"?:", u",",  u"*=", u"/=",
    u"%=", u"+=",     u"-=",     u"<<=",  u">>=", u">>>=", u"=",   u"&=", u"|=", u"^=",
};

// Reserved words in alphabetical order, atoms 49..107.
const sUniChar* const kReservedWords[] = {
    u"abstract",  u"boolean",  u"break",     u"byte",       u"case",   u"catch",   u"char",         u"class",
    u"const",     u"continue", u"debugger",  u"default",    u"delete", u"do",      u"double",       u"else",
    u"enum",      u"export",   u"extends",   u"false",      u"final",  u"finally", u"float",        u"for",
    u"function",  u"goto",     u"if",        u"implements", u"import", u"in",      u"instanceof",   u"int",
    u"interface", u"long",     u"native",    u"new",        u"null",   u"package", u"private",      u"protected",
    u"public",    u"return",   u"short",     u"static",     u"super",  u"switch",  u"synchronized", u"this",
    u"throw",     u"throws",   u"transient", u"true",       u"try",    u"typeof",  u"var",          u"void",
    u"volatile",  u"while",    u"with",
};

// Special and well-known names, atoms 108..139. The first four begin with
// '.', so no identifier spells them.
const sUniChar* const kWellKnownNames[] = {
    u".eval",     u".index",  u".number", u".name",    u"AND",      u"OR",     u"XOR",    u"Arguments",
    u"Array",     u"Boolean", u"callee",  u"Date",     u"Function", u"length", u"Number", u"Object",
    u"prototype", u"RegExp",  u"String",  u"toString", u"valueOf",  u"$",      u"Error",  u"undefined",
    u"arguments", u"number",  u"string",  u"object",   u"get",      u"getter", u"set",    u"setter",
};

constexpr int32_t kOperatorCount = sizeof(kOperatorNames) / sizeof(kOperatorNames[0]);
constexpr int32_t kReservedCount = sizeof(kReservedWords) / sizeof(kReservedWords[0]);
constexpr int32_t kWellKnownCount = sizeof(kWellKnownNames) / sizeof(kWellKnownNames[0]);
// An atom's number is its position across the three name tables, so an entry added or moved shifts
// the atoms after it away from the constants that name them. These checks catch a changed count
// but not two entries swapped.
static_assert(kOperatorCount == 49, "operators are atoms 0..48");
static_assert(kReservedCount == 59, "reserved words are atoms 49..107");
static_assert(kWellKnownCount == 32, "well-known names are atoms 108..139");
static_assert(kOperatorCount + kReservedCount + kWellKnownCount == kFixedNameCount, "140 fixed names");

constexpr double kUint32Max = 4294967295.0;
constexpr double kInt32Max = 2147483647.0;
// 2^53: every whole number below it is exact.
constexpr double kExactIntegerLimit = 9007199254740992.0;
constexpr uint32_t kUnitMask = 0xFFFF;

void* atomSlot(int32_t atom) { return reinterpret_cast<void*>(static_cast<intptr_t>(atom) + 1); }
int32_t atomOfSlot(void* slot) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(slot) - 1); }

// The value atom 0 reads as while the table is stopped.
const sValue& emptyStringValue() {
  static const sValue empty{sUniString()};
  return empty;
}

bool isDigitUnit(sUniChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// The array holds plain pointers, so each value is deleted here. Setting the count to 0 then drops
// the stale pointers before the members themselves are destroyed.
sDataPoolData::~sDataPoolData() {
  for (int32_t i = 0; i < values.count(); i++) delete values.at(i);
  values.setCount(0);
}

sDataPool& sDataPool::instance() {
  // Constant-initialised and trivially destructible, so usable at any time;
  // its data comes and goes with start and stop.
  static sDataPool pool;
  return pool;
}

int32_t sDataPool::count() const { return data_ ? data_->values.count() : 0; }

// Needs a started table. The new atom is the current count, which keeps atom numbers equal to
// positions in `values`. The call takes over `value` even when it fails: it is deleted if the
// range is used up or the append throws, and belongs to the array after that.
int32_t sDataPool::addAtom(const sUniString& text, sValue* value) {
  int32_t atom = data_->values.count();
  if (atom >= kFirstUnitAtom) {
    // The ordinary range is used up (the next atom would read as a one-unit
    // text): no further name can be had.
    delete value;
    throw std::bad_alloc();
  }
  try {
    data_->values.append(value);
  } catch (...) {
    delete value;
    throw;
  }
  // A text that is already indexed moves to the newer atom. "delete" is first added as operator 2
  // and then as reserved word 61, so looking it up gives 61, while atom 2 still reads as "delete".
  data_->index.insert(text, atomSlot(atom));
  return atom;
}

int32_t sDataPool::intern(const sUniString& text) {
  if (!data_) return kAtomEmpty;
  if (void* slot = data_->index.find(text)) return atomOfSlot(slot);
  return addAtom(text, new sValue(text));
}

int32_t sDataPool::internChars(const sUniChar* text) {
  if (!data_) return kAtomEmpty;
  // Looking up the raw characters first avoids building a string for a name that is already known.
  // A null pointer does not get past this line, since "" has been in the index from the start as
  // atom 0.
  if (void* slot = data_->index.find(text ? text : u"")) return atomOfSlot(slot);
  return intern(sUniString(text));
}

// The value is worked on as a copy, so turning it into text or detaching it leaves the caller's
// value alone. The text alone decides the atom: when it is already interned, the value stored
// first stays, whatever its type.
int32_t sDataPool::internValue(const sValue& value) {
  if (!data_) return kAtomEmpty;
  sValue copy(value);
  if (copy.isReference()) {
    // The pool never holds pointers into objects.
    sUniString text(copy.getText());
    copy.setString(text);
  } else if (copy.isObject()) {
    // The text is produced while the copy still refers to the object, and only then is the object
    // let go.
    copy.asString();
    copy.detachObject();
  }
  sUniString text(copy.asString());
  if (void* slot = data_->index.find(text)) return atomOfSlot(slot);
  return addAtom(text, new sValue(copy));
}

int32_t sDataPool::internNumber(double x) { return internValue(sValue(x)); }

int32_t sDataPool::indexAtom(int32_t i) {
  // Small indexes need no lookup: 5 gives 148. Larger ones go through their text, and a negative
  // one wraps first, so -1 is interned as 4294967295.
  if (i >= 0 && i <= kLastDigitAtom - kFirstDigitAtom) return kFirstDigitAtom + i;
  return internNumber(static_cast<double>(static_cast<uint32_t>(i)));
}

int32_t sDataPool::findNumberAtom(double x) {
  if (!data_) return -1;
  // NaN fails these comparisons and takes the formatter path below. Negative zero passes them and
  // gives the atom of "0".
  if (x >= 0 && x <= kLastDigitAtom - kFirstDigitAtom && x == std::floor(x))
    return kFirstDigitAtom + static_cast<int32_t>(x);
  sUniString text;
  if (x > 0 && x < kExactIntegerLimit && x == std::floor(x)) {
    // Whole numbers print as their digits: no need for the number formatter.
    sUniChar digits[20];
    int32_t at = 20;
    // Digits are filled in from the end of the buffer: 1234 leaves `at` at 16 and a length of 4.
    // Below 2^53 there are at most 16 digits, so 20 units are enough. The loop would write nothing
    // for 0, which has already returned above.
    for (uint64_t n = static_cast<uint64_t>(x); n > 0; n /= 10) digits[--at] = static_cast<sUniChar>(u'0' + n % 10);
    text.assignChars(digits + at, 20 - at);
  } else {
    sValue number(x);
    text = number.asString();
  }
  void* slot = data_->index.find(text);
  return slot ? atomOfSlot(slot) : -1;
}

int32_t sDataPool::resolve(int32_t atom) {
  if (atom >= kFirstUnitAtom) {
    sUniString unit;
    // The low 16 bits are the code unit, so 0x40000041 becomes the text "A". Interning it may add
    // an atom, which means that even reading a one-unit atom can grow the table.
    unit.assignChar(static_cast<sUniChar>(static_cast<uint32_t>(atom) & kUnitMask));
    return intern(unit);
  }
  if (atom < 0 || atom >= count()) return kAtomEmpty;
  return atom;
}

const sValue& sDataPool::storedValue(int32_t atom) {
  if (!data_) return emptyStringValue();
  // Each value is its own heap block and the array moves only pointers, so the returned reference
  // survives later interning. It ends with stopAtomTable.
  return *data_->values.at(resolve(atom));
}

const sValue& sDataPool::getValue(int32_t atom) {
  switch (atom) {
    case kAtomFalseName:
      return storedValue(kAtomFalse);
    case kAtomNullName:
      return storedValue(kAtomNull);
    case kAtomTrueName:
      return storedValue(kAtomTrue);
    default:
      return storedValue(atom);
  }
}

// Goes past the mapping done by getValue, so atom 68 answers from its own name entry, not from the
// boolean stored under 141.
const sUniString& sDataPool::getName(int32_t atom) { return storedValue(atom).getText(); }

bool sDataPool::isNumericAtom(int32_t atom) {
  if (atom < 0 || atom >= kFirstUnitAtom) return false;
  if (atom >= kFirstDigitAtom && atom <= kLastDigitAtom) return true;
  // An atom above the fixed ones may hold a number or a string for the same digits, depending on
  // which was interned first: internNumber(100) stores a number, intern of "100" a string. Both
  // forms have to be tested, here and in isArrayIndexAtom.
  const sValue& v = getValue(atom);
  if (v.isNumber()) return true;
  if (v.isString()) return !std::isnan(v.toNumber());
  return false;
}

bool sDataPool::isArrayIndexAtom(int32_t atom, bool unsignedRange) {
  if (atom < 0 || atom >= kFirstUnitAtom) return false;
  if (atom >= kFirstDigitAtom && atom <= kLastDigitAtom) return true;
  const sValue& v = getValue(atom);
  if (v.isNumber()) return v.isIntegralInRange(unsignedRange);
  if (!v.isString()) return false;
  const sUniString& text = v.getText();
  int32_t n = text.length();
  // Requiring a first digit of 1 to 9 refuses "007". Plain "0" is not lost by this, since it is a
  // digit atom and was accepted above.
  if (n == 0 || text.charAt(0) < u'1' || text.charAt(0) > u'9') return false;
  // "2147483648" passes with the unsigned limit and fails with the signed one. Stopping as soon as
  // the limit is passed also bounds the work on a very long run of digits.
  double limit = unsignedRange ? kUint32Max : kInt32Max;
  double number = 0;
  for (int32_t i = 0; i < n; i++) {
    sUniChar c = text.charAt(i);
    if (!isDigitUnit(c)) return false;
    number = number * 10 + (c - u'0');
    if (number > limit) return false;  // exact: every prefix below 2^53
  }
  return true;
}

double sDataPool::atomToNumber(int32_t atom) {
  // A one-unit atom answers its code unit, not a number read from its text: 0x40000041 gives 65.
  if (atom >= kFirstUnitAtom) return static_cast<double>(static_cast<uint32_t>(atom) & kUnitMask);
  if (atom >= kFirstDigitAtom && atom <= kLastDigitAtom) return atom - kFirstDigitAtom;
  return getValue(atom).toNumber();
}

// ---- Atom step ----

void startAtomTable() {
  sDataPool& pool = sDataPool::instance();
  if (pool.data_) return;
  pool.data_ = new sDataPoolData();
  try {
    // The fixed names are ASCII, so UTF-16 literals give exactly what
    // decoding them through the default encoder would.
    for (const sUniChar* name : kOperatorNames) pool.addAtom(sUniString(name), new sValue(name));
    for (const sUniChar* name : kReservedWords) pool.addAtom(sUniString(name), new sValue(name));
    for (const sUniChar* name : kWellKnownNames) pool.addAtom(sUniString(name), new sValue(name));
    // true, false and null: values without text entries; their text is
    // filled so that getName answers it.
    sValue constants[3] = {sValue(true), sValue(false), sValue()};
    constants[2].setNull();
    for (sValue& constant : constants) {
      constant.asString();
      sValue* v = new sValue(constant);
      try {
        // Appended without an index entry, so the text "true" keeps leading to reserved word 100
        // and not to 140. getValue joins the two again.
        pool.data_->values.append(v);
      } catch (...) {
        delete v;
        throw;
      }
    }
    // By now 143 values are in place, 140 names and 3 constants, so "0" becomes atom 143 and "99"
    // atom 242, as indexAtom expects.
    for (int32_t i = 0; i <= kLastDigitAtom - kFirstDigitAtom; i++) {
      sUniString digits;
      intToText(i, digits);
      pool.addAtom(digits, new sValue(digits));
    }
  } catch (...) {
    // A failed start leaves nothing behind: the data deletes the values added so far and the pool
    // reads as stopped, so a later start can begin afresh.
    delete pool.data_;
    pool.data_ = nullptr;
    throw;
  }
}

void stopAtomTable() {
  sDataPool& pool = sDataPool::instance();
  sDataPoolData* data = pool.data_;
  // The pool is marked as stopped before the values go, so code reached from a value's destructor
  // would find no table instead of a half-deleted one.
  pool.data_ = nullptr;
  delete data;
}
