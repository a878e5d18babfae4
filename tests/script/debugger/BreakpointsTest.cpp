// The breakpoint manager: the list kept in script-name then line order, the
// circular search from the last hit, a second breakpoint at one place
// replacing the first, removal and clearing with the next-call flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/Breakpoints.h"

namespace {

// Drives sBPManager directly, without an engine. Breakpoints are added out of order, and order
// writes the list as text such as "a:0 b:0", so that one comparison checks names, lines and
// sequence. A lookup starts from the last hit, so the tests look up places in mixed order and
// remove the entry just found, to see that the remembered position neither hides an entry nor
// outlives one.
struct Place {
  const char16_t* script;
  int32_t line;
};

// The text of an ASCII string.
std::string ascii(const sUniString& text) { return std::string(text.chars(), text.chars() + text.length()); }

std::string order(const sBPManager& m) {
  std::string text;
  for (int32_t i = 0; i < m.count(); i++) {
    if (i) text += " ";
    text += ascii(m.at(i)->script) + ":" + std::to_string(m.at(i)->line);
  }
  return text;
}

struct OrderCase {
  std::vector<Place> set;
  const char* expected;
};

TEST(BreakpointManager, KeepsScriptNameThenLineOrder) {
  const OrderCase cases[] = {
      {{{u"b", 0}, {u"a", 0}}, "a:0 b:0"},
      {{{u"x", 5}, {u"x", 1}, {u"x", 3}}, "x:1 x:3 x:5"},
      // The string order compares units: upper case before lower case.
      {{{u"a", 2}, {u"B", 7}, {u"a", 1}}, "B:7 a:1 a:2"},
      {{{u"ab", 0}, {u"a", 9}}, "a:9 ab:0"},
      {{{u"x", 4}, {u"x", 4}}, "x:4"},
  };
  for (const OrderCase& c : cases) {
    sBPManager m;
    for (const Place& p : c.set) m.setBreakpoint(sUniString(p.script), p.line, sUniString(), 1);
    EXPECT_EQ(order(m), c.expected);
  }
}

TEST(BreakpointManager, FindsEveryBreakpointWhateverTheOrderOfTheLookups) {
  sBPManager m;
  m.setBreakpoint(sUniString(u"b"), 0, sUniString(), 1);
  m.setBreakpoint(sUniString(u"a"), 0, sUniString(), 1);
  // "b" is the last entry, so the lookup of "a" that follows has to wrap round to the front.
  EXPECT_NE(m.findBreakpoint(sUniString(u"b"), 0), nullptr);
  EXPECT_NE(m.findBreakpoint(sUniString(u"a"), 0), nullptr);

  sBPManager lines;
  for (int32_t line : {1, 3, 5}) lines.setBreakpoint(sUniString(u"s"), line, sUniString(), 1);
  // The lookups go back, forward and to the same entry twice, so a search that only moved on from
  // the last hit would miss some.
  const Place lookups[] = {{u"s", 3}, {u"s", 1}, {u"s", 5}, {u"s", 5}, {u"s", 1}, {u"s", 3}};
  for (const Place& p : lookups) {
    sBreakpointInfo* b = lines.findBreakpoint(sUniString(p.script), p.line);
    ASSERT_NE(b, nullptr) << "line " << p.line;
    EXPECT_EQ(b->line, p.line);
  }
  // A miss has to end after one trip round the list, whether the line or the script is unknown.
  EXPECT_EQ(lines.findBreakpoint(sUniString(u"s"), 2), nullptr);
  EXPECT_EQ(lines.findBreakpoint(sUniString(u"t"), 1), nullptr);
  EXPECT_EQ(sBPManager().findBreakpoint(sUniString(u"s"), 1), nullptr) << "an empty list";
}

TEST(BreakpointManager, ASecondBreakpointAtOnePlaceTakesTheConditionAndCountAndStartsAgain) {
  sBPManager m;
  sBreakpointInfo* first = m.setBreakpoint(sUniString(u"x"), 9, sUniString(u"i > 1"), 3);
  EXPECT_EQ(first->count, 3);
  EXPECT_TRUE(first->enabled);
  EXPECT_FALSE(first->temporary);
  first->hits = 2;
  sBreakpointInfo* second = m.setBreakpoint(sUniString(u"x"), 9, sUniString(u"i > 5"), 0);
  // The entry is changed in place, so a pointer from the first call stays good. Its hits go from 2
  // back to 0, and the new condition is counted afresh.
  EXPECT_EQ(second, first);
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(ascii(second->condition), "i > 5");
  EXPECT_EQ(second->count, 1) << "a count of 0 or less becomes 1";
  EXPECT_EQ(second->hits, 0);
  EXPECT_EQ(m.setBreakpoint(sUniString(u"y"), 0, sUniString(), -4)->count, 1);
}

TEST(BreakpointManager, RemovesOneBreakpointAndClearsAllWithTheNextCallFlag) {
  sBPManager m;
  for (int32_t line : {1, 2, 3}) m.setBreakpoint(sUniString(u"s"), line, sUniString(), 1);
  m.findBreakpoint(sUniString(u"s"), 3);  // the cursor on the last entry
  m.removeBreakpoint(sUniString(u"s"), 3);
  m.removeBreakpoint(sUniString(u"s"), 7);  // none there: nothing happens
  EXPECT_EQ(order(m), "s:1 s:2");
  // The remembered position was on the removed entry, at the end of the list. This lookup must
  // start from a valid place all the same.
  EXPECT_NE(m.findBreakpoint(sUniString(u"s"), 1), nullptr);
  EXPECT_EQ(m.findBreakpoint(sUniString(u"s"), 3), nullptr);

  m.setBreakAtNextCall(true);
  m.clearAll();
  EXPECT_EQ(m.count(), 0);
  EXPECT_FALSE(m.breakAtNextCall());
  // A lookup after clearing must cope with an empty list, even though earlier lookups had hits.
  EXPECT_EQ(m.findBreakpoint(sUniString(u"s"), 1), nullptr);
}

}  // namespace
