// The JavaScript engine: a run engine with the built-in classes registered,
// whose scripts compile with the lexer and compiler of this layer and run in
// the interpreter. The built-in class dispatchers are made once at library
// start and shared by every engine.
#pragma once

#include <cstdint>

#include "script/core/Engine.h"

class jsEngine : public sRunEngine {
 public:
  // Options: those of sEngine::create (kEngineDebuggerObject: the engine
  // has its own debugger object "$").
  explicit jsEngine(uint32_t options = 0);
  ~jsEngine() override;

  bool initGlobals() override;
  sFunction* compileFunction(int32_t nameAtom, const sUniString* parameters, const sUniString& body) override;
  void defineFunctions(sObject* function, sObject* target) override;
  void removeFunctions(sObject* function, sObject* target) override;
  void renewFunctions(sObject* function) override;
  void newArray(sStaticArgs* arguments, sValue& result) override;
  sObject* createWorkspace() override;
  void newErrorObject(sValue& result) override;
  sRegExp* getRegExp(const sValue& value) override;
  // The API objects; the Korrath one only in flavour krth, and the debug
  // one with the engine's breakpoint manager.
  sAPI* makeAPI(uint32_t code) override;
  // A new engine made by this one, with the same options.
  jsEngine* createEngine();

 private:
  uint32_t options_;
};

// The built-in classes, in their order of creation (library start): Object,
// Array, Math, Date, Function, Global, String, Number, Boolean, RegExp,
// Error. A class not built into this engine yet is null.
enum jsBuiltinClass {
  kClassObject,
  kClassArray,
  kClassMath,
  kClassDate,
  kClassFunction,
  kClassGlobal,
  kClassString,
  kClassNumber,
  kClassBoolean,
  kClassRegExp,
  kClassError,
  kBuiltinClassCount
};
// true makes the built-in class dispatchers, false deletes them.
void jsInitClasses(bool create);
sDispatcher* jsBuiltinDispatcher(jsBuiltinClass which);
