// Atoms (interned, case-sensitive, hashed over lower-cased unsigned bytes),
// media-type matching and association lists.
#include <gtest/gtest.h>

#include "engine/HTAssoc.h"
#include "engine/HTAtom.h"

namespace {

// Equal names give the same pointer, so atoms can be compared by address. Both spellings here
// share a hash because it uses lower-cased bytes; the comparison of names must therefore respect
// case to keep them apart.
TEST(HTAtom, SameNameGivesSameAtomOtherCaseAnother) {
  HTAtom* a = HTAtom_for("www/void");
  EXPECT_EQ(HTAtom_for("www/void"), a);
  HTAtom* upper = HTAtom_for("WWW/VOID");
  EXPECT_NE(upper, a);
  EXPECT_STREQ(HTAtom_name(upper), "WWW/VOID");
  EXPECT_EQ(HTAtom_for(nullptr), nullptr);
}

TEST(HTAtom, BytesAboveAsciiAreHashedSafely) {
  // A host-supplied type with UTF-8 bytes must land in a valid bucket.
  HTAtom* a = HTAtom_for("t\xC3\xABxt/\xC3\xBC\xFF\x80");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HTAtom_for("t\xC3\xABxt/\xC3\xBC\xFF\x80"), a);
}

// Pointers obtained before HTAtom_deleteAll must not be used afterwards, so the test keeps none
// and checks the new atom by its name.
TEST(HTAtom, DeleteAllStartsAFreshTable) {
  HTAtom_for("x-first");
  HTAtom_deleteAll();
  HTAtom* again = HTAtom_for("x-first");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->name, "x-first");
}

struct MimeCase {
  const char* tmplate;
  const char* actual;
  int match;
};

TEST(HTMIMEMatch, TableOfTemplates) {
  const MimeCase cases[] = {
      {"*", "text/html", 1},       {"*", "nonsense", 1},        {"*/*", "text/html", 1},
      {"*/*", "image/png", 1},     {"*/*", "noslash", 0},       {"text/*", "text/html", 1},
      {"text/*", "TEXT/plain", 1}, {"text/*", "image/png", 0},  {"text/html", "text/html", 0},
      {"*/html", "text/HTML", 1},  {"*/html", "text/plain", 0}, {"text*", "text/html", 0},
  };
  for (const MimeCase& c : cases) {
    EXPECT_EQ(HTMIMEMatch(HTAtom_for(c.tmplate), HTAtom_for(c.actual)), c.match)
        << c.tmplate << " against " << c.actual;
  }
  EXPECT_EQ(HTMIMEMatch(nullptr, HTAtom_for("text/html")), 0);
  EXPECT_EQ(HTMIMEMatch(HTAtom_for("*/*"), nullptr), 0);
}

TEST(HTAssocList, LookupIgnoresCaseOverTheGivenLength) {
  HTAssocList* list = HTAssocList_new();
  HTAssocList_addObject(list, "Keep-Alive", "300");
  EXPECT_STREQ(HTAssocList_findObject(list, "keep-alive"), "300");
  // The comparison runs over the length of the name asked for, so the four letters "Keep" find
  // "Keep-Alive", while a longer name than the stored one finds nothing.
  EXPECT_STREQ(HTAssocList_findObject(list, "Keep"), "300");
  EXPECT_EQ(HTAssocList_findObject(list, "Keep-Alive-More"), nullptr);
  EXPECT_EQ(HTAssocList_findObject(list, "Other"), nullptr);
  HTAssocList_delete(list);
}

TEST(HTAssocList, FindAnswersTheNewestOfEqualNames) {
  HTAssocList* list = HTAssocList_new();
  HTAssocList_addObject(list, "A", "old");
  HTAssocList_addObject(list, "a", "new");
  EXPECT_STREQ(HTAssocList_findObject(list, "A"), "new");
  // Adding does not replace: both entries stay in the list and the newer one hides the older.
  EXPECT_EQ(HTList_count(list), 2);
  HTAssocList_delete(list);
}

TEST(HTAssocList, ReplaceRenamesKeepsValueOnNullAndAddsWhenMissing) {
  HTAssocList* list = HTAssocList_new();
  HTAssocList_addObject(list, "Keep-Alive", "1");
  // A null value keeps the stored "1", but the entry still takes the caller's spelling of the
  // name.
  EXPECT_EQ(HTAssocList_replaceObject(list, "keep-alive", nullptr), 1);
  HTAssoc* only = static_cast<HTAssoc*>(HTList_firstObject(list));
  EXPECT_STREQ(only->name, "keep-alive");
  EXPECT_STREQ(only->value, "1");
  HTAssocList_replaceObject(list, "KEEP-ALIVE", "2");
  EXPECT_EQ(HTList_count(list), 1);
  EXPECT_STREQ(HTAssocList_findObject(list, "Keep-Alive"), "2");
  // No entry has this name, so replacing adds one and the count goes from 1 to 2.
  HTAssocList_replaceObject(list, "TE", "");
  EXPECT_EQ(HTList_count(list), 2);
  HTAssocList_delete(list);
}

TEST(HTAssocList, NullArgumentsChangeNothing) {
  EXPECT_EQ(HTAssocList_addObject(nullptr, "a", "b"), 0);
  HTAssocList* list = HTAssocList_new();
  EXPECT_EQ(HTAssocList_addObject(list, nullptr, "b"), 0);
  // A null value is accepted and returns 1, unlike a null name. Looking it up gives null, the same
  // answer as for a name that is missing.
  EXPECT_EQ(HTAssocList_addObject(list, "novalue", nullptr), 1);
  EXPECT_EQ(HTAssocList_findObject(list, "novalue"), nullptr);
  EXPECT_EQ(HTAssocList_findObject(list, nullptr), nullptr);
  EXPECT_EQ(HTAssocList_delete(nullptr), 0);
  HTAssocList_delete(list);
}

}  // namespace
