// A small native class bound through a member table: a property read and
// written through the dispatcher by its code, a live property, a property
// with a getter/setter function, a method, the call member, class members,
// catch-all members and the members made into properties on first use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectTestEngine.h"

namespace {

// Binds a native class to script objects through a member table and follows reads, writes and
// calls down to the native state. widget is an instance whose prototype, proto, carries the
// dispatcher, so a lookup that misses on widget reaches the table through proto. Rows with a
// function call it; property rows without one go to getProperty and putProperty with the row's
// code as the reason. Both ways find the WidgetState through the this value, and counters show
// whether an answer was stored or came from the native side.
constexpr uint32_t kSizeCode = fourCharCode("size");
constexpr uint32_t kLevelCode = fourCharCode("levl");

// The native side of a Widget, attached to an object with setNativeData. reasons keeps the calls
// of labelAccess in order, so a test notices an extra one.
class WidgetState : public sBase {
 public:
  int32_t size = 10;
  int32_t level = 1;
  int32_t grown = 0;
  sXValue label{sUniString(u"plain")};
  std::vector<uint32_t> reasons;
};

// The cast is unchecked, so the this object must carry a WidgetState; tests that make further
// Widget objects attach one as well.
WidgetState* stateOf(sCallContext* c) { return static_cast<WidgetState*>(c->thisValue->getNativeData()); }

// Getter and setter in one, told apart by the reason. The reason is noted before the branch, so a
// call with another one would show up in the list although it changes nothing.
void labelAccess(sCallContext* c) {
  WidgetState* s = stateOf(c);
  s->reasons.push_back(c->reason);
  if (c->reason == kReasonGet)
    c->result->assign(s->label);
  else if (c->reason == kReasonPut)
    s->label.assign(*c->arguments->get(0));
}

// Answers the running total and not the amount added: a call with 3 gives 3, and one with 4 after
// it would give 7. It needs one argument.
void grow(sCallContext* c) {
  WidgetState* s = stateOf(c);
  s->grown += c->arguments->get(0)->toInteger();
  c->result->setInteger(s->grown);
}

void callWidget(sCallContext* c) { c->result->setStringChars(u"called"); }
void constructWidget(sCallContext* c) { c->result->setStringChars(u"constructed"); }

// size is fetched once and then kept, while level and label are live and ask the native side at
// each read. kind has the constructor flag but not the class's name, so it is not the class's
// constructor and yet stays out of ordinary lookups. The empty name is the member used when the
// object itself is called.
const sNativeMember kWidgetRows[] = {
    {"size", kSizeCode, 0, nullptr},
    {"level", kLevelCode, kMemberLive, nullptr},
    {"label", 0, kMemberLive | kMemberKeepValue, labelAccess},
    {"grow", 1, kMemberMethod, grow},
    {"Widget", 0, kMemberConstructor | kMemberMethod, constructWidget},
    {"", 0, kMemberMethod, callWidget},
    {"count", 0, kMemberClassMember, nullptr},
    {"kind", 0, kMemberConstructor, nullptr},
    {nullptr, 0, 0, nullptr},
};

class WidgetDispatcher : public sDispatcher {
 public:
  WidgetDispatcher() {
    // The name comes first, since a table added to a dispatcher without a class name is ignored.
    addClassName(u"Widget");
    addTable(0, kWidgetRows);
  }
  // The count goes up with each call, so a read answered from a stored property leaves it as it
  // was.
  void getProperty(sCallContext* c) override {
    reads++;
    WidgetState* s = stateOf(c);
    if (c->reason == kSizeCode) c->result->setInteger(s->size);
    if (c->reason == kLevelCode) c->result->setInteger(s->level);
  }
  // Undefined becomes -1, a level that no test writes, which makes the undefined stored by a
  // deletion visible.
  void putProperty(sCallContext* c) override {
    writes++;
    WidgetState* s = stateOf(c);
    if (c->reason == kLevelCode)
      s->level = c->arguments->get(0)->isUndefined() ? -1 : c->arguments->get(0)->toInteger();
  }
  int reads = 0;
  int writes = 0;
};

class NativeClassTest : public ObjectSteps {
 protected:
  void SetUp() override {
    ObjectSteps::SetUp();
    widgets = new WidgetDispatcher();
    widgetAtom = atom(u"Widget");
    // The dispatcher is entered under the class atom before proto takes the prototype role,
    // because that role binds an object to the dispatcher of its class.
    engine->dispatchers[widgetAtom] = widgets;
    proto = newObject();
    proto->setClassName(widgetAtom);
    proto->setRole(kRolePrototype);
    widget = newObject();
    widget->setClassName(widgetAtom);
    widget->setPrototype(proto);
    state = new WidgetState();
    widget->setNativeData(state);
  }
  // The engine goes first, while the dispatcher that its table points to still exists. A new
  // engine takes its place so that the base TearDown does not meet a dangling pointer.
  void TearDown() override {
    delete engine;
    engine = new TestEngine();
    delete widgets;
    ObjectSteps::TearDown();
  }
  sXValue read(const sUniChar* name) {
    sXValue v;
    widget->get(atom(name), v);
    return v;
  }

  WidgetDispatcher* widgets = nullptr;
  int32_t widgetAtom = 0;
  sObject* proto = nullptr;
  sObject* widget = nullptr;
  WidgetState* state = nullptr;
};

TEST_F(NativeClassTest, PrototypeRoleBindsTheDispatcher) {
  EXPECT_EQ(widgets, proto->getDispatcher());
  // The row with the empty name does not count as a catch-all.
  EXPECT_FALSE(proto->hasCatchAll());
  EXPECT_EQ(nullptr, widget->getDispatcher());
  // Giving up the role drops the binding and with it widget's only way to the table.
  proto->setRole(kRoleOrdinary);
  EXPECT_EQ(nullptr, proto->getDispatcher());
  EXPECT_EQ(nullptr, widget->findProperty(atom(u"size"), false)) << "ordinary objects consult no members";
}

TEST_F(NativeClassTest, PropertyByCodeIsFetchedOnceOntoTheInstance) {
  EXPECT_EQ(0, widget->propertyCount());
  EXPECT_EQ(10, read(u"size").toNumber());
  state->size = 11;
  EXPECT_EQ(10, read(u"size").toNumber()) << "fetched values are kept";
  EXPECT_EQ(1, widgets->reads);
  sProperty* p = widget->findProperty(atom(u"size"), true);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(widget, p->owner) << "non-method members go onto the object the lookup began on";
  EXPECT_TRUE(p->flags & kPropFetched);
  // proto led to the row but receives no property, so a value fetched for one widget is not shared
  // with others of the same prototype.
  EXPECT_EQ(0, proto->propertyCount());
}

TEST_F(NativeClassTest, LivePropertyReadsAndWritesThroughTheDispatcher) {
  EXPECT_EQ(1, read(u"level").toNumber());
  state->level = 5;
  EXPECT_EQ(5, read(u"level").toNumber());
  // One dispatcher call for each of the two reads.
  EXPECT_EQ(2, widgets->reads);
  sProperty* p = widget->put(atom(u"level"), sValue(8), true);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(8, state->level);
  EXPECT_EQ(1, widgets->writes);
  EXPECT_TRUE(p->storedValue().isUndefined()) << "a live property keeps no value";
  // Deleting it stores undefined through the dispatcher first.
  EXPECT_TRUE(widget->deleteProperty(atom(u"level"), false));
  // putProperty turns undefined into -1, so the deletion did pass through the dispatcher.
  EXPECT_EQ(-1, state->level);
}

TEST_F(NativeClassTest, GetterAndSetterFunctionSeeTheirReasons) {
  EXPECT_EQ("plain", show(read(u"label").asString()));
  widget->put(atom(u"label"), sValue(u"fancy"), true);
  EXPECT_EQ("fancy", show(state->label.asString()));
  // Exactly one get and one put: storing did not read the old value first, and the checks on
  // state->label go past the property.
  EXPECT_EQ((std::vector<uint32_t>{kReasonGet, kReasonPut}), state->reasons);
  sProperty* p = widget->findProperty(atom(u"label"), true);
  EXPECT_EQ("fancy", show(p->storedValue().asString())) << "0x2000 keeps the last value";
}

TEST_F(NativeClassTest, MethodBecomesAFunctionPropertyOfThePrototype) {
  sXValue method = read(u"grow");
  ASSERT_TRUE(method.isObject());
  ASSERT_NE(nullptr, method.getObject());
  EXPECT_TRUE(method.getObject()->isCallable());
  sProperty* p = proto->findProperty(atom(u"grow"), true);
  ASSERT_NE(nullptr, p) << "methods go onto the object whose dispatcher has them";
  EXPECT_EQ(kNativeMethodFlags, p->flags);
  EXPECT_EQ(nullptr, widget->findProperty(atom(u"grow"), true));
  // The one read placed the function on proto, so a lookup from widget arrives at that same
  // property and makes no copy of its own.
  EXPECT_EQ(p, widget->lookupProperty(atom(u"grow")));
  sXValue three(3);
  sStaticArgs args(&three);
  sXValue result;
  // Takes the total from 0 to 3. The lock counts of 0 afterwards show that the call keeps no hold
  // on either object.
  method.getObject()->call(widget, &args, result);
  EXPECT_EQ(3, result.toNumber());
  EXPECT_EQ(3, state->grown);
  EXPECT_EQ(0u, widget->getLockCount());
  EXPECT_EQ(0u, method.getObject()->getLockCount());
}

TEST_F(NativeClassTest, CallingTheObjectUsesTheCallMember) {
  sXValue result;
  // Passing no arguments is fine here because callWidget does not look at them. The text tells the
  // call member from the constructor, which would answer otherwise.
  widget->call(widget, nullptr, result);
  EXPECT_EQ("called", show(result.asString()));
  EXPECT_TRUE(engine->errors.empty());
}

TEST_F(NativeClassTest, ClassMembersAndConstructorsAreHiddenFromOrdinaryLookup) {
  EXPECT_EQ(nullptr, widget->findProperty(atom(u"count"), false)) << "class members live on the constructor";
  EXPECT_EQ(nullptr, widget->findProperty(atom(u"kind"), false)) << "0x1000 needs class members allowed";
  sXValue v;
  // getIndex lets class members through, so it finds the name that findProperty has just refused.
  EXPECT_NE(nullptr, widget->getIndex(atom(u"kind"), v));
  EXPECT_TRUE(engine->errors.empty());
}

TEST_F(NativeClassTest, InstantiateMembersAddsTheInstanceMembers) {
  sObject* o = newObject();
  o->setClassName(widgetAtom);
  o->setNativeData(new WidgetState());
  // Five of the eight rows become properties; the constructor Widget, the call member with the
  // empty name and the class member count are left out.
  o->instantiateMembers(widgets);
  std::vector<std::string> names;
  for (int32_t i = 0; i < o->propertyCount(); i++)
    names.push_back(show(sDataPool::instance().getName(o->propertyAt(i)->atom)));
  EXPECT_EQ((std::vector<std::string>{"size", "level", "label", "grow", "kind"}), names);
  o->instantiateMembers(widgets);
  EXPECT_EQ(5, o->propertyCount()) << "members already there are not added twice";
  o->removeProperties(2);
  EXPECT_EQ(5, o->propertyCount()) << "native properties survive every clearing level";
}

TEST_F(NativeClassTest, ListedNamesOfAPrototypeIncludeTheDispatcherNames) {
  sVector atoms;
  proto->addProperty(atom(u"extra"), sValue(1), 0);
  // The dispatcher's names come before the object's own. grow and kind are left out, while count
  // is listed although it is a class member.
  proto->collectPropertyNames(atoms);
  std::vector<std::string> names;
  for (int32_t i = 0; i < atoms.count(); i++)
    names.push_back(show(sDataPool::instance().getName(slotToAtom(atoms.at(i)))));
  EXPECT_EQ((std::vector<std::string>{"size", "level", "label", "count", "extra"}), names);
}

// Hands back the this value as it arrived, so the result shows whether and how it was converted.
void primitiveThis(sCallContext* c) { c->result->assign(*c->thisValue); }
// Text here and a number from answerSeven, so the result tells whether toString or valueOf was
// asked.
void answerName(sObject*, sObject*, sStaticArgs*, sValue& result) { result.setStringChars(u"as text"); }
void answerSeven(sObject*, sObject*, sStaticArgs*, sValue& result) { result.setInteger(7); }

TEST_F(NativeClassTest, PrimitiveThisFlagsConvertThisFirst) {
  // With the first flag alone this becomes the 7 of valueOf, with kMemberStringThis added the text
  // of toString, and without flags the object itself arrives.
  const sNativeMember rows[] = {
      {"asNumber", 0, kMemberPrimitiveThis, primitiveThis},
      {"asString", 0, kMemberPrimitiveThis | kMemberStringThis, primitiveThis},
      {"asObject", 0, 0, primitiveThis},
      {nullptr, 0, 0, nullptr},
  };
  sDispatcher things;
  things.addClassName(u"Thing");
  things.addTable(0, rows);
  int32_t thingAtom = atom(u"Thing");
  engine->dispatchers[thingAtom] = &things;
  sObject* thingProto = newObject();
  thingProto->setClassName(thingAtom);
  thingProto->setRole(kRolePrototype);
  sObject* thing = newObject();
  thing->setPrototype(thingProto);
  thing->addProperty(kAtomToString, sXValue(new TestScriptFunction(engine, answerName)), 0);
  thing->addProperty(kAtomValueOf, sXValue(new TestScriptFunction(engine, answerSeven)), 0);
  sXValue v;
  thing->get(atom(u"asNumber"), v);
  EXPECT_EQ(7, v.toNumber());
  thing->get(atom(u"asString"), v);
  EXPECT_EQ("as text", show(v.asString()));
  thing->get(atom(u"asObject"), v);
  EXPECT_EQ(thing, v.getObject());
  // things is local while the engine lives on until TearDown, so the table entry and the objects
  // that lead to it have to go before the test ends. thing is deleted before the prototype it
  // points to.
  engine->dispatchers.erase(thingAtom);
  delete thing;
  delete thingProto;
}

TEST_F(NativeClassTest, GlobalObjectFindsMethodsForTheInterpreter) {
  sObject* global = newObject();
  global->setClassName(widgetAtom);
  global->setRole(kRoleGlobal);
  global->setNativeData(new WidgetState());
  EXPECT_EQ(nullptr, global->findProperty(atom(u"size"), false))
      << "a global without catch-all relies on instantiated members";
  // lookupProperty brings in a method on demand where findProperty finds nothing. No prototype is
  // involved, so the function lands on global itself, and the next lookup returns that property.
  sProperty* p = global->lookupProperty(atom(u"grow"));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(global, p->owner);
  EXPECT_EQ(p, global->lookupProperty(atom(u"grow")));
  EXPECT_EQ(nullptr, global->lookupProperty(atom(u"size"))) << "only methods";
}

// ---- Catch-all members ----

void nameCatchAll(sCallContext* c) {
  const sUniString& name = c->name->getText();
  // Leaving the result undefined is how a name is refused: on the test call it makes the lookup
  // fail, so other gets no property.
  if (name.charAt(0) != u'x') return;  // only names beginning with 'x' exist
  // What the test call answers only has to be something other than undefined; the value itself
  // comes from a later call with another reason.
  c->result->setStringChars(c->reason == kReasonTest ? u"yes" : u"by name");
}
// Sets a result in any case, so no index is refused; 3 gives 6.
void indexCatchAll(sCallContext* c) { c->result->setNumber(c->name->toNumber() * 2); }

const sNativeMember kBagRows[] = {
    {".name", 0, 0, nameCatchAll},
    {".index", 0, 0, indexCatchAll},
    {"fixed", 0, 0, nullptr},
    {nullptr, 0, 0, nullptr},
};

TEST_F(NativeClassTest, CatchAllMembersAnswerNamesTheirTestCallAccepts) {
  sDispatcher bags;
  bags.addClassName(u"Bag");
  bags.addTable(0, kBagRows);
  int32_t bagAtom = atom(u"Bag");
  engine->dispatchers[bagAtom] = &bags;
  sObject* bag = newObject();
  bag->setClassName(bagAtom);
  // A global consults its dispatcher in findProperty when the class has catch-all rows, which the
  // Widget class lacks.
  bag->setRole(kRoleGlobal);
  ASSERT_TRUE(bag->hasCatchAll());
  struct Case {
    const sUniChar* name;
    bool found;
    const char* text;
  };
  // 1.5 is no index, so it falls to the name member, which refuses it for not beginning with x. x1
  // contains a digit but is a name all the same.
  const Case cases[] = {
      {u"xray", true, "by name"}, {u"other", false, ""},    {u"3", true, "6"},
      {u"1.5", false, ""},        {u"x1", true, "by name"},
  };
  for (const Case& c : cases) {
    sProperty* p = bag->findProperty(atom(c.name), false);
    EXPECT_EQ(c.found, p != nullptr) << show(c.name);
    if (!p) continue;
    sXValue v;
    p->getValue(bag, v);
    EXPECT_EQ(c.text, show(v.asString())) << show(c.name);
    // The property bears the name that was asked for and not that of the catch-all row.
    EXPECT_EQ(atom(c.name), p->atom);
  }
  // bags is local too, so its table entry and the object bound to it go before it does.
  engine->dispatchers.erase(bagAtom);
  delete bag;
}

}  // namespace
