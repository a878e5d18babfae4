// Case-insensitive comparison: ordering like std::string::compare of the
// upper-cased texts, ASCII folding only, and the C library's locale is never
// changed (so number and date texts elsewhere stay locale-independent).
#include <gtest/gtest.h>

#include <clocale>
#include <map>

#include "platform/NoCase.h"

namespace {

int sign(int n) { return (n > 0) - (n < 0); }

struct CompareCase {
  const char* name;
  std::string a;
  std::string b;
  int sign;
};

class NoCaseCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(NoCaseCompare, OrdersAsTheUpperCasedTexts) {
  EXPECT_EQ(sign(compareNoCase(GetParam().a, GetParam().b)), GetParam().sign);
  EXPECT_EQ(sign(compareNoCase(GetParam().b, GetParam().a)), -GetParam().sign);
  EXPECT_EQ(equalsNoCase(GetParam().a, GetParam().b), GetParam().sign == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NoCaseCompare,
    ::testing::Values(CompareCase{"HeaderNames", "Content-Length", "content-length", 0},
                      CompareCase{"LaterLetter", "abc", "ABD", -1}, CompareCase{"Empty", "", "", 0},
                      CompareCase{"PrefixIsSmaller", "host", "HOSTS", -1},
                      // Upper-casing puts '_' (0x5F) after the letters, as toupper does.
                      CompareCase{"UnderscoreAfterLetters", "a_", "AZ", 1},
                      CompareCase{"BracketBeforeUnderscore", "[", "_", -1},
                      CompareCase{"BytesAboveAsciiCompareUnsigned", "\xC3\xA9", "z", 1},
                      CompareCase{"NonAsciiIsNotFolded", "\xC3\xA9", "\xC3\x89", 1},
                      CompareCase{"EmbeddedNul", std::string("a\0b", 3), std::string("A\0C", 3), -1},
                      CompareCase{"DottedI", "i", "I", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoCaseLess, MapKeysDifferingOnlyInCaseAreOneEntry) {
  std::map<std::string, int, LessNoCase> headers;
  headers["Content-Type"] = 1;
  headers["content-type"] = 2;
  headers["Accept"] = 3;
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers.at("CONTENT-TYPE"), 2);
  EXPECT_EQ(headers.begin()->first, "Accept");
}

TEST(NoCaseLocale, ComparisonNeverChangesTheLocale) {
  // The user's default differs from the locale in force, so a comparison
  // that set the user's default would show.
  setenv("LC_ALL", "POSIX", 1);
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "C.UTF-8 locale not installed";
  const std::string before = std::setlocale(LC_ALL, nullptr);
  EXPECT_TRUE(equalsNoCase("Keep-Alive", "keep-alive"));
  EXPECT_LT(compareNoCase("a", "B"), 0);
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
