// Workspaces: scope objects pushed over the call's variables, parameters and
// locals declared on first read, the global fallback, the assignment lookup,
// and the read and assignment caches (filled, emptied, never stale).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FunctionTestEngine.h"

namespace {

// A running function with parameters and locals, as the script function
// will answer them.
class NamedFunction : public sFunction {
 public:
  // The function's own name atom is 0; the lookups in these tests go by the two lists alone.
  NamedFunction(sEngineHooks* engine, std::vector<int32_t> parameters, std::vector<int32_t> locals)
      : sFunction(engine, 0), parameters_(std::move(parameters)), locals_(std::move(locals)) {}
  // The position found is also the position in the argument list. With one argument supplied, x at
  // 0 reads "one", while y at 1 lies beyond the list and reads undefined. A name that is not a
  // parameter gives -1.
  int32_t findParameter(int32_t atom) const override {
    for (size_t i = 0; i < parameters_.size(); i++)
      if (parameters_[i] == atom) return static_cast<int32_t>(i);
    return -1;
  }
  // Locals need no position, since they start as undefined whatever the arguments are.
  bool hasLocalName(int32_t atom) const override {
    for (int32_t l : locals_)
      if (l == atom) return true;
    return false;
  }

 private:
  std::vector<int32_t> parameters_;
  std::vector<int32_t> locals_;
};

// Each test gets a workspace for a function with three parameters and one local, called with a
// single argument. That covers both a supplied parameter and missing ones.
class WorkspaceTest : public FunctionSteps {
 protected:
  void SetUp() override {
    FunctionSteps::SetUp();
    global = newObject();
    engine->global = global;
    x = atom(u"x");
    y = atom(u"y");
    z = atom(u"z");
    local = atom(u"local");
    function = new NamedFunction(engine, {x, y, z}, {local});
    // The value and the list live on the heap so that the teardown can choose the order in which
    // they go.
    first = new sXValue(sUniString(u"one"));
    args = new sStaticArgs(first);
    workspace = new sWorkspace(engine, function, args);
    // Without it, a collection inside a test would free the workspace.
    workspace->lock();  // the running call's lock
  }
  void TearDown() override {
    // The workspace uses the list and the list points at the value, so they are deleted in that
    // order.
    delete workspace;  // before the argument list goes
    delete args;
    delete first;
    // Both pointers are cleared before the base teardown, so the engine does not keep objects that
    // are going away.
    engine->global = nullptr;
    engine->context = nullptr;
    FunctionSteps::TearDown();
  }

  sObject* global = nullptr;
  NamedFunction* function = nullptr;
  sWorkspace* workspace = nullptr;
  sXValue* first = nullptr;
  sStaticArgs* args = nullptr;
  int32_t x = 0, y = 0, z = 0, local = 0;
};

TEST_F(WorkspaceTest, ParametersAndLocalsAreDeclaredOnFirstRead) {
  struct Case {
    const char* what;
    // A position in the atoms array below, not an atom itself.
    int32_t atom;
    std::string value;
  };
  const Case cases[] = {
      {"supplied parameter", 0, "one"},
      {"parameter beyond the arguments", 1, "undefined"},
      {"last parameter", 2, "undefined"},
      {"local", 3, "undefined"},
  };
  const int32_t atoms[] = {x, y, z, local};
  for (const Case& c : cases) {
    int32_t a = atoms[c.atom];
    sObject* where = nullptr;
    sProperty* p = workspace->lookupName(a, where);
    ASSERT_NE(nullptr, p) << c.what;
    EXPECT_EQ(workspace, where) << c.what;
    EXPECT_EQ(workspace, p->owner) << c.what;
    // Unlike the indexes of an arguments object, declared variables also refuse deletion.
    EXPECT_EQ(static_cast<uint32_t>(kPropDontEnum | kPropDontDelete), p->flags & 0xFF) << c.what;
    EXPECT_EQ(c.value, show(read(workspace, p).toText())) << c.what;
    EXPECT_FALSE(workspace->deleteProperty(a, false)) << c.what << ": not deletable";
    sObject* again = nullptr;
    EXPECT_EQ(p, workspace->lookupName(a, again)) << c.what << ": declared once";
  }
  sVector names;
  workspace->collectPropertyNames(names);
  EXPECT_EQ(0, names.count()) << "none is enumerated";
  // The supplied parameter aliases the argument until detached.
  first->setInteger(4);
  sObject* where = nullptr;
  EXPECT_EQ(4, read(workspace, workspace->lookupName(x, where)).toInteger());
  // The detach copies the current value, 4, so the later 8 stays with the caller.
  workspace->detachArguments();
  first->setInteger(8);
  EXPECT_EQ(4, read(workspace, workspace->lookupName(x, where)).toInteger());
}

TEST_F(WorkspaceTest, UnknownNameFallsBackToTheGlobalObject) {
  int32_t g = atom(u"onGlobal");
  global->addProperty(g, sValue(3), 0);
  sObject* where = nullptr;
  sProperty* p = workspace->lookupName(g, where);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(global, where);
  EXPECT_EQ(3, read(global, p).toInteger());
  where = nullptr;
  // A miss still reports where the search ended, so callers must test the property and not the
  // object.
  EXPECT_EQ(nullptr, workspace->lookupName(atom(u"nowhere"), where));
  EXPECT_EQ(global, where);
  // A global workspace does not ask the global object again.
  sWorkspace* top = new sWorkspace(engine, nullptr, nullptr);
  // The name is still on the engine's global object, so a null answer shows that the global role
  // stops the fallback.
  top->setRole(kRoleGlobal);
  EXPECT_EQ(nullptr, top->lookupName(g, where));
  delete top;
}

TEST_F(WorkspaceTest, PushedScopeAnswersBeforeTheWorkspaceVariables) {
  sObject* where = nullptr;
  // This also puts x into the read cache. The pushes below have to drop that entry, or the
  // workspace's own x would be answered instead of the outer scope's.
  ASSERT_NE(nullptr, workspace->lookupName(x, where));  // declared on the workspace
  sObject* outer = newObject();
  sObject* inner = newObject();
  outer->addProperty(x, sValue(1), 0);
  inner->addProperty(y, sValue(2), 0);
  workspace->pushScope(outer);
  workspace->pushScope(inner);
  EXPECT_EQ(1u, outer->getLockCount());
  EXPECT_EQ(2, workspace->scopeDepth());
  struct Case {
    int32_t atom;
    sObject* object;
    int32_t value;
  };
  // The inner scope has no x, so the search moves on to the outer one before it reaches the
  // workspace.
  const Case cases[] = {{x, outer, 1}, {y, inner, 2}};
  for (const Case& c : cases) {
    sProperty* p = workspace->lookupName(c.atom, where);
    EXPECT_EQ(c.object, where) << name(c.atom);
    EXPECT_EQ(c.value, read(where, p).toInteger()) << name(c.atom);
    p = workspace->lookupNameForAssign(c.atom, where);
    EXPECT_EQ(c.object, where) << name(c.atom);
  }
  workspace->popScope();
  workspace->popScope();
  EXPECT_EQ(0u, outer->getLockCount());
  EXPECT_EQ(0u, inner->getLockCount());
  // The comma runs the lookup first and then compares the object it reported. An entry left from
  // the popped outer scope would fail here.
  EXPECT_EQ(workspace, (workspace->lookupName(x, where), where));
}

TEST_F(WorkspaceTest, AssignmentLookupAnswersTheWorkspaceOwnProperty) {
  sObject* where = nullptr;
  EXPECT_EQ(nullptr, workspace->lookupNameForAssign(atom(u"fresh"), where));
  // The workspace is reported even on a miss, and the miss itself is not cached.
  EXPECT_EQ(workspace, where);
  EXPECT_EQ(0, workspace->assignCache().count());
  sProperty* own = workspace->addProperty(atom(u"fresh"), sValue(1), 0);
  EXPECT_EQ(own, workspace->lookupNameForAssign(atom(u"fresh"), where));
  EXPECT_EQ(1, workspace->assignCache().count());
}

TEST_F(WorkspaceTest, CachesKeepThreeNewestFirstAndEmptyOnScopeChanges) {
  const sUniChar* texts[] = {u"a", u"b", u"c", u"d"};
  std::vector<sProperty*> props;
  for (const sUniChar* t : texts) props.push_back(global->addProperty(atom(t), sValue(1), 0));
  sObject* where = nullptr;
  // Four names meet three slots. Afterwards they hold d, a and b, so c is the one without an
  // entry.
  for (const sUniChar* t : texts) workspace->lookupName(atom(t), where);
  sLookupCache& cache = workspace->readCache();
  ASSERT_EQ(3, cache.count());
  EXPECT_EQ(props[3], cache.propertyAt(0)) << "the newest goes in front";
  EXPECT_EQ(props[0], cache.propertyAt(1));
  EXPECT_EQ(props[1], cache.propertyAt(2)) << "the oldest of the front ones dropped out";
  // A cache hit also has to report the object that holds the property.
  EXPECT_EQ(props[0], cache.find(atom(u"a"), where));
  EXPECT_EQ(global, where);

  sObject* scope = newObject();
  struct Step {
    const char* what;
    int32_t op;
  };
  // The order matters: the pop needs the scope pushed by the step before it. The scope is empty,
  // so a and x are still found past it.
  for (const Step& s : {Step{"push", 0}, Step{"pop", 1}, Step{"clear", 2}, Step{"mark", 3}}) {
    workspace->lookupName(atom(u"a"), where);
    workspace->lookupNameForAssign(x, where);
    // Only properties that exist are cached, so x is added before the lookup that must fill the
    // assignment cache.
    workspace->addProperty(x, sValue(0), 0);
    workspace->lookupNameForAssign(x, where);
    EXPECT_GT(cache.count(), 0) << s.what;
    EXPECT_GT(workspace->assignCache().count(), 0) << s.what;
    if (s.op == 0) workspace->pushScope(scope);
    if (s.op == 1) workspace->popScope();
    if (s.op == 2) workspace->clearLookupCaches();
    if (s.op == 3) {
      // This step comes last because the scope is no longer linked or locked, so the sweep may
      // free it, and nothing uses it afterwards.
      workspace->mark();
      sObject::markLockedObjects(engine);
      sObject::sweepObjects(engine);
    }
    EXPECT_EQ(0, cache.count()) << s.what;
    EXPECT_EQ(0, workspace->assignCache().count()) << s.what;
    // Removes x so that the next step can add it again.
    workspace->deleteProperty(x, true);
  }
}

TEST_F(WorkspaceTest, DeletedPropertyIsNeverAnsweredFromACache) {
  struct Case {
    const char* what;
    bool assign;
    bool onScope;
  };
  const Case cases[] = {
      {"read, global", false, false},
      {"read, scope", false, true},
      {"assign, scope", true, true},
  };
  for (const Case& c : cases) {
    int32_t v = atom(u"victim");
    sObject* holder = c.onScope ? newObject() : global;
    // The push empties the caches, so the entry made below is the only one when the count is
    // checked.
    if (c.onScope) workspace->pushScope(holder);
    holder->addProperty(v, sValue(1), 0);
    sObject* where = nullptr;
    sProperty* p = c.assign ? workspace->lookupNameForAssign(v, where) : workspace->lookupName(v, where);
    ASSERT_NE(nullptr, p) << c.what;
    sLookupCache& cache = c.assign ? workspace->assignCache() : workspace->readCache();
    // Asks the cache directly. It shows that the entry was really there, so the null answer after
    // the deletion comes from the stale check.
    EXPECT_EQ(p, cache.find(v, where)) << c.what;
    EXPECT_TRUE(holder->deleteProperty(v, false)) << c.what;
    EXPECT_EQ(nullptr, cache.find(v, where)) << c.what << ": the stale entry is not answered";
    EXPECT_EQ(0, cache.count()) << c.what << ": and is dropped";
    // Put back: a new property, found by the lookup and not by the old entry.
    sProperty* again = holder->addProperty(v, sValue(2), 0);
    EXPECT_EQ(again, c.assign ? workspace->lookupNameForAssign(v, where) : workspace->lookupName(v, where));
    EXPECT_EQ(again, cache.find(v, where)) << c.what;
    // Leaves nothing behind: a "victim" still on the global object could answer for the scope
    // cases that follow.
    holder->deleteProperty(v, true);
    if (c.onScope) workspace->popScope();
  }
}

TEST_F(WorkspaceTest, KrthContextObjectAnswersWithoutCaching) {
  // With this flavour, names that the workspace lacks go to the engine's context object instead of
  // the global one.
  engine->flavour = kFlavourKrth;
  sObject* context = newObject();
  engine->context = context;
  int32_t cv = atom(u"cv");
  context->addProperty(cv, sValue(5), 0);
  sObject* where = nullptr;
  sProperty* p = workspace->lookupName(cv, where);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(context, where);
  // What the context object answers is not remembered, so it is asked afresh on each lookup.
  EXPECT_EQ(0, workspace->readCache().count());
  EXPECT_EQ(nullptr, workspace->lookupName(atom(u"absent"), where));
  EXPECT_EQ(context, where) << "the context object when nothing is found";
  // The global workspace assigns on the context object.
  sWorkspace* top = new sWorkspace(engine, nullptr, nullptr);
  top->setRole(kRoleGlobal);
  EXPECT_EQ(p, top->lookupNameForAssign(cv, where));
  EXPECT_EQ(context, where);
  EXPECT_EQ(0, top->assignCache().count());
  delete top;
}

TEST_F(WorkspaceTest, CollectingAWorkspaceWithScopesFreesEverything) {
  sWorkspace* ws = new sWorkspace(engine, nullptr, nullptr);
  sObject* scope = newObject();
  scope->addProperty(x, sValue(1), 0);
  ws->pushScope(scope);
  ws->lock();
  engine->collect();
  // The single lock is the one taken by pushScope.
  EXPECT_EQ(1u, scope->getLockCount()) << "a linked scope survives";
  ws->unlock();
  // The scope is still locked when this collection starts, so only the workspace is counted. Its
  // lock goes with the workspace, too late for the scope to be freed in the same run.
  EXPECT_EQ(1, engine->collect()) << "the workspace goes and unlocks its scope";
  EXPECT_EQ(0u, scope->getLockCount());
  EXPECT_EQ(1, engine->collect()) << "the scope goes at the next collection";
  EXPECT_EQ(3, sObject::liveObjectCount(engine)) << "global, function and the fixture's workspace";
}

}  // namespace
