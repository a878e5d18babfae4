// Plain properties of script objects: adding, finding, writing and deleting,
// flags, length, prototype lookup, property order, watch handlers (also one
// that deletes the property it watches), roles, defaults and calls.
#include <gtest/gtest.h>

#include <vector>

#include "ObjectTestEngine.h"

namespace {

// Runs the property operations of sObject against a fresh TestEngine for each test, and reads the
// outcome back from the object, from the engine's error list or from its detached table. Objects
// made with newObject are mostly left alone: TearDown deletes the engine, whose destructor deletes
// its objects, and then compares the live count. Script callbacks are plain function pointers and
// cannot capture, so they report through the calls and memo fields of the TestScriptFunction they
// receive as self. Names go in as interned atoms, and come back as text where a test checks order.
class PropertiesTest : public ObjectSteps {
 protected:
  // Reads through get rather than from a property's stored value, so an alias is followed to the
  // value it stands for.
  double numberOf(sObject* o, const sUniChar* name) {
    sXValue v;
    o->get(atom(name), v);
    return v.toNumber();
  }
  // Keeps the order in which collectPropertyNames delivers the atoms, because the caller compares
  // the whole list and not a set.
  std::vector<std::string> names(sObject* o) {
    sVector atoms;
    o->collectPropertyNames(atoms);
    std::vector<std::string> out;
    for (int32_t i = 0; i < atoms.count(); i++)
      out.push_back(show(sDataPool::instance().getName(slotToAtom(atoms.at(i)))));
    return out;
  }
};

TEST_F(PropertiesTest, PutWithSearchFirstCopiesAPrototypePropertyOntoTheObject) {
  sObject* proto = newObject();
  sObject* o = newObject();
  o->setPrototype(proto);
  sProperty* inherited = proto->addProperty(atom(u"x"), sValue(1), 0);
  ASSERT_EQ(inherited, o->findProperty(atom(u"x"), false)) << "found through the prototype";
  EXPECT_EQ(nullptr, o->findProperty(atom(u"x"), true)) << "own only stops at the object";
  // The search that the last argument asks for finds x on proto, yet the write has to land on o.
  // Writing to the found property would change x for other objects that share the prototype.
  sProperty* own = o->put(atom(u"x"), sValue(2), true);
  ASSERT_NE(nullptr, own);
  EXPECT_NE(inherited, own);
  EXPECT_EQ(o, own->owner);
  EXPECT_EQ(2, numberOf(o, u"x"));
  EXPECT_EQ(1, numberOf(proto, u"x"));
  EXPECT_EQ(1, o->propertyCount());
}

TEST_F(PropertiesTest, ReadOnlyPropertyIgnoresWrites) {
  sObject* o = newObject();
  sProperty* p = o->addProperty(atom(u"k"), sValue(7), kPropReadOnly);
  // The existing property is returned although nothing was written, so a non-null answer from put
  // does not prove that the value was stored.
  EXPECT_EQ(p, o->put(atom(u"k"), sValue(8), true));
  EXPECT_EQ(p, o->putToProperty(p, sValue(9)));
  EXPECT_EQ(7, numberOf(o, u"k"));
}

TEST_F(PropertiesTest, DeletePropertyFollowsFlagsAndOwnership) {
  struct Case {
    const char* what;
    int16_t flags;
    bool onPrototype;
    bool force;
    bool answer;
    bool stillThere;
  };
  // The answer and the property's presence are separate facts. A name found only on the prototype
  // answers true and stays, since nothing of the object's own stood in the way. Force overrides
  // kPropDontDelete but not kPropPermanent.
  const Case cases[] = {
      {"plain own", 0, false, false, true, false},
      {"found only on the prototype", 0, true, false, true, true},
      {"own, not deletable", kPropDontDelete, false, false, false, true},
      {"own, not deletable, forced", kPropDontDelete, false, true, true, false},
      {"own, never removed, forced", kPropPermanent, false, true, false, true},
      {"absent", -2, false, false, true, false},
  };
  for (const Case& c : cases) {
    sObject* proto = newObject();
    sObject* o = newObject();
    o->setPrototype(proto);
    // The flags value -2 marks the row in which no property is added at all; the other rows choose
    // the receiver by onPrototype.
    if (c.flags != -2) (c.onPrototype ? proto : o)->addProperty(atom(u"p"), sValue(1), c.flags);
    EXPECT_EQ(c.answer, o->deleteProperty(atom(u"p"), c.force)) << c.what;
    // This search includes the prototype, which is why the second row still finds p after a
    // successful delete.
    EXPECT_EQ(c.stillThere, o->findProperty(atom(u"p"), false) != nullptr) << c.what;
  }
}

TEST_F(PropertiesTest, LengthFollowsTheLargestIndexEverAdded) {
  sObject* o = newObject();
  // The length is the largest index plus one: 0 gives 1, 5 gives 6, and 2 leaves it at 6. The
  // names x, -1 and 07 do not count as indexes; reading 07 as 7 would have made the length 8.
  for (const sUniChar* name : {u"0", u"5", u"2", u"x", u"-1", u"07"}) o->addProperty(atom(name), sValue(1), 0);
  EXPECT_EQ(6u, o->getLength());
  EXPECT_TRUE(o->removeProperty(o->findProperty(atom(u"5"), true)));
  EXPECT_EQ(6u, o->getLength()) << "removal does not shrink the length";
  // Adding one to this index would wrap a 32-bit length to 0, so the length stops at 0xFFFFFFFF.
  o->addProperty(atom(u"4294967295"), sValue(1), 0);
  EXPECT_EQ(0xFFFFFFFFu, o->getLength()) << "the largest index saturates instead of wrapping";
  // 4000000000 does not fit a signed 32-bit integer, and it is below the length already reached,
  // so the length must stay where it is.
  o->addProperty(sDataPool::instance().internNumber(4000000000.0), sValue(1), 0);
  EXPECT_EQ(0xFFFFFFFFu, o->getLength());
}

TEST_F(PropertiesTest, PlainFlagsAreSignExtended) {
  sObject* o = newObject();
  // As an int16_t, 0x8002 is negative, so widening it to the 32-bit flags sets the upper sixteen
  // bits as well. Code that compares whole flag words must allow for that; 6 in the next check has
  // its top bit clear and stays 6.
  EXPECT_EQ(0xFFFF8002u, o->addProperty(atom(u"a"), sValue(), static_cast<int16_t>(0x8002))->flags);
  EXPECT_EQ(0x0006u, o->declareProperty(atom(u"b"), 6)->flags);
}

TEST_F(PropertiesTest, NamesListInOrderOfAdditionOwnBeforeInherited) {
  sObject* proto = newObject();
  sObject* o = newObject();
  o->setPrototype(proto);
  proto->addProperty(atom(u"shared"), sValue(1), 0);
  proto->addProperty(atom(u"fromProto"), sValue(1), 0);
  o->addProperty(atom(u"zeta"), sValue(1), 0);
  o->addProperty(atom(u"alpha"), sValue(1), 0);
  o->addProperty(atom(u"hidden"), sValue(1), kPropDontEnum);
  o->addProperty(atom(u"method"), sValue(1), kPropMethod);
  o->addProperty(atom(u"ctor"), sValue(1), static_cast<int16_t>(kPropClassMember));
  // The name exists on both objects but may be listed only once, at the place where o added it,
  // between alpha and 7.
  o->addProperty(atom(u"shared"), sValue(1), 0);
  o->addProperty(atom(u"7"), sValue(1), 0);
  // hidden, method and ctor are left out because of their flags. The index name 7 gets no
  // precedence over the names added before it.
  EXPECT_EQ((std::vector<std::string>{"zeta", "alpha", "shared", "7", "fromProto"}), names(o));
}

TEST_F(PropertiesTest, AbsentNameRaisesErrorTwoOnlyOnGlobalAndContextObjects) {
  sObject* global = newObject();
  sObject* context = newObject();
  sObject* plain = newObject();
  engine->global = global;
  engine->context = context;
  struct Case {
    sObject* object;
    bool raises;
  };
  const Case cases[] = {{global, true}, {context, true}, {plain, false}};
  for (const Case& c : cases) {
    engine->errors.clear();
    // Starts as true so that the check for undefined proves get overwrote the value, and did not
    // merely leave it untouched.
    sXValue v(true);
    EXPECT_EQ(nullptr, c.object->get(atom(u"nowhere"), v));
    EXPECT_TRUE(v.isUndefined());
    ASSERT_EQ(c.raises ? 1u : 0u, engine->errors.size());
    if (c.raises) {
      EXPECT_EQ(2, engine->errors[0].first);
      EXPECT_EQ("nowhere", engine->errors[0].second);
    }
  }
  // The objects live until the engine's destructor deletes them, so the engine's pointers to them
  // are cleared first.
  engine->global = engine->context = nullptr;
}

TEST_F(PropertiesTest, GetIndexOfAnAbsentNameIsAnInternalError) {
  sObject* o = newObject();
  sXValue v;
  // Unlike get, which stays silent for a plain object, getIndex reports an absent name even here.
  EXPECT_EQ(nullptr, o->getIndex(atom(u"gone"), v));
  EXPECT_TRUE(engine->hasError(-33));
}

TEST_F(PropertiesTest, KrthFindsNamesIgnoringCase) {
  engine->flavour = kFlavourKrth;
  sObject* o = newObject();
  sProperty* p = o->addProperty(atom(u"Foo"), sValue(3), 0);
  // The spellings are different atoms, so comparing atoms alone would find only the first of them.
  for (const sUniChar* name : {u"Foo", u"foo", u"FOO", u"fOo"})
    EXPECT_EQ(p, o->findProperty(atom(name), false)) << show(name);
  EXPECT_EQ(atom(u"Foo"), p->atom) << "the property keeps its own name";
  EXPECT_EQ(p, o->put(atom(u"FOO"), sValue(4), true));
  EXPECT_EQ(1, o->propertyCount());
  // The flavour counts at the time of the lookup, not when the object was made: the same object
  // stops answering to FOO as soon as it changes.
  engine->flavour = kFlavourMozi;
  EXPECT_EQ(nullptr, o->findProperty(atom(u"FOO"), false)) << "other flavours match exactly";
}

TEST_F(PropertiesTest, AliasPropertyReadsAndWritesTheOutsideValue) {
  sObject* o = newObject();
  sXValue outside(5);
  // The property keeps the address of outside instead of a copy, so changes show in both
  // directions. The object therefore has to go before this local does, while other objects can
  // wait for TearDown.
  o->addAliasProperty(atom(u"a"), &outside, 0);
  EXPECT_EQ(5, numberOf(o, u"a"));
  o->put(atom(u"a"), sValue(6), true);
  EXPECT_EQ(6, outside.toNumber());
  outside.setInteger(7);
  EXPECT_EQ(7, numberOf(o, u"a"));
  delete o;  // before the outside value it aliases
}

// A watch handler receives the name, the old value and the new value, and what it leaves in result
// is stored in place of the new value. Here a write of 2 over 1 puts 1 in memo and stores 20.
void recordWatch(sObject* self, sObject*, sStaticArgs* arguments, sValue& result) {
  auto* f = static_cast<TestScriptFunction*>(self);
  f->calls++;
  EXPECT_EQ(3, arguments->count());
  f->memo.assign(*arguments->get(1));  // the old value
  result.setNumber(arguments->get(2)->toNumber() * 10);
}

TEST_F(PropertiesTest, WatchHandlerSeesOldAndNewAndReplacesTheValueUntilUnwatched) {
  sObject* o = newObject();
  auto* handler = new TestScriptFunction(engine, recordWatch);
  sProperty* p = o->addProperty(atom(u"w"), sValue(1), 0);
  o->watch(atom(u"w"), handler);
  EXPECT_TRUE(p->flags & kPropWatched);
  o->put(atom(u"w"), sValue(2), true);
  EXPECT_EQ(1, handler->calls);
  EXPECT_EQ(1, handler->memo.toNumber());
  EXPECT_EQ(20, numberOf(o, u"w"));
  o->unwatch(atom(u"w"));
  EXPECT_FALSE(p->flags & kPropWatched);
  // With the watch gone, 3 is stored as written and not as 30, and the call count stays at 1.
  o->put(atom(u"w"), sValue(3), true);
  EXPECT_EQ(1, handler->calls);
  EXPECT_EQ(3, numberOf(o, u"w"));
  // A property added after the watch starts watched.
  o->watch(atom(u"later"), handler);
  EXPECT_TRUE(o->addProperty(atom(u"later"), sValue(), 0)->flags & kPropWatched);
}

// Takes the name from argument 0 and deletes that property from the object being written, while
// put is still waiting for the handler. The 99 it returns has no property left to go to.
void deleteWatched(sObject* self, sObject* thisObject, sStaticArgs* arguments, sValue& result) {
  static_cast<TestScriptFunction*>(self)->calls++;
  int32_t name = sDataPool::instance().intern(arguments->get(0)->getText());
  EXPECT_TRUE(thisObject->deleteProperty(name, false));
  result.setInteger(99);
}

TEST_F(PropertiesTest, WatchHandlerMayDeleteThePropertyItWatches) {
  sObject* o = newObject();
  auto* handler = new TestScriptFunction(engine, deleteWatched);
  o->addProperty(atom(u"w"), sValue(1), 0);
  o->watch(atom(u"w"), handler);
  // The property is freed during the call, so put must not use its pointer afterwards. Callers
  // likewise have to go by the returned pointer, since one fetched before the write may be dead.
  EXPECT_EQ(nullptr, o->put(atom(u"w"), sValue(2), true)) << "the write went nowhere";
  EXPECT_EQ(1, handler->calls);
  EXPECT_EQ(nullptr, o->findProperty(atom(u"w"), false));
  EXPECT_EQ(0, o->propertyCount());
  EXPECT_EQ(0u, o->getLockCount()) << "the owner's lock during the call is released";
}

// Sets no result, so the handler answers undefined, which TestScriptFunction::call stored
// beforehand. The removal test uses this function only as a body that never runs.
void countWriteBack(sObject* self, sObject*, sStaticArgs* arguments, sValue&) {
  auto* f = static_cast<TestScriptFunction*>(self);
  f->calls++;
  f->memo.assign(*arguments->get(2));
}

TEST_F(PropertiesTest, WriteBackPropertyHearsOfChangesToTheObjectItHolds) {
  sObject* outer = newObject();
  sObject* inner = newObject();
  sProperty* holder = outer->addProperty(atom(u"inner"), sXValue(inner), kPropWriteBack);
  sXValue read;
  // After this read inner knows holder as its owner property. A later write to inner.x follows
  // that link to the watch on outer, whose handler gets inner itself as the new value.
  holder->getValue(outer, read);
  EXPECT_EQ(holder, inner->getOwnerProperty());
  auto* handler = new TestScriptFunction(engine, countWriteBack);
  outer->watch(atom(u"inner"), handler);
  inner->put(atom(u"x"), sValue(1), true);
  EXPECT_EQ(1, handler->calls);
  EXPECT_EQ(inner, handler->memo.getObject());
  // Removing the holder drops the link, so later writes reach nothing.
  EXPECT_TRUE(outer->deleteProperty(atom(u"inner"), false));
  EXPECT_EQ(nullptr, inner->getOwnerProperty());
  inner->put(atom(u"x"), sValue(2), true);
  EXPECT_EQ(1, handler->calls);
}

TEST_F(PropertiesTest, RemovePropertiesKeepsByLevel) {
  struct Case {
    int32_t mode;
    std::vector<std::string> kept;
  };
  // Each level removes more than the one before. Mode 0 takes plain and 12, mode 1 also takes
  // flagged, and mode 2 also takes fn, which has no flags and survives the lower modes because it
  // holds a function. The read-only and permanent properties outlast all three.
  const Case cases[] = {
      {0, {"ro", "perm", "fn", "flagged", "9"}},
      {1, {"ro", "perm", "fn", "9"}},
      {2, {"ro", "perm", "9"}},
  };
  for (const Case& c : cases) {
    sObject* o = newObject();
    auto* fn = new TestScriptFunction(engine, countWriteBack);
    o->addProperty(atom(u"plain"), sValue(1), 0);
    o->addProperty(atom(u"ro"), sValue(1), kPropReadOnly);
    o->addProperty(atom(u"perm"), sValue(1), kPropPermanent);
    o->addProperty(atom(u"fn"), sXValue(fn), 0);
    o->addProperty(atom(u"flagged"), sValue(1), kPropDontEnum);
    o->addProperty(atom(u"12"), sValue(1), 0);
    o->addProperty(atom(u"9"), sValue(1), kPropReadOnly);
    o->removeProperties(c.mode);
    std::vector<std::string> kept;
    for (int32_t i = 0; i < o->propertyCount(); i++)
      kept.push_back(show(sDataPool::instance().getName(o->propertyAt(i)->atom)));
    EXPECT_EQ(c.kept, kept) << c.mode;
    // Index 12 had raised the length to 13. With it gone the largest index left is 9, so the
    // length becomes 10, whereas removeProperty on a single property leaves the length alone.
    EXPECT_EQ(10u, o->getLength()) << "recomputed from the kept index names";
  }
}

TEST_F(PropertiesTest, RemoveIndexRangeRemovesOnlyIndexNamesInside) {
  sObject* o = newObject();
  for (const sUniChar* name : {u"0", u"1", u"2", u"3", u"x"}) o->addProperty(atom(name), sValue(1), 0);
  o->findProperty(atom(u"2"), true)->flags |= kPropDontDelete;
  // Only 1 goes: 2 carries kPropDontDelete, 0 and 3 lie outside the range, and x is not an index
  // name.
  o->removeIndexRange(1, 2);
  std::vector<std::string> left;
  for (int32_t i = 0; i < o->propertyCount(); i++)
    left.push_back(show(sDataPool::instance().getName(o->propertyAt(i)->atom)));
  EXPECT_EQ((std::vector<std::string>{"0", "2", "3", "x"}), left);
}

TEST_F(PropertiesTest, RemoveReferencesToEndsOnCyclesAndLongChains) {
  sObject* target = newObject();
  sObject* a = newObject();
  sObject* b = newObject();
  // a and b refer to each other, so the walk has to remember which objects it has visited or it
  // would never end.
  a->addProperty(atom(u"b"), sXValue(b), 0);
  b->addProperty(atom(u"a"), sXValue(a), 0);
  b->addProperty(atom(u"t"), sXValue(target), 0);
  a->addProperty(atom(u"t"), sXValue(target), kPropPermanent);
  // A chain longer than any recursion could walk.
  sObject* last = b;
  for (int i = 0; i < 200000; i++) {
    sObject* next = newObject();
    last->addProperty(atom(u"next"), sXValue(next), 0);
    last = next;
  }
  // The only reference at the far end of the chain, so its removal shows that the walk got through
  // all 200000 links.
  last->addProperty(atom(u"t"), sXValue(target), 0);
  a->removeReferencesTo(target);
  EXPECT_EQ(nullptr, b->findProperty(atom(u"t"), true));
  EXPECT_EQ(nullptr, last->findProperty(atom(u"t"), true));
  EXPECT_NE(nullptr, a->findProperty(atom(u"t"), true)) << "where removal is not allowed it stays";
}

TEST_F(PropertiesTest, RolesRegisterInTheDetachedTable) {
  int32_t widget = atom(u"Widget");
  sObject* first = newObject();
  first->setClassName(widget);
  EXPECT_EQ(widget, first->getNameAtom()) << "the first class sets the name";
  first->setRole(7);
  EXPECT_EQ(first, engine->findDetachedObject(widget, 7));
  sObject* second = newObject();
  second->setClassName(widget);
  // The table holds one object per pair of class and role, so this takes the entry from first.
  // TestEngine erases an entry only for the object registered in it, so first losing its role
  // cannot remove the entry of second.
  second->setRole(7);
  EXPECT_EQ(second, engine->findDetachedObject(widget, 7));
  EXPECT_EQ(0, first->getRole()) << "the earlier holder of the number is set back";
  // The class is part of the table's key, so a change of class has to move the registration, or
  // the object would still be found under Widget.
  second->setClassName(atom(u"Gadget"));
  EXPECT_EQ(nullptr, engine->findDetachedObject(widget, 7));
  EXPECT_EQ(second, engine->findDetachedObject(atom(u"Gadget"), 7));
  EXPECT_EQ(widget, second->getNameAtom()) << "the name stays once set";
  // Deletion has to take the entry out of the table, which would otherwise keep a pointer to a
  // dead object.
  delete second;
  EXPECT_TRUE(engine->detached.empty()) << "destruction leaves the role";
}

void answerText(sObject*, sObject*, sStaticArgs*, sValue& result) { result.setStringChars(u"as text"); }
void answerNumber(sObject*, sObject*, sStaticArgs*, sValue& result) { result.setInteger(42); }
// Answers with the function object itself, which is not a primitive value, so the conversion has
// to go on to the other method.
void answerObject(sObject* self, sObject*, sStaticArgs*, sValue& result) { result.setObject(self); }

TEST_F(PropertiesTest, DefaultValueTriesToStringAndValueOfByHint) {
  struct Case {
    TestScriptFunction::Body toString;
    TestScriptFunction::Body valueOf;
    bool stringHint;
    const char* expected;  // null: error 23
  };
  // The hint decides which method is asked first, and an object as answer passes the turn to the
  // other one. In the third row toString answers an object, so valueOf supplies 42; in the last
  // row both do, which ends in error 23 with the class name as detail.
  const Case cases[] = {
      {answerText, answerNumber, true, "as text"}, {answerText, answerNumber, false, "42"},
      {answerObject, answerNumber, true, "42"},    {answerText, answerObject, false, "as text"},
      {answerObject, answerObject, true, nullptr},
  };
  for (const Case& c : cases) {
    engine->errors.clear();
    engine->pushed.clear();
    sObject* o = newObject();
    o->setClassName(atom(u"Thing"));
    o->addProperty(kAtomToString, sXValue(new TestScriptFunction(engine, c.toString)), 0);
    o->addProperty(kAtomValueOf, sXValue(new TestScriptFunction(engine, c.valueOf)), 0);
    sXValue v(o);
    o->defaultValue(v, c.stringHint);
    if (c.expected) {
      EXPECT_EQ(c.expected, show(v.asString()));
      EXPECT_TRUE(engine->errors.empty());
    } else {
      EXPECT_TRUE(v.isUndefined());
      ASSERT_EQ(1u, engine->errors.size());
      EXPECT_EQ(23, engine->errors[0].first);
      EXPECT_EQ("Thing", engine->errors[0].second);
      EXPECT_EQ(1u, engine->pushed.size());
    }
    // Checked for the failing row too: a lock left on the object would keep it alive through later
    // collections.
    EXPECT_EQ(0u, o->getLockCount());
  }
}

TEST_F(PropertiesTest, CallAndConstructOfAPlainObjectRaiseErrors) {
  sObject* o = newObject();
  o->setNameAtom(atom(u"thing"));
  // Starts as 1 so that the undefined result shows that a failed call clears what the caller
  // passed in.
  sXValue result(1);
  o->call(nullptr, nullptr, result);
  EXPECT_TRUE(result.isUndefined());
  o->setClassName(kAtomEmpty);
  o->construct(nullptr, nullptr, result, false);
  ASSERT_EQ(2u, engine->errors.size());
  EXPECT_EQ(24, engine->errors[0].first);
  EXPECT_EQ("thing", engine->errors[0].second);
  EXPECT_EQ(22, engine->errors[1].first);
  // The two errors name the object differently: the failed call reports the name set above, while
  // construct reports Variable even though that name was set.
  EXPECT_EQ("Variable", engine->errors[1].second);
}

TEST_F(PropertiesTest, CallGoesToTheCallMemberOfThePrototypeChain) {
  sObject* proto = newObject();
  sObject* o = newObject();
  o->setPrototype(proto);
  proto->addProperty(kAtomCallMember, sXValue(new TestScriptFunction(engine, answerNumber)), kPropMethod);
  sXValue result;
  o->call(o, nullptr, result);
  EXPECT_EQ(42, result.toNumber());
  EXPECT_TRUE(engine->errors.empty());
}

TEST_F(PropertiesTest, CallMemberRunsOnTheCalledObjectWhateverTheCallersThis) {
  sObject* proto = newObject();
  sObject* o = newObject();
  sObject* caller = newObject();
  o->setPrototype(proto);
  TestScriptFunction* member =
      new TestScriptFunction(engine, [](sObject* self, sObject* thisObject, sStaticArgs*, sValue&) {
        static_cast<TestScriptFunction*>(self)->memo.setObject(thisObject);
      });
  proto->addProperty(kAtomCallMember, sXValue(member), kPropMethod);
  sXValue result;
  o->call(caller, nullptr, result);
  EXPECT_EQ(o, member->memo.getObject());
  // A null caller makes no difference: the member still runs on o.
  o->call(nullptr, nullptr, result);
  EXPECT_EQ(o, member->memo.getObject());
  EXPECT_TRUE(engine->errors.empty());
}

TEST_F(PropertiesTest, NativeDataIsOwnedAndReplaced) {
  sObject* o = newObject();
  sBase* first = new sValue(1);
  o->setNativeData(first);
  // Setting the same pointer again must not delete it, or the object would be left holding freed
  // memory.
  o->setNativeData(first);
  EXPECT_EQ(first, o->getNativeData()) << "the same instance again is kept";
  // The object deletes the value it replaces, so first must not be used from here on. A value that
  // was not deleted would show in the live count checked by TearDown.
  o->setNativeData(new sValue(2));
  EXPECT_EQ(o, sObject::findObjectByNativeData(engine, o->getNativeData()));
  o->getInternalValue()->setInteger(3);
  EXPECT_EQ(3, o->getInternalValue()->toNumber());
}

}  // namespace
