// Compiling and matching: a table of (pattern, flags, text) searches with the
// expected span and captures or syntax-error position, plus the compiled
// atom kinds, the capture table and the current index between searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/RegExp.h"
#include "script/core/RegExpAtoms.h"
#include "tests/script/regexp/RegExpTestUtil.h"

namespace {

// Checks the regular expression engine from three sides. Most of it is one table whose rows go
// through search, which compiles the pattern, runs it and returns the outcome as text to compare.
// Other tests read the compiled atoms directly, following next along a list and child into a
// nested one. The rest reuse one expression for several searches, because its current index,
// captures and flags live in the object and the order of the calls decides the result.
struct Case {
  std::u16string pattern;
  const char* flags;
  std::u16string text;
  // A group that took no part shows as "-", while one that matched empty text shows as nothing
  // after the bar: "(a)?b" on "b" gives "0,1|-", but "(a*)+b" gives "0,1|". The number after
  // "error" is the error position in the pattern.
  const char* expected;  // "start,end|cap1|cap2...", "none" or "error N"
};

// Built from a count and a character, because a string made from a literal would end at the first
// NUL and come out empty.
const std::u16string kNul(1, u'\0');

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // The edge cases of the engine's rules (sound forms where noted).
      {u"a*", "", u"bbb", "0,0"},
      {u"x[^y]", "", u"x", "none"},
      {u"(a|ab)c", "", u"abc", "0,3|ab"},  // alternation is a choice point
      {u"a(b*)b", "", u"abbb", "0,4|bb"},
      {u"a+?", "", u"aaa", "0,1"},
      {u"a??b", "", u"ab", "0,2"},  // "??" tries no repetition, then one
      {u"a{2,}", "", u"aaaa", "0,4"},
      {u"a{,2}", "", u"a{,2}", "0,5"},
      {u"a{,2}", "", u"aa", "none"},
      {u"a..*b", "", u"axb", "0,3"},
      // A back reference before its group matches the empty text.
      {u"\\1(a)", "",
       u"\x01"
       u"a",
       "1,2|a"},
      {u"\\1(a)", "", u"a", "0,1|a"},
      {u"[a]", "i", u"A", "0,1"},  // classes fold too
      {u"[a-z]", "i", u"A", "0,1"},
      {u"a", "i", u"A", "0,1"},
      {u"^b", "m", u"a\nb", "2,3"},
      {u"^b", "", u"a\nb", "none"},
      {u"(", "", u"", "error 1"},
      {u"[a", "", u"", "error 2"},
      {u")", "", u"x)", "1,2"},
      {u"]", "", u"]", "0,1"},

      // Literal texts and '.'.
      {u"abc", "", u"xxabcx", "2,5"},
      {u"a.c", "", u"abc", "0,3"},
      {u"a.c", "", u"a\nc", "none"},
      {u"a.b", "", u"a\rb", "0,3"},  // only LF is excluded
      {u"...", "", u"ab", "none"},
      {u"ABC", "i", u"xabc", "1,4"},
      {u"\u017F", "i", u"S", "none"},  // U+017F keeps its own code
      {u"s", "i", u"\u017F", "none"},
      {u"\u00E9", "i", u"\u00C9", "0,1"},
      {u"\u0182", "i", u"\u0183", "0,1"},
      {u"\u01C5", "i", u"\u01C4\u01C6", "0,1"},
      {u"\u00B5", "i", u"\u039C", "0,1"},
      {u"", "", u"abc", "0,0"},

      // Anchors.
      {u"^a", "", u"ba", "none"},
      {u"a$", "", u"ab", "none"},
      {u"a$", "", u"ba", "1,2"},
      {u"a$", "m", u"a\nb", "0,1"},
      {u"a$", "m", u"a\r\nb", "0,1"},
      {u"^b", "m", u"a\u2028b", "2,3"},
      {u"^b", "m", u"a\rb", "2,3"},
      {u"^$", "", u"", "0,0"},
      {u"b$", "m", u"ab\u2029", "1,2"},

      // Class escapes and word boundaries.
      {u"\\d+", "", u"ab123c", "2,5"},
      {u"\\D+", "", u"12ab3", "2,4"},
      {u"\\s+", "", u"a \t\u00A0b", "1,4"},
      {u"\\s+", "", u"a\u2028\u2029\n\rb", "1,5"},
      {u"\\S", "", u"\u2028", "none"},
      {u"\\S+", "", u"  ab ", "2,4"},
      {u"\\w+", "", u"--ab_1--", "2,6"},
      {u"\\W+", "", u"ab--c", "2,4"},
      {u"\\w", "", u"$", "none"},
      {u"\\w+", "", u"\u00E9t\u00E9", "0,3"},
      {u"\\bfoo\\b", "", u"a foo b", "2,5"},
      {u"\\bfoo\\b", "", u"afoo", "none"},
      {u"a\\b", "", u"a", "0,1"},
      {u"a\\B", "", u"a", "none"},  // the end of the text is a non-word position
      {u"\\B", "", u"", "0,0"},
      {u"\\Bb", "", u"ab", "1,2"},
      {u"\\b", "", u" a", "1,1"},

      // Character classes.
      {u"[abc]+", "", u"xxbcay", "2,5"},
      {u"[a-c]+", "", u"xcbad", "1,4"},
      {u"[^a-c]+", "", u"abxyc", "2,4"},
      {u"[\\d.]+", "", u"v1.25x", "1,5"},
      {u"[-a]+", "", u"x-a-", "1,4"},
      {u"[a-]+", "", u"-a-", "0,3"},
      {u"[\\w-]+", "", u"a-b c", "0,3"},
      {u"[a-c-e]+", "", u"-eb", "0,3"},
      {u"[\\-x]+", "", u"-x", "0,2"},
      {u"[(|)*.]+", "", u"a(|)*.", "1,6"},
      {u"[\\b]", "", u"\b", "0,1"},
      {u"[^\\d]", "", u"5x", "1,2"},
      {u"[^\\s]+", "", u" ab ", "1,3"},
      {u"[A-Z]+", "i", u"abC", "0,3"},
      // Ignoring case, a range holds what folds onto one of its units.
      {u"[Z-a]", "i", u"z", "0,1"},
      {u"[a-z]", "i", u"\u0130", "none"},
      {u"[^a-z]", "i", u"Q", "none"},
      {u"[\u00b5]", "i", u"\u03bc", "0,1"},
      {u"[\u03c3-\u03c3]", "i", u"\u03c2", "0,1"},
      {u"[\\x41-\\x43]+", "", u"ABCD", "0,3"},
      {u"[^a]", "", u"", "none"},
      {u"[]a", "", u"a", "none"},
      {u"[]", "", u"", "none"},
      {u"[^]", "", u"\n", "0,1"},  // a class that excludes nothing
      {u"[^]", "", u"x", "0,1"},
      {u"[^]b", "", u"ab", "0,2"},  // nothing after "[^]" is dropped
      {u"[]|b", "", u"b", "0,1"},
      {u"[z-a]", "", u"m", "none"},

      // Escapes.
      {u"\\x41", "", u"A", "0,1"},
      {u"\\x4", "", u"x4", "0,2"},
      {u"\\x4g", "", u"x4g", "0,3"},
      {u"\\u0041", "", u"A", "0,1"},
      {u"\\u004", "", u"u004", "0,4"},
      {u"\\o101", "", u"A", "0,1"},
      {u"\\o", "", u"o", "0,1"},
      {u"\\101", "", u"A", "0,1"},
      {u"\\8", "", kNul + u"8", "0,2"},
      {u"\\0", "", kNul, "0,1"},
      {u"\\cA", "", u"\x01", "0,1"},
      {u"\\cz", "", u"\x1A", "0,1"},
      {u"\\n\\r\\t\\v\\f", "", u"\n\r\t\v\f", "0,5"},
      {u"\\.", "", u"a.", "1,2"},
      {u"\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|\\^\\$\\\\", "", u"*+?()[]{}|^$\\", "0,13"},
      {u"\\q", "", u"q", "0,1"},

      // Quantifiers, greedy and lazy, with bounds.
      {u"a{2}", "", u"aaa", "0,2"},
      {u"a{2,3}", "", u"aaaa", "0,3"},
      {u"a{2,3}?", "", u"aaaa", "0,2"},
      {u"a{3,1}", "", u"aaaa", "0,3"},  // a maximum below the minimum is the minimum
      {u"a{0}b", "", u"ab", "1,2"},
      {u"ab*", "", u"abbbc", "0,4"},
      {u"ab+?", "", u"abbb", "0,2"},
      {u"ab*?c", "", u"abbc", "0,4"},
      {u"a?", "", u"b", "0,0"},
      {u"a*?b", "", u"aaab", "0,4"},
      {u"x*", "", u"", "0,0"},
      {u"a{2}", "", u"a", "none"},
      {u"a{1,}?b", "", u"aab", "0,3"},
      {u"a{2,3}b", "", u"aaaab", "1,5"},
      {u"(ab)+", "", u"ababa", "0,4|ab"},
      {u"(a|b)*c", "", u"abac", "0,4|a"},
      {u"(?:a|b)*?c", "", u"abc", "0,3"},
      {u"(a*)*b", "", u"aab", "0,3|aa"},
      {u"(a*)+b", "", u"b", "0,1|"},
      {u"(a+)+b", "", u"aaab", "0,4|aaa"},
      {u"(a|ab)*c", "", u"abac", "0,4|a"},
      {u"(a*?)*?b", "", u"aab", "0,3|a"},
      {u"(?:(a)|b)+", "", u"ab", "0,2|-"},   // each repetition clears its captures
      {u"(?:(a)|b)*c", "", u"ac", "0,2|a"},  // a failed repetition restores them
      {u"(a)?b", "", u"b", "0,1|-"},
      {u"(a){2}", "", u"aa", "0,2|a"},
      {u"(?:a*){3}b", "", u"b", "0,1"},
      // Each repetition below the minimum starts afresh, even after an empty one.
      {u"(^a*){2}", "", u"a", "0,1|a"},
      {u"(?:()|(a)|(ab)){2}$", "", u"ab", "0,2|-|-|ab"},
      {u"(|a){3}$", "", u"aa", "0,2|a"},
      {u"(?:){1000000000}x", "", u"x", "0,1"},
      {u"a{99999999999}", "", u"aaa", "none"},
      {u"a{0,99999999999}", "", u"aaa", "0,3"},
      {u"a**", "", u"aaa", "0,3"},
      {u"a*+b", "", u"aab", "0,3"},
      {u"*a", "", u"a", "0,1"},  // a quantifier with nothing before it is ignored
      {u"abc+", "", u"abcc", "0,4"},
      {u"abc+", "", u"abab", "none"},
      {u"a.{2}", "", u"abcd", "0,3"},
      {u"..+", "", u"abc", "0,3"},
      {u"x{2,3", "", u"x{2,3", "0,5"},
      {u"x{2,3(y)", "", u"x{2,3y", "0,6|y"},
      {u"x{", "", u"x{", "0,2"},

      // Alternation with backtracking.
      {u"a|b|c", "", u"xc", "1,2"},
      {u"ab|a", "", u"a", "0,1"},
      {u"a||b", "", u"c", "0,0"},
      {u"a|", "", u"b", "0,0"},  // an empty alternative matches the empty text
      {u"|a", "", u"ba", "0,0"},
      {u"x(|a)", "", u"xa", "0,1|"},
      {u"(a|ab)(c|bcd)", "", u"abcd", "0,4|a|bcd"},
      {u"(a|ab)(c|bcd)(d*)", "", u"abcd", "0,4|a|bcd|"},
      {u"(?:x|(y))+z", "", u"yxz", "0,3|-"},
      {u"(a)|b", "", u"b", "0,1|-"},
      {u"(a)|(b)", "", u"b", "0,1|-|b"},
      {u"^(?:a|ab)$", "", u"ab", "0,2"},
      {u"(a|b)(c|d)|e", "", u"bd", "0,2|b|d"},

      // Groups and back references.
      {u"(a(b)c)", "", u"abc", "0,3|abc|b"},
      {u"(?:ab)+", "", u"ababx", "0,4"},
      {u"(a)\\1", "", u"aa", "0,2|a"},
      {u"(a)\\1", "", u"ab", "none"},
      {u"(a)\\1", "i", u"aA", "0,2|a"},
      {u"(a)|\\1b", "", u"b", "0,1|-"},  // an unset group matches the empty text
      {u"(a\\1)", "", u"a", "0,1|a"},
      {u"(a)\\2", "", u"a\x02", "0,2|a"},  // \2 with one group is octal
      {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", "", u"abcdefghijj", "0,11|a|b|c|d|e|f|g|h|i|j"},
      {u"(\\w+)\\s\\1", "", u"say hello hello", "4,15|hello"},
      {u"()", "", u"x", "0,0|"},
      {u"(?:)", "", u"x", "0,0"},

      // Lookaheads.
      {u"a(?=b)", "", u"ab", "0,1"},
      {u"a(?!b)", "", u"abac", "2,3"},
      {u"(?=(a+))a*b\\1", "", u"baaabac", "3,6|a"},
      {u"(?!(a))b", "", u"b", "0,1|-"},
      {u"(?=(a))", "", u"ba", "1,1|a"},
      {u"(?=a)*b", "", u"b", "0,1"},

      // Syntax errors.
      {u"(?x)", "", u"", "error 2"},
      {u"(?", "", u"", "error 2"},
      {u"a\\", "", u"", "error 2"},
      {u"[\\B]", "", u"", "error 2"},
      {u"\\c1", "", u"", "error 2"},
      {u"\\c", "", u"", "error 2"},
      {u"[a-\\d]", "", u"", "error 3"},
      {u"((a)", "", u"", "error 4"},
      {u"(a", "", u"", "error 2"},
      {u"[", "", u"", "error 1"},
      {u"[^", "", u"", "error 2"},
  };
  return table;
}

TEST(RegExpMatch, TableOfSearches) {
  for (const Case& c : cases()) {
    EXPECT_EQ(search(c.pattern, c.flags, c.text), c.expected)
        << "pattern " << narrow(&static_cast<const sUniString&>(U(c.pattern))) << " flags '" << c.flags << "' text "
        << narrow(&static_cast<const sUniString&>(U(c.text)));
  }
}

// The kinds of the top-level atoms a pattern compiles to.
std::vector<int32_t> kinds(const std::u16string& pattern) {
  sRegExp re(U(pattern));
  std::vector<int32_t> out;
  // Follows next and not child, so a group counts as one atom whatever it contains.
  for (reAtom* a = re.firstAtom(); a; a = a->next) out.push_back(a->kind);
  return out;
}

TEST(RegExpCompile, AtomKindsOfPatterns) {
  struct KindCase {
    std::u16string pattern;
    std::vector<int32_t> kinds;
  };
  const std::vector<KindCase> table = {
      {u"ab*c", {4, 7, 4}},
      {u"...", {3}},
      {u"..*", {3, 7}},
      {u"^a$", {1, 4, 2}},
      {u"(a)|b", {8}},
      {u"[ab]", {0}},
      {u"[^]", {0}},
      {u"\\bx\\B", {14, 4, 14}},
      {u"\\w\\W\\s\\d", {13, 13, 15, 10}},
      {u"(a)\\1", {9, 5}},
      {u"(?:a)(?=b)(?!c)", {9, 9, 9}},
      {u"", {}},
      {u"(", {}},
  };
  for (const KindCase& k : table) {
    EXPECT_EQ(kinds(k.pattern), k.kinds) << narrow(&static_cast<const sUniString&>(U(k.pattern)));
  }
}

TEST(RegExpCompile, ClassMembersBecomeSetsRangesAndEscapes) {
  sRegExp re(U(u"[ab\\dc-e\\s]"));
  ASSERT_EQ(re.errorPosition(), -1);
  reContainer* cls = static_cast<reContainer*>(re.firstAtom());
  // Confirms the cast above before child is read through it.
  ASSERT_EQ(cls->kind, reAtom::kContainer);
  std::vector<int32_t> members;
  for (reAtom* a = cls->child; a; a = a->next) members.push_back(a->kind);
  // The letters "a" and "b" are gathered in one set, kind 11. The escape "\d" and the range "c-e"
  // are both kind 10, and "\s" is 15.
  EXPECT_EQ(members, (std::vector<int32_t>{11, 10, 10, 15}));
  EXPECT_EQ(narrow(&static_cast<reSet*>(cls->child)->members), "ab");
}

// The bounds apply to the last letter alone, so the run "abc" is cut into "ab" and a quantifier
// over "c". Otherwise the whole run would repeat.
TEST(RegExpCompile, QuantifierTakesLastCharacterOfALiteralRun) {
  sRegExp re(U(u"abc{2,5}?"));
  reAtom* a = re.firstAtom();
  ASSERT_EQ(a->kind, reAtom::kString);
  EXPECT_EQ(narrow(&static_cast<reString*>(a)->text), "ab");
  reQuantifier* q = static_cast<reQuantifier*>(a->next);
  ASSERT_EQ(q->kind, reAtom::kQuantifier);
  EXPECT_EQ(q->minimum, 2);
  EXPECT_EQ(q->maximum, 5);
  EXPECT_EQ(q->lazy, 1);
  EXPECT_EQ(narrow(&static_cast<reString*>(q->child)->text), "c");
}

TEST(RegExpCompile, GroupsAreNumberedByOpeningOrder) {
  sRegExp re(U(u"((a)(?:b)(c))"));
  // Slot 0 is the whole match, and "(?:b)" gets no number. That leaves the outer group as 1, "a"
  // as 2 and "c" as 3, four slots in all.
  EXPECT_EQ(re.captureCapacity(), 4);
  ASSERT_TRUE(re.exec(U(u"abc"), false, false));
  EXPECT_EQ(summary(re, true), "0,3|abc|a|c");
  EXPECT_EQ(re.captureCount(), 4);
}

// After a syntax error exec still succeeds, with an empty match at 0. A true result therefore
// doesn't show that the pattern was valid; errorPosition has to be checked for that.
TEST(RegExpCompile, SyntaxErrorLeavesAnEmptyListThatMatchesAtOnce) {
  sRegExp re(U(u"a(b"));
  EXPECT_EQ(re.errorPosition(), 3);
  EXPECT_EQ(re.firstAtom(), nullptr);
  // The group that was opened before the error leaves no slot behind; just slot 0 for the whole
  // match remains.
  EXPECT_EQ(re.captureCapacity(), 1);
  ASSERT_TRUE(re.exec(U(u"xyz"), false, false));
  EXPECT_EQ(summary(re, true), "0,0");
}

TEST(RegExpSearch, CurrentIndexCarriesOverBetweenSearches) {
  sRegExp re(U(u"a"));
  ASSERT_TRUE(re.exec(U(u"aXa"), false, false));
  EXPECT_EQ(re.lastMatchStart(), 0);
  EXPECT_EQ(re.currentIndex(), 1);
  // Goes on from index 1, where the first match ended, so it passes over "X" and finds the second
  // "a" at 2.
  ASSERT_TRUE(re.exec(U(u"aXa"), false, false));
  EXPECT_EQ(re.lastMatchStart(), 2);
  EXPECT_EQ(re.currentIndex(), 3);
  // At the end of a non-empty text: false at once, and back to index 0.
  EXPECT_FALSE(re.exec(U(u"aXa"), false, false));
  EXPECT_EQ(re.currentIndex(), 0);
  EXPECT_EQ(re.captureCount(), 0);
  EXPECT_TRUE(re.exec(U(u"aXa"), false, false));
  EXPECT_EQ(re.lastMatchStart(), 0);
}

TEST(RegExpSearch, FailedSearchResetsTheIndexSoALongerTextIsSearchedWhole) {
  sRegExp re(U(u"c"));
  EXPECT_FALSE(re.exec(U(u"ab"), false, false));
  EXPECT_EQ(re.currentIndex(), 0);
  EXPECT_EQ(re.captureCount(), 0);
  // Had the failed search left the index at 2, the end of "ab", a match beginning before that
  // point would be missed here.
  ASSERT_TRUE(re.exec(U(u"abc"), false, false));
  EXPECT_EQ(re.lastMatchStart(), 2);
  // After a failed search on "abc" the next one returns false at once when
  // the index was left at the end, and starts over at 0.
  re.setCurrentIndex(3);
  EXPECT_FALSE(re.exec(U(u"abc"), false, false));
  EXPECT_EQ(re.currentIndex(), 0);
}

TEST(RegExpSearch, SearchMayStartAtTheEndOfTheText) {
  sRegExp re(U(u"x*"));
  re.setCurrentIndex(2);
  ASSERT_TRUE(re.exec(U(u"ab"), false, false));
  EXPECT_EQ(summary(re, true), "2,2");
  re.setCurrentIndex(3);
  EXPECT_FALSE(re.exec(U(u"ab"), false, false));
  EXPECT_EQ(re.currentIndex(), 0);
}

TEST(RegExpSearch, EmptyTextIsSearchedAtTheCurrentIndexOnly) {
  sRegExp re(U(u"x*"));
  // Index 0 is already the end of an empty text. The rule that a search at the end fails at once
  // holds for non-empty texts, so here the pattern still gets its one try.
  ASSERT_TRUE(re.exec(U(u""), false, false));
  EXPECT_EQ(summary(re, true), "0,0");
  // Past the end of an empty text there is no start left to try.
  re.setCurrentIndex(5);
  EXPECT_FALSE(re.exec(U(u""), false, false));
  EXPECT_EQ(re.currentIndex(), 0);
}

TEST(RegExpSearch, NegativeIndexStartsAtZero) {
  sRegExp re(U(u"b"));
  // A negative index is treated as 0, and no character before the text is read.
  re.setCurrentIndex(-7);
  ASSERT_TRUE(re.exec(U(u"ab"), false, false));
  EXPECT_EQ(re.lastMatchStart(), 1);
}

TEST(RegExpCaptures, SlotsAreCopiesAndTheCountFollowsTheHighestSetSlot) {
  sRegExp re(U(u"(a)(b)(c)"));
  ASSERT_EQ(re.captureCapacity(), 4);
  sUniString text = U(u"hello");
  re.setCapture(2, &text);
  // Changes the caller's string to "jello". The slot must still say "hello", because it keeps a
  // copy.
  text.setCharAt(0, u'j');
  EXPECT_EQ(narrow(re.capture(2)), "hello");
  // The count is the highest set slot plus one, here 2 + 1, even though slots 0 and 1 are empty.
  EXPECT_EQ(re.captureCount(), 3);
  re.setCapture(4, &text);  // beyond the capacity: ignored
  re.setCapture(-1, &text);
  EXPECT_EQ(re.captureCount(), 3);
  // Filling slot 0 leaves the count at 3, since slot 2 is still the highest. Once slot 2 is
  // emptied, the count drops to 0 + 1.
  re.setCapture(0, &text);
  re.setCapture(2, nullptr);  // lowers the count past the empty slot 1
  EXPECT_EQ(re.captureCount(), 1);
  re.clearCaptures();
  EXPECT_EQ(re.captureCount(), 0);
  EXPECT_EQ(re.capture(0), nullptr);
}

TEST(RegExpCaptures, UnsetGroupsAfterAMatchAreNull) {
  sRegExp re(U(u"(x)?(y)"));
  ASSERT_TRUE(re.exec(U(u"y"), false, false));
  // Slot 1 is null although the count is 3, so a loop up to captureCount has to check each slot
  // before using it.
  EXPECT_EQ(re.capture(1), nullptr);
  EXPECT_EQ(narrow(re.capture(2)), "y");
  EXPECT_EQ(re.captureCount(), 3);
  EXPECT_FALSE(re.exec(U(u"z"), false, false));
  // A failed search also drops the captures of the earlier match, and pointers obtained from
  // capture before it shouldn't be relied on.
  EXPECT_EQ(re.captureCount(), 0);
  EXPECT_EQ(re.capture(2), nullptr);
}

TEST(RegExpSearch, FlagsAreSetByEachSearch) {
  sRegExp re(U(u"^A"));
  // This match needs both flags: multiline lets "^" match after the line feed, and ignoring case
  // lets "A" match "a". The flags are arguments of exec, which stores them for the two getters
  // until the next search sets them again.
  EXPECT_TRUE(re.exec(U(u"x\na"), true, true));
  EXPECT_TRUE(re.ignoreCase());
  EXPECT_TRUE(re.multiline());
  EXPECT_FALSE(re.exec(U(u"x\na"), false, false));
  EXPECT_FALSE(re.ignoreCase());
  EXPECT_FALSE(re.multiline());
}

}  // namespace
