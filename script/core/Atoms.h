// The atom table: every name the engine handles is a 32-bit atom standing
// for an interned value. The first 243 atoms are fixed at the library start
// (operators, reserved words, well-known names, true/false/null, "0".."99"),
// so that the rest of the engine names them by number.
#pragma once

#include <cstdint>

#include "script/core/Containers.h"
#include "script/core/UniString.h"
#include "script/core/Value.h"

// Atom numbers.
constexpr int32_t kAtomEmpty = 0;         // ""
constexpr int32_t kFixedNameCount = 140;  // 0..139: the fixed names
constexpr int32_t kAtomTrue = 140;        // the values, without text entries
constexpr int32_t kAtomFalse = 141;
constexpr int32_t kAtomNull = 142;
constexpr int32_t kFirstDigitAtom = 143;  // "0"
constexpr int32_t kLastDigitAtom = 242;   // "99"
constexpr int32_t kFixedAtomCount = 243;
// From here on an atom stands for the one-unit text of its low 16 bits.
constexpr int32_t kFirstUnitAtom = 0x40000000;
// The names of the reserved words "false", "null" and "true", whose values
// read as the values of kAtomFalse, kAtomNull and kAtomTrue.
constexpr int32_t kAtomFalseName = 68;
constexpr int32_t kAtomNullName = 85;
constexpr int32_t kAtomTrueName = 100;

// Well-known names among the fixed atoms (others sit with the code that
// uses them: Object.h, Function.h, Arguments.h, Dispatcher.h).
constexpr int32_t kAtomEvalName = 108;  // ".eval", the name of evaluated text
constexpr int32_t kAtomArrayClass = 116;
constexpr int32_t kAtomBooleanClass = 117;
constexpr int32_t kAtomDateClass = 119;
constexpr int32_t kAtomNumberClass = 122;
constexpr int32_t kAtomPrototype = 124;
constexpr int32_t kAtomRegExpClass = 125;
constexpr int32_t kAtomStringClass = 126;
constexpr int32_t kAtomDebuggerClass = 129;  // "$"
constexpr int32_t kAtomErrorClass = 130;
constexpr int32_t kAtomUndefined = 131;
constexpr int32_t kAtomArgumentsName = 132;  // "arguments"

static_assert(kLastDigitAtom - kFirstDigitAtom + 1 == 100, "the digit atoms are \"0\" to \"99\"");
static_assert(kLastDigitAtom + 1 == kFixedAtomCount, "243 fixed atoms");

// The data of the pool: the index from text to atom + 1 (so that atom 0 is
// told from absent) and the values indexed by atom, which the pool owns.
class sDataPoolData : public sBase {
 public:
  sDataPoolData() = default;
  ~sDataPoolData() override;
  sDataPoolData(const sDataPoolData&) = delete;
  sDataPoolData& operator=(const sDataPoolData&) = delete;

  sHashTable index;
  tsArray<sValue> values;
};

// The one process-wide atom table. Its data lives from startAtomTable to
// stopAtomTable; atoms are never removed, so an atom stays valid for that
// whole time (the table grows only with what scripts intern). Invalid atoms
// (negative, or not below the count) read as atom 0. Before the start and
// after the stop every interning answers atom 0 and every atom reads as "".
class sDataPool {
 public:
  // The global instance.
  static sDataPool& instance();

  // The atom of a zero-terminated text (null counts as ""), interned when
  // new.
  int32_t internChars(const sUniChar* text);
  int32_t intern(const sUniString& text);
  // The atom of the number's text; a new atom holds the number itself.
  int32_t internNumber(double x);
  // 143 + i for 0 <= i <= 99, else internNumber of i taken as unsigned.
  int32_t indexAtom(int32_t i);
  // The atom of the number's text when that text is already interned, else
  // -1 (then no property has that name). Interns nothing, so that a walk
  // over a long run of missing array elements leaves the table as it was.
  int32_t findNumberAtom(double x);
  // The atom of the value's text; a new atom holds a copy of the value
  // (a live object only as its detached form, a reference as its text).
  int32_t internValue(const sValue& value);

  // The atom's value: "false", "null" and "true" (68, 85, 100) give the
  // values of 141, 142 and 140; one-unit atoms are interned first.
  const sValue& getValue(int32_t atom);
  // The atom's text (a number's text for number values).
  const sUniString& getName(int32_t atom);
  bool isNumericAtom(int32_t atom);
  // A digit atom, an integral number value within the range, or a string
  // of decimal digits without a leading '0' within the range.
  bool isArrayIndexAtom(int32_t atom, bool unsignedRange);
  double atomToNumber(int32_t atom);

  // The number of atoms with a value (0 when stopped).
  int32_t count() const;
  bool started() const { return data_ != nullptr; }

 private:
  friend void startAtomTable();
  friend void stopAtomTable();
  constexpr sDataPool() = default;
  // Appends a new atom for `text` holding `value`; the index maps the text
  // to it (replacing an earlier mapping).
  int32_t addAtom(const sUniString& text, sValue* value);
  // The value stored under an atom after the one-unit and invalid mappings.
  const sValue& storedValue(int32_t atom);
  // The ordinary atom of an atom: a one-unit atom's interned text, atom 0
  // for invalid ones.
  int32_t resolve(int32_t atom);

  sDataPoolData* data_ = nullptr;
};

// The atom step of the library start (after the value step and the
// encoders): the 243 fixed atoms. A second start does nothing; stop deletes
// every value and the data (nothing when not started).
void startAtomTable();
void stopAtomTable();
