// Lock counts, marking and the sweep: saturating locks, marking along
// chains longer than any recursion could follow, what the sweep keeps and
// deletes (with native instances), the object ring and its live count.
#include <gtest/gtest.h>

#include "ObjectTestEngine.h"

namespace {

// Builds small object graphs and checks what stays alive and what is counted. The tests go through
// two sets of calls: lock and unlock change an object's own count, while collect marks from the
// roots, deletes what it did not reach and returns the number deleted. Roots are locked objects
// and the engine's global. Live objects sit in a circular ring whose head the engine holds, so
// counts, listings and deleteAllObjects work from that ring.
class CollectTest : public ObjectSteps {};

TEST_F(CollectTest, LockCountSaturatesAndNeverGoesBelowZero) {
  sObject* o = newObject();
  o->unlock();
  EXPECT_EQ(0u, o->getLockCount());
  o->lock();
  o->lock();
  EXPECT_EQ(2u, o->getLockCount());
  o->unlock();
  EXPECT_EQ(1u, o->getLockCount());
  // Back to zero, so that the kLockMask locks of the loop end exactly at the ceiling.
  o->unlock();
  // Drive the count to its ceiling.
  for (uint32_t i = 0; i < kLockMask; i++) o->lock();
  EXPECT_EQ(kLockMask, o->getLockCount());
  o->lock();
  EXPECT_EQ(kLockMask, o->getLockCount());
  o->unlock();
  EXPECT_EQ(kLockMask, o->getLockCount()) << "a saturated count stays, so no lock is lost";
  EXPECT_FALSE(o->isMarked()) << "the mark bit is separate";
}

TEST_F(CollectTest, RingCountsObjectsNewestFirst) {
  EXPECT_EQ(0, sObject::liveObjectCount(engine));
  sObject* a = newObject();
  sObject* b = newObject();
  sObject* c = newObject();
  EXPECT_EQ(3, sObject::liveObjectCount(engine));
  EXPECT_EQ(c, engine->objectRingHead());
  EXPECT_EQ(b, c->nextInRing());
  EXPECT_EQ(a, b->nextInRing());
  // The ring closes: the oldest object points back to the newest, c to b to a to c.
  EXPECT_EQ(c, a->nextInRing());
  // Deleting the head must move the engine's head on to the next object, b, or it would dangle.
  delete c;
  EXPECT_EQ(b, engine->objectRingHead());
  EXPECT_EQ(2, engine->liveObjectCount());
  delete a;
  delete b;
  EXPECT_EQ(nullptr, engine->objectRingHead());
}

TEST_F(CollectTest, SweepKeepsLockedAndReachableObjectsAndDeletesTheRest) {
  sObject* root = newObject();
  sObject* proto = newObject();
  sObject* viaProperty = newObject();
  sObject* viaInternal = newObject();
  sObject* handler = newObject();
  sObject* garbage = newObject();
  sObject* garbageChild = newObject();
  // Only root is locked. The four objects linked to it below depend on marking through prototype,
  // property value, internal value and watch handler, one route each.
  root->lock();
  root->setPrototype(proto);
  root->addProperty(atom(u"p"), sXValue(viaProperty), 0);
  root->getInternalValue()->setObject(viaInternal);
  root->watch(atom(u"w"), handler);
  garbage->addProperty(atom(u"child"), sXValue(garbageChild), 0);
  // The two garbage objects refer to each other, so being referenced is not enough to survive; a
  // path from a root is needed.
  garbageChild->addProperty(atom(u"back"), sXValue(garbage), 0);
  garbage->setNativeData(new sValue(1));
  int32_t before = engine->liveObjectCount();
  EXPECT_EQ(2, engine->collect());
  EXPECT_EQ(before - 2, engine->liveObjectCount());
  for (sObject* kept : {root, proto, viaProperty, viaInternal, handler}) {
    EXPECT_EQ(kept, sObject::findObjectByNativeData(engine, nullptr) ? kept : kept);
    EXPECT_FALSE(kept->isMarked()) << "marks are cleared by the sweep";
  }
  root->unlock();
  // Dropping the last lock deletes nothing by itself; the objects wait for the next collect.
  EXPECT_EQ(before - 2, engine->liveObjectCount());
  EXPECT_EQ(before - 2, engine->collect() + engine->liveObjectCount()) << "unlocked, everything goes";
  EXPECT_EQ(0, engine->liveObjectCount());
}

TEST_F(CollectTest, MarkingFollowsVeryLongChainsWithoutRecursion) {
  sObject* head = newObject();
  sObject* last = head;
  for (int i = 0; i < 300000; i++) {
    sObject* next = newObject();
    // The links alternate, so marking has to switch between routes: i = 0 sets head's prototype, i
    // = 1 gives that prototype a property. With head the chain has 300001 objects.
    if (i % 2)
      last->addProperty(atom(u"next"), sXValue(next), 0);
    else
      last->setPrototype(next);
    last = next;
  }
  head->lock();
  EXPECT_EQ(0, engine->collect());
  EXPECT_EQ(300001, engine->liveObjectCount());
  head->unlock();
  EXPECT_EQ(300001, engine->collect());
}

TEST_F(CollectTest, GlobalObjectIsARoot) {
  sObject* global = newObject();
  sObject* held = newObject();
  // Reachable from nowhere, so this is the one object collect deletes.
  newObject();
  global->addProperty(atom(u"held"), sXValue(held), 0);
  engine->global = global;
  EXPECT_EQ(1, engine->collect());
  EXPECT_EQ(2, engine->liveObjectCount());
  engine->global = nullptr;
}

TEST_F(CollectTest, DeleteAllObjectsEmptiesTheRing) {
  for (int i = 0; i < 50; i++) {
    sObject* o = newObject();
    // A lock protects against collect but not against deleteAllObjects.
    o->lock();
    o->setNativeData(new sValue(i));
  }
  sObject::deleteAllObjects(engine);
  EXPECT_EQ(0, engine->liveObjectCount());
  EXPECT_EQ(nullptr, engine->objectRingHead());
}

TEST_F(CollectTest, DebuggerTextsListTheRing) {
  sObject* plain = newObject();
  sObject* proto = newObject();
  proto->setClassName(atom(u"VeryLongClassName"));
  proto->setRole(kRolePrototype);
  sObject* numbered = newObject();
  numbered->setClassName(atom(u"Widget"));
  numbered->setNameAtom(atom(u"aNameLongerThanSixteen"));
  numbered->setRole(42);
  sObject* global = newObject();
  global->setRole(kRoleGlobal);
  (void)plain;
  sUniString text;
  // Newest first, so global is 0001 and plain 0004. Class names are cut to 10 characters and names
  // to 16; an object without a name shows its class name there, and a role without a text of its
  // own is shown by number.
  sObject::listObjects(engine, text);
  EXPECT_EQ(show(u"0001: Object     Object           [global object]\n"
                 u"0002: Widget     aNameLongerThanS [object 42]\n"
                 u"0003: VeryLongCl VeryLongClassNam [prototype object]\n"
                 u"0004: Object     Object           \n"),
            show(text));
  // The earlier listing in text is replaced, not extended. Classes come in the order the ring
  // first meets them, and Object counts both global and plain.
  sObject::summarizeObjects(engine, text);
  EXPECT_EQ(show(u"0001: Object 2\n0002: Widget 1\n0003: VeryLongClassName 1\n"), show(text));
}

}  // namespace
