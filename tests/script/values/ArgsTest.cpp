// Argument lists: sValues owns and deletes its values once, sStaticArgs
// borrows them, a missing argument reads as a shared undefined value that is
// reset on every read; and the value step's start and stop.
#include <gtest/gtest.h>

#include "ValueSteps.h"
#include "script/core/Allocator.h"

namespace {

// Checks who frees a value and what a read past the end returns, mostly by comparing
// liveObjectCount() around an inner scope. A baseline is taken, the lists die at the closing
// brace, and an equal count afterwards shows that deletes matched allocations. Reads go through
// get(), which hands out a usable pointer even where the list holds nothing. The ArgsTest cases
// run on the ValueSteps fixture, while the ValueStep cases use none and need the step to be
// stopped when they begin.
class ArgsTest : public ValueSteps {};

TEST_F(ArgsTest, AddFunctionsAppendOwnedValues) {
  sValues list;
  sValue* b = list.addBoolean(true);
  sValue* n = list.addNumber(2.5);
  sValue* s = list.addString(sUniString(u"three"));
  sValue original(u"four");
  sValue* v = list.addValue(original);
  ASSERT_EQ(4, list.count());
  EXPECT_EQ(b, list.get(0));
  EXPECT_EQ(n, list.get(1));
  EXPECT_EQ(s, list.get(2));
  EXPECT_EQ(v, list.get(3));
  EXPECT_TRUE(list.get(0)->getBoolean());
  EXPECT_EQ(2.5, list.get(1)->getNumber());
  EXPECT_EQ("three", show(list.get(2)->getText()));
  EXPECT_NE(&original, v) << "addValue stores a copy";
  EXPECT_TRUE(v->equals(original));
}

TEST_F(ArgsTest, MissingArgumentIsUndefinedAndResetOnEveryRead) {
  sValues list;
  list.addNumber(1);
  list.addNumber(2);
  // With two values stored, 2 is the first index past the end; the others lie further out or below
  // zero.
  const int32_t missing[] = {2, 5, -1, 1000000};
  for (int32_t index : missing) {
    sValue* arg = list.get(index);
    ASSERT_NE(nullptr, arg) << index;
    EXPECT_EQ(vtUndefined, arg->getType()) << index;
    // The write dirties the shared value, so without a reset in get() this text would show up as
    // the next missing argument.
    arg->setStringChars(u"written by a caller");
    EXPECT_EQ(vtUndefined, list.get(index)->getType()) << index << ": a later read is undefined again";
  }
  EXPECT_EQ(list.get(5), list.get(6)) << "one shared value serves every missing argument";
  EXPECT_EQ(2, list.count()) << "reading a missing argument adds nothing";
}

TEST_F(ArgsTest, EmptySlotReadsAsMissing) {
  sValues list;
  list.append(nullptr);
  EXPECT_EQ(vtUndefined, list.get(0)->getType());
}

TEST_F(ArgsTest, OwnedValuesAreDeletedWithTheList) {
  int64_t before = liveObjectCount();
  {
    sValues list;
    list.addNumber(1);
    list.addBoolean(false);
    list.addValue(sValue(3.0));
    // Only a lower bound holds here because the list's own storage may be counted too; the check
    // after the scope is exact.
    EXPECT_GE(liveObjectCount(), before + 3) << "three values (and the list's block)";
  }
  EXPECT_EQ(before, liveObjectCount());
}

TEST_F(ArgsTest, ValueHeldTwiceIsDeletedOnce) {
  int64_t before = liveObjectCount();
  {
    sValues list;
    sValue* v = list.addNumber(1);
    // Three slots now hold one pointer. One delete per slot would free it three times, so the list
    // has to recognise repeats.
    list.append(v);
    list.append(v);
    EXPECT_EQ(3, list.count());
  }
  EXPECT_EQ(before, liveObjectCount());
}

TEST_F(ArgsTest, StaticArgsBorrowTheirValues) {
  sValue* borrowed = new sValue(7.0);
  sValue* second = new sValue(u"second");
  // Taken after both allocations, so an equal count later means that neither value was freed.
  int64_t before = liveObjectCount();
  {
    sStaticArgs args(borrowed);
    ASSERT_EQ(1, args.count());
    EXPECT_EQ(borrowed, args.get(0));
    args.append(second);
    EXPECT_EQ(second, args.get(1));
    EXPECT_EQ(vtUndefined, args.get(2)->getType());
  }
  EXPECT_EQ(before, liveObjectCount()) << "the borrowed values survive";
  EXPECT_EQ(7.0, borrowed->getNumber());
  EXPECT_EQ("second", show(second->getText()));
  delete borrowed;
  delete second;
}

TEST_F(ArgsTest, StaticArgsOfNullStartEmpty) {
  // A null start value takes up no slot, so index 0 is already a missing argument.
  sStaticArgs args(nullptr);
  EXPECT_EQ(0, args.count());
  EXPECT_EQ(vtUndefined, args.get(0)->getType());
  sStaticArgs none;
  EXPECT_EQ(0, none.count());
}

TEST_F(ArgsTest, StaticArgsDeleteOnlyWhatTheyMade) {
  // This value lives on the stack, so a delete by the list would be invalid, not merely early.
  sValue borrowed(1.0);
  int64_t before = liveObjectCount();
  {
    sStaticArgs args(&borrowed);
    sValue* made = args.addNumber(2);
    args.addString(sUniString(u"x"));
    ASSERT_EQ(3, args.count());
    EXPECT_EQ(made, args.get(1));
    EXPECT_EQ(&borrowed, args.get(0));
  }
  EXPECT_EQ(before, liveObjectCount()) << "values made by add* go with the list, the borrowed one stays";
  EXPECT_EQ(1.0, borrowed.getNumber());
}

TEST_F(ArgsTest, StaticArgsBorrowFromAnOwningList) {
  int64_t before = liveObjectCount();
  {
    sValues owner;
    owner.addNumber(10);
    owner.addNumber(20);
    {
      // The view dies before its owner. If it deleted what it borrowed, the owner would be left
      // with dangling pointers and free them again.
      sStaticArgs view(owner.get(0));
      view.append(owner.get(1));
      EXPECT_EQ(20.0, view.get(1)->getNumber());
    }
    EXPECT_EQ(10.0, owner.get(0)->getNumber());
    EXPECT_EQ(20.0, owner.get(1)->getNumber());
  }
  EXPECT_EQ(before, liveObjectCount());
}

TEST_F(ArgsTest, SharedBlockIsNotDeletedByTheList) {
  sValue* v = new sValue(5.0);
  sVector other;
  {
    sValues list;
    list.append(v);
    // From here both vectors refer to one block, so the dying list must leave the value alive for
    // the read through other.
    other.assign(list);  // another vector shares the block
  }
  EXPECT_EQ(5.0, static_cast<sValue*>(static_cast<sBase*>(other.at(0)))->getNumber())
      << "a list whose block is shared deletes nothing";
  delete v;
}

TEST(ValueStep, StartAndStopAreBalancedAndRepeatable) {
  int64_t before = liveObjectCount();
  startScriptValues();
  startScriptValues();  // a second start does nothing
  // Measured after two starts and compared below with the count after a single start; equality
  // shows the second start allocated nothing.
  int64_t started = liveObjectCount();
  EXPECT_TRUE(scriptValuesStarted());
  stopScriptValues();
  EXPECT_FALSE(scriptValuesStarted());
  EXPECT_EQ(before, liveObjectCount());
  stopScriptValues();  // nothing to stop
  startScriptValues();
  EXPECT_EQ(started, liveObjectCount());
  stopScriptValues();
  EXPECT_EQ(before, liveObjectCount());
}

TEST(ValueStep, MissingArgumentAndConversionsWorkOutsideTheStep) {
  ASSERT_FALSE(scriptValuesStarted());
  sValues list;
  sValue* arg = list.get(3);
  ASSERT_NE(nullptr, arg);
  EXPECT_EQ(vtUndefined, arg->getType());
  arg->setNumber(4);
  EXPECT_EQ(vtUndefined, list.get(3)->getType());
  sValue t(true), u;
  EXPECT_EQ("true", show(t.asString()));
  EXPECT_EQ("undefined", show(u.asString()));
}

}  // namespace
