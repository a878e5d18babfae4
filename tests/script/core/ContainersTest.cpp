// Copy-on-write vectors (capacities, sharing, deleting ranges) and the two
// hash maps (growth and shrink thresholds, hashing, lookups on no buckets).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "TestEncoder.h"
#include "script/core/Allocator.h"
#include "script/core/Containers.h"

namespace {

// Each destruction adds one to a counter owned by the test, so the counter must outlive the
// object. A double or missing delete shows up as a wrong number.
struct Counted : sBase {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { (*deaths_)++; }
  int* deaths_;
};

// Makes a distinguishable pointer value from a small integer. It must never be dereferenced or
// deleted, and p(0) is null.
void* p(intptr_t i) { return reinterpret_cast<void*>(i); }

TEST(Vector, FreshSharesEmptyThenCapacity8Then16) {
  sVector v;
  EXPECT_TRUE(v.usesSharedEmpty());
  // A fresh vector owns no storage; the first append moves it from the shared empty block to a
  // block of 8.
  EXPECT_EQ(v.capacity(), 0);
  for (int i = 1; i <= 8; i++) v.append(p(i));
  EXPECT_EQ(v.capacity(), 8);
  // append answers the index of the new item, so the ninth gives 8. It is also the first that does
  // not fit, which doubles the capacity.
  EXPECT_EQ(v.append(p(9)), 8);
  EXPECT_EQ(v.capacity(), 16);
  for (int i = 0; i < 9; i++) EXPECT_EQ(v.at(i), p(i + 1));
  EXPECT_EQ(v.at(9), nullptr);
  EXPECT_EQ(v.at(-1), nullptr);
}

TEST(Vector, SetCountReallocatesBelowHalfOnly) {
  struct Case {
    int32_t n;
    // Each case starts from count 12 and capacity 16. A count of 8 is exactly half and keeps the
    // block, 7 is below half and moves to 8, 17 needs 32, and 0 gives the storage up.
    int32_t capacity;
  } cases[] = {{3, 8}, {9, 16}, {8, 16}, {16, 16}, {17, 32}, {7, 8}, {0, 0}};
  for (const Case& c : cases) {
    sVector v;
    v.setCount(12);
    ASSERT_EQ(v.capacity(), 16);
    v.set(0, p(1));
    v.setCount(c.n);
    EXPECT_EQ(v.count(), c.n);
    EXPECT_EQ(v.capacity(), c.capacity) << c.n;
    // Index 12 is the first slot past the old count. It must read as null both when the block is
    // kept (16) and when it is replaced (17).
    if (c.n > 12) {
      EXPECT_EQ(v.at(12), nullptr);
    }
    if (c.n > 0) {
      EXPECT_EQ(v.at(0), p(1));
    }
  }
}

TEST(Vector, WritersLeaveASharingCopyUnchanged) {
  sVector a;
  for (int i = 1; i <= 4; i++) a.append(p(i));
  using Op = void (*)(sVector&);
  // Each operation changes its argument, so each must detach from a shared block before writing.
  // The lambdas capture nothing, which lets them convert to a plain function pointer.
  Op ops[] = {
      [](sVector& v) { v.append(p(99)); }, [](sVector& v) { v.insert(p(99), 0); }, [](sVector& v) { v.removeAt(1); },
      [](sVector& v) { v.clear(); },       [](sVector& v) { v.setCount(2); },      [](sVector& v) { v.set(0, p(99)); },
      [](sVector& v) { v.appendAll(v); },  [](sVector& v) { v.remove(p(3)); },
  };
  for (Op op : ops) {
    sVector b(a);
    EXPECT_TRUE(b.sharesBlockWith(a));
    EXPECT_EQ(a.shareCount(), 2);
    op(b);
    EXPECT_EQ(a.count(), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(a.at(i), p(i + 1));
    // Back to one holder: the writer has let go of the old block. A share left behind would also
    // spoil the count of 2 in the next round.
    EXPECT_EQ(a.shareCount(), 1);
  }
}

TEST(Vector, InsertClampsAndRemoveAnswers) {
  sVector v;
  // Positions are clamped to 0 and the count: 5 on an empty vector becomes 0, -3 becomes 0, and 2
  // is the end, which leaves the order 1, 2, 3.
  v.insert(p(2), 5);
  v.insert(p(1), -3);
  v.insert(p(3), 2);
  EXPECT_EQ(v.count(), 3);
  EXPECT_EQ(v.indexOf(p(1)), 0);
  EXPECT_EQ(v.indexOf(p(3)), 2);
  EXPECT_EQ(v.indexOf(p(7)), -1);
  EXPECT_EQ(v.remove(p(7)), nullptr);  // absent: null, not a -1 pointer
  EXPECT_EQ(v.removeAt(99), p(3));     // clamped to the last
  EXPECT_EQ(v.removeAt(-5), p(1));     // clamped to the first
  EXPECT_EQ(v.removeAt(0), p(2));
  EXPECT_TRUE(v.usesSharedEmpty());
  EXPECT_EQ(v.removeAt(0), nullptr);
}

TEST(Vector, AppendAllKeepsOrderAndCopiesItself) {
  sVector a, b;
  for (int i = 1; i <= 5; i++) a.append(p(i));
  b.append(p(0));
  b.appendAll(a);
  ASSERT_EQ(b.count(), 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(b.at(i), p(i));
  // Source and target are the same vector here, so the items to copy are the five present at the
  // start; following the growing count would never finish.
  a.appendAll(a);
  ASSERT_EQ(a.count(), 10);
  EXPECT_EQ(a.at(9), p(5));
}

TEST(Vector, AgreesWithStdVectorOverRandomOperations) {
  // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  sVector v;
  std::vector<void*> model;
  for (int step = 0; step < 5000; step++) {
    int op = static_cast<int>(rng() % 5);
    // Values start at 1, so no stored item is null and none can be mistaken for the null that
    // removeAt gives on an empty vector.
    intptr_t value = static_cast<intptr_t>(rng() % 1000) + 1;
    int32_t n = static_cast<int32_t>(model.size());
    if (op == 0 || op == 1) {
      v.append(p(value));
      model.push_back(p(value));
    } else if (op == 2) {
      // n + 1 positions, since inserting at the end is allowed. Removal below draws from n and
      // needs n > 0, or the modulo would divide by zero.
      int32_t at = static_cast<int32_t>(rng() % static_cast<unsigned>(n + 1));
      v.insert(p(value), at);
      model.insert(model.begin() + at, p(value));
    } else if (op == 3 && n > 0) {
      int32_t at = static_cast<int32_t>(rng() % static_cast<unsigned>(n));
      EXPECT_EQ(v.removeAt(at), model[static_cast<std::size_t>(at)]);
      model.erase(model.begin() + at);
    } else if (op == 4 && rng() % 50 == 0) {
      // The copy shares the block when the append comes, so the append has to detach v first; the
      // copy is then compared with the model saved before it.
      sVector copy(v);  // a share that must stay as it was
      std::vector<void*> copyModel = model;
      v.append(p(1));
      model.push_back(p(1));
      ASSERT_EQ(copy.count(), static_cast<int32_t>(copyModel.size()));
      for (std::size_t i = 0; i < copyModel.size(); i++) ASSERT_EQ(copy.at(static_cast<int32_t>(i)), copyModel[i]);
    }
    ASSERT_EQ(v.count(), static_cast<int32_t>(model.size()));
    ASSERT_LE(v.count(), v.capacity());
  }
  for (std::size_t i = 0; i < model.size(); i++) ASSERT_EQ(v.at(static_cast<int32_t>(i)), model[i]);
}

TEST(Array, DeleteRangeDeletesAnObjectHeldTwiceOnce) {
  int deaths = 0;
  tsArray<Counted> a;
  Counted* twice = new Counted(&deaths);
  Counted* other = new Counted(&deaths);
  a.append(twice);
  a.append(other);
  a.append(twice);
  // The range covers the first slot only, yet the third holds the same object and must become null
  // too. Otherwise the later deleteAll would delete it a second time. The count stays 3 because
  // slots are emptied, not removed.
  a.deleteRange(0, 1);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(a.count(), 3);
  EXPECT_EQ(a.at(0), nullptr);
  EXPECT_EQ(a.at(2), nullptr);
  EXPECT_EQ(a.at(1), other);
  a.deleteAll();
  EXPECT_EQ(deaths, 2);
  EXPECT_TRUE(a.usesSharedEmpty());
}

TEST(Array, DeletingOpsDoNothingOnASharedBlock) {
  int deaths = 0;
  tsArray<Counted> a;
  a.append(new Counted(&deaths));
  a.append(new Counted(&deaths));
  {
    tsArray<Counted> share(a);
    // While another vector shares the block, deleting the objects would leave that vector with
    // dangling pointers, so both calls must leave everything alone.
    share.deleteRange(0, -1);
    share.deleteAll();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(share.count(), 2);
  }
  // The share is gone and a is the sole holder, so deletion works again. The excessive 100 is cut
  // to the end, and only the second object dies.
  a.deleteRange(1, 100);
  EXPECT_EQ(deaths, 1);
  a.deleteAll();
  EXPECT_EQ(deaths, 2);
}

TEST(Array, TypedAccess) {
  int deaths = 0;
  tsArray<Counted> a;
  Counted* c = new Counted(&deaths);
  EXPECT_EQ(a.append(c), 0);
  EXPECT_EQ(a.indexOf(c), 0);
  // Removing hands the object back without deleting it, which is why the test deletes it at the
  // end.
  EXPECT_EQ(a.remove(c), c);
  EXPECT_EQ(a.remove(c), nullptr);
  delete c;
}

// ---- Maps ----

TEST(BigArray, GrowsAt50PercentAndShrinksBelow30) {
  sBigArray m;
  EXPECT_EQ(m.bucketCount(), 0);
  m.insert(1, p(1));
  EXPECT_EQ(m.bucketCount(), 16);
  // The load is computed before the new item is added: the ninth insert sees 8 items and stays,
  // the tenth sees 9 and doubles the table.
  for (uint32_t k = 2; k <= 9; k++) m.insert(k, p(k));
  EXPECT_EQ(m.count(), 9);
  EXPECT_EQ(m.bucketCount(), 16);  // 8 * 100 / 16 = 50 is not above 50
  m.insert(10, p(10));
  EXPECT_EQ(m.bucketCount(), 32);  // 9 * 100 / 16 = 56
  for (uint32_t k = 1; k <= 10; k++) EXPECT_EQ(m.lookup(k), p(k));
  // 32 buckets: halves when fewer than 30 % remain (9 items = 28 %).
  EXPECT_EQ(m.remove(10), p(10));
  EXPECT_EQ(m.bucketCount(), 16);
  // Shrinking looks at the count after the removal, in whole percent: 5 * 100 / 16 gives 31 and
  // keeps 16 buckets, 4 * 100 / 16 gives 25 and halves them.
  for (uint32_t k = 9; k >= 6; k--) m.remove(k);
  EXPECT_EQ(m.count(), 5);
  EXPECT_EQ(m.bucketCount(), 16);  // 31 %
  m.remove(5);
  EXPECT_EQ(m.bucketCount(), 8);  // 4 left: 25 %
  for (uint32_t k = 1; k <= 4; k++) EXPECT_EQ(m.lookup(k), p(k));
}

TEST(BigArray, HalvingDownToNoBucketsStaysUsable) {
  sBigArray m;
  m.insert(7, p(7));
  m.remove(7);  // 16 -> 8
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.bucketCount(), 8);
  // Reach 1 bucket and then 0 through an insert/remove cycle on small tables.
  while (m.bucketCount() > 0) {
    // An insert into an empty table that has buckets does not grow it, and the removal leaves a
    // load of 0, so each round halves the table: 8, 4, 2, 1, 0.
    m.insert(3, p(3));
    m.remove(3);
  }
  EXPECT_EQ(m.lookup(3), nullptr);  // no division by zero
  EXPECT_EQ(m.find(3), nullptr);
  EXPECT_EQ(m.remove(3), nullptr);
  m.insert(3, p(3));
  EXPECT_EQ(m.bucketCount(), 16);
  EXPECT_EQ(m.lookup(3), p(3));
}

TEST(BigArray, InsertReplacesWithoutDeletingAndValuesAreCollected) {
  int deaths = 0;
  tsBigArray<Counted> m;
  Counted* a = new Counted(&deaths);
  Counted* b = new Counted(&deaths);
  sArrayItem* item = m.insert(5, a);
  // The key exists, so the same item comes back with its value replaced. The old value a is not
  // deleted and remains the test's to look after.
  EXPECT_EQ(m.insert(5, b), item);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(m.count(), 1);
  m.insert(21, b);  // 21 % 16 = 5: same bucket
  m.insert(6, nullptr);
  sVector values;
  values.append(p(1));
  // Collecting first clears the vector, so p(1) disappears. Keys 5 and 21 both hold b, which is
  // listed once, and the null under key 6 is left out.
  m.collectValues(values);
  ASSERT_EQ(values.count(), 1);  // distinct, non-null
  EXPECT_EQ(values.at(0), static_cast<sBase*>(b));
  m.insert(8, a);
  m.remove(21);
  // Deletes a and b but keeps the items with null values, so afterwards find still answers for key
  // 5 while lookup gives null. Key 21 was removed without deleting b, which key 5 still holds.
  m.deleteValues();
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(m.lookup(5), nullptr);
  EXPECT_NE(m.find(5), nullptr);
}

TEST(BigArray, AgreesWithStdMap) {
  std::mt19937 rng(11);
  sBigArray m;
  std::map<uint32_t, void*> model;
  for (int step = 0; step < 20000; step++) {
    // The multiplier is odd, so the 300 possible keys stay distinct after being cut to 32 bits,
    // while spreading over the whole range.
    uint32_t key = rng() % 300 * 0x01000193u;
    if (rng() % 3) {
      // step + 1 is never 0, so a null from remove can only mean that the key was absent.
      m.insert(key, p(step + 1));
      model[key] = p(step + 1);
    } else {
      auto it = model.find(key);
      EXPECT_EQ(m.remove(key), it == model.end() ? nullptr : it->second);
      if (it != model.end()) model.erase(it);
    }
    ASSERT_EQ(m.count(), static_cast<int32_t>(model.size()));
    // A bucket count is 0 or a power of two.
    ASSERT_EQ(m.bucketCount() & (m.bucketCount() - 1), 0);
  }
  for (auto& kv : model) EXPECT_EQ(m.lookup(kv.first), kv.second);
  // Walks the chains directly: each item must sit in the bucket its key selects, and the total
  // must match the count. This catches items lost or left in the wrong bucket when the table is
  // resized.
  int32_t linked = 0;
  for (int32_t b = 0; b < m.bucketCount(); b++)
    for (sArrayItem* i = m.bucketHead(b); i; i = i->next) {
      EXPECT_EQ(static_cast<int32_t>(i->key % static_cast<uint32_t>(m.bucketCount())), b);
      linked++;
    }
  EXPECT_EQ(linked, m.count());
}

TEST(HashTable, HashIsUnitPlusTwiceTheRest) {
  // Units are taken from first to last: 'a' is 97, then 98 + 2 * 97 = 292. The reverse order would
  // give 293.
  EXPECT_EQ(sHashTable::hashOf(u"ab"), 292u);
  EXPECT_EQ(sHashTable::hashOf(u""), 0u);
  EXPECT_EQ(sHashTable::hashOf(nullptr), 0u);
  // Wrapping arithmetic over a long key.
  sUniString longKey;
  uint32_t h = 0;
  for (int i = 0; i < 100; i++) {
    longKey.appendChar(static_cast<sUniChar>(0xFFFF - i));
    // A hundred doublings overflow 32 bits many times; unsigned arithmetic makes both sides wrap
    // in the same way.
    h = static_cast<uint32_t>(0xFFFF - i) + 2u * h;
  }
  EXPECT_EQ(sHashTable::hashOf(longKey.chars(), longKey.length()), h);
}

TEST(HashTable, FindsByTextAndByStringAndGrowsLikeBigArray) {
  sHashTable t;
  EXPECT_EQ(t.find(u"x"), nullptr);  // no buckets: absent
  EXPECT_EQ(t.remove(uni("x")), nullptr);
  std::vector<sUniString> keys;
  for (int i = 0; i < 10; i++) {
    sUniString k;
    k.format(u"key%d", i);
    keys.push_back(k);
    t.insert(k, p(i + 1));
    EXPECT_EQ(t.bucketCount(), i < 9 ? 16 : 32) << i;
  }
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(t.find(keys[static_cast<std::size_t>(i)]), p(i + 1));
    // Lookup by raw text must compare contents, as the table's keys need not share storage with
    // the text passed in.
    EXPECT_EQ(t.find(keys[static_cast<std::size_t>(i)].chars()), p(i + 1));
  }
  // "key" is a prefix of all ten stored keys, so a comparison that stopped at the shorter length
  // would wrongly find one.
  EXPECT_EQ(t.find(u"key"), nullptr);
  sHashItem* item = t.findByValue(p(4));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->equals(u"key3"));
  sVector items;
  t.listItems(items);
  EXPECT_EQ(items.count(), 10);
  EXPECT_EQ(t.remove(uni("key3")), p(4));
  EXPECT_EQ(t.findByValue(p(4)), nullptr);
  t.removeAll();
  EXPECT_EQ(t.count(), 0);
  // Unlike a run of single removals, removeAll gives up the buckets at once.
  EXPECT_EQ(t.bucketCount(), 0);
}

TEST(HashTable, TypedTableKeepsValuesAlive) {
  int deaths = 0;
  Counted* value = new Counted(&deaths);
  {
    tsHashTable<Counted> t;
    t.insert(uni("name"), value);
    EXPECT_EQ(t.find(u"name"), value);
    EXPECT_EQ(tsHashTable<Counted>::valueOf(t.findByValue(value)), value);
  }
  EXPECT_EQ(deaths, 0);  // the table deletes its items, never its values
  delete value;
}

TEST(Containers, NothingLeaksIntoTheLiveCount) {
  int64_t base = liveObjectCount();
  {
    sHashTable t;
    sBigArray m;
    sVector v;
    for (int i = 0; i < 100; i++) {
      sUniString k;
      k.format(u"%d", i);
      t.insert(k, p(1));
      m.insert(static_cast<uint32_t>(i), p(1));
      v.append(p(i));
    }
    sVector copy(v);
    // Detaches the copy, so that a second block exists and must be released as well.
    copy.append(p(0));
  }
  EXPECT_EQ(liveObjectCount(), base);
}

}  // namespace
