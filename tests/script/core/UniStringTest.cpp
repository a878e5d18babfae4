// sUniString: capacity steps, copy on write, searching and editing, case
// mapping, line ends and narrow conversions through an encoder.
#include <gtest/gtest.h>

#include <string>

#include "TestEncoder.h"
#include "script/core/Allocator.h"
#include "script/core/UniString.h"

namespace {

// Exercises the string class through its public calls, mostly with tables of input and expected
// result. Besides the text, the tests watch capacity, buffer address, share count and the count of
// live objects, because these show when a buffer is shared, copied, kept or released. Text is
// compared through utf8. The conversion tests use TestLatin1Encoder to choose between one call and
// several pieces.
TEST(UniString, CapacityFollowsTheSteps) {
  // The capacities are one below a round size: 7, 15, 31 and 511 lie below powers of two, and
  // 33791 is 33 * 1024 - 1. The ending zero isn't counted: with length 7 and capacity 7, index 7
  // must still read as 0.
  struct Case {
    int32_t length;
    int32_t capacity;
  } cases[] = {{1, 7},     {7, 7},     {8, 15},    {15, 15},       {16, 31},
               {255, 255}, {256, 511}, {300, 511}, {32767, 32767}, {32768, 33791}};
  for (const Case& c : cases) {
    sUniString s;
    s.setLength(c.length);
    EXPECT_EQ(s.capacity(), c.capacity) << c.length;
    EXPECT_EQ(s.chars()[c.length], 0);
  }
}

TEST(UniString, ShrinkReallocatesOnlyWithMoreThan2048Spare) {
  sUniString s;
  s.setLength(5000);
  s.setCharAt(0, 'a');
  // The copy shares the buffer, so shortening s can't be done in place without changing big.
  sUniString big(s);
  s.setLength(4000);  // shared: a private copy of 4000
  EXPECT_EQ(big.length(), 5000);
  sUniString t;
  t.setLength(5000);
  // The address is kept to tell whether the buffer was replaced. At length 4000 the spare is 5119
  // - 4000 = 1119, below the limit, so it must stay the same.
  const sUniChar* before = t.chars();
  t.setLength(4000);
  EXPECT_EQ(t.chars(), before);
  EXPECT_EQ(t.capacity(), 5119);
  // Here 5119 - 10 = 5109 units would be spare, so the string moves to a small buffer.
  t.setLength(10);
  EXPECT_EQ(t.capacity(), 15);
  t.setLength(5000);
  t.setLength(3000);  // 5119 - 3000 = 2119 > 2048
  EXPECT_EQ(t.capacity(), 3071);
}

TEST(UniString, NewUnitsAreZero) {
  sUniString s(u"abc");
  s.setLength(40);
  for (int32_t i = 3; i < 40; i++) ASSERT_EQ(s.charAt(i), 0);
}

TEST(UniString, SharingCopiesOnWrite) {
  sUniString a(u"hello");
  using Op = void (*)(sUniString&);
  // Every operation here writes to a string whose buffer is shared with a, so each must take a
  // private copy first. Add new writing methods to this list.
  Op ops[] = {
      [](sUniString& s) { s.appendChar('!'); },
      [](sUniString& s) { s.insertChars(u"x", 2); },
      [](sUniString& s) { s.erase(1, 2); },
      [](sUniString& s) { s.setCharAt(0, 'J'); },
      [](sUniString& s) { s.toUpperCase(); },
      [](sUniString& s) { s.replaceChar('l', 'L'); },
      [](sUniString& s) { s.replaceAll(u"l", u"ll"); },
      [](sUniString& s) { s.setLength(2); },
      [](sUniString& s) { s.writableChars()[0] = 'Y'; },
      [](sUniString& s) {
        // Trimming "hello" changes nothing; the append then has the same string as source and
        // target.
        s.trim();
        s.appendString(s);
      },
  };
  for (Op op : ops) {
    sUniString b(a);
    EXPECT_TRUE(b.sharesBufferWith(a));
    op(b);
    EXPECT_EQ(utf8(a), "hello");
    // A count of 1 shows that b let go of the shared buffer after copying it, rather than keeping
    // a stray reference.
    EXPECT_EQ(a.shareCount(), 1);
  }
}

TEST(UniString, EmptyStringsShareTheStaticBuffer) {
  // Four ways to be empty: by default, from empty text, from a null pointer, and by erasing the
  // only unit. None may keep a buffer of its own.
  sUniString a, b(u""), c(static_cast<const sUniChar*>(nullptr)), d(u"x");
  d.erase(0);
  const sUniString* all[] = {&a, &b, &c, &d, &sUniString::emptyString};
  for (const sUniString* s : all) EXPECT_TRUE(s->usesSharedEmpty());
  // Assigning the zero unit makes an empty string, not a string of length 1.
  a.assignChar(0);
  EXPECT_TRUE(a.usesSharedEmpty());
}

TEST(UniString, CharAtOutOfRangeIsZeroAndWritesThereDoNothing) {
  sUniString s(u"ab");
  EXPECT_EQ(s.charAt(1), 'b');
  EXPECT_EQ(s.charAt(2), 0);
  EXPECT_EQ(s.charAt(-1), 0);
  // Writing past the end doesn't grow the string; only setLength and the inserting calls do that
  // here.
  s.setCharAt(5, 'x');
  s.setCharAt(-1, 'x');
  EXPECT_EQ(utf8(s), "ab");
  EXPECT_EQ(sUniString().charAt(0), 0);
}

TEST(UniString, Comparisons) {
  sUniString abc(u"abc");
  EXPECT_TRUE(abc.equals(sUniString(u"abc")));
  EXPECT_FALSE(abc.equals(sUniString(u"abd")));
  EXPECT_EQ(abc.compare(abc), 0);
  // The result is the difference of the first two units that differ. A string that has ended
  // counts as 0 there, so "abc" against "ab" gives 'c' - 0.
  EXPECT_EQ(abc.compare(sUniString(u"abd")), 'c' - 'd');
  EXPECT_EQ(abc.compare(sUniString(u"ab")), 'c');
  EXPECT_EQ(sUniString(u"ab").compare(abc), -'c');
  EXPECT_EQ(abc.compareChars(u"abc"), 0);
  // A null text compares like an empty one.
  EXPECT_EQ(abc.compareChars(nullptr), 'a');
  EXPECT_EQ(abc.compareNoCase(u"ABC"), 0);
  EXPECT_LT(abc.compareNoCase(u"ABD"), 0);
  // Only two units are compared, so the third, 'c' against 'X', doesn't count until the limit is
  // 3.
  EXPECT_EQ(abc.compareNoCaseN(u"ABX", 2), 0);
  EXPECT_NE(abc.compareNoCaseN(u"ABX", 3), 0);
  EXPECT_EQ(sUniString(u"\u00C9T\u00C9").compareNoCase(u"\u00E9t\u00E9"), 0);
  // Units compare unsigned: U+FFFF sorts after 'a'.
  EXPECT_GT(sUniString(u"\uFFFF").compare(sUniString(u"a")), 0);
}

TEST(UniString, Searching) {
  sUniString s(u"abcabc");
  // Forward, a negative start counts as 0. Backward, a start past the end is moved to the end, but
  // a negative one means 0: 'a' from -1 is found at 0, not at 3.
  struct Case {
    sUniChar unit;
    int32_t start;
    bool backward;
    int32_t result;
  } chars[] = {{'b', 0, false, 1}, {'b', 2, false, 4}, {'b', 6, false, -1}, {'b', -4, false, 1},
               {'b', 99, true, 4}, {'b', 3, true, 1},  {'a', -1, true, 0},  {'z', 6, true, -1}};
  for (const Case& c : chars) EXPECT_EQ(s.findChar(c.unit, c.start, c.backward), c.result) << c.start;
  // Unlike findChar, a backward search for text takes -1 as the end of the string, so "bc" is
  // found at 4. Empty or null text gives 0 whatever the start.
  struct TextCase {
    const sUniChar* text;
    int32_t start;
    bool backward;
    int32_t result;
  } texts[] = {{u"bc", 0, false, 1},       {u"bc", 2, false, 4}, {u"bc", 5, false, -1}, {u"bc", -3, false, 1},
               {u"bc", -1, true, 4},       {u"bc", 3, true, 1},  {u"bc", 99, true, 4},  {u"abcabcx", 0, false, -1},
               {u"abcabcx", -1, true, -1}, {u"", 3, false, 0},   {nullptr, 3, true, 0}};
  for (const TextCase& c : texts) EXPECT_EQ(s.findChars(c.text, c.start, c.backward), c.result) << c.start;
  EXPECT_EQ(s.findString(sUniString(u"ca"), 0, false), 2);
  EXPECT_EQ(utf8(s.substring(2, 3)), "cab");
  EXPECT_EQ(utf8(s.substring(4, 99)), "bc");
  // The second argument is a count. A negative start means 0 and a negative count means the rest.
  EXPECT_EQ(utf8(s.substring(-2, -1)), "abcabc");
  EXPECT_TRUE(s.substring(6, 1).isEmpty());
}

TEST(UniString, InsertingAppendingErasing) {
  sUniString s(u"ace");
  s.insertChar('b', 1);
  s.insertChars(u"d", 3);
  // Positions are clamped: 99 inserts at the end, and -5 on the next line inserts at the front.
  s.insertString(sUniString(u"f"), 99);
  s.insertChars(u"_", -5);
  EXPECT_EQ(utf8(s), "_abcdef");
  s.appendChars(nullptr);
  s.appendChars(u"");
  s.appendCharsN(u"ghij", 2);
  // The source is the buffer that may have to grow, so its old text and length must be used
  // throughout.
  s.appendString(s);
  EXPECT_EQ(utf8(s), "_abcdefgh_abcdefgh");
  s.erase(9);
  EXPECT_EQ(utf8(s), "_abcdefgh");
  s.erase(-1, 3);  // start < 0 means the length: nothing
  s.erase(99, 1);
  EXPECT_EQ(utf8(s), "_abcdefgh");
  s.erase(0, 1);
  s.erase(2, 2);
  EXPECT_EQ(utf8(s), "abefgh");
  // A negative count erases to the end, and the emptied string goes back to the shared buffer.
  s.erase(0, -1);
  EXPECT_TRUE(s.usesSharedEmpty());
  // Inserting a piece of the string into itself.
  sUniString t(u"xyz");
  // The source points into the buffer being changed. "yz" must be read before those units are
  // moved or the buffer is released.
  t.insertChars(t.chars() + 1, 0);
  EXPECT_EQ(utf8(t), "yzxyz");
  sUniString concat = sUniString(u"a") + sUniString(u"b") + u"c";
  EXPECT_EQ(utf8(concat), "abc");
}

TEST(UniString, Replacing) {
  sUniString s(u"a-b-c");
  EXPECT_EQ(s.replaceChar('-', '+'), 2);
  // The search starts at index 2, so the '+' at 1 stays and only the one at 3 changes.
  EXPECT_EQ(s.replaceChar('+', '-', 2), 1);
  EXPECT_EQ(utf8(s), "a+b-c");
  sUniString t(u"aaa");
  // Text put in is not searched again, otherwise "a" to "aa" would not end: three matches give six
  // units.
  EXPECT_EQ(t.replaceAll(u"a", u"aa"), 3);
  EXPECT_EQ(utf8(t), "aaaaaa");
  // Starting at 2, the pairs at 2 and 4 are replaced and the first two units stay.
  EXPECT_EQ(t.replaceAll(u"aa", u"b", 2), 2);
  EXPECT_EQ(utf8(t), "aabb");
  // replaceFirst returns the position of the match, or -1, whereas replaceAll returns a count.
  EXPECT_EQ(t.replaceFirst(u"b", u"xyz"), 2);
  EXPECT_EQ(utf8(t), "aaxyzb");
  EXPECT_EQ(t.replaceFirst(u"q", u"r"), -1);
  EXPECT_EQ(t.replaceAll(u"", u"r"), 0);
}

TEST(UniString, TrimAndTokens) {
  // Trimming takes control characters such as 0x01 as well as blanks, tabs and line ends; blanks
  // inside the text stay.
  struct Case {
    const char* in;
    const char* out;
  } trims[] = {{"  a b  ", "a b"}, {"   ", ""}, {"x", "x"}, {"\t\r\nx\x01", "x"}, {"", ""}};
  for (const Case& c : trims) {
    sUniString s = uni(c.in);
    s.trim();
    EXPECT_EQ(utf8(s), c.out) << c.in;
  }
  sUniString s = uni("x , y");
  // The token is returned trimmed and is removed with its separator, but the rest is left as it
  // was, hence " y".
  EXPECT_EQ(utf8(s.takeToken(',')), "x");
  EXPECT_EQ(utf8(s), " y");
  // With no separator left, the whole rest is the token and the string becomes empty.
  EXPECT_EQ(utf8(s.takeToken(',')), "y");
  EXPECT_TRUE(s.isEmpty());
  sUniString t = uni("a::b::c");
  EXPECT_EQ(utf8(t.takeToken(u"::")), "a");
  EXPECT_EQ(utf8(t), "b::c");
}

TEST(UniString, CaseMapping) {
  sUniString s(u"Hello \u00C0\u0416\u0101");
  sUniString copy(s);
  // The result tells whether any unit changed. Of the last three units only U+0101 has to change
  // here; the others are upper case already.
  EXPECT_TRUE(s.toUpperCase());
  EXPECT_TRUE(s.equals(u"HELLO \u00C0\u0416\u0100"));
  EXPECT_TRUE(s.toLowerCase());
  EXPECT_TRUE(s.equals(u"hello \u00E0\u0436\u0101"));
  EXPECT_FALSE(s.toLowerCase());
  EXPECT_TRUE(copy.equals(u"Hello \u00C0\u0416\u0101"));
  sUniString digits(u"123");
  EXPECT_FALSE(digits.toUpperCase());
}

TEST(UniString, LineEnds) {
  // Mode 1 writes "\r\n", mode 2 "\r", and modes 3 and 0 "\n". The result counts line ends, with
  // "\r\n" as one; "\n\r" is two, because the pair is in the wrong order.
  struct Case {
    const char* in;
    int32_t mode;
    const char* out;
    int32_t ends;
  } cases[] = {
      {"a\rb\nc\r\nd", 1, "a\r\nb\r\nc\r\nd", 3},
      {"a\rb\nc\r\nd", 2, "a\rb\rc\rd", 3},
      {"a\rb\nc\r\nd", 3, "a\nb\nc\nd", 3},
      {"a\rb\nc\r\nd", 0, "a\nb\nc\nd", 3},
      {"\n\r", 1, "\r\n\r\n", 2},
      {"\r\n\r\n", 3, "\n\n", 2},
      {"none", 1, "none", 0},
      {"\r\r\n", 2, "\r\r", 2},
  };
  for (const Case& c : cases) {
    sUniString s = uni(c.in);
    EXPECT_EQ(s.convertLineEnds(c.mode), c.ends) << c.in << " mode " << c.mode;
    EXPECT_EQ(utf8(s), c.out) << c.in << " mode " << c.mode;
  }
}

TEST(UniString, NarrowInOneCallOrIn2048Pieces) {
  std::string bytes;
  // The bytes run from 0x20 to 0xEF, so values above 0x7F are converted too.
  for (int i = 0; i < 5000; i++) bytes.push_back(static_cast<char>(0x20 + i % 0xD0));
  // With a length hidden, 5000 units take three calls: 2048 + 2048 + 904. With it known, one call
  // does.
  struct Case {
    bool tellsDecoded, tellsEncoded;
    int decodeCalls, encodeCalls;
  } cases[] = {{true, true, 1, 1}, {false, false, 3, 3}, {true, false, 1, 3}, {false, true, 3, 1}};
  for (const Case& c : cases) {
    TestLatin1Encoder e(c.tellsDecoded, c.tellsEncoded);
    sUniString s(bytes.data(), static_cast<int32_t>(bytes.size()), &e);
    ASSERT_EQ(s.length(), 5000);
    EXPECT_EQ(s.charAt(4999), static_cast<sUniChar>(static_cast<unsigned char>(bytes[4999])));
    EXPECT_EQ(s.toNarrow(&e), bytes);
    EXPECT_EQ(e.decodeCalls, c.decodeCalls);
    EXPECT_EQ(e.encodeCalls, c.encodeCalls);
    // Every piece after the first must be marked as continued, so two conversions of three pieces
    // give 2 + 2 = 4.
    EXPECT_EQ(e.continuedCalls, (c.decodeCalls - 1) + (c.encodeCalls - 1));
  }
}

TEST(UniString, NarrowEdgeCases) {
  TestLatin1Encoder e(false, false);
  sUniString s;
  s.assignNarrow(nullptr, 5, &e);
  EXPECT_TRUE(s.isEmpty());
  // A length of -1 means up to the ending zero.
  s.assignNarrow("abc", -1, &e);
  EXPECT_EQ(utf8(s), "abc");
  s.assignNarrow("abc", 2, &e);
  EXPECT_EQ(utf8(s), "ab");
  s.assignNarrow("", -1, &e);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(sUniString().toNarrow(&e), "");
  // Converting an empty string doesn't call the encoder at all. This check must stay ahead of the
  // conversions below, which raise the count.
  EXPECT_EQ(e.encodeCalls, 0);
  // Two conversions in one expression stay valid: each result is owned.
  sUniString a(u"one"), b(u"two");
  EXPECT_EQ(a.toNarrow(&e) + b.toNarrow(&e), "onetwo");
  // An unconvertible unit reaches the encoder, which decides.
  EXPECT_EQ(sUniString(u"a\u20ACb").toNarrow(&e), "a?b");
}

TEST(UniString, NoBufferOutlivesItsStrings) {
  // The count is taken before the inner block and compared after it, when every string made there
  // has been destroyed, including the one that was moved from.
  int64_t base = liveObjectCount();
  {
    sUniString a(u"abc");
    sUniString b(a);
    b.appendChars(u"def");
    sUniString c = a + b;
    c.setLength(3000);
    sUniString d(std::move(c));
    d.erase(1, 5);
  }
  EXPECT_EQ(liveObjectCount(), base);
}

}  // namespace
