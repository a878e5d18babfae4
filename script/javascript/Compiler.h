// The compiler: reads the lexer's token words (stream 0 of the bag) by
// recursive descent and writes code words for the interpreter's stack
// machine, one code stream for the top-level code and one for every function
// literal. Constant operands are folded as the interpreter would compute
// them; statements end at ";", a line break, "}" or the end of the text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "script/core/UniString.h"
#include "script/core/Value.h"
#include "script/javascript/TokenStream.h"
#include "script/javascript/TokenWords.h"

class jsFunction;

// Limits: deeper nesting, larger code or more jumps out of finally parts are
// syntax errors, never an exhausted stack.
constexpr int32_t kMaxCompileNesting = 200;
constexpr int32_t kMaxCodeWords = 1 << 22;
// Option bits (flavour krth only; everything is allowed elsewhere).
constexpr uint32_t kOptionContinue = 0x01;
constexpr uint32_t kOptionSwitch = 0x02;
constexpr uint32_t kOptionTry = 0x04;
constexpr uint32_t kOptionLabels = 0x08;
// The syntax error of a text nested or growing beyond the limits.
constexpr int16_t kErrTooComplex = 37;

class jsCompiler {
 public:
  // The compiler of the bag's stream 0, for a script or function of that
  // name; `flavour` and `options` as the engine gives them.
  jsCompiler(const sUniString& name, jsTokenStreamBag* bag, uint32_t flavour, uint32_t options);
  ~jsCompiler();
  jsCompiler(const jsCompiler&) = delete;
  jsCompiler& operator=(const jsCompiler&) = delete;

  // Compiles the whole stream (a parameter list first when asked) and stores
  // the code as stream 1; true when the bag holds no error.
  bool compile(bool hasParameterList);

 private:
  struct Expr;
  struct Loop;
  struct Unwind;
  struct UnitState;

  // ---- Tokens ----
  bool next();
  int32_t peekKind() const;
  int32_t peekKindAt(int32_t index) const;
  int32_t skipGroup(int32_t index, int32_t open, int32_t close) const;
  int32_t nextSignificant(int32_t index) const;
  bool expect(int32_t kind);
  bool at(int32_t kind) const { return kind_ == kind; }
  sUniString tokenText(int32_t word) const;

  // ---- Errors ----
  void error(int32_t code, const sUniString& detail);
  void errorAtToken(int32_t code);
  bool failed() const { return bag_->hasError(); }
  bool enter();
  void leave() { depth_--; }

  // ---- Emission ----
  void emit(int32_t kind, int32_t operand = 0);
  int32_t emitJump(int32_t kind);
  int32_t here() const;
  void patch(int32_t jump, int32_t target);
  void patchAll(std::vector<int32_t>& jumps, int32_t target);
  void emitPendingLine();
  void append(const std::vector<int32_t>& words);

  // ---- Statements ----
  void statement();
  void statementEnd();
  void block();
  void varList(bool forHeader, int32_t& items);
  void constList();
  void ifStatement();
  void whileStatement();
  void doStatement();
  void forStatement();
  void switchStatement();
  void tryStatement();
  void jumpStatement(bool isContinue);
  void returnStatement();
  void withStatement();
  void importExportList();
  // The pool index of an expression's function value (-1 for a statement).
  int32_t functionLiteral(bool asStatement);
  void parameterList();
  bool optionAllows(uint32_t bit, int32_t word);
  Loop* pushLoop(bool isLoop);
  void popLoop(Loop* loop, int32_t breakTarget);
  void emitUnwind(size_t toDepth);
  bool tryFollowedByFinally(int32_t tryIndex) const;

  // ---- Expressions ----
  Expr comma();
  Expr assignment();
  Expr conditional();
  Expr binary(int32_t minLevel);
  Expr unary();
  Expr postfix();
  Expr primary();
  void postfixChain(Expr& e);
  void arguments(Expr& e, int32_t callKind);
  Expr arrayLiteral();
  Expr objectLiteral();
  Expr newExpression();
  Expr identifier(int32_t atom);
  Expr constant(const sValue& value, int32_t poolIndex);
  void materialize(Expr& e);
  void emitExpr(const Expr& e);
  void emitConstant(std::vector<int32_t>& code, const sValue& value, int32_t poolIndex);
  bool isUnitName(int32_t atom) const;

  jsTokenStreamBag* bag_;
  sUniString name_;
  uint32_t flavour_;
  uint32_t options_;
  const std::vector<int32_t>* tokens_ = nullptr;
  std::vector<int32_t> empty_;

  // The token being read.
  int32_t index_ = 0;    // of the next raw word
  int32_t current_ = 0;  // raw index of the current token
  int32_t word_ = 0;
  int32_t kind_ = kTokBad;
  int32_t operand_ = 0;
  int32_t line_ = -1;
  int32_t pendingLine_ = -1;
  bool lineBreak_ = true;
  bool endedByBlock_ = false;

  // The unit being compiled.
  jsCodeUnit* unit_ = nullptr;
  std::vector<int32_t>* code_ = nullptr;
  Loop* loops_ = nullptr;
  std::vector<Unwind> unwind_;
  int32_t blockDepth_ = 0;
  int32_t ifDepth_ = 0;
  int32_t noIn_ = 0;
  int32_t pendingLabel_ = 0;
  int32_t lastBraceLine_ = 0;
  int32_t lastBraceIndex_ = 0;
  int32_t depth_ = 0;
  bool stored_ = false;
  std::vector<int32_t> topCode_;
};

// Runs the lexer and the compiler over the bag's source; true when it holds
// no error afterwards.
bool jsCompileBag(jsTokenStreamBag* bag, const sUniString& name, bool hasParameterList, uint32_t flavour,
                  uint32_t options);
