// URL trees: lookup by name, host and port, realms and path templates, and
// expiry after 12 hours.
#include <gtest/gtest.h>

#include "engine/HTUTree.h"

namespace {

// Checks how trees are found again and when their contexts are released. Trees sit in a registry
// shared by the whole process, so the tests finish with HTUTree_deleteAll to keep one test's trees
// out of the next. The counter is shared too, so a test that reads it sets it to zero first.
int gFreed = 0;
int countFree(void*) {
  gFreed++;
  return 1;
}

TEST(HTUTree, FindsTreesByNameHostAndPort) {
  HTUTree* tree = HTUTree_new("basic", "h", 80, countFree);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(HTUTree_find("basic", "h", 80), tree);
  EXPECT_EQ(HTUTree_find("basic", "h", 81), nullptr);
  EXPECT_EQ(HTUTree_find("proxy", "h", 80), nullptr);
  EXPECT_EQ(HTUTree_new("basic", "h", 80, countFree), tree);
  HTUTree_deleteAll();
}

TEST(HTUTree, NodesAreFoundByRealmThenByPathTemplate) {
  int ctxA = 0, ctxB = 0;
  HTUTree* tree = HTUTree_new("basic", "h", 80, nullptr);
  HTUTree_addNode(tree, "RealmA", "/a/*", &ctxA);
  HTUTree_addNode(tree, "RealmB", "/b/x", &ctxB);
  // The realm wins over the path: "/a/anything" fits RealmA's template, yet RealmB's context comes
  // back.
  EXPECT_EQ(HTUTree_findNode(tree, "RealmB", "/a/anything"), &ctxB);
  EXPECT_EQ(HTUTree_findNode(tree, "realma", "/a/z"), &ctxA);  // realm exact; the path finds it
  EXPECT_EQ(HTUTree_findNode(tree, nullptr, "/b/x"), &ctxB);
  EXPECT_EQ(HTUTree_findNode(tree, nullptr, "/b/xy"), nullptr);
  EXPECT_EQ(HTUTree_findNode(nullptr, "RealmA", "/a/"), nullptr);
  HTUTree_deleteAll();
}

TEST(HTUTree, ExpiredTreeIsDeletedAndItsContextsFreed) {
  int ctx = 0;
  gFreed = 0;
  HTUTree* tree = HTUTree_new("basic", "old", 80, countFree);
  HTUTree_addNode(tree, "R", nullptr, &ctx);
  // Moving the creation time back makes the tree one past the limit without waiting.
  tree->created -= HT_UTREE_TIMEOUT + 1;
  EXPECT_EQ(HTUTree_find("basic", "old", 80), nullptr);
  EXPECT_EQ(gFreed, 1);
  EXPECT_EQ(HTUTree_find("basic", "old", 80), nullptr);
  HTUTree_deleteAll();
  EXPECT_EQ(HTUTree_deleteAll(), 0);
}

}  // namespace
