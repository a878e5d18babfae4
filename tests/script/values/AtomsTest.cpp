// The atom table: the 243 fixed atoms in their order, the rule that a text
// maps to the last atom that interned it, run-time, number and one-unit
// atoms, invalid atoms, and the numeric and array-index tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ValueSteps.h"
#include "script/core/Allocator.h"
#include "script/core/NumberText.h"

namespace {

// Drives the shared atom table in both directions: from an atom number to its text or value, and
// from a text, number or value back to an atom. The fixture starts script values and the table
// before a test and stops them afterwards, so a test begins with the fixed atoms alone and the
// first new atom it makes is numbered kFixedAtomCount. Expected results written as plain numbers,
// such as 102 or 150, are positions in the fixed table, so moving an entry there breaks them. The
// two AtomStep tests have no fixture: they need the table stopped when they begin, and they leave
// it stopped.
class AtomsTest : public ValueSteps {};

// One pairing of an atom number with a text. The first test reads it from number to text, the
// second from text to number, and the two differ where a text occurs twice.
struct NameCase {
  int32_t atom;
  const sUniChar* text;
};

// Reading by number reaches both atoms of a duplicate text, for example 4 and 6, which are both
// "++". The rows are samples; an entry added or removed in the middle shows up because later
// samples shift by one.
TEST_F(AtomsTest, FixedAtomsHaveTheirTexts) {
  const NameCase cases[] = {
      {0, u""},         {1, u"typeof"},    {2, u"delete"},      {3, u"void"},       {4, u"++"},
      {5, u"--"},       {6, u"++"},        {7, u"--"},          {8, u"~"},          {9, u"!"},
      {10, u"+"},       {11, u"-"},        {14, u"%"},          {15, u"+"},         {16, u"-"},
      {19, u">>>"},     {24, u"in"},       {25, u"instanceof"}, {29, u"!=="},       {35, u"?:"},
      {36, u","},       {44, u">>>="},     {45, u"="},          {48, u"^="},        {49, u"abstract"},
      {61, u"delete"},  {68, u"false"},    {73, u"function"},   {85, u"null"},      {95, u"synchronized"},
      {100, u"true"},   {102, u"typeof"},  {104, u"void"},      {107, u"with"},     {108, u".eval"},
      {109, u".index"}, {110, u".number"}, {111, u".name"},     {112, u"AND"},      {115, u"Arguments"},
      {121, u"length"}, {123, u"Object"},  {124, u"prototype"}, {127, u"toString"}, {128, u"valueOf"},
      {129, u"$"},      {130, u"Error"},   {131, u"undefined"}, {135, u"object"},   {139, u"setter"},
      {140, u"true"},   {141, u"false"},   {142, u"null"},      {143, u"0"},        {150, u"7"},
      {152, u"9"},      {153, u"10"},      {242, u"99"},
  };
  // The last sampled atom is 242 and numbering starts at 0, so the count is 243.
  EXPECT_EQ(kFixedAtomCount, pool().count());
  for (const NameCase& c : cases) EXPECT_EQ(show(c.text), show(pool().getName(c.atom))) << "atom " << c.atom;
}

// The text "typeof" belongs to atoms 1 and 102, and interning answers 102. The value atoms 140 to
// 142 stand outside this rule: "true" answers 100 and not the later 140, and "false" and "null"
// answer 68 and 85 in the same way.
TEST_F(AtomsTest, InterningGivesTheLastAtomOfADuplicateText) {
  const NameCase cases[] = {
      {102, u"typeof"}, {61, u"delete"}, {104, u"void"},  {78, u"in"},   {79, u"instanceof"},
      {6, u"++"},       {7, u"--"},      {15, u"+"},      {16, u"-"},    {121, u"length"},
      {0, u""},         {68, u"false"},  {100, u"true"},  {85, u"null"}, {131, u"undefined"},
      {143, u"0"},      {242, u"99"},    {111, u".name"}, {48, u"^="},   {129, u"$"},
  };
  for (const NameCase& c : cases) {
    // The raw pointer and the string object are separate ways in and must reach the same atom.
    EXPECT_EQ(c.atom, pool().internChars(c.text)) << show(c.text);
    EXPECT_EQ(c.atom, pool().intern(sUniString(c.text))) << show(c.text);
  }
  EXPECT_EQ(0, pool().internChars(nullptr)) << "null counts as the empty text";
  EXPECT_EQ(kFixedAtomCount, pool().count()) << "no fixed text makes a new atom";
}

// Sweeps the named atoms where the tests above take samples. An atom may intern to a later one
// with the same text, as 1 does to 102, but not to an earlier one. The value atoms cannot be part
// of this range, because 140 has the text "true" and would intern back to 100.
TEST_F(AtomsTest, EveryFixedNameInternsToAnAtomOfTheSameText) {
  for (int32_t atom = 0; atom < kFixedNameCount; atom++) {
    sUniString name(pool().getName(atom));
    int32_t interned = pool().intern(name);
    EXPECT_GE(interned, atom) << show(name) << ": the index keeps the last atom";
    EXPECT_EQ(show(name), show(pool().getName(interned)));
    // These three names carry a boolean or null value in place of a string, which
    // ValueAtomsAndReservedWordValues checks.
    if (atom != kAtomFalseName && atom != kAtomNullName && atom != kAtomTrueName) {
      EXPECT_EQ(vtString, pool().getValue(atom).getType()) << show(name);
    }
  }
  // The digit atoms are consecutive, so the atom follows from the number by addition: 42 gives 143
  // + 42 = 185.
  for (int32_t i = 0; i <= 99; i++) {
    sUniString digits;
    intToText(i, digits);
    EXPECT_EQ(kFirstDigitAtom + i, pool().intern(digits)) << i;
  }
  EXPECT_EQ(kFixedAtomCount, pool().count());
}

// The reserved words true, false and null (100, 68, 85) and the value atoms (140, 141, 142) must
// read as the same typed values. Code that gets atom 100 from the text "true" therefore receives a
// boolean, not a string.
TEST_F(AtomsTest, ValueAtomsAndReservedWordValues) {
  struct Case {
    int32_t atom;
    sValueType type;
    bool boolean;
  };
  const Case cases[] = {
      {100, vtBoolean, true}, {68, vtBoolean, false},  {85, vtNull, false},
      {140, vtBoolean, true}, {141, vtBoolean, false}, {142, vtNull, false},
  };
  for (const Case& c : cases) {
    const sValue& v = pool().getValue(c.atom);
    EXPECT_EQ(c.type, v.getType()) << c.atom;
    // The boolean column of the null rows is a filler and is not compared.
    if (c.type == vtBoolean) {
      EXPECT_EQ(c.boolean, v.getBoolean()) << c.atom;
    }
  }
  // The addresses are compared, so the two atoms share one value object and do not hold equal
  // copies.
  EXPECT_EQ(&pool().getValue(140), &pool().getValue(100));
  EXPECT_EQ(vtString, pool().getValue(121).getType());
  EXPECT_EQ("length", show(pool().getValue(121).getText()));
}

// New atoms take the next free number with no gaps, and interning a known text again does not use
// up a number.
TEST_F(AtomsTest, RunTimeAtomsAreNumberedInOrderOfFirstInterning) {
  int32_t first = pool().internChars(u"alpha");
  int32_t second = pool().internChars(u"beta");
  EXPECT_EQ(kFixedAtomCount, first);
  EXPECT_EQ(kFixedAtomCount + 1, second);
  EXPECT_EQ(first, pool().intern(sUniString(u"alpha")));
  EXPECT_EQ("beta", show(pool().getName(second)));
  EXPECT_EQ(kFixedAtomCount + 2, pool().count());
  // The length of 3 is passed explicitly so that the zero unit in the middle stays in the text. If
  // interning cut the text there, it would be the same atom as "a".
  int32_t withNul = pool().intern(sUniString(u"a\0b", 3));
  EXPECT_NE(pool().internChars(u"a"), withNul) << "an embedded zero unit is part of the text";
  EXPECT_EQ(3, pool().getName(withNul).length());
}

// Indexes 0 to 99 map onto the fixed digit atoms, so 7 gives 143 + 7 = 150 without growing the
// table. From 100 on, an atom with a number value is made on first use and found again afterwards.
TEST_F(AtomsTest, IndexAtoms) {
  EXPECT_EQ(150, pool().indexAtom(7));
  EXPECT_EQ("7", show(pool().getName(150)));
  EXPECT_EQ(143, pool().indexAtom(0));
  EXPECT_EQ(242, pool().indexAtom(99));

  int32_t hundred = pool().indexAtom(100);
  EXPECT_EQ(kFixedAtomCount, hundred) << "a new atom";
  const sValue& v = pool().getValue(hundred);
  EXPECT_EQ(vtNumber, v.getType());
  EXPECT_EQ(100.0, v.getNumber());
  EXPECT_EQ("100", show(pool().getName(hundred)));
  EXPECT_EQ(hundred, pool().internChars(u"100")) << "the text finds the number atom";
  EXPECT_EQ(hundred, pool().indexAtom(100));

  // The 32 bits of -1 read as unsigned are 2^32 - 1, so the atom's value and text are those of
  // 4294967295.
  int32_t minusOne = pool().indexAtom(-1);
  EXPECT_EQ(4294967295.0, pool().getValue(minusOne).getNumber()) << "taken as unsigned";
  EXPECT_EQ("4294967295", show(pool().getName(minusOne)));
}

// findNumberAtom is a pure lookup that answers -1 when no atom exists, whereas internNumber would
// make one. Negative zero finds atom 143 because its text is "0".
TEST_F(AtomsTest, FindingANumberAtomInternsNothing) {
  EXPECT_EQ(150, pool().findNumberAtom(7));
  EXPECT_EQ(143, pool().findNumberAtom(-0.0));
  // The count is taken before the misses, so a lookup that interned its text on the way would be
  // noticed.
  const int32_t before = pool().count();
  const double absent[] = {100, 4294967294.0, 1.5, 1e21, -1};
  for (double x : absent) EXPECT_EQ(-1, pool().findNumberAtom(x)) << x;
  EXPECT_EQ(before, pool().count()) << "no text was interned";
  const int32_t big = pool().internNumber(4294967294.0);
  const int32_t text = pool().internChars(u"123");
  const int32_t half = pool().internNumber(1.5);
  EXPECT_EQ(big, pool().findNumberAtom(4294967294.0));
  EXPECT_EQ(text, pool().findNumberAtom(123)) << "a string of the number's digits names it too";
  EXPECT_EQ(half, pool().findNumberAtom(1.5));
}

// A number is interned through its text, so 1.5 and "1.5" share an atom and 7.0 lands on the
// existing digit atom. NaN works the same way even though it is unequal to itself as a number.
TEST_F(AtomsTest, NumberAndValueAtoms) {
  int32_t half = pool().internNumber(1.5);
  EXPECT_EQ(vtNumber, pool().getValue(half).getType());
  EXPECT_EQ("1.5", show(pool().getName(half)));
  EXPECT_EQ(half, pool().internChars(u"1.5"));
  EXPECT_EQ(150, pool().internNumber(7.0)) << "a number whose text is a digit atom";
  EXPECT_EQ(143, pool().internNumber(-0.0));

  int32_t nan = pool().internNumber(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ("NaN", show(pool().getName(nan)));
  EXPECT_EQ(nan, pool().internChars(u"NaN"));

  // True and null answer the reserved words 100 and 85, not the value atoms 140 and 142, since the
  // lookup goes by text.
  EXPECT_EQ(100, pool().internValue(sValue(true)));
  // Null is reached through a setter, so the lambda builds such a value in place.
  EXPECT_EQ(85, pool().internValue([] {
    sValue v;
    v.setNull();
    return v;
  }()));
  EXPECT_EQ(131, pool().internValue(sValue()));
  EXPECT_EQ(121, pool().internValue(sValue(u"length")));

  // An object value is filed under its class name. The new atom keeps the whole value, including
  // its role, yet the plain text "Widget" finds it.
  int32_t widget = pool().internValue(sValue(9, sUniString(u"Widget"), nullptr));
  const sValue& stored = pool().getValue(widget);
  EXPECT_EQ(vtObject, stored.getType()) << "the type is kept";
  EXPECT_EQ(9, stored.getRole());
  EXPECT_EQ(widget, pool().internChars(u"Widget"));
}

// The text of undefined depends on the flavour: under mozi it interned to 131 above, here it is
// empty and gives atom 0. The flavour is global state, which the fixture's TearDown sets back to
// mozi.
TEST_F(AtomsTest, InternValueUsesTheCurrentFlavourText) {
  setCurrentFlavour(kFlavourKrth);
  EXPECT_EQ(0, pool().internValue(sValue())) << "undefined is the empty text in krth";
}

// A one-unit atom carries its character in the number itself: 0x40000041 is the flag 0x40000000
// plus 0x41, the letter A. Its text is interned as an ordinary atom on the first read, so even
// getName can grow the table.
TEST_F(AtomsTest, OneUnitAtoms) {
  int32_t count = pool().count();
  EXPECT_EQ("A", show(pool().getName(0x40000041)));
  EXPECT_EQ(count + 1, pool().count()) << "the first read interns the text";
  EXPECT_EQ("A", show(pool().getName(0x40000041)));
  EXPECT_EQ(count + 1, pool().count()) << "a second read makes nothing new";
  EXPECT_EQ(count, pool().internChars(u"A")) << "the ordinary atom made the first time";
  EXPECT_EQ(vtString, pool().getValue(0x40000041).getType());
  EXPECT_EQ("A", show(pool().getName(0x7FFF0041))) << "only the low 16 bits count";
  EXPECT_EQ(count + 1, pool().count());
  EXPECT_EQ("+", show(pool().getName(0x4000002B)));
  EXPECT_EQ(15, pool().internChars(u"+")) << "a fixed one-unit text is found, not made";
  EXPECT_EQ("", show(pool().getName(0x40000000))) << "unit 0 is the empty text";
  EXPECT_EQ("\\u4E2D", show(pool().getName(0x40004E2D)));
}

// Bad atom numbers give the empty text and no failure. The value -1 also has the 0x40000000 bit
// set, so the sign has to be tested before the one-unit form. 0x3FFFFFFF is the largest number
// below that form, and the count itself is the first number not yet in use.
TEST_F(AtomsTest, InvalidAtomsReadAsAtomZero) {
  const int32_t invalid[] = {-1, -2147483647 - 1, pool().count(), pool().count() + 100, 0x3FFFFFFF};
  for (int32_t atom : invalid) {
    const sValue& v = pool().getValue(atom);
    EXPECT_EQ(vtString, v.getType()) << atom;
    EXPECT_TRUE(v.getText().isEmpty()) << atom;
    EXPECT_TRUE(pool().getName(atom).isEmpty()) << atom;
    // The same address shows that this is the stored atom 0 and not a temporary empty value.
    EXPECT_EQ(&pool().getValue(0), &v) << atom;
  }
}

// The same atom is judged against two ranges: unsigned is 0 to 4294967295, signed is the int32
// range.
struct IndexCase {
  const sUniChar* text;
  bool unsignedRange;
  bool signedRange;
};

// A string counts as an index only in plain decimal form, so "01", " 1" and "1e3" fail although
// they convert to numbers. The twenty-digit row does not fit even 64 bits, so it catches an
// accumulator that wraps round into the valid range.
TEST_F(AtomsTest, ArrayIndexAtoms) {
  const IndexCase cases[] = {
      {u"0", true, true},
      {u"99", true, true},
      {u"100", true, true},
      {u"4294967295", true, false},
      {u"2147483647", true, true},
      {u"2147483648", true, false},
      {u"4294967296", false, false},
      {u"99999999999999999999", false, false},
      {u"01", false, false},
      {u"-1", false, false},
      {u"1.5", false, false},
      {u"1e3", false, false},
      {u"12a", false, false},
      {u" 1", false, false},
      {u"", false, false},
      {u"length", false, false},
  };
  for (const IndexCase& c : cases) {
    int32_t atom = pool().internChars(c.text);
    EXPECT_EQ(c.unsignedRange, pool().isArrayIndexAtom(atom, true)) << show(c.text) << " unsigned";
    EXPECT_EQ(c.signedRange, pool().isArrayIndexAtom(atom, false)) << show(c.text) << " signed";
  }
  EXPECT_FALSE(pool().isArrayIndexAtom(pool().internChars(u"-1"), false)) << "a string never has a sign";
  // Interned as a number, -5 keeps a number value and is judged by range, so the signed test
  // accepts it. The string "-1" just above is judged by its characters and fails.
  int32_t minusFive = pool().internNumber(-5);
  EXPECT_EQ(vtNumber, pool().getValue(minusFive).getType());
  EXPECT_FALSE(pool().isArrayIndexAtom(minusFive, true));
  EXPECT_TRUE(pool().isArrayIndexAtom(minusFive, false)) << "a number value in the signed range";
  EXPECT_FALSE(pool().isArrayIndexAtom(pool().internNumber(2.5), true));
  EXPECT_TRUE(pool().isArrayIndexAtom(pool().indexAtom(-1), true));
  // 0x40000031 stands for the character "1", yet it is refused, so a caller must not expect it to
  // behave like the digit atom 144.
  EXPECT_FALSE(pool().isArrayIndexAtom(0x40000031, true)) << "one-unit atoms never";
  EXPECT_FALSE(pool().isArrayIndexAtom(-7, true));
  EXPECT_FALSE(pool().isArrayIndexAtom(kAtomTrue, true));
}

// An atom is numeric when it holds a number, or a string that converts to something other than
// NaN. The values true and null are refused here although atomToNumber gives 1 and 0 for them, so
// the two methods are not interchangeable.
TEST_F(AtomsTest, NumericAtoms) {
  struct Case {
    int32_t atom;
    bool numeric;
    const char* what;
  };
  const Case cases[] = {
      {150, true, "digit atom"},
      {pool().internNumber(1.5), true, "number value"},
      {pool().internChars(u"12"), true, "digits"},
      {pool().internChars(u" 12 "), true, "digits in white space"},
      {pool().internChars(u"0x10"), true, "hexadecimal"},
      {pool().internChars(u"Infinity"), true, "Infinity"},
      {pool().internChars(u"NaN"), false, "the text NaN"},
      {pool().internChars(u"abc"), false, "word"},
      {121, false, "length"},
      {0, true, "the empty text converts to 0"},
      {kAtomTrue, false, "the value true"},
      {kAtomNull, false, "the value null"},
      {0x40000031, false, "one-unit atom"},
      {-3, false, "negative atom"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.numeric, pool().isNumericAtom(c.atom)) << c.what;
}

// A one-unit atom answers its code unit, 0x41 = 65, and its character is not parsed as text. Other
// atoms convert by their value, and an invalid atom gives the 0 of the empty text.
TEST_F(AtomsTest, AtomToNumber) {
  struct Case {
    int32_t atom;
    double number;
    const char* what;
  };
  const Case cases[] = {
      {pool().internChars(u"42"), 42, "the atom of 42"},
      {150, 7, "digit atom"},
      {242, 99, "last digit atom"},
      {0x40000041, 65, "one-unit atom"},
      {pool().internNumber(1.5), 1.5, "number value"},
      {pool().internChars(u"0x1A"), 26, "hexadecimal text"},
      {kAtomTrue, 1, "the value true"},
      {kAtomNull, 0, "the value null"},
      {0, 0, "the empty text"},
      {-1, 0, "invalid reads as atom 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.number, pool().atomToNumber(c.atom)) << c.what;
  // NaN compares unequal to itself, so this case cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(pool().atomToNumber(pool().internChars(u"abc"))));
}

// Calls on a stopped table must still give answers. Atom 100 reads as a string here because it
// falls back to the empty atom 0, where a running table gives the boolean true.
TEST(AtomStep, StoppedTableAnswersAtomZeroAndEmptyText) {
  sDataPool& pool = sDataPool::instance();
  ASSERT_FALSE(pool.started());
  EXPECT_EQ(0, pool.count());
  EXPECT_EQ(0, pool.internChars(u"length"));
  EXPECT_EQ(0, pool.intern(sUniString(u"x")));
  EXPECT_EQ(0, pool.internNumber(3));
  EXPECT_TRUE(pool.getName(121).isEmpty());
  EXPECT_TRUE(pool.getName(0x40000041).isEmpty());
  EXPECT_EQ(vtString, pool.getValue(100).getType());
  EXPECT_FALSE(pool.isNumericAtom(-1));
  EXPECT_TRUE(pool.isNumericAtom(150)) << "digit atoms need no table";
  // The number comes from the atom alone: 150 - 143 = 7.
  EXPECT_EQ(7.0, pool.atomToNumber(150));
}

// Starts are not counted: after two starts a single stop releases everything, and a further stop
// is harmless. Script values are started before the table and stopped after it.
TEST(AtomStep, StartAndStopAreBalancedAndRepeatable) {
  startScriptValues();
  // Taken after the value step has started, so the comparison below covers just what the atom
  // table allocates.
  int64_t before = liveObjectCount();
  startAtomTable();
  startAtomTable();  // a second start does nothing
  sDataPool& pool = sDataPool::instance();
  EXPECT_EQ(kFixedAtomCount, pool.count());
  // Growing the table by a text and by a one-unit read makes the stop release run-time atoms as
  // well as fixed ones.
  pool.internChars(u"grown at run time");
  pool.getName(0x40000042);
  stopAtomTable();
  EXPECT_EQ(before, liveObjectCount()) << "stop deletes every value and the data";
  stopAtomTable();  // nothing to stop
  startAtomTable();
  EXPECT_EQ(kFixedAtomCount, pool.count()) << "a new start begins with the fixed atoms only";
  EXPECT_EQ(102, pool.internChars(u"typeof"));
  // The number kFixedAtomCount is handed out again after the restart, so an atom number kept from
  // before a stop may name a different text.
  EXPECT_EQ(kFixedAtomCount, pool.internChars(u"grown at run time"));
  stopAtomTable();
  stopScriptValues();
  EXPECT_FALSE(pool.started());
}

}  // namespace
