// Test support for function objects: the objects tests' engine, with native
// method rows made into real function objects, a Function prototype and
// the engine's object factory.
#pragma once

#include "../objects/ObjectTestEngine.h"
#include "script/core/Arguments.h"
#include "script/core/Function.h"
#include "script/core/Workspace.h"

class FunctionTestEngine : public TestEngine {
 public:
  sObject* newNativeFunction(sDispatcher* classDispatcher, sPropertyInfo* member) override {
    return new sFunction(this, classDispatcher, member);
  }
  sObject* getFunctionPrototype() const override { return functionPrototype; }
  sObject* getFunctionConstructor() const override { return functionConstructor; }
  sObject* newObject(int32_t classAtom, sObject* constructor) override {
    made++;
    sObject* o = new sObject(this);
    o->setClassName(classAtom);
    o->setConstructorLink(constructor);
    return o;
  }
  sObject* functionPrototype = nullptr;
  sObject* functionConstructor = nullptr;
  int32_t made = 0;
};

class FunctionSteps : public EngineSteps<FunctionTestEngine> {
 protected:
  std::string name(int32_t a) { return show(sDataPool::instance().getName(a)); }
  // The property's value as read by the object.
  sXValue read(sObject* o, sProperty* p) {
    sXValue v;
    if (p) p->getValue(o, v);
    return v;
  }
};
