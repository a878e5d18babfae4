// Lists: newest-first order, positions, removal and the stable insertion sort.
#include <gtest/gtest.h>

#include <string>

#include "engine/HTList.h"

namespace {

// The lists store pointers, so only the addresses of these elements matter, not their values. The
// index becomes a letter in order(): &obj[2] reads as 'c'.
int obj[8];

std::string order(HTList* list) {
  std::string out;
  // HTList_nextObject moves the pointer it is given, so the walk uses a copy and the caller's list
  // pointer stays at the head.
  HTList* cursor = list;
  void* o;
  while ((o = HTList_nextObject(&cursor))) out += static_cast<char>('a' + (static_cast<int*>(o) - obj));
  return out;
}

TEST(HTList, AddPutsNewestFirstAndAppendPutsLast) {
  HTList* list = HTList_new();
  HTList_addObject(list, &obj[0]);
  HTList_addObject(list, &obj[1]);
  HTList_appendObject(list, &obj[2]);
  EXPECT_EQ(order(list), "bac");
  EXPECT_EQ(HTList_count(list), 3);
  EXPECT_EQ(HTList_firstObject(list), &obj[1]);
  EXPECT_EQ(HTList_lastObject(list), &obj[2]);
  HTList_delete(list);
}

TEST(HTList, PositionsCountFromTheFirstElement) {
  HTList* list = HTList_new();
  for (int i = 2; i >= 0; i--) HTList_addObject(list, &obj[i]);  // a b c
  EXPECT_EQ(HTList_indexOf(list, &obj[0]), 0);
  EXPECT_EQ(HTList_indexOf(list, &obj[2]), 2);
  EXPECT_EQ(HTList_indexOf(list, &obj[5]), -1);
  EXPECT_EQ(HTList_objectAt(list, 1), &obj[1]);
  EXPECT_EQ(HTList_objectAt(list, 3), nullptr);
  EXPECT_EQ(HTList_objectAt(list, -1), nullptr);
  HTList_delete(list);
}

TEST(HTList, RemovalsTakeTheRightNodes) {
  HTList* list = HTList_new();
  for (int i : {0, 1, 0, 2, 0}) HTList_appendObject(list, &obj[i]);  // a b a c a
  // Only the first match goes: a b a c a becomes b a c a.
  EXPECT_EQ(HTList_removeObject(list, &obj[0]), 1);
  EXPECT_EQ(order(list), "baca");
  // The result says whether something was removed, not how many: two nodes go here and the answer
  // is 1. The repeated call finds none and answers 0.
  EXPECT_EQ(HTList_removeObjectAll(list, &obj[0]), 1);
  EXPECT_EQ(order(list), "bc");
  EXPECT_EQ(HTList_removeObjectAll(list, &obj[0]), 0);
  EXPECT_EQ(HTList_removeLastObject(list), &obj[2]);
  EXPECT_EQ(HTList_removeFirstObject(list), &obj[1]);
  EXPECT_EQ(HTList_removeFirstObject(list), nullptr);
  EXPECT_EQ(HTList_removeLastObject(list), nullptr);
  HTList_delete(list);
}

TEST(HTList, ElementOfGivesThePreviousNodeOrTheLastWhenAbsent) {
  HTList* list = HTList_new();
  HTList_appendObject(list, &obj[0]);
  HTList_appendObject(list, &obj[1]);
  HTList* prev = nullptr;
  HTList* node = HTList_elementOf(list, &obj[1], &prev);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(prev->object, &obj[0]);
  // Unlinking needs the node before the one removed, which is why the lookup hands back prev along
  // with the match.
  EXPECT_EQ(HTList_quickRemoveElement(node, prev), 1);
  EXPECT_EQ(order(list), "a");
  EXPECT_EQ(HTList_elementOf(list, &obj[5], &prev), nullptr);
  // After a failed search prev rests on the last node, here the one holding a, since b has just
  // been removed.
  EXPECT_EQ(prev->object, &obj[0]);
  EXPECT_EQ(HTList_quickRemoveElement(nullptr, prev), 0);
  HTList_delete(list);
}

TEST(HTList, NullListsAnswerNoneValues) {
  EXPECT_EQ(HTList_addObject(nullptr, &obj[0]), 0);
  EXPECT_EQ(HTList_appendObject(nullptr, &obj[0]), 0);
  EXPECT_EQ(HTList_count(nullptr), 0);
  EXPECT_EQ(HTList_indexOf(nullptr, &obj[0]), -1);
  EXPECT_EQ(HTList_objectAt(nullptr, 0), nullptr);
  EXPECT_EQ(HTList_lastObject(nullptr), nullptr);
  EXPECT_EQ(HTList_delete(nullptr), 0);
  EXPECT_EQ(HTList_insertionSort(nullptr, nullptr), 0);
}

struct Keyed {
  int order;
  char name;
};

// The difference is b minus a, the reverse of the usual qsort order, and the sort relies on it:
// for keys 1 and 5 the result is 4, positive, and 1 is placed first. Swapping the operands would
// turn the order round.
int byOrder(const void* a, const void* b) {
  return static_cast<const Keyed*>(b)->order - static_cast<const Keyed*>(a)->order;
}

TEST(HTList, InsertionSortIsAscendingAndStableForEqualKeys) {
  // Three equal keys among others: their relative order must survive.
  Keyed records[] = {{5, 'a'}, {1, 'b'}, {5, 'c'}, {3, 'd'}, {5, 'e'}, {0, 'f'}};
  HTList* list = HTList_new();
  // The records are local variables, so the list may only refer to them; deleting it must not free
  // them.
  for (Keyed& r : records) HTList_appendObject(list, &r);
  ASSERT_EQ(HTList_insertionSort(list, byOrder), 1);
  std::string got;
  HTList* cursor = list;
  Keyed* r;
  while ((r = static_cast<Keyed*>(HTList_nextObject(&cursor)))) got += r->name;
  // The keys come out as 0, 1, 3, 5, 5, 5, giving f, b, d and then a, c, e in the order they were
  // appended.
  EXPECT_EQ(got, "fbdace");
  HTList_delete(list);
}

}  // namespace
