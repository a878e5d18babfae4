// Number text: integers, radix text, general/fixed/exponential notation and
// the parsers, also under a C locale with a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The two macros must be used as a pair: allocations made between them are ignored by the leak
// checker. Without AddressSanitizer both expand to nothing.
#define VX_LSAN_DISABLE() __lsan_disable()
#define VX_LSAN_ENABLE() __lsan_enable()
#else
#define VX_LSAN_DISABLE()
#define VX_LSAN_ENABLE()
#endif

#include "TestEncoder.h"
#include "script/core/NumberText.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Formats in radix 10 with precision 15, the setting the general cases below rely on.
std::string general(double x) {
  sUniString s;
  formatNumber(x, 10, kNumberGeneral, 15, s);
  return utf8(s);
}

TEST(NumberText, IntToText) {
  // The smallest value is written as a subtraction because the literal 2147483648 does not fit an
  // int; its wider type would not match the other list elements.
  for (int32_t v : {0, 7, -7, 2147483647, -2147483647 - 1}) {
    sUniString s;
    intToText(v, s);
    EXPECT_EQ(utf8(s), std::to_string(v));
  }
}

TEST(NumberText, RadixText) {
  // The fraction is cut toward zero, so -10.75 prints as -10 in binary and 0.9 as "0". The radixes
  // 37, 1 and -1 give "NaN".
  struct Case {
    double x;
    int32_t radix;
    const char* out;
  } cases[] = {{255, 16, "ff"},
               {-10.75, 2, "-1010"},
               {0, 2, "0"},
               {35, 36, "z"},
               {1, 37, "NaN"},
               {1, 1, "NaN"},
               {-1, -1, "NaN"},
               {8, 8, "10"},
               {0.9, 10, "0"},
               {1e21, 10, "1000000000000000000000"},
               {std::nan(""), 16, "NaN"},
               {-kInf, 2, "-Infinity"}};
  for (const Case& c : cases) {
    sUniString s;
    numberToRadixText(c.x, c.radix, s);
    EXPECT_EQ(utf8(s), c.out) << c.x << " radix " << c.radix;
  }
  sUniString kept(u"kept");
  // Radix 0 differs from the other unusable radixes: the target string keeps its old text.
  numberToRadixText(5, 0, kept);
  EXPECT_EQ(utf8(kept), "kept");
  // The largest double in radix 2: 1024 digits.
  sUniString big;
  numberToRadixText(std::numeric_limits<double>::max(), 2, big);
  EXPECT_EQ(big.length(), 1024);
  // The largest double is 53 one bits followed by 971 zero bits, so the first '0' stands at index
  // 53.
  EXPECT_EQ(big.findChar('0'), 53);
}

TEST(NumberText, GeneralNotation) {
  // Plain digits run from 0.000001 up to below 1e21; 1e-7 and 1e21 switch to an exponent. There
  // the precision counts digits after the point, so the largest double shows one digit plus 15.
  // Negative zero loses its sign.
  struct Case {
    double x;
    const char* out;
  } cases[] = {{123, "123"},
               {1e10, "10000000000"},
               {123.456, "123.456"},
               {0.000001, "0.000001"},
               {1e-7, "1e-7"},
               {1e21, "1e+21"},
               {-2.5, "-2.5"},
               {0.1, "0.1"},
               {1.5e-7, "1.5e-7"},
               {1.0 / 3, "0.333333333333333"},
               {0, "0"},
               {-0.0, "0"},
               {999999999, "999999999"},
               {-1e20, "-100000000000000000000"},
               {1.7976931348623157e308, "1.797693134862316e+308"},
               {5e-324, "4.940656458412465e-324"},
               {std::nan(""), "NaN"},
               {kInf, "Infinity"},
               {-kInf, "-Infinity"},
               {123456789.125, "123456789.125"},
               {1e100, "1e+100"}};
  for (const Case& c : cases) EXPECT_EQ(general(c.x), c.out) << c.x;
}

TEST(NumberText, FixedExponentialAndRadix) {
  // Trailing zeros are removed, and the exponent has no leading zero: 0.00015 with precision 3
  // becomes "1.5e-4", not "1.500e-04". With a radix other than 10 the mode and precision have no
  // effect on the two cases listed.
  struct Case {
    double x;
    int32_t radix, mode, precision;
    const char* out;
  } cases[] = {
      {120.4, 10, kNumberFixed, 0, "120"},    {1.2345, 10, kNumberFixed, 2, "1.23"},
      {0.1, 10, kNumberFixed, 2, "0.1"},  // the clean-up also applies here
      {0, 10, kNumberFixed, 3, "0"},          {12345.678, 10, kNumberExponential, 2, "1.23e+4"},
      {1, 10, kNumberExponential, 0, "1e+0"}, {0.00015, 10, kNumberExponential, 3, "1.5e-4"},
      {255, 16, kNumberGeneral, 15, "ff"},    {-8, 2, kNumberFixed, 3, "-1000"},
  };
  for (const Case& c : cases) {
    sUniString s;
    formatNumber(c.x, c.radix, c.mode, c.precision, s);
    EXPECT_EQ(utf8(s), c.out) << c.x << " mode " << c.mode;
  }
  sUniString s;
  // Beyond 15 digits fixed notation keeps no decimals and prints every digit.
  formatNumber(1e300, 10, kNumberFixed, 2, s);
  EXPECT_EQ(s.length(), 301);
  // 1e300 has no exact double, so its later digits are not all zero; the first 17 are.
  EXPECT_EQ(utf8(s.substring(0, 17)), "10000000000000000");
  // The string still holds 301 digits here, so these checks also show that the text is replaced,
  // not appended to.
  numberToText(42, s);
  EXPECT_EQ(utf8(s), "42");
  numberToText(0.5, s);
  EXPECT_EQ(utf8(s), "0.5");
}

std::string show(double v) {
  if (std::isnan(v)) return "NaN";
  char text[64];
  // Seventeen significant digits are enough to tell two different doubles apart in a failure
  // message.
  snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

struct ParseCase {
  const char* text;
  int32_t flags;
  double value;  // NaN for NaN
};

void expectParse(const ParseCase& c, double got) {
  // NaN is unequal to itself, so an equality check would fail even on the right answer.
  if (std::isnan(c.value))
    EXPECT_TRUE(std::isnan(got)) << '"' << c.text << "\" gave " << show(got);
  else
    EXPECT_EQ(got, c.value) << '"' << c.text << "\" flags " << c.flags;
}

// The rows show the flags: 0x100 turns off octal for a leading zero ("012" is 12, not 10), 0x200
// turns off hexadecimal, low bit 1 permits white space at the end, and 2 ignores whatever follows
// the number. With 2, "1e" stops before the unfinished exponent and gives 1.
const ParseCase kParseNumberCases[] = {
    {"  12  ", 0x101, 12},
    {"012", 0x101, 12},
    {"0x1A", 0x101, 26},
    {"12abc", 0x101, NAN},
    {"", 0x101, 0},
    {"   ", 0x101, 0},
    {"-Infinity", 0x101, -kInf},
    {".5", 0x101, 0.5},
    {"1e3", 0x101, 1000},
    {"+7", 0x101, 7},
    {"- 7", 0x101, NAN},
    {"-", 0x101, NAN},
    {"012", 0, 10},
    {"0x", 0x101, NAN},
    {"0x1A", 0x301, NAN},
    {"1.5e-3", 0, 0.0015},
    {"1e400", 0, kInf},
    {"1e-400", 0, 0},
    {"-1e400", 0, -kInf},
    {"3.", 0, 3},
    {"3.e2", 0, 300},
    {"1e", 2, 1},
    {"1e+", 0, NAN},
    {"NaN", 0, NAN},
    {"Infinity", 0, kInf},
    {"infinity", 0, NAN},
    {"12 x", 1, NAN},  // mode 1: white space only, up to the end
    {"1 2", 0x101, NAN},
    {"12 \t\n", 1, 12},
    {"12 x", 0, NAN},
    {"12x", 2, 12},
    {"\u00A0\t5", 0, 5},
    {"0.1", 0, 0.1},
    {"123456789012345678901234567890", 0, 1234567890123456789.0 * 1e11},
    {"0x20000000000001", 0, 9007199254740992.0},
    {"0x20000000000003", 0, 9007199254740994.0},
    {"0x20000000000001.8", 2, 9007199254740992.0},
    {"019.5", 0, NAN},
    {"00.5e1", 0, 5},
};

sUniString fromUtf8(const char* text) {
  sUniString s;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    // For U+0080 to U+00BF the byte after 0xC2 equals the code itself, so dropping 0xC2 decodes
    // it. The p[1] test keeps the pointer from stepping past the terminator.
    if (*p == 0xC2 && p[1])
      s.appendChar(*++p);  // the one non-ASCII case: U+00A0
    else
      s.appendChar(*p);
  }
  return s;
}

TEST(NumberText, ParseNumber) {
  // Hexadecimal bits beyond the 53 of a double are dropped, not rounded: 2^53 + 3 is expected as
  // 2^53 + 2, where rounding to even would give 2^53 + 4.
  for (const ParseCase& c : kParseNumberCases) expectParse(c, parseNumber(fromUtf8(c.text), c.flags));
}

TEST(NumberText, ParseNumberRadix) {
  // Radix 0 lets the text decide: "0x10zz" is hexadecimal, "010" octal, "09" decimal because 9
  // cannot follow in octal, yet "019" starts as octal 1 and stops at the 9. Blank text gives 0,
  // but a lone sign gives NaN.
  struct Case {
    const char* text;
    int32_t radix, flags;
    double value;
  } cases[] = {
      {"-12", 10, 1, -12},
      {"0x10zz", 0, 2, 16},
      {"010", 0, 2, 8},
      {"09", 0, 2, 9},
      {"019", 0, 2, 1},
      {"ff", 16, 0, 255},
      {"0xff", 16, 0, 255},
      {"0xff", 10, 2, 0},
      {"z", 36, 0, 35},
      {"12", 37, 0, NAN},
      {"12", 1, 0, NAN},
      {"", 10, 0, 0},
      {"  ", 0, 0, 0},
      {"+", 10, 0, NAN},
      {"g", 16, 2, NAN},
      {"101", 2, 0, 5},
      {"12 ", 10, 1, 12},
      {"12 3", 10, 1, NAN},
      {"12 ", 10, 0, NAN},
      {"0x10", 0, 0x202, 0},
      {"11111111111111111111111111111111111111111111111111111111111111111111", 2, 0, 295147905179352825856.0},
  };
  for (const Case& c : cases) {
    double got = parseNumberRadix(uni(c.text), c.radix, c.flags);
    expectParse({c.text, c.flags, c.value}, got);
  }
}

TEST(NumberText, ParseDigitsReportsEndAndRadix) {
  // radix goes in as a wish, 0 meaning to detect it, and comes back as the one used. Empty text
  // leaves it at 0, while "abc" settles on 10 with no digit read. With hexadecimal off, "0x" is
  // the octal number 0 ending at index 1.
  struct Case {
    const sUniChar* text;
    int32_t radixIn, flags;
    double value;
    int32_t end, radixOut;
  } cases[] = {
      {u"0x1Fg", 0, 0, 31, 4, 16},     {u"0777", 0, 0, 511, 4, 8},
      {u"0777", 0, 0x100, 777, 4, 10}, {u"089", 0, 0, 89, 3, 10},
      {u"", 0, 0, NAN, 0, 0},          {u"abc", 0, 0, NAN, 0, 10},
      {u"0x", 0, 0x200, 0, 1, 8},      {u"Zz", 36, 0, 35 * 36 + 35, 2, 36},
  };
  for (const Case& c : cases) {
    // end starts at -1, which no row expects, so a call that forgets to set it fails.
    int32_t radix = c.radixIn, end = -1;
    double v = parseDigits(c.text, uniLength(c.text), radix, c.flags, end);
    expectParse({"(digits)", c.flags, c.value}, v);
    EXPECT_EQ(end, c.end) << utf8(sUniString(c.text));
    EXPECT_EQ(radix, c.radixOut) << utf8(sUniString(c.text));
  }
  // Beyond 2^63 each later digit only scales the value.
  int32_t radix = 10, end = 0;
  double v = parseDigits(u"99999999999999999999", 20, radix, 0, end);
  // Eighteen nines still fit below 2^63; the last two digits then count as a factor of ten each,
  // hence the 100.
  EXPECT_EQ(v, 999999999999999999.0 * 100);
}

TEST(NumberText, DecimalIntAndIntPower) {
  EXPECT_EQ(parseDecimalInt(u"  -42x"), -42);
  EXPECT_EQ(parseDecimalInt(u"+7"), 7);
  EXPECT_EQ(parseDecimalInt(u"x"), 0);
  EXPECT_EQ(parseDecimalInt(nullptr), 0);
  // 4294967297 is 2^32 + 1, so the value wraps around 32 bits to 1 instead of stopping at a limit.
  EXPECT_EQ(parseDecimalInt(u"4294967297"), 1);
  EXPECT_EQ(intPower(2, 10), 1024);
  EXPECT_EQ(intPower(2, -2), 0.25);
  EXPECT_EQ(intPower(10, 0), 1);
  EXPECT_EQ(intPower(-3, 3), -27);
  // Negating this exponent does not fit 32 bits, so it needs care inside intPower; the true result
  // is far below the smallest double and becomes 0.
  EXPECT_EQ(intPower(2, INT32_MIN), 0);
}

// A locale with a decimal comma, generated into a private folder when the
// system lacks one; empty when none can be had.
// glibc keeps the LOCPATH list it builds for newlocale for good; that block
// is not ours, so the leak checker looks away while locales are made.
locale_t makeLocale(const char* name) {
  VX_LSAN_DISABLE();
  // The result is null when the locale cannot be loaded; otherwise the caller owns it and must
  // pass it to freelocale.
  locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
  VX_LSAN_ENABLE();
  return l;
}

// Installed locales are tried first, and localedef runs only when neither opens. The answer is a
// name, not a handle, so the caller opens the locale again.
std::string commaLocale(const std::string& folder) {
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"})
    if (locale_t l = makeLocale(name)) {
      freelocale(l);
      return name;
    }
  if (access("/usr/bin/localedef", X_OK) == 0) {
    std::string command = "localedef -i fr_FR -f UTF-8 " + folder + "/fr_FR.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) == 0) {
      // Must be set before the next newlocale call, which searches this folder, and must stay set
      // because the test opens the same name once more.
      setenv("LOCPATH", folder.c_str(), 1);
      if (locale_t l = makeLocale("fr_FR.UTF-8")) {
        freelocale(l);
        return "fr_FR.UTF-8";
      }
    }
  }
  return "";
}

TEST(NumberText, SameResultsUnderADecimalCommaLocale) {
  // mkdtemp writes the final name over the X characters, so this has to be a modifiable array.
  char folder[] = "/tmp/vx-score-locale-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string name = commaLocale(folder);
  if (name.empty()) {
    // GTEST_SKIP leaves the test at once, so the folder is removed before it.
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "no locale with a decimal comma can be made here";
  }
  locale_t comma = makeLocale(name.c_str());
  ASSERT_NE(comma, nullptr);
  char probe[16];
  // The thread's locale governs printf and strtod just as the global one.
  locale_t previous = uselocale(comma);
  // Proves that the comma is in force. Without it the checks below could pass under an ordinary
  // locale and show nothing.
  snprintf(probe, sizeof(probe), "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5") << "the locale really uses a comma";
  EXPECT_EQ(general(0.1), "0.1");
  EXPECT_EQ(general(123.456), "123.456");
  EXPECT_EQ(general(1.5e-7), "1.5e-7");
  sUniString s;
  formatNumber(1.2345, 10, kNumberFixed, 2, s);
  EXPECT_EQ(utf8(s), "1.23");
  EXPECT_EQ(utf8(sUniString().format(u"%.2f %e", 2.5, 2.5)), "2.50 2.500000e+00");
  for (const ParseCase& c : kParseNumberCases) expectParse(c, parseNumber(fromUtf8(c.text), c.flags));
  // The parser must not adopt the locale's comma either: "1,5" is no number, just as under the C
  // locale.
  EXPECT_TRUE(std::isnan(parseNumber(uni("1,5"), 0)));
  // The previous locale comes back before the free, since a locale still in use by the thread must
  // not be released.
  uselocale(previous);
  freelocale(comma);
  std::filesystem::remove_all(folder);
}

}  // namespace
