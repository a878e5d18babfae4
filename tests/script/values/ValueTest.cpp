// Script values: number classes, setters, the conversions to text, number,
// boolean and integer per flavour, convertTo, equality, ordering and the
// number formatting of sXValue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ValueSteps.h"
#include "script/core/Allocator.h"

namespace {

// Runs tables of sample values through the conversions, comparisons and setters of sValue and
// sXValue. Small builders make the samples, and a row names the flavour where the answer depends
// on it. That flavour is global, so the loops set it just before the call under test, and the
// fixture's TearDown puts mozi back. Many conversions store the result text inside the value, so
// the tests also check which calls fill that text and which drop it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

sValue undef() { return sValue(); }
// Null has no constructor of its own in these tests; the default value is undefined and setNull
// changes it.
sValue nul() {
  sValue v;
  v.setNull();
  return v;
}
// Takes a double, so even num(3) goes through the double constructor. Rows meant for the integer
// constructor write sValue(int32_t(...)) instead.
sValue num(double x) { return sValue(x); }
sValue str(const sUniChar* s) { return sValue(s); }
// An object value with a role and a class name but no live object behind it: getObject answers
// null, and conversions fall back on the role for numbers and on the class name for text.
sValue detached(int32_t role, const sUniChar* className) { return sValue(role, sUniString(className), nullptr); }

// Used in failure messages; a code that is none of the first three is shown as mozi.
const char* flavourName(uint32_t f) {
  return f == kFlavourKrth ? "krth" : f == kFlavourMicr ? "micr" : f == kFlavourEcma ? "ecma" : "mozi";
}

// Same number, with NaN equal to NaN and -0 told from +0.
bool sameNumber(double a, double b) {
  // NaN has to be handled first, because == is false for two NaNs.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // The == operator treats 0.0 and -0.0 as equal, so the sign bits are compared too.
  return a == b && std::signbit(a) == std::signbit(b);
}

class ValueTest : public ValueSteps {};

// The first character goes into the highest byte: "mozi" is 6D, 6F, 7A, 69, which gives
// 0x6D6F7A69. The result does not depend on the byte order of the machine.
TEST_F(ValueTest, FourCharacterCodesReadBigEndian) {
  EXPECT_EQ(0x6D6F7A69u, kFlavourMozi);
  EXPECT_EQ(0x6B727468u, kFlavourKrth);
  EXPECT_EQ(0x6D696372u, kFlavourMicr);
  EXPECT_EQ(0x65636D61u, kFlavourEcma);
  EXPECT_EQ(0x6A736372u, fourCharCode("jscr"));
}

// The setter hands back the flavour it replaces, so a caller can restore it later. The stop and
// start in the middle stay balanced with the fixture, whose TearDown stops the second start.
TEST_F(ValueTest, CurrentFlavourStartsMoziAndSetterAnswersPrevious) {
  EXPECT_EQ(kFlavourMozi, getCurrentFlavour());
  EXPECT_EQ(kFlavourMozi, setCurrentFlavour(kFlavourKrth));
  EXPECT_EQ(kFlavourKrth, getCurrentFlavour());
  EXPECT_EQ(kFlavourKrth, setCurrentFlavour(kFlavourEcma));
  stopScriptValues();
  startScriptValues();
  EXPECT_EQ(kFlavourMozi, getCurrentFlavour()) << "a new start begins in mozi";
}

// The class is stored beside the number and has to be renewed by each way of storing one. Negative
// zero has a class of its own, while an int32 zero is plain finite because an integer has no
// negative zero.
TEST_F(ValueTest, NumberClassIsSetOnEveryStore) {
  struct Case {
    const char* what;
    sValue value;
    sNumberClass cls;
    double number;
  };
  // The value overwrite begins as a finite 1.5 and then receives -0.0, so a class left over from
  // the first store would show.
  sValue nan, pinf, minf, nzero, fromInt(int32_t(0)), overwrite(1.5);
  nan.setNaN();
  pinf.setPositiveInfinity();
  minf.setNegativeInfinity();
  nzero.setNegativeZero();
  overwrite.setNumber(-0.0);
  Case cases[] = {
      {"double 1.5", num(1.5), ncFinite, 1.5},
      {"double 0", num(0.0), ncFinite, 0.0},
      {"double -0", num(-0.0), ncNegativeZero, -0.0},
      {"int32 0", fromInt, ncFinite, 0.0},
      {"int32 -7", sValue(int32_t(-7)), ncFinite, -7.0},
      {"double NaN", num(kNaN), ncNaN, kNaN},
      {"double +inf", num(kInf), ncPlusInfinity, kInf},
      {"double -inf", num(-kInf), ncMinusInfinity, -kInf},
      {"setNaN", nan, ncNaN, kNaN},
      {"setPositiveInfinity", pinf, ncPlusInfinity, kInf},
      {"setNegativeInfinity", minf, ncMinusInfinity, -kInf},
      {"setNegativeZero", nzero, ncNegativeZero, -0.0},
      {"setNumber over a number", overwrite, ncNegativeZero, -0.0},
      {"denormal", num(5e-324), ncFinite, 5e-324},
      {"largest", num(1.7976931348623157e308), ncFinite, 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vtNumber, c.value.getType()) << c.what;
    EXPECT_EQ(c.cls, c.value.getNumberClass()) << c.what;
    EXPECT_TRUE(sameNumber(c.number, c.value.getNumber())) << c.what;
  }
  EXPECT_EQ(ncPlusInfinity, classifyNumber(kInf));
  // The sign of a NaN does not matter for its class.
  EXPECT_EQ(ncNaN, classifyNumber(-kNaN));
}

// Null pointers are accepted, with different outcomes: a null sValue pointer gives undefined,
// while null characters give an empty string that still has the string type.
TEST_F(ValueTest, ConstructorsAndSetters) {
  EXPECT_EQ(vtUndefined, sValue().getType());
  // The cast selects the overload, since a bare nullptr fits more than one pointer parameter.
  EXPECT_EQ(vtUndefined, sValue(static_cast<const sValue*>(nullptr)).getType()) << "copy from null";
  sValue source(2.5);
  sValue fromPointer(&source);
  EXPECT_TRUE(fromPointer.equals(source));
  EXPECT_EQ(vtBoolean, sValue(true).getType());
  EXPECT_TRUE(sValue(true).getBoolean());
  EXPECT_FALSE(sValue(false).getBoolean());

  sUniString shared(u"shared text");
  sValue sharing(shared);
  EXPECT_EQ(vtString, sharing.getType());
  EXPECT_TRUE(sharing.getText().sharesBufferWith(shared)) << "a string value shares the buffer";
  const sUniChar units[] = u"copied";
  sValue copying(units);
  EXPECT_TRUE(copying.getText().equals(units));
  EXPECT_EQ(vtString, sValue(static_cast<const sUniChar*>(nullptr)).getType());
  EXPECT_TRUE(sValue(static_cast<const sUniChar*>(nullptr)).getText().isEmpty());

  // The address of a plain int poses as a native instance. It is not a real sBase, so the value
  // may store and return the pointer but must not call through it.
  int marker = 0;
  sBase* native = reinterpret_cast<sBase*>(&marker);
  sValue obj(42, sUniString(u"Widget"), native);
  EXPECT_EQ(vtObject, obj.getType());
  EXPECT_EQ(nullptr, obj.getObject());
  EXPECT_EQ(42, obj.getRole());
  EXPECT_EQ("Widget", show(obj.getText()));
  EXPECT_EQ(native, obj.getNativeData());

  // One value is taken through several types in a row. After the last step neither the type nor
  // the text "abc" may remain.
  sValue v(1.0);
  v.setNull();
  EXPECT_EQ(vtNull, v.getType());
  v.setInteger(9);
  EXPECT_EQ(9.0, v.getNumber());
  v.setStringChars(u"abc");
  EXPECT_EQ("abc", show(v.getText()));
  v.setUndefined();
  EXPECT_EQ(vtUndefined, v.getType());
  EXPECT_TRUE(v.getText().isEmpty());
}

// asString leaves "12.5" in the text field of a value that is still a number. A setter must clear
// it, or getText would go on answering the text of the old number.
TEST_F(ValueTest, SettersDropTheCachedText) {
  sValue v(12.5);
  v.asString();
  EXPECT_EQ("12.5", show(v.getText()));
  v.setBoolean(true);
  EXPECT_TRUE(v.getText().isEmpty());
  v.setStringChars(u"x");
  v.setNumber(3);
  EXPECT_TRUE(v.getText().isEmpty());
}

// Copies share the text buffer. Assigning a value to itself must therefore not release its own
// text before reading it, and both assign and operator= are tried with the same object on both
// sides.
TEST_F(ValueTest, AssignCopiesAndSelfAssignmentDoesNothing) {
  sValue a(u"text");
  sValue b;
  b.assign(a);
  EXPECT_TRUE(b.equals(a));
  EXPECT_TRUE(b.getText().sharesBufferWith(a.getText()));
  b.assign(b);
  EXPECT_EQ("text", show(b.getText()));
  sValue& same = b;
  b = same;
  EXPECT_EQ(vtString, b.getType());
  sXValue x(a);
  EXPECT_TRUE(x.equals(a));
  x = sValue(7.0);
  EXPECT_EQ(7.0, x.getNumber());
}

// The radix matters for numbers alone; the rows for strings and objects show that it is ignored
// there.
struct TextCase {
  const char* what;
  sValue value;
  int32_t radix;
  uint32_t flavour;
  const char* expected;
};

// A radix other than 10 works on the whole part: -10.75 in radix 2 is cut to -10 and written
// "-1010". Radix 0 means decimal, and a radix outside 2 to 36 gives "NaN". Decimal text has up to
// 15 significant digits, as the row for 1/3 shows, and changes to exponent form for very large and
// very small numbers.
TEST_F(ValueTest, ToTextPerTypeRadixAndFlavour) {
  TextCase cases[] = {
      {"4294967296", num(4294967296.0), 10, kFlavourMozi, "4294967296"},
      {"-0", num(-0.0), 10, kFlavourMozi, "0"},
      {"0.1", num(0.1), 10, kFlavourMozi, "0.1"},
      {"1/3", num(1.0 / 3.0), 10, kFlavourMozi, "0.333333333333333"},
      {"123", num(123), 10, kFlavourMozi, "123"},
      {"int32 min", num(-2147483648.0), 10, kFlavourMozi, "-2147483648"},
      {"past int32", num(2147483648.0), 10, kFlavourMozi, "2147483648"},
      {"1e10", num(1e10), 10, kFlavourMozi, "10000000000"},
      {"1e21", num(1e21), 10, kFlavourMozi, "1e+21"},
      {"1.5e-7", num(1.5e-7), 10, kFlavourMozi, "1.5e-7"},
      {"-2.5", num(-2.5), 10, kFlavourMozi, "-2.5"},
      {"NaN", num(kNaN), 10, kFlavourMozi, "NaN"},
      {"Infinity", num(kInf), 10, kFlavourMozi, "Infinity"},
      {"-Infinity", num(-kInf), 10, kFlavourMozi, "-Infinity"},
      {"radix 0 is decimal", num(255), 0, kFlavourMozi, "255"},
      {"radix 16", num(255), 16, kFlavourMozi, "ff"},
      {"radix 2 drops the fraction", num(-10.75), 2, kFlavourMozi, "-1010"},
      {"radix 36", num(35), 36, kFlavourMozi, "z"},
      {"radix 1", num(3), 1, kFlavourMozi, "NaN"},
      {"radix 37", num(3), 37, kFlavourMozi, "NaN"},
      {"NaN in radix 16", num(kNaN), 16, kFlavourMozi, "NaN"},
      {"undefined mozi", undef(), 10, kFlavourMozi, "undefined"},
      {"undefined micr", undef(), 10, kFlavourMicr, "undefined"},
      {"undefined ecma", undef(), 10, kFlavourEcma, "undefined"},
      {"undefined krth", undef(), 10, kFlavourKrth, ""},
      {"null", nul(), 10, kFlavourMozi, "null"},
      {"null krth", nul(), 10, kFlavourKrth, "null"},
      {"true", sValue(true), 10, kFlavourMozi, "true"},
      {"false", sValue(false), 10, kFlavourKrth, "false"},
      {"string keeps its text", str(u"as is"), 16, kFlavourMozi, "as is"},
      {"detached object keeps its class", detached(3, u"Widget"), 10, kFlavourMozi, "Widget"},
  };
  for (TextCase& c : cases) {
    setCurrentFlavour(c.flavour);
    sValueType before = c.value.getType();
    const sUniString& text = c.value.toText(c.radix);
    EXPECT_EQ(c.expected, show(text)) << c.what << " (" << flavourName(c.flavour) << ")";
    EXPECT_EQ(before, c.value.getType()) << c.what << ": toText keeps the type";
    // The addresses are equal, so toText returns a reference to the value's own text field. A
    // later setter on that value changes what the caller sees through it.
    EXPECT_EQ(&text, &c.value.getText()) << c.what << ": the text field is filled";
  }
}

// For a number the text is made and cached while the type stays a number. For a string the
// existing buffer is returned without a new copy.
TEST_F(ValueTest, AsStringConvertsNonStringsAndKeepsStrings) {
  sValue n(0.5);
  EXPECT_EQ("0.5", show(n.asString()));
  EXPECT_EQ(vtNumber, n.getType());
  sUniString s(u"hex");
  sValue v(s);
  EXPECT_TRUE(v.asString().sharesBufferWith(s));
  sValue fromInteger(int32_t(-12));
  EXPECT_EQ("-12", show(fromInteger.asString()));
}

struct NumberCase {
  const char* what;
  sValue value;
  uint32_t flavour;
  double expected;
};

// Flavours differ on undefined, which is NaN in mozi and micr but 0 in krth. A string must convert
// as a whole, so "12abc" is NaN, while empty or blank text is 0. A detached object answers its
// role.
TEST_F(ValueTest, ToNumberPerTypeAndFlavour) {
  NumberCase cases[] = {
      {"undefined mozi", undef(), kFlavourMozi, kNaN},
      {"undefined micr", undef(), kFlavourMicr, kNaN},
      {"undefined krth", undef(), kFlavourKrth, 0},
      {"null", nul(), kFlavourMozi, 0},
      {"true", sValue(true), kFlavourMozi, 1},
      {"false", sValue(false), kFlavourMozi, 0},
      {"number", num(-3.25), kFlavourMozi, -3.25},
      {"-0 stays", num(-0.0), kFlavourMozi, -0.0},
      {"white space around", str(u"  12  "), kFlavourMozi, 12},
      {"leading zero not octal", str(u"012"), kFlavourMozi, 12},
      {"hexadecimal", str(u"0x1A"), kFlavourMozi, 26},
      {"trailing text", str(u"12abc"), kFlavourMozi, kNaN},
      {"empty text", str(u""), kFlavourMozi, 0},
      {"white space only", str(u"   "), kFlavourMozi, 0},
      {"-Infinity", str(u"-Infinity"), kFlavourMozi, -kInf},
      {"fraction", str(u".5"), kFlavourMozi, 0.5},
      {"exponent", str(u"1e3"), kFlavourMozi, 1000},
      {"word", str(u"abc"), kFlavourKrth, kNaN},
      {"detached role", detached(7, u"Thing"), kFlavourMozi, 7},
      {"detached negative role", detached(-2, u"Thing"), kFlavourMozi, -2},
  };
  for (const NumberCase& c : cases) {
    setCurrentFlavour(c.flavour);
    double got = c.value.toNumber();
    // Plain equality would fail the NaN rows and would let a lost minus sign on zero pass.
    EXPECT_TRUE(sameNumber(c.expected, got))
        << c.what << " (" << flavourName(c.flavour) << "): expected " << c.expected << ", got " << got;
  }
}

// There is no ecma column, because ecma is expected to answer the same as mozi.
struct BooleanCase {
  const char* what;
  sValue value;
  bool mozi;
  bool krth;
};

// Mozi calls a string true when it has any characters at all. Krth also looks at the number in it:
// "0", "  ", "0.0" and "0x0" convert to 0 and are false. "abc" converts to NaN and is still true,
// although the number NaN itself is false.
TEST_F(ValueTest, ToBooleanPerTypeAndFlavour) {
  BooleanCase cases[] = {
      {"undefined", undef(), false, false},
      {"null", nul(), false, false},
      {"true", sValue(true), true, true},
      {"false", sValue(false), false, false},
      {"0", num(0), false, false},
      {"-0", num(-0.0), false, false},
      {"NaN", num(kNaN), false, false},
      {"1", num(1), true, true},
      {"-Infinity", num(-kInf), true, true},
      {"string 0", str(u"0"), true, false},
      {"string abc", str(u"abc"), true, true},
      {"empty string", str(u""), false, false},
      {"blank string", str(u"  "), true, false},
      {"string 0.0", str(u"0.0"), true, false},
      {"string 0x0", str(u"0x0"), true, false},
      {"string 2", str(u"2"), true, true},
      {"detached object", detached(0, u"Object"), true, true},
  };
  for (const BooleanCase& c : cases) {
    setCurrentFlavour(kFlavourMozi);
    EXPECT_EQ(c.mozi, c.value.toBoolean()) << c.what << " (mozi)";
    setCurrentFlavour(kFlavourEcma);
    EXPECT_EQ(c.mozi, c.value.toBoolean()) << c.what << " (ecma)";
    setCurrentFlavour(kFlavourKrth);
    EXPECT_EQ(c.krth, c.value.toBoolean()) << c.what << " (krth)";
  }
}

struct IntegerCase {
  const char* what;
  sValue value;
  int32_t expected;
};

// The fraction is dropped first and the rest is taken modulo 2^32: 4294967297.5 becomes
// 4294967297, less 4294967296 leaves 1. The rows from 2^63 upwards do not fit an int64, so a plain
// cast would not give these answers. NaN and both infinities give 0.
TEST_F(ValueTest, ToIntegerTruncatesAndKeepsTheLow32Bits) {
  IntegerCase cases[] = {
      {"4294967297.5", num(4294967297.5), 1},
      {"-1.9", num(-1.9), -1},
      {"1.9", num(1.9), 1},
      {"NaN", num(kNaN), 0},
      {"+Infinity", num(kInf), 0},
      {"-Infinity", num(-kInf), 0},
      {"2^31 wraps", num(2147483648.0), -2147483647 - 1},
      {"2^32 - 1 wraps", num(4294967295.0), -1},
      {"-0", num(-0.0), 0},
      {"1e19", num(1e19), -1981284352},
      {"2^63", num(9223372036854775808.0), 0},
      {"2^64 + 4096", num(18446744073709555712.0), 4096},
      {"1e20", num(1e20), 1661992960},
      {"-1e20", num(-1e20), -1661992960},
      {"string", str(u"12.7"), 12},
      {"bad string", str(u"x"), 0},
      {"true", sValue(true), 1},
      {"null", nul(), 0},
      {"undefined", undef(), 0},
      {"detached role", detached(-5, u"Thing"), -5},
  };
  for (const IntegerCase& c : cases) EXPECT_EQ(c.expected, c.value.toInteger()) << c.what;
  // Undefined reaches 0 by two routes: through NaN in mozi and directly in krth.
  setCurrentFlavour(kFlavourKrth);
  EXPECT_EQ(0, undef().toInteger());
}

// Both limits belong to the allowed range.
struct ClampCase {
  const char* what;
  sValue value;
  int32_t min, max, expected;
};

// Unlike toInteger, large numbers do not wrap and infinities go to the nearer limit. NaN becomes 0
// before the limits are applied, so in 5 to 10 it ends as 5. A detached object returns its role
// without limiting, 99 for a range of 0 to 20, so a caller cannot rely on the range for objects.
TEST_F(ValueTest, ToClampedIntegerLimitsTheTruncation) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  ClampCase cases[] = {
      {"25 in 0..20", num(25), 0, 20, 20},
      {"-Infinity in 0..20", num(-kInf), 0, 20, 0},
      {"+Infinity in 0..20", num(kInf), 0, 20, 20},
      {"NaN is 0", num(kNaN), -5, 5, 0},
      {"NaN then limited", num(kNaN), 5, 10, 5},
      {"7.9 truncates", num(7.9), 0, 20, 7},
      {"-7.9 truncates", num(-7.9), -10, 10, -7},
      {"1e300", num(1e300), kMin, kMax, kMax},
      {"-1e300", num(-1e300), kMin, kMax, kMin},
      {"+Infinity full range", num(kInf), kMin, kMax, kMax},
      {"-Infinity full range", num(-kInf), kMin, kMax, kMin},
      {"string", str(u"15"), 0, 10, 10},
      {"detached role unclamped", detached(99, u"Thing"), 0, 20, 99},
  };
  for (const ClampCase& c : cases) EXPECT_EQ(c.expected, c.value.toClampedInteger(c.min, c.max)) << c.what;
}

// Expected answers of three questions asked of the same value.
struct ClassTestCase {
  const char* what;
  sValue value;
  bool nan, finite, negativeZero;
};

// The tests look at the value after conversion to a number. Undefined therefore counts as NaN,
// null as a finite 0, and the string "-0" as negative zero. An infinity is neither NaN nor finite.
TEST_F(ValueTest, NaNFiniteAndNegativeZeroTests) {
  ClassTestCase cases[] = {
      {"1", num(1), false, true, false},
      {"-0", num(-0.0), false, true, true},
      {"NaN", num(kNaN), true, false, false},
      {"+inf", num(kInf), false, false, false},
      {"-inf", num(-kInf), false, false, false},
      {"undefined", undef(), true, false, false},
      {"null", nul(), false, true, false},
      {"string abc", str(u"abc"), true, false, false},
      {"string -0", str(u"-0"), false, true, true},
      {"string Infinity", str(u"Infinity"), false, false, false},
      {"true", sValue(true), false, true, false},
  };
  for (const ClassTestCase& c : cases) {
    EXPECT_EQ(c.nan, c.value.isNaN()) << c.what;
    EXPECT_EQ(c.finite, c.value.isFinite()) << c.what;
    EXPECT_EQ(c.negativeZero, c.value.isNegativeZero()) << c.what;
  }
}

// The two columns are the expected answers for the arguments true and false.
struct RangeCase {
  const char* what;
  sValue value;
  bool unsignedRange, signedRange;
};

// Here nothing is converted: the string "5" is refused although toNumber would give 5. Negative
// zero passes in both ranges. The rows sit on the edges, for example 4294967295 is the last
// unsigned value and -2147483648 the first signed one.
TEST_F(ValueTest, IsIntegralInRange) {
  RangeCase cases[] = {
      {"0", num(0), true, true},
      {"-0", num(-0.0), true, true},
      {"4294967295", num(4294967295.0), true, false},
      {"4294967296", num(4294967296.0), false, false},
      {"-1", num(-1), false, true},
      {"2147483647", num(2147483647.0), true, true},
      {"-2147483648", num(-2147483648.0), false, true},
      {"-2147483649", num(-2147483649.0), false, false},
      {"1.5", num(1.5), false, false},
      {"NaN", num(kNaN), false, false},
      {"Infinity", num(kInf), false, false},
      {"string 5", str(u"5"), false, false},
  };
  for (const RangeCase& c : cases) {
    EXPECT_EQ(c.unsignedRange, c.value.isIntegralInRange(true)) << c.what << " unsigned";
    EXPECT_EQ(c.signedRange, c.value.isIntegralInRange(false)) << c.what << " signed";
  }
}

// Of the last three fields, just the one that matches the resulting type is compared; the others
// are fillers.
struct ConvertCase {
  const char* what;
  sValue value;
  sValueType target;
  uint32_t flavour;
  sValueType type;
  const char* text;  // for strings
  double number;     // for numbers
  bool boolean;      // for booleans
};

// convertTo changes the value in place. There is no conversion from a primitive to an object or a
// reference type, so those targets give null and a caller has to check the type afterwards. A
// target equal to the present type leaves the content as it is.
TEST_F(ValueTest, ConvertTo) {
  ConvertCase cases[] = {
      {"number 3 to object is null", num(3), vtObject, kFlavourMozi, vtNull, nullptr, 0, false},
      {"string to number", str(u"0x10"), vtNumber, kFlavourMozi, vtNumber, nullptr, 16, false},
      {"bad string to number", str(u"abc"), vtNumber, kFlavourMozi, vtNumber, nullptr, kNaN, false},
      {"undefined to number krth", undef(), vtNumber, kFlavourKrth, vtNumber, nullptr, 0, false},
      {"number to string", num(1.5), vtString, kFlavourMozi, vtString, "1.5", 0, false},
      {"undefined to string krth", undef(), vtString, kFlavourKrth, vtString, "", 0, false},
      {"detached to string", detached(4, u"Widget"), vtString, kFlavourMozi, vtString, "Widget", 0, false},
      {"empty string to boolean", str(u""), vtBoolean, kFlavourMozi, vtBoolean, nullptr, 0, false},
      {"string 0 to boolean krth", str(u"0"), vtBoolean, kFlavourKrth, vtBoolean, nullptr, 0, false},
      {"string 0 to boolean mozi", str(u"0"), vtBoolean, kFlavourMozi, vtBoolean, nullptr, 0, true},
      {"number to undefined", num(2), vtUndefined, kFlavourMozi, vtUndefined, nullptr, 0, false},
      {"number to null", num(2), vtNull, kFlavourMozi, vtNull, nullptr, 0, false},
      {"to a reference type gives null", num(2), vtResolvedReference, kFlavourMozi, vtNull, nullptr, 0, false},
      {"same type keeps the value", str(u"keep"), vtString, kFlavourMozi, vtString, "keep", 0, false},
  };
  for (ConvertCase& c : cases) {
    setCurrentFlavour(c.flavour);
    c.value.convertTo(c.target);
    // A wrong type makes the field checks below meaningless, so this check ends the test at once.
    ASSERT_EQ(c.type, c.value.getType()) << c.what;
    EXPECT_EQ(nullptr, c.value.getObject()) << c.what;
    if (c.type == vtString) {
      EXPECT_EQ(c.text, show(c.value.getText())) << c.what;
    }
    if (c.type == vtNumber) {
      EXPECT_TRUE(sameNumber(c.number, c.value.getNumber())) << c.what;
      // The class has to fit the converted number: "abc" must end as class NaN, not just as a NaN
      // in the number field.
      EXPECT_EQ(classifyNumber(c.number), c.value.getNumberClass()) << c.what << ": classified";
    }
    if (c.type == vtBoolean) {
      EXPECT_EQ(c.boolean, c.value.getBoolean()) << c.what;
    }
  }
}

// Held in both orders by the loop, so a row needs no mirrored twin.
struct EqualsCase {
  const char* what;
  sValue a, b;
  bool equal;
};

// Values of different types are unequal and nothing is converted, so 1 differs from "1" and from
// true. Within numbers, NaN is unequal to itself and the two zeros are equal. Detached objects are
// compared by role alone: role 3 with class A equals role 3 with class B.
TEST_F(ValueTest, Equals) {
  EqualsCase cases[] = {
      {"NaN and NaN", num(kNaN), num(kNaN), false},
      {"+0 and -0", num(0.0), num(-0.0), true},
      {"1 and 1", num(1), sValue(int32_t(1)), true},
      {"1 and 2", num(1), num(2), false},
      {"1 and string 1", num(1), str(u"1"), false},
      {"strings equal", str(u"ab"), str(u"ab"), true},
      {"strings differ", str(u"ab"), str(u"abc"), false},
      {"true and true", sValue(true), sValue(true), true},
      {"true and false", sValue(true), sValue(false), false},
      {"true and 1", sValue(true), num(1), false},
      {"undefined and undefined", undef(), undef(), true},
      {"null and null", nul(), nul(), true},
      {"undefined and null", undef(), nul(), false},
      {"detached same role", detached(3, u"A"), detached(3, u"B"), true},
      {"detached other role", detached(3, u"A"), detached(4, u"A"), false},
      {"+inf and +inf", num(kInf), num(kInf), true},
  };
  for (const EqualsCase& c : cases) {
    EXPECT_EQ(c.equal, c.a.equals(c.b)) << c.what;
    EXPECT_EQ(c.equal, c.b.equals(c.a)) << c.what << " (swapped)";
  }
}

// Text comparison may answer any negative or positive number, so for some rows the sign is all
// that is required.
struct CompareCase {
  const char* what;
  sValue a, b;
  int32_t expected;  // exact answer, unless sign is set
  bool sign;         // only the sign of the answer is fixed
};

// Two texts compare by their units; if one side is a number, boolean or null, both are compared as
// numbers. So "10" sorts before "9" as text, but the string "10" is greater than the number 9.
// Undefined is settled first, and on the receiver's side first, so two undefined values give -1
// and not 0.
TEST_F(ValueTest, Compare) {
  // The answer when NaN is involved. It is a positive number, so a caller that only tests for
  // greater than zero would take unordered values as ordered.
  const int32_t kUnordered = 2147483647;
  CompareCase cases[] = {
      {"NaN and 1", num(kNaN), num(1), kUnordered, false},
      {"1 and NaN", num(1), num(kNaN), kUnordered, false},
      {"NaN and -inf", num(kNaN), num(-kInf), kUnordered, false},
      {"-inf and NaN", num(-kInf), num(kNaN), kUnordered, false},
      {"strings 10 and 9", str(u"10"), str(u"9"), -1, true},
      {"numbers 10 and 9", num(10), num(9), 1, false},
      {"numbers 9 and 10", num(9), num(10), -1, false},
      {"equal numbers", num(1), num(1), 0, false},
      {"+0 and -0", num(0.0), num(-0.0), 0, false},
      {"undefined receiver", undef(), num(1), -1, false},
      {"undefined argument", num(1), undef(), 1, false},
      {"both undefined", undef(), undef(), -1, false},
      {"-inf and -inf", num(-kInf), num(-kInf), 0, false},
      {"-inf and 5", num(-kInf), num(5), -1, false},
      {"-inf and +inf", num(-kInf), num(kInf), -1, false},
      {"+inf and +inf", num(kInf), num(kInf), 0, false},
      {"+inf and 5", num(kInf), num(5), 1, false},
      {"+inf and -inf", num(kInf), num(-kInf), 1, false},
      {"5 and -inf", num(5), num(-kInf), 1, false},
      {"5 and +inf", num(5), num(kInf), -1, false},
      {"tiny difference", num(1.0), num(1.0 + 1e-15), -1, false},
      {"abc and abd", str(u"abc"), str(u"abd"), -1, false},
      {"Zeta and alpha: raw unit difference", str(u"Zeta"), str(u"alpha"), u'Z' - u'a', false},
      {"equal strings", str(u"same"), str(u"same"), 0, false},
      {"prefix sorts first", str(u"ab"), str(u"abc"), -1, true},
      {"string and number compare numerically", str(u"10"), num(9), 1, false},
      {"null and 0", nul(), num(0), 0, false},
      {"true and 0", sValue(true), num(0), 1, false},
      {"unparsable string and number", str(u"x"), num(1), kUnordered, false},
      {"detached and string by text", detached(1, u"Object"), str(u"Object"), 0, false},
      {"detached by class text", detached(1, u"B"), detached(1, u"A"), 1, false},
  };
  // The operands are not swapped here as in Equals, because the answer depends on the side when
  // both values are undefined or one is NaN.
  for (const CompareCase& c : cases) {
    int32_t got = c.a.compare(c.b);
    // For exact rows the difference itself counts: "Zeta" against "alpha" gives 90 - 97 = -7. The
    // row with 1.0 and 1.0 + 1e-15 must give -1, which a difference cut to an integer would lose
    // as 0.
    if (c.sign)
      EXPECT_EQ(c.expected < 0, got < 0) << c.what << ": got " << got;
    else
      EXPECT_EQ(c.expected, got) << c.what;
  }
}

// The modes are 0 for general, 1 for fixed and 2 for exponential form.
struct FormatCase {
  const char* what;
  sXValue value;
  int32_t mode, digits;
  const char* expected;
};

// Out-of-range arguments are moved to the nearest limit and not refused: mode 7 acts as 2, mode -4
// as 0, and -3 digits as 0. With two digits 12345 becomes "1.23e+4" in exponential form. A value
// that is not a number ignores both arguments and gives its ordinary text.
TEST_F(ValueTest, XValueFormatNumberClampsModeAndDigits) {
  FormatCase cases[] = {
      {"fixed 2", sXValue(3.14159), 1, 2, "3.14"},
      {"exponential 2", sXValue(12345.0), 2, 2, "1.23e+4"},
      {"fixed 0", sXValue(120.4), 1, 0, "120"},
      {"mode above 2 is exponential", sXValue(12345.0), 7, 2, "1.23e+4"},
      {"negative digits are 0", sXValue(120.4), 1, -3, "120"},
      {"NaN", sXValue(kNaN), 1, 2, "NaN"},
      {"not a number uses toText", sXValue(true), 1, 2, "true"},
      {"string keeps its text", sXValue(u"abc"), 2, 2, "abc"},
  };
  for (FormatCase& c : cases) EXPECT_EQ(c.expected, show(c.value.formatNumber(c.mode, c.digits))) << c.what;

  // Digits beyond 20 act as 20, in every mode.
  const double samples[] = {1.0 / 3.0, 12345.6789, 1e-5, 2.5e22};
  for (double x : samples) {
    for (int32_t mode = 0; mode <= 2; mode++) {
      // Two separate values are used, so text cached by the first call cannot answer for the
      // second.
      sXValue a(x), b(x);
      EXPECT_EQ(show(a.formatNumber(mode, 20)), show(b.formatNumber(mode, 25))) << x << " mode " << mode;
    }
  }
  sXValue mode0(1.0 / 3.0), clampedLow(1.0 / 3.0);
  EXPECT_EQ(show(mode0.formatNumber(0, 5)), show(clampedLow.formatNumber(-4, 5))) << "mode below 0 is general";
}

// A detached object can live on as role and class name. Without a class name nothing useful is
// left, so the value becomes null and its role is gone. For values of other types the call changes
// nothing.
TEST_F(ValueTest, DetachObjectKeepsAClassNameElseBecomesNull) {
  sValue named = detached(5, u"Widget");
  named.detachObject();
  EXPECT_EQ(vtObject, named.getType());
  EXPECT_EQ(5, named.getRole());
  sValue anonymous(5, sUniString(), nullptr);
  anonymous.detachObject();
  EXPECT_EQ(vtNull, anonymous.getType());
  sValue number(3.0);
  number.detachObject();
  EXPECT_EQ(vtNumber, number.getType()) << "only object values are affected";
}

// A detached value keeps a plain pointer to its native instance and does not own it. Replacing the
// pointer or copying the value must not delete the instance, so whoever made it has to keep it
// alive as long as such values are in use.
TEST_F(ValueTest, NativeDataIsBorrowedByDetachedValues) {
  sValue first(1.0), second(2.0);  // stand-ins for native instances
  sUniString className(u"Thing");
  // Taken once the instances and the class name exist, so that later changes can come only from
  // the object values.
  int64_t live = liveObjectCount();
  sValue obj(0, className, &first);
  EXPECT_EQ(&first, obj.getNativeData());
  obj.setNativeData(&second);
  EXPECT_EQ(&second, obj.getNativeData());
  EXPECT_EQ(1.0, first.getNumber()) << "the replaced instance is not deleted";
  sValue copy(obj);
  EXPECT_EQ(&second, copy.getNativeData()) << "copies borrow the same instance";
  // Both obj and copy still exist at this point, so the unchanged count shows that borrowing
  // creates no extra counted object and releases none.
  EXPECT_EQ(live, liveObjectCount());

  sValue notObject(u"text");
  // Setting native data on a string is ignored without an error, and reading it from a value that
  // is not an object gives null.
  notObject.setNativeData(&first);
  EXPECT_EQ(nullptr, notObject.getNativeData());
  EXPECT_EQ(nullptr, sValue(3.0).getNativeData());
}

}  // namespace
