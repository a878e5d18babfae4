// Test support for objects and dispatchers: a small engine implementing the
// hooks objects call (errors recorded in a list, a detached-object table,
// function objects for method rows), and a fixture that runs the value and
// atom steps and checks that every engine object made during a test is gone
// after it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "../values/ValueSteps.h"
#include "script/core/Allocator.h"
#include "script/core/Dispatcher.h"
#include "script/core/EngineHooks.h"
#include "script/core/Function.h"
#include "script/core/Object.h"

// A function object whose call runs a C++ callback (watch handlers,
// toString and valueOf in tests).
class TestScriptFunction : public sObject {
 public:
  using Body = void (*)(sObject* self, sObject* thisObject, sStaticArgs* arguments, sValue& result);
  TestScriptFunction(sEngineHooks* engine, Body body) : sObject(engine), body_(body) { setClassName(120); }
  bool isCallable() override { return true; }
  void call(sObject* thisObject, sStaticArgs* arguments, sValue& result) override {
    result.setUndefined();
    body_(this, thisObject, arguments, result);
  }
  int32_t calls = 0;
  sXValue memo;

 private:
  Body body_;
};

class TestEngine : public sEngineHooks {
 public:
  TestEngine() = default;
  ~TestEngine() override { sObject::deleteAllObjects(this); }

  uint32_t getFlavour() const override { return flavour; }
  int32_t raiseError(int32_t code, const sUniString& detail) override {
    errors.push_back({code, show(detail)});
    return 0;
  }
  sObject* getObjectPrototype() const override { return objectPrototype; }
  sObject* getGlobalObject() const override { return global; }
  sObject* getContextObject() const override { return context; }
  sDispatcher* findDispatcherByAtom(int32_t classAtom) override {
    auto it = dispatchers.find(classAtom);
    return it == dispatchers.end() ? nullptr : it->second;
  }
  sDispatcher* getMainGlobalDispatcher() const override { return mainGlobal; }
  sDispatcher* getExtraGlobalDispatcher() const override { return extraGlobal; }
  sObject* findDetachedObject(int32_t classAtom, int32_t role) override {
    auto it = detached.find({classAtom, role});
    return it == detached.end() ? nullptr : it->second;
  }
  void registerDetachedObject(int32_t classAtom, int32_t role, sObject* object) override {
    detached[{classAtom, role}] = object;
  }
  void unregisterDetachedObject(int32_t classAtom, int32_t role, sObject* object) override {
    auto it = detached.find({classAtom, role});
    if (it != detached.end() && it->second == object) detached.erase(it);
  }
  void resolveObjectValue(sValue& value, bool create) override {
    if (!value.isObject() || value.getObject()) return;
    int32_t role = value.getRole();
    int32_t classAtom = sDataPool::instance().intern(value.getText());
    sObject* found = nullptr;
    if (role == kRoleGlobal)
      found = global;
    else if (role == kRoleOrdinary)
      found = value.getNativeData() ? sObject::findObjectByNativeData(this, value.getNativeData()) : nullptr;
    else
      found = findDetachedObject(classAtom, role);
    if (!found && create) {
      found = new sObject(this);
      found->setClassName(classAtom);
      found->setRole(role);
      found->setNativeData(value.getNativeData());
    }
    if (found) value.setObject(found);
  }
  void pushValue(const sValue& value) override { pushed.push_back(sXValue(value)); }
  sObject* newNativeFunction(sDispatcher* classDispatcher, sPropertyInfo* member) override {
    return new sFunction(this, classDispatcher, member);
  }

  // Marks from the locked objects and sweeps, as the collector does.
  int32_t collect() {
    if (global) global->mark();
    sObject::markLockedObjects(this);
    return sObject::sweepObjects(this);
  }
  bool hasError(int32_t code) const {
    for (const auto& e : errors)
      if (e.first == code) return true;
    return false;
  }

  uint32_t flavour = kFlavourMozi;
  sObject* objectPrototype = nullptr;
  sObject* global = nullptr;
  sObject* context = nullptr;
  sDispatcher* mainGlobal = nullptr;
  sDispatcher* extraGlobal = nullptr;
  std::map<int32_t, sDispatcher*> dispatchers;
  std::map<std::pair<int32_t, int32_t>, sObject*> detached;
  std::vector<std::pair<int32_t, std::string>> errors;
  std::vector<sXValue> pushed;
};

// Starts the value and atom steps, gives each test an engine, and after the
// test checks that the engine, the atoms and every object went: the live
// count of the allocator is back where it was.
template <typename Engine>
class EngineSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = liveObjectCount();
    startScriptValues();
    startAtomTable();
    engine = new Engine();
  }
  void TearDown() override {
    delete engine;
    engine = nullptr;
    setCurrentFlavour(kFlavourMozi);
    stopAtomTable();
    stopScriptValues();
    EXPECT_EQ(baseline_, liveObjectCount()) << "engine objects leaked";
  }
  int32_t atom(const sUniChar* text) { return sDataPool::instance().internChars(text); }
  sObject* newObject() { return new sObject(engine); }

  Engine* engine = nullptr;

 private:
  int64_t baseline_ = 0;
};

using ObjectSteps = EngineSteps<TestEngine>;
