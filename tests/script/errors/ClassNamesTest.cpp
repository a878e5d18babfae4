// The distinct error class names are handed out once per library start: the
// first call lists them in table order, every later call leaves the list
// alone until the reset of the library stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/Errors.h"

namespace {

std::vector<std::string> names(const tsArray<sUniString>& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.count(); i++) out.push_back(list.at(i)->toNarrow());
  return out;
}

TEST(ErrorClassNames, ListedOnceInOrderOfFirstAppearance) {
  sErrMsg::initTable(true);
  tsArray<sUniString> first;
  ASSERT_TRUE(sErrMsg::listClassNames(first));
  EXPECT_EQ(names(first), (std::vector<std::string>{"Error", "ReferenceError", "SyntaxError", "TypeError", "FatalError",
                                                    "URIError", "RangeError"}));

  tsArray<sUniString> later;
  sUniString* sentinel = new sUniString(u"kept");
  later.append(sentinel);
  EXPECT_FALSE(sErrMsg::listClassNames(later));
  EXPECT_FALSE(sErrMsg::listClassNames(later));
  ASSERT_EQ(later.count(), 1);
  EXPECT_EQ(later.at(0), sentinel);

  // Not even a new table lists them again.
  sErrMsg::initTable(false);
  sErrMsg::initTable(true);
  EXPECT_FALSE(sErrMsg::listClassNames(later));
  EXPECT_EQ(later.count(), 1);

  first.deleteAll();
  later.deleteAll();
  sErrMsg::initTable(false);
}

// The library stop resets the list, so that the next start's Error class
// takes the names again.
TEST(ErrorClassNames, ListedAgainAfterTheReset) {
  sErrMsg::initTable(true);
  tsArray<sUniString> first;
  sErrMsg::listClassNames(first);
  sErrMsg::resetClassNameList();
  tsArray<sUniString> again;
  EXPECT_TRUE(sErrMsg::listClassNames(again));
  EXPECT_EQ(names(again), (std::vector<std::string>{"Error", "ReferenceError", "SyntaxError", "TypeError", "FatalError",
                                                    "URIError", "RangeError"}));
  tsArray<sUniString> later;
  EXPECT_FALSE(sErrMsg::listClassNames(later));
  first.deleteAll();
  again.deleteAll();
  sErrMsg::initTable(false);
}

}  // namespace
