// The interpreter: one runtime per activation of compiled code (a script's
// top-level code or a function body) runs its code words on the engine's
// value stack. Names resolve through the activation's variable object;
// exceptions travel to the innermost try statement of this activation or of
// a caller, running finally parts on the way; errors the engine raises become
// error objects a script may catch, unless they are fatal.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/Engine.h"
#include "script/javascript/JsFunction.h"

class sWorkspace;
class sBreakpointInfo;

// A switch statement's value while its cases are compared.
struct jsCaseInfo {
  sXValue value;
};

// A try statement being run.
struct jsExceptionInfo {
  sXValue value;          // the exception caught (or to rethrow)
  int32_t handler = 0;    // the first catch clause, or the end
  int32_t endPc = 0;      // where the finally part (or RETHROW) stands
  int32_t resumePc = -1;  // where a jump out of the statement goes on after the finally part
  int32_t scopeDepth = 0;
  int32_t iteratorDepth = 0;
  int32_t caseDepth = 0;
  bool ended = false;
  bool caught = false;
  bool inFinally = false;
};

class jsRuntime : public sRuntime {
 public:
  // Without a variable object the code is top-level code: its variable
  // object is the debugger's frame, the function's default this, the
  // caller's variable object or the global object, the first there is.
  jsRuntime(jsFunction* function, sObject* variableObject, sObject* thisObject, sStaticArgs* arguments);
  ~jsRuntime() override;
  jsRuntime(const jsRuntime&) = delete;
  jsRuntime& operator=(const jsRuntime&) = delete;

  // Runs the code; the completion value goes into `result`. Answers whether
  // it was a reference before it was read.
  bool run(sValue& result);

  const sUniString& getSourceName() override;
  void mark() override;
  sUniString getCallText() override;
  sUniString getFunctionName() override;
  int32_t getLine() override { return line_; }

  // Whether a try statement of this activation can take an exception.
  bool hasHandler() const;
  sObject* variableObject() const { return scope; }

 private:
  // ---- The loop ----
  void execute(int32_t op, int32_t operand);
  bool handleStop();
  void throwValue(const sValue& value);
  jsExceptionInfo* handlerRecord() const;
  void land(jsExceptionInfo* record, const sValue& value);
  bool callerHasHandler() const;
  void debuggerStop(sBreakpointInfo* breakpoint);

  // ---- Values ----
  void makePrimitive(sXValue& value, bool stringHint = false);
  bool makeObject(sXValue& value, const sUniString& detail);
  sUniString holderDetail(sObject* holder, int32_t atom) const;

  // ---- Names and properties ----
  void symbol(int32_t atom, bool local);
  void propertyChain(sXValue& slot, sObject* holder, sProperty* property, int32_t atom);
  bool chainStep(sXValue& slot, sObject*& holder, sProperty*& property, int32_t& atom, int32_t nextAtom);
  void postIncrement(sXValue& slot, sObject* holder, sProperty* property, bool increment);
  sProperty* findName(int32_t atom, sObject*& holder);

  // ---- Operators ----
  sObject* memberFunction(sObject* object, int32_t atom, sXValue& holder);
  bool operatorMember(int32_t op, sXValue& left, sXValue& right);
  bool unaryMember(int32_t op, sXValue& operand);
  // Reads both operands; true when the word is done already (an operator
  // member answered, or the run stops).
  bool operandsAnswered(int32_t op);
  void binaryOperator(int32_t op);
  void equality(int32_t op);
  void assign();
  void compoundAssign(int32_t op);
  void increment(int32_t op);
  void typeOf();
  void deleteReference();
  void inOperator();
  void instanceOf();

  // ---- Calls ----
  // The `count` values under the top as a list, read from their references.
  bool takeOperands(int32_t count, sStaticArgs& list);
  void call(int32_t count, bool construct);
  void arrayLiteral(int32_t count);
  void constWord(int32_t atom);
  void declareConstants();

  sRunEngine* engine_;
  jsFunction* jsFunction_;
  jsTokenStream* code_;
  const int32_t* words_ = nullptr;
  int32_t size_ = 0;
  const tsArray<sXValue>* pool_ = nullptr;
  sExprStack& stack_;
  sWorkspace* workspace_ = nullptr;  // the variable object, when it is a workspace
  sStaticArgs* arguments_;
  sValue* result_ = nullptr;
  std::vector<jsCaseInfo*> cases_;
  std::vector<jsExceptionInfo*> exceptions_;
  int32_t entryDepth_ = 0;
  int32_t scopeEntry_ = 0;
  int32_t iteratorEntry_ = 0;
  int32_t pc_ = 0;
  int32_t line_ = 0;
  int32_t lastLine_ = 0;
  bool topLevel_ = false;
  bool stopped_ = false;
  bool escaped_ = false;
  bool convertOperands_ = true;
  // Whether the last expression statement's value was a reference.
  bool completionWasReference_ = false;
};
