// The formatter: every directive, flags, width and precision, padding, and
// output longer than the staging buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestEncoder.h"
#include "script/core/UniString.h"

namespace {

// The target starts with other text, so a format that appended instead of replacing would show up
// in the result.
template <typename... Args>
std::string fmt(const sUniChar* pattern, const Args&... args) {
  sUniString s(u"old text");
  s.format(pattern, args...);
  return utf8(s);
}

TEST(Format, IntegerDirectives) {
  EXPECT_EQ(fmt(u"%04d: %S", 7, sUniString(u"ab")), "0007: ab");
  EXPECT_EQ(fmt(u"%-5d|", 42), "42   |");
  EXPECT_EQ(fmt(u"%05d", -42), "-0042");
  EXPECT_EQ(fmt(u"%+d %+d %d", 5, -5, 0), "+5 -5 0");
  // The sign counts towards the width: one '+' and four digits fill the 5 places.
  EXPECT_EQ(fmt(u"%+05d", 5), "+0005");
  EXPECT_EQ(fmt(u"%-05d|", 5), "00005|");  // the '0' pad right-justifies
  EXPECT_EQ(fmt(u"%d", INT32_MIN), "-2147483648");
  EXPECT_EQ(fmt(u"%D", 12), "12");
  // Without 'l' only the low 16 bits are printed, so 0x12345 gives 2345 and -1 under %u gives
  // 65535. With 'l' the full 32 bits appear.
  EXPECT_EQ(fmt(u"%x", 0x12345), "2345");
  EXPECT_EQ(fmt(u"%lx", 0x12345), "12345");
  EXPECT_EQ(fmt(u"%X", 255), "FF");
  EXPECT_EQ(fmt(u"%lX", 0xABCDEF12u), "ABCDEF12");
  EXPECT_EQ(fmt(u"%u", -1), "65535");
  EXPECT_EQ(fmt(u"%lu", -1), "4294967295");
  EXPECT_EQ(fmt(u"%o %lo", 8, 0x10000), "10 200000");
  EXPECT_EQ(fmt(u"%b %lB", 5, 0x10001), "101 10000000000000001");
  EXPECT_EQ(fmt(u"%hd %Ld %Hd", 1, 2, 3), "1 2 3");
  EXPECT_EQ(fmt(u"%8d|%-8d|", 123, 123), "     123|123     |");
  // Each '*' takes the next argument as the width before the value is read: 4 then 1, and 3 then
  // 2. A negative width, as in the next line, justifies to the left.
  EXPECT_EQ(fmt(u"%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
  EXPECT_EQ(fmt(u"%*d|", -3, 1), "1  |");
  EXPECT_EQ(fmt(u"%0*d", 3, 7), "007");
}

TEST(Format, Pointers) {
  EXPECT_EQ(fmt(u"%p", reinterpret_cast<const void*>(0x1f)), "0000001f");
  EXPECT_EQ(fmt(u"%P", reinterpret_cast<const void*>(0xABCDEF)), "00ABCDEF");
  // Eight digits are a minimum and not a limit, so a wider address prints in full.
  EXPECT_EQ(fmt(u"%p", reinterpret_cast<const void*>(0x123456789AULL)), "123456789a");
}

TEST(Format, CharactersAndTexts) {
  EXPECT_EQ(fmt(u"%lc%lc", 0x41, 0x42), "AB");
  EXPECT_EQ(fmt(u"[%c]", 'z'), "[z]");
  EXPECT_EQ(fmt(u"%s|%ls|%S", "narrow", u"wide", sUniString(u"string")), "narrow|wide|string");
  // A null text prints as a marker for both the narrow and the wide directive.
  EXPECT_EQ(fmt(u"%s|%ls", static_cast<const char*>(nullptr), static_cast<const sUniChar*>(nullptr)), "(null)|(null)");
  EXPECT_EQ(fmt(u"%.3s|%.2S|%.0s|", "abcdef", sUniString(u"xyz"), "q"), "abc|xy||");
  // The '0' flag pads texts as well as numbers.
  EXPECT_EQ(fmt(u"%6s|%-6S|%06s", "ab", sUniString(u"cd"), "ef"), "    ab|cd    |0000ef");
  EXPECT_EQ(fmt(u"%.*s", 2, "abc"), "ab");
}

TEST(Format, LiteralsAndOddPatterns) {
  EXPECT_EQ(fmt(u"100%%"), "100%");
  // An unknown directive prints its own letter, and a lone percent sign at the end prints nothing.
  EXPECT_EQ(fmt(u"%q%"), "q");
  EXPECT_EQ(fmt(u"%5%"), "    %");
  EXPECT_EQ(fmt(u"no directives"), "no directives");
  // Missing arguments read as 0 or null, never as garbage.
  EXPECT_EQ(fmt(u"%d %s %S|", 1), "1 (null) |");
  // A string argument where a number is wanted reads as 0.
  EXPECT_EQ(fmt(u"%d", "text"), "0");
  // Arguments are converted to what the directive wants: a real is cut to its whole part, and an
  // integer is printed as a real in the next line.
  EXPECT_EQ(fmt(u"%d", 3.9), "3");
  EXPECT_EQ(fmt(u"%f", 2), "2.000000");
}

// 2.25 is held exactly, so one decimal is a true tie, and it prints as 2.2. Zero padding goes
// between the sign and the digits, as in -0001.00.
TEST(Format, RealDirectives) {
  struct Case {
    const sUniChar* pattern;
    double value;
    const char* out;
  } cases[] = {
      {u"%f", 1.5, "1.500000"},
      {u"%.2f", 3.14159, "3.14"},
      {u"%+.1f", 2.25, "+2.2"},
      {u"%.20f", 0.5, "0.50000000000000"},  // the precision is capped at 14
      {u"%e", 12345.678, "1.234568e+04"},
      {u"%.2E", 0.000123, "1.23E-04"},
      {u"%+e", -1.0, "-1.000000e+00"},
      {u"%g", 0.0001, "0.0001"},
      {u"%.10g", 1234567.0, "1.23457e+06"},  // 'g' ignores the precision
      {u"%G", 1e-10, "1E-10"},
      {u"%.2f", 123456789012345678.9, "123456789012345680.00"},
      {u"%.0f", 1e20, "100000000000000000000"},
      {u"%8.2f|", 1.0, "    1.00|"},
      {u"%-8.2f|", 1.0, "1.00    |"},
      {u"%08.2f", -1.0, "-0001.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.pattern, c.value), c.out) << utf8(sUniString(c.pattern));
}

TEST(Format, RealDirectivesKeepSeventeenSignificantDigits) {
  // Digits past the 17th significant one print as '0'; the point stays.
  EXPECT_EQ(fmt(u"%.14f", 0.1), "0.10000000000000");
  // The nearest double is 1234567890123456768. Its first 17 digits are kept and the last two
  // become 00, so the digits are cut and not rounded up to 800.
  EXPECT_EQ(fmt(u"%.2f", 1234567890123456789.0), "1234567890123456700.00");
  EXPECT_EQ(fmt(u"%.14f", 1.0 / 3), "0.33333333333333");
  // Four digits before the point leave 13 of the 17 for decimals, so the fourteenth decimal prints
  // as 0.
  EXPECT_EQ(fmt(u"%.14f", 12345.0 / 7), "1763.57142857142860");
}

TEST(Format, LongOutputArrivesComplete) {
  sUniString longText;
  for (int i = 0; i < 700; i++) longText.appendChar(static_cast<sUniChar>('a' + i % 26));
  sUniString s;
  s.format(u"<%S>%600d|%S", longText, 1, longText);
  // '<', the text and '>' fill 0 to 701, and the field of 600 fills 702 to 1301 with its digit
  // last. The bar is at 1302 and the second text ends at 2002, which makes 2003 units.
  ASSERT_EQ(s.length(), 2 + 700 + 600 + 1 + 700);
  EXPECT_EQ(s.charAt(0), '<');
  EXPECT_EQ(s.charAt(701), '>');
  EXPECT_EQ(s.charAt(1301), '1');
  EXPECT_EQ(s.charAt(2002), longText.charAt(699));
  // Formatting may nest: each call stages its own output.
  sUniString inner, outer;
  inner.format(u"%d", 5);
  outer.format(u"[%S]", sUniString().format(u"%S%S", inner, inner));
  EXPECT_EQ(utf8(outer), "[55]");
}

}  // namespace
