// The default allocator's size classes, keep limits and purge, the owner tag
// of every engine object, and the live-object count.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "script/core/Allocator.h"
#include "script/core/Base.h"

namespace {

// Exercises the pooling allocator directly and through new and delete of engine objects. The
// DefaultAllocatorTest cases watch how many freed blocks stay on the lists for reuse and when they
// go back to the C heap. The EngineObjects cases create Small objects, sometimes with
// CountingAllocator made current, to see which allocator gets each block back and how the live
// count moves. Default and current allocator are process-wide, so the tests start from a fresh
// default one and undo any replacement.
struct Small : sBase {
  char bytes[20];
};

// Counts what passes through it and can refuse every block.
class CountingAllocator : public sAllocator {
 public:
  void* alloc(std::size_t size) override {
    // Counted before the refusal, so a refused request shows up in allocs as well.
    allocs++;
    if (refuse) return nullptr;
    return getDefaultAllocator()->alloc(size);
  }
  void free(void* block) override {
    frees++;
    getDefaultAllocator()->free(block);
  }
  // Caching is left to the default allocator that supplies the blocks, so there is nothing to tune
  // or purge here.
  void setCacheRatio(double) override {}
  void purge() override {}
  int allocs = 0;
  int frees = 0;
  bool refuse = false;
};

class DefaultAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { createDefaultAllocator(true); }
  void TearDown() override { createDefaultAllocator(true); }
  // Fetched when the fixture is constructed, which is before SetUp() runs, so the tests rely on
  // createDefaultAllocator() keeping the allocator at the same address.
  DefaultAllocator* a = getDefaultAllocator();
};

TEST_F(DefaultAllocatorTest, SizeClassIsTotalInWords) {
  // total = request + the 8-byte size word; class = total / 8.
  struct Case {
    std::size_t request;
    std::size_t sizeClass;
  } cases[] = {{0, 1}, {7, 1}, {8, 2}, {24, 4}, {623, 78}, {624, 79}, {631, 79}, {632, 80}, {5000, 626}};
  // The division drops the remainder: 7 + 8 = 15 gives class 1 and 8 + 8 = 16 gives class 2. At
  // the upper end 631 + 8 = 639 is still class 79, while 632 + 8 = 640 starts class 80, which is
  // no longer kept on a list.
  for (const Case& c : cases) EXPECT_EQ(DefaultAllocator::sizeClassOf(c.request), c.sizeClass) << c.request;
}

TEST_F(DefaultAllocatorTest, FreedBlockIsReusedFromItsList) {
  void* p = a->alloc(40);
  std::size_t cls = DefaultAllocator::sizeClassOf(40);
  int32_t before = a->keptBlocks(cls);
  a->free(p);
  EXPECT_EQ(a->keptBlocks(cls), before + 1);
  void* q = a->alloc(40);
  // The same address shows that the block came off the list and not from the C heap.
  EXPECT_EQ(q, p);
  EXPECT_EQ(a->keptBlocks(cls), before);
  a->free(q);
}

TEST_F(DefaultAllocatorTest, AnyRequestOfAClassFitsAReusedBlock) {
  // 41 and 47 share class 6; a block made for 41 bytes serves 47.
  ASSERT_EQ(DefaultAllocator::sizeClassOf(41), DefaultAllocator::sizeClassOf(47));
  // The block must be made for the largest request of its class, not for the 41 bytes asked for:
  // 41 + 8 = 49 and 47 + 8 = 55 both divide down to 6.
  void* p = a->alloc(41);
  a->free(p);
  char* q = static_cast<char*>(a->alloc(47));
  ASSERT_EQ(q, p);
  std::memset(q, 0x5A, 47);  // ASan would catch a short block
  a->free(q);
}

TEST_F(DefaultAllocatorTest, LargeRequestsBypassTheLists) {
  int64_t kept = a->keptBlocksTotal();
  // The smallest request that bypasses the lists, so the kept total must not move when it is
  // freed.
  void* p = a->alloc(632);  // class 80
  a->free(p);
  EXPECT_EQ(a->keptBlocksTotal(), kept);
  void* q = a->alloc(100000);
  a->free(q);
  EXPECT_EQ(a->keptBlocksTotal(), kept);
}

TEST_F(DefaultAllocatorTest, KeepLimitIsHalvedAboveClass40) {
  a->setCacheRatio(0.003);  // limit 3
  ASSERT_EQ(a->keepLimit(), 3);
  EXPECT_EQ(a->classLimit(40), 3);
  // The halving is in whole numbers: 3 / 2 = 1.
  EXPECT_EQ(a->classLimit(41), 1);
  // Class times 8 minus the size word gives a request of exactly that class: 312 for class 40 and
  // 320 for class 41.
  for (std::size_t request : {std::size_t(40 * 8 - 8), std::size_t(41 * 8 - 8)}) {
    std::size_t cls = DefaultAllocator::sizeClassOf(request);
    std::vector<void*> blocks;
    // All five blocks are held at once, since freeing each before the next request would hand out
    // one block again and again. On release class 40 keeps three and class 41 keeps one; the rest
    // go to the C heap.
    for (int i = 0; i < 5; i++) blocks.push_back(a->alloc(request));
    for (void* p : blocks) a->free(p);
    EXPECT_EQ(a->keptBlocks(cls), a->classLimit(cls)) << "class " << cls;
  }
}

TEST_F(DefaultAllocatorTest, CacheRatioIsClampedAndPurges) {
  struct Case {
    double ratio;
    // The ratio is held between 0 and 1 and multiplied by 1000, with the fraction dropped: 0.0015
    // gives 1.5 and so 1.
    int32_t limit;
  } cases[] = {{2.0, 1000}, {1.0, 1000}, {0.5, 500}, {0.0015, 1}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    // Puts a block on a list first, so that the zero total below shows that changing the ratio
    // purges.
    a->free(a->alloc(16));
    a->setCacheRatio(c.ratio);
    EXPECT_EQ(a->keepLimit(), c.limit) << c.ratio;
    EXPECT_EQ(a->keptBlocksTotal(), 0) << c.ratio;
  }
  // With limit 0 every free goes to the C heap.
  a->free(a->alloc(16));
  EXPECT_EQ(a->keptBlocksTotal(), 0);
}

TEST_F(DefaultAllocatorTest, PurgeEmptiesEveryList) {
  // Requests of 8 to 232 bytes, one block for each of the classes 2 to 30.
  for (int i = 1; i < 30; i++) a->free(a->alloc(static_cast<std::size_t>(i * 8)));
  EXPECT_GT(a->keptBlocksTotal(), 0);
  a->purge();
  EXPECT_EQ(a->keptBlocksTotal(), 0);
}

TEST(EngineObjects, LiveCountFollowsNewAndDelete) {
  createDefaultAllocator(true);
  // Other engine objects may be alive already, so the checks are relative to this count.
  int64_t base = liveObjectCount();
  Small* s = new Small;
  Small* t = new Small;
  EXPECT_EQ(liveObjectCount(), base + 2);
  delete s;
  EXPECT_EQ(liveObjectCount(), base + 1);
  delete t;
  EXPECT_EQ(liveObjectCount(), base);
  // Deleting a null pointer is legal and must not lower the count.
  sBase* none = nullptr;
  delete none;
  EXPECT_EQ(liveObjectCount(), base);
}

TEST(EngineObjects, BlockReturnsToTheAllocatorThatMadeIt) {
  createDefaultAllocator(true);
  CountingAllocator counting;
  // Returns the allocator now in force, not the one replaced; null selects the default, as the
  // later call shows.
  EXPECT_EQ(setCurrentAllocator(&counting), &counting);
  Small* s = new Small;
  EXPECT_EQ(counting.allocs, 1);
  // The request is the object rounded to 8 bytes plus the 8-byte owner word.
  EXPECT_EQ(setCurrentAllocator(nullptr), getDefaultAllocator());
  // The default allocator is current by now, yet the block goes back to counting, because its
  // owner word decides and not the current setting.
  delete s;
  EXPECT_EQ(counting.frees, 1);
  Small* d = new Small;
  delete d;
  // Still 1, since d was served by the default allocator.
  EXPECT_EQ(counting.allocs, 1);
}

TEST(EngineObjects, RefusedBlockThrowsBadAllocation) {
  createDefaultAllocator(true);
  CountingAllocator counting;
  counting.refuse = true;
  setCurrentAllocator(&counting);
  int64_t base = liveObjectCount();
  try {
    new Small;
    ADD_FAILURE() << "no throw";
  } catch (const std::bad_alloc& e) {
    // The standard leaves the text of what() to the library, so this wording has to come from the
    // engine's own exception.
    EXPECT_STREQ(e.what(), "bad allocation");
  }
  // Needed before counting goes out of scope, or the current allocator would be a dangling
  // pointer.
  setCurrentAllocator(nullptr);
  // An object that never got its memory must not be counted as alive.
  EXPECT_EQ(liveObjectCount(), base);
}

TEST(EngineObjects, ObjectsAreAlignedFor16Bytes) {
  createDefaultAllocator(true);
  for (int i = 0; i < 8; i++) {
    Small* s = new Small;
    // The 8-byte size word and the 8-byte owner word add up to 16, so the object can keep the
    // alignment of the underlying block.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 16, 0u);
    delete s;
  }
}

TEST(EngineObjects, BlocksOutlivingTheStopStillFree) {
  createDefaultAllocator(true);
  Small* s = new Small;
  // Stops the allocator while s still holds one of its blocks; the limit drops to 0, so the later
  // delete finds no list that would keep it.
  createDefaultAllocator(false);
  EXPECT_EQ(getDefaultAllocator()->keepLimit(), 0);
  delete s;  // goes to the C heap; ASan/LSan check it
  EXPECT_EQ(getDefaultAllocator()->keptBlocksTotal(), 0);
  // Starts it again, so that the tests that follow find the full keep limit and the default
  // allocator in force.
  createDefaultAllocator(true);
  EXPECT_EQ(getCurrentAllocator(), getDefaultAllocator());
  EXPECT_EQ(getDefaultAllocator()->keepLimit(), 1000);
}

}  // namespace
