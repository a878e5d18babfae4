// Function objects: natively implemented methods and constructors called
// through their class dispatcher, and the base of script functions, which
// answer the parameter and local names of their code.
#pragma once

#include <cstdint>

#include "script/core/Dispatcher.h"
#include "script/core/Object.h"

// Member flags a function object keeps beside the row's own.
constexpr uint32_t kFunctionPrototypeMade = 0x10000;
constexpr int32_t kAtomFunctionClass = 120;  // "Function"

class sFunction : public sObject {
 public:
  // A function object without native function (the script function's base).
  sFunction(sEngineHooks* engine, int32_t nameAtom);
  // The function object of a native method or constructor row.
  sFunction(sEngineHooks* engine, sDispatcher* classDispatcher, sPropertyInfo* member);
  ~sFunction() override;

  bool isCallable() override;
  void construct(sObject* newObject, sStaticArgs* arguments, sValue& result, bool calledAsFunction) override;
  void callAs(const sValue& thisValue, int32_t classAtom, sStaticArgs* arguments, sValue& result) override;
  void call(sObject* thisObject, sStaticArgs* arguments, sValue& result) override;
  // Makes the prototype object once (plain: without class name, name and
  // prototype role).
  virtual void makePrototype(bool plain);
  // Makes the function as new for the engine's current globals: every own
  // property and the prototype object go, and it inherits from the current
  // Function prototype (a function kept while the globals are made again).
  void renew();

  // The names of the code a workspace runs: the position of a parameter
  // name (-1 when none) and whether the name is a declared local. Script
  // functions answer them; a native function has neither.
  virtual int32_t findParameter(int32_t atom) const {
    (void)atom;
    return -1;
  }
  virtual bool hasLocalName(int32_t atom) const {
    (void)atom;
    return false;
  }
  // Whether the completion value of the last run was a reference (script
  // functions; a native function answers false).
  virtual bool lastResultWasReference() const { return false; }

  sDispatcher* getMemberDispatcher() const { return memberDispatcher_; }
  // The class dispatcher the member belongs to.
  sDispatcher* getClassDispatcher() const { return classDispatcher_; }
  sNativeFunction getNativeFunction() const { return native_; }
  uint32_t getMemberFlags() const { return memberFlags_; }

 private:
  // Raises the class-bound error naming the class and this function.
  void raiseWrongClass(int32_t classAtom);
  void adoptResult(sValue& result, sObject* newObject);

  sDispatcher* memberDispatcher_ = nullptr;
  sDispatcher* classDispatcher_ = nullptr;
  sNativeFunction native_ = nullptr;
  uint32_t memberFlags_ = 0;
};
