// Dispatchers and member tables: merging of tables per class and flavour,
// the later row winning, class members and hidden members, the parent
// fallback, member listings, run-time members and the call context's locks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ObjectTestEngine.h"

namespace {

// Feeds static member tables to dispatchers and checks what lookups and listings make of them.
// addTable merges rows into entries per class and flavour, findMember searches such an entry and
// then the parent dispatcher, and the listing calls filter the rows by their flags. A dispatcher
// needs its class name before a table is added, because the rows are filed under it. The last two
// tests leave tables aside and check the locks a call context holds and who deletes an attached
// object.
void nop(sCallContext*) {}
// Only the address counts: it lets a test tell which row supplied the function.
void other(sCallContext*) {}

// A row is name, code, flags and function, and a null name ends the table. The rows cover a plain
// member, one that is not enumerated, a method, a class member, the class's own name as
// constructor, and one that kDerivedRows hides.
const sNativeMember kBaseRows[] = {
    {"alpha", 1, 0, nullptr},
    {"beta", 2, kMemberDontEnum, nullptr},
    {"gamma", 0, kMemberMethod, nop},
    {"make", 0, kMemberClassMember | kMemberMethod, nop},
    {"Base", 0, kMemberConstructor | kMemberMethod, nop},
    {"shadowed", 3, 0, nullptr},
    {nullptr, 0, 0, nullptr},
};
// Repeats alpha with another code, flag and function so that a merge shows which row won; delta is
// found only here.
const sNativeMember kEcmaRows[] = {
    {"alpha", 11, kMemberReadOnly, other},
    {"delta", 4, 0, nullptr},
    {nullptr, 0, 0, nullptr},
};

class DispatcherTest : public ObjectSteps {
 protected:
  std::vector<std::string> atomNames(const sVector& atoms) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < atoms.count(); i++)
      out.push_back(show(sDataPool::instance().getName(slotToAtom(atoms.at(i)))));
    return out;
  }
};

TEST_F(DispatcherTest, ClassNamesAreInternedOnceAndReadSafelyOutOfRange) {
  sDispatcher d;
  d.addClassName(u"Base");
  d.addClassName(u"Alias");
  // A name given twice is kept once, so the count stays at 2 and index 2 is already out of range.
  d.addClassName(u"Base");
  ASSERT_EQ(2, d.classNameCount());
  EXPECT_EQ("Base", show(d.classNameAt(0)));
  EXPECT_EQ("", show(d.classNameAt(2)));
  EXPECT_EQ("", show(d.classNameAt(-1)));
  EXPECT_EQ(0, d.classAtomAt(5));
  EXPECT_TRUE(d.hasClassName(atom(u"Alias")));
  sDispatcher empty;
  empty.addTable(0, kBaseRows);
  EXPECT_EQ(nullptr, empty.findEntry(atom(u"Base"), 0)) << "no class name: the table is ignored";
}

TEST_F(DispatcherTest, AnyFlavourTableAbsorbsALaterFlavourTable) {
  sDispatcher d;
  d.addClassName(u"Base");
  d.addTable(0, kBaseRows);
  // The entry made for flavour 0 serves every flavour, so these rows are merged into it and no
  // second entry appears.
  d.addTable(kFlavourEcma, kEcmaRows);
  int32_t cls = atom(u"Base");
  sTableEntry* entry = d.findEntry(cls, kFlavourEcma);
  ASSERT_NE(nullptr, entry);
  for (uint32_t flavour : {kFlavourEcma, kFlavourMozi, kFlavourMicr, kFlavourKrth})
    EXPECT_EQ(entry, d.findEntry(cls, flavour)) << flavour;
  EXPECT_NE(nullptr, entry->index.lookup(atom(u"delta")));
  // The later row of a name wins: id, flags and function.
  sPropertyInfo* alpha = entry->index.lookup(atom(u"alpha"));
  ASSERT_NE(nullptr, alpha);
  EXPECT_EQ(11u, alpha->id);
  EXPECT_EQ(kMemberReadOnly, alpha->flags);
  EXPECT_EQ(&other, alpha->function);
  EXPECT_EQ(&d, alpha->dispatcher);
  EXPECT_NE(nullptr, entry->constructorMember) << "the class's own name is the constructor";
  // The constructor is kept apart from the index, so an ordinary lookup of the class's name does
  // not come upon it.
  EXPECT_EQ(nullptr, entry->index.lookup(cls));
}

TEST_F(DispatcherTest, KrthThenMoziGiveTwoEntries) {
  sDispatcher d;
  d.addClassName(u"Base");
  // There is no flavour 0 entry to absorb the tables, so each keeps its own. A request for Ecma,
  // which has no table here, is answered by the Mozi entry.
  d.addTable(kFlavourKrth, kEcmaRows);
  d.addTable(kFlavourMozi, kBaseRows);
  int32_t cls = atom(u"Base");
  sTableEntry* krth = d.findEntry(cls, kFlavourKrth);
  sTableEntry* mozi = d.findEntry(cls, kFlavourMozi);
  ASSERT_NE(nullptr, krth);
  ASSERT_NE(nullptr, mozi);
  EXPECT_NE(krth, mozi);
  EXPECT_EQ(mozi, d.findEntry(cls, kFlavourEcma));
  EXPECT_EQ(krth, d.findEntry(cls, kFlavourKrth));
  EXPECT_EQ(nullptr, d.findEntry(atom(u"Unknown"), kFlavourMozi));
}

TEST_F(DispatcherTest, FindMemberSkipsClassMembersAndCollectListsThem) {
  sDispatcher d;
  d.addClassName(u"Base");
  d.addTable(0, kBaseRows);
  int32_t cls = atom(u"Base");
  // The last argument picks the group that is searched: false finds ordinary members, true the
  // dedicated ones such as the constructor.
  EXPECT_EQ(nullptr, d.findMember(cls, engine, atom(u"make"), false));
  EXPECT_NE(nullptr, d.findMember(cls, engine, atom(u"alpha"), false));
  EXPECT_NE(nullptr, d.findMember(cls, engine, cls, true)) << "the constructor as a dedicated member";
  EXPECT_EQ(nullptr, d.findMember(cls, engine, atom(u"alpha"), true));
  tsArray<sPropertyInfo> infos;
  // The listing is wider than the lookup: beta and the class member make both appear, and only the
  // constructor row is missing.
  d.collectMemberInfos(cls, kFlavourMozi, infos);
  std::vector<std::string> listed;
  for (int32_t i = 0; i < infos.count(); i++) listed.push_back(show(sDataPool::instance().getName(infos.at(i)->atom)));
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma", "make", "shadowed"}), listed);
}

// The hidden row offers no member. It ends the search for shadowed before the parent's row of that
// name is reached.
const sNativeMember kDerivedRows[] = {
    {"shadowed", 0, kMemberHidden, nullptr},
    {"own", 5, 0, nullptr},
    {"ownMethod", 0, kMemberMethod, nop},
    {nullptr, 0, 0, nullptr},
};

TEST_F(DispatcherTest, DerivedDispatcherHidesAndInherits) {
  sDispatcher base;
  base.addClassName(u"Base");
  base.addTable(0, kBaseRows);
  sDispatcher derived(&base);
  derived.addClassName(u"Derived");
  derived.addTable(0, kDerivedRows);
  int32_t cls = atom(u"Derived");
  EXPECT_EQ(nullptr, derived.findMember(cls, engine, atom(u"shadowed"), false)) << "hidden: the parent is not asked";
  EXPECT_NE(nullptr, base.findMember(atom(u"Base"), engine, atom(u"shadowed"), false));
  // derived has no row for alpha, so the parent answers from the table of its own class, Base,
  // although Derived was asked for. The result names the dispatcher that holds the row.
  sPropertyInfo* inherited = derived.findMember(cls, engine, atom(u"alpha"), false);
  ASSERT_NE(nullptr, inherited);
  EXPECT_EQ(&base, inherited->dispatcher);

  sObject* o = newObject();
  o->setClassName(cls);
  sVector names;
  // Of the six base rows only alpha passes: beta is not enumerated, gamma and make are methods,
  // Base is the constructor and shadowed is hidden by derived.
  derived.listMemberNames(engine, sXValue(o), names);
  EXPECT_EQ((std::vector<std::string>{"alpha", "own"}), atomNames(names))
      << "inherited first; methods, not-enumerated, class-bound and hidden names left out";
  tsArray<sPropertyInfo> infos;
  derived.collectMemberInfos(cls, kFlavourMozi, infos);
  for (int32_t i = 0; i < infos.count(); i++) EXPECT_NE(atom(u"shadowed"), infos.at(i)->atom);
  sVector none;
  derived.listMemberNames(engine, sValue(3), none);
  EXPECT_EQ(0, none.count());
}

TEST_F(DispatcherTest, CatchAllRowsAreDedicated) {
  // These names become reserved atoms, found only when dedicated members are asked for. No row is
  // given for the number member, so its lookup stays null.
  const sNativeMember rows[] = {
      {".name", 0, 0, nop}, {".index", 0, 0, nop}, {"", 0, kMemberMethod, nop}, {nullptr, 0, 0, nullptr}};
  sDispatcher d;
  d.addClassName(u"Bag");
  int32_t cls = atom(u"Bag");
  EXPECT_FALSE(d.hasCatchAll(cls, kFlavourMozi));
  d.addTable(kFlavourMozi, rows);
  EXPECT_TRUE(d.hasCatchAll(cls, kFlavourMozi));
  EXPECT_TRUE(d.hasCatchAll(cls, kFlavourEcma)) << "through the mozi entry";
  EXPECT_NE(nullptr, d.findMember(cls, engine, kAtomNameMember, true));
  EXPECT_NE(nullptr, d.findMember(cls, engine, kAtomIndexMember, true));
  EXPECT_EQ(nullptr, d.findMember(cls, engine, kAtomNumberMember, true));
  EXPECT_NE(nullptr, d.findMember(cls, engine, kAtomCallMember, true));
  EXPECT_EQ(nullptr, d.findMember(cls, engine, kAtomNameMember, false));
}

// A class whose members are known only at run time.
class DynamicDispatcher : public sDispatcher {
 public:
  DynamicDispatcher() { addClassName(u"Dyn"); }
  // Accepts one name and refuses the rest with null. The row is a field and not a local, so the
  // pointer handed back outlives the call.
  const sNativeMember* findDynamicMember(const sValue& classNameValue, sEngineHooks*, const sValue& nameValue,
                                         void*) override {
    asked++;
    EXPECT_EQ("Dyn", show(classNameValue.getText()));
    if (!nameValue.getText().equals(u"runtime")) return nullptr;
    row = {"runtime", 9, 0, nullptr};
    return &row;
  }
  void listDynamicMemberNames(const sValue&, sEngineHooks*, tsArray<sUniString>& names) override {
    names.append(new sUniString(u"one"));
    names.append(new sUniString(u"two"));
  }
  int asked = 0;
  sNativeMember row{};
};

TEST_F(DispatcherTest, RunTimeMembersAreRegisteredAndListedNamesAreTheWholeAnswer) {
  DynamicDispatcher d;
  const sNativeMember rows[] = {{"fixed", 1, 0, nullptr}, {nullptr, 0, 0, nullptr}};
  d.addTable(0, rows);
  int32_t cls = atom(u"Dyn");
  sPropertyInfo* m = d.findMember(cls, engine, atom(u"runtime"), false);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(9u, m->id);
  EXPECT_EQ(m, d.findEntry(cls, 0)->index.lookup(atom(u"runtime"))) << "kept for good";
  sObject* o = newObject();
  o->setClassName(cls);
  sVector names;
  // fixed has a table row but is not listed: the names from listDynamicMemberNames replace those
  // of the table instead of adding to them.
  d.listMemberNames(engine, sXValue(o), names);
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), atomNames(names));
}

// Sees two locks on the this object, the test's own and the context's, and then throws, so the
// context has to let go while the stack unwinds.
void failing(sCallContext* context) {
  EXPECT_EQ(2u, context->thisValue->getObject()->getLockCount());
  throw std::runtime_error("native failure");
}

TEST_F(DispatcherTest, ContextLocksThisAndArgumentObjectsUntilReleasedEvenOnFailure) {
  sDispatcher d;
  sObject* self = newObject();
  sObject* arg = newObject();
  // With a lock of the test's own the count runs 1, 2, 1, so a context that released once too
  // often would show.
  self->lock();
  sXValue thisValue(self);
  sXValue argValue(arg);
  // Carries no object, so the context has nothing to lock for this argument and must pass over it.
  sXValue number(5);
  sStaticArgs args(&argValue);
  args.append(&number);
  sXValue result;
  try {
    sCallContext context(&d, engine, &thisValue, atom(u"m"), kReasonCall, &args, &result);
    EXPECT_EQ("m", show(context.name->getText()));
    EXPECT_EQ(1u, arg->getLockCount());
    thisValue.setUndefined();  // what the native does to the values does not matter
    thisValue.setObject(self);
    d.invoke(&context, failing);
    FAIL() << "the native function throws";
  } catch (const std::runtime_error&) {
  }
  // The context was destroyed on the way to the handler, so the counts are read only now: 2 - 1 =
  // 1 for self and 1 - 1 = 0 for arg.
  EXPECT_EQ(1u, self->getLockCount());
  EXPECT_EQ(0u, arg->getLockCount());
  self->unlock();
}

TEST_F(DispatcherTest, AttachedObjectIsDeletedOnlyWhenOwned) {
  // One value serves both blocks: the first dispatcher leaves it alive and the second deletes it,
  // so the test neither deletes it nor uses it afterwards.
  sValue* borrowed = new sValue(1);
  {
    sDispatcher d;
    d.setAttachedObject(borrowed, false);
    EXPECT_EQ(borrowed, d.getAttachedObject());
  }
  {
    sDispatcher d;
    d.setAttachedObject(borrowed, true);
  }  // deleted with the dispatcher; the leak check tells
}

}  // namespace
