// Heap strings, ASCII case folding, template matching and the header-field
// tokenizer.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/HTMemory.h"
#include "engine/HTString.h"
#include "engine/HTWWWStr.h"

namespace {

TEST(HTSACopy, CopiesReplacesAndClears) {
  char* s = nullptr;
  HTSACopy(&s, "one");
  EXPECT_STREQ(s, "one");
  HTSACopy(&s, s);  // a copy of itself stays readable
  EXPECT_STREQ(s, "one");
  HTSACat(&s, "-two");
  EXPECT_STREQ(s, "one-two");
  HTSACat(&s, s + 3);  // a source inside the destination
  EXPECT_STREQ(s, "one-two-two");
  HTSACat(&s, "");
  EXPECT_STREQ(s, "one-two-two");
  HTSACopy(&s, nullptr);
  EXPECT_EQ(s, nullptr);
  HTSACat(&s, "fresh");
  EXPECT_STREQ(s, "fresh");
  HTMemory_free(s);
}

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

int sign(int v) { return (v > 0) - (v < 0); }

TEST(strcasecomp, FoldsAsciiAndOrdersEnds) {
  const CompareCase cases[] = {
      {"Content-Type", "content-type", 0},
      {"abc", "abd", -1},
      {"B", "a", 1},
      {"abc", "ab", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"\xC9", "\xE9", -1},  // bytes above ASCII are not folded
  };
  for (const CompareCase& c : cases) EXPECT_EQ(sign(strcasecomp(c.a, c.b)), c.sign) << c.a << " / " << c.b;
  EXPECT_EQ(strcasecomp("abc", "ab"), 1);
  EXPECT_EQ(strcasecomp("ab", "abc"), -1);
}

TEST(strcasecomp, IgnoresTheLocale) {
  // A Turkish-style locale would fold "I" to a dotless i; ASCII folding never does.
  const char* old = setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(strcasecomp("TITLE", "title"), 0);
  EXPECT_EQ(strncasecomp("KEEP-ALIVE", "keep", 4), 0);
  setlocale(LC_ALL, saved.c_str());
}

TEST(strncasecomp, ComparesAtMostNBytes) {
  EXPECT_EQ(strncasecomp("Keep-Alive", "KEEP", 4), 0);
  EXPECT_EQ(strncasecomp("Ke", "Keep", 4), 0 - 'e');  // raw difference where one ends
  EXPECT_EQ(strncasecomp("abc", "abd", 2), 0);
  EXPECT_LT(strncasecomp("abc", "abd", 3), 0);
  EXPECT_EQ(strncasecomp("abc", "abc", 10), 0);
}

struct MatchCase {
  const char* tmplate;
  const char* name;
  const char* rest;  // null: no match
};

TEST(HTStrMatch, TemplatesWithAndWithoutStar) {
  const MatchCase cases[] = {
      {"https://*", "https://h/x", "h/x"},
      {"https://*", "https://", ""},
      {"https://*", "http://h/x", nullptr},
      {"http://h", "http://h/x", nullptr},  // a proper prefix without star does not match
      {"http://h", "http://h", ""},
      {"*", "anything", "anything"},
      {"a*b", "axyz", "xyz"},  // nothing after the star is looked at
      {"", "", ""},
  };
  for (const MatchCase& c : cases) {
    const char* got = HTStrMatch(c.tmplate, c.name);
    if (!c.rest) {
      EXPECT_EQ(got, nullptr) << c.tmplate << " / " << c.name;
    } else {
      ASSERT_NE(got, nullptr) << c.tmplate << " / " << c.name;
      EXPECT_STREQ(got, c.rest);
    }
  }
  EXPECT_EQ(HTStrMatch("HTTPS://*", "https://h"), nullptr);
  EXPECT_STREQ(HTStrCaseMatch("HTTPS://*", "https://h"), "h");
  EXPECT_EQ(HTStrMatch(nullptr, "x"), nullptr);
}

std::vector<std::string> fields(const char* value) {
  std::string copy = value;
  char* cursor = copy.data();
  std::vector<std::string> out;
  while (char* f = HTNextField(&cursor)) out.push_back(f);
  EXPECT_EQ(*cursor, '\0');
  return out;
}

TEST(HTNextField, TokensQuotedStringsAndComments) {
  EXPECT_EQ(fields("a, \"b c\"; (x) d"), (std::vector<std::string>{"a", "b c", "d"}));
  EXPECT_EQ(fields("realm=\"x\\\"y\", <http://h/>"), (std::vector<std::string>{"realm", "x\\\"y", "http://h/"}));
  EXPECT_EQ(fields(" ,;= "), (std::vector<std::string>{}));
  EXPECT_EQ(fields("\"unclosed"), (std::vector<std::string>{"unclosed"}));
}

TEST(HTNextField, UnclosedCommentEndsTheValue) {
  EXPECT_EQ(fields("a (never closed"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(fields("(x\\) still inside"), (std::vector<std::string>{}));
}

TEST(HTNextField, TrailingBackslashDoesNotReadPastTheEnd) {
  // Each value is exactly its bytes on the heap, so a read past the zero
  // byte shows under the address sanitizer.
  for (const char* value : {"\"abc\\", "(abc\\", "<x\\"}) {
    size_t n = strlen(value) + 1;
    char* heap = static_cast<char*>(HTMemory_malloc(n));
    memcpy(heap, value, n);
    char* cursor = heap;
    while (HTNextField(&cursor)) {
    }
    EXPECT_EQ(*cursor, '\0') << value;
    HTMemory_free(heap);
  }
  char* none = nullptr;
  EXPECT_EQ(HTNextField(&none), nullptr);
  EXPECT_EQ(HTNextField(nullptr), nullptr);
}

}  // namespace
