// Script functions and their workspaces: a function compiles source text
// (lexer, then compiler) into code kept in the compilation's token-stream
// bag, runs it in a runtime of the interpreter when called or constructed,
// defines the functions its code declares, and regenerates its source text.
// A workspace is the variable object of one call. Inner functions see their
// own variables, with and catch scopes and the globals: there are no
// closures in this language dialect.
#pragma once

#include <cstdint>

#include "script/core/Function.h"
#include "script/core/Workspace.h"
#include "script/javascript/TokenStream.h"

class sRunEngine;
class sArguments;

class jsFunction : public sFunction {
 public:
  // Compiles source text: with `wholeSource` the body text is a whole script,
  // otherwise the function is made from a parameter list and a body (the
  // Function constructor, registered methods). A text that does not compile
  // gives a function that holds the error.
  jsFunction(sRunEngine* engine, int32_t nameAtom, const sUniString& parameters, const sUniString& body,
             bool wholeSource);
  // The function of a function literal: the compiler's stream `streamIndex`
  // of the bag, with the body's token range in stream 0.
  jsFunction(jsTokenStreamBag* bag, int32_t streamIndex, int32_t sourceStart, int32_t sourceCount);
  ~jsFunction() override;

  sErrorInfo* getCompileError() override { return compileError_; }
  bool isCallable() override { return true; }
  const sUniString& getSourceText() override;
  const void* getCodeUnit() override { return code_; }
  void construct(sObject* newObject, sStaticArgs* arguments, sValue& result, bool calledAsFunction) override;
  void call(sObject* thisObject, sStaticArgs* arguments, sValue& result) override;
  void setDefaultThis(sObject* object) override { defaultThis_ = object; }
  void makePrototype(bool plain) override;
  int32_t findParameter(int32_t atom) const override;
  bool hasLocalName(int32_t atom) const override;
  bool lastResultWasReference() const override { return lastResultWasReference_; }

  void defineFunctions(sObject* target);
  void removeFunctions(sObject* target);
  // Renews this function and every function literal and declaration of its
  // code, however deep (sFunction::renew).
  void renewFunctions();

  jsTokenStream* code() const { return code_; }
  jsCodeUnit* unit() const { return code_ ? code_->unit() : nullptr; }
  sObject* getDefaultThis() const { return defaultThis_; }
  int32_t parameterCount() const;
  sRunEngine* runEngine() const;

 protected:
  void pushReferences(tsArray<sObject>& work) override;

 private:
  void takeStream(jsTokenStream* stream);
  void takeCompileError(const sErrorInfo& error);

  sUniString sourceText_;
  sErrorInfo* compileError_ = nullptr;
  jsTokenStream* code_ = nullptr;
  sObject* defaultThis_ = nullptr;
  int32_t sourceStart_ = 0;
  int32_t sourceCount_ = -1;
  bool lastResultWasReference_ = false;
  bool hasDeclaredFunctions_ = false;
};

// The variable object of one call, with the call's arguments object made on
// first use.
class jsWorkspace : public sWorkspace {
 public:
  jsWorkspace(sRunEngine* engine, jsFunction* function, sStaticArgs* arguments);
  ~jsWorkspace() override;

  sProperty* findProperty(int32_t atom, bool ownOnly) override;
  // The arguments object keeps the argument values once the call ends.
  void endCall();
  sArguments* argumentsObject() const { return argumentsObject_; }

 protected:
  void pushReferences(tsArray<sObject>& work) override;
  void beforeCollect() override;

 private:
  jsFunction* function_;
  sStaticArgs* arguments_;
  sArguments* argumentsObject_ = nullptr;
};
