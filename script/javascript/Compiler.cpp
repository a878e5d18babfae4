// The compiler: statements and expressions by recursive descent over the
// lexer's token words, at the operator precedence of ECMA-262 3rd edition
// (section 11), with constant folding, automatic semicolons (a line break,
// "}" or the end of the text ends a statement), jump chains patched once the
// target is known, and the unwinding that a jump out of a with, catch, try,
// finally, switch or for-in needs on its way out.
#include "script/javascript/Compiler.h"

#include <cmath>

#include "script/core/Atoms.h"
#include "script/core/Errors.h"
#include "script/javascript/JsFunction.h"
#include "script/javascript/Lexer.h"
#include "script/javascript/Operators.h"
#include "script/javascript/Platform.h"
#include "script/javascript/TokenWords.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// "get", "getter", "set" and "setter", the accessor words of other dialects.
constexpr int32_t kAtomGet = 136;
constexpr int32_t kAtomGetter = 137;
constexpr int32_t kAtomSetter = 139;
// Whole numbers from -8388608 to 8388607, the range of a signed 24-bit integer, travel inside the
// code word itself. emitConstant sends a number outside it, such as 9000000, to the constant pool
// instead.
constexpr int32_t kInlineMin = -8388608;
constexpr int32_t kInlineMax = 8388607;

bool isReservedKind(int32_t kind) { return kind >= kTokFirstReserved && kind <= kTokLastReserved; }
bool isSkippedKind(int32_t kind) {
  return kind == kTokNop || kind == kTokArgBegin || kind == kTokComment || kind == kTokEndOfLine;
}
bool isAssignmentKind(int32_t kind) {
  return (kind >= kTokFirstAssign && kind <= 26) || kind == kTokAssign || (kind >= 36 && kind <= kTokLastAssign);
}
bool isAccessorName(int32_t atom) { return atom >= kAtomGet && atom <= kAtomSetter; }

// Code that may change variables or properties when it runs.
bool hasSideEffects(const std::vector<int32_t>& code) {
  // The test covers the whole span from the first to the last assignment kind, which is wider than
  // isAssignmentKind. A needless true costs one extra kOpDereference word, while a missed side
  // effect would let a later operand change a value already chosen.
  for (int32_t w : code) {
    int32_t k = wordKind(w);
    if (k == kOpCall || k == kOpConstruct || k == kTokAssign || (k >= kTokFirstAssign && k <= kTokLastAssign) ||
        (k >= kTokPreInc && k <= kTokPostDec) || k == kTokDelete)
      return true;
  }
  return false;
}

// Code whose value is a reference still to be read.
bool leavesReference(const std::vector<int32_t>& code) {
  // The last word alone decides, because code runs as a stack machine and its final word makes the
  // value. For a.b the code ends in a kTokDotSymbol word, so it counts; for a + b it ends in the
  // operator, so it does not.
  if (code.empty()) return false;
  int32_t k = wordKind(code.back());
  return k == kTokSymbol || k == kOpLocalSymbol || k == kTokDotSymbol || k == kTokRBracket;
}

// Reads the reference an operand leaves when a later operand may change it.
void readBeforeLater(std::vector<int32_t>& code, bool laterHasSideEffects) {
  // For a + a++ the left code is the symbol a and the right code holds an increment, so the result
  // is a, dereference, a, post-increment, add: the old value is fetched before the increment runs.
  // For a + b nothing is inserted and the operator reads both references itself.
  if (laterHasSideEffects && leavesReference(code)) code.push_back(makeWord(kOpDereference, 0));
}

// The binary operators by precedence level (1 loosest) and their code words.
struct BinaryOperator {
  int32_t level;
  int32_t op;
};

// Level 0 means that the token is no binary operator, which ends the loop in binary. With
// inAllowed false the word "in" also gets level 0, so the first part of a for header stops in
// front of it and forStatement can see it.
BinaryOperator binaryOperatorOf(int32_t kind, bool inAllowed) {
  switch (kind) {
    case kTokOr:
      return {1, kTokOr};
    case kTokAnd:
      return {2, kTokAnd};
    case kTokBitOr:
      return {3, kTokBitOr};
    case kTokBitXor:
      return {4, kTokBitXor};
    case kTokBitAnd:
      return {5, kTokBitAnd};
    case kTokEq:
    case kTokNotEq:
    case kTokStrictEq:
    case kTokStrictNotEq:
      return {6, kind};
    case kTokLess:
    case kTokLessEq:
    case kTokGreater:
    case kTokGreaterEq:
      return {7, kind};
    case kTokInstanceof:
      return {7, kTokIdentifierInstanceof};
    case kTokIn:
      return inAllowed ? BinaryOperator{7, kTokIdentifierIn} : BinaryOperator{0, 0};
    case kTokShl:
    case kTokShr:
    case kTokUShr:
      return {8, kind};
    case kTokAdd:
    case kTokSub:
      return {9, kind};
    case kTokMul:
    case kTokDiv:
    case kTokMod:
      return {10, kind};
    default:
      return {0, 0};
  }
}

bool foldable(int32_t op) {
  // These four operators are left to run time even between two constants, so 1 === 1 compiles to
  // two integer words and the operator word. Adding an operator to binaryOperatorOf makes it
  // foldable unless it is listed here, and jsApplyBinary must then handle it.
  return op != kTokStrictEq && op != kTokStrictNotEq && op != kTokIdentifierIn && op != kTokIdentifierInstanceof;
}

// Sets the process-wide flavour to the compilation's for lexing and
// folding, and restores it afterwards.
class FoldingFlavour {
 public:
  // The setter hands back the previous flavour, which the destructor puts back on every way out of
  // the scope. Objects may nest, as they do when jsCompileBag calls compile, because they are
  // undone in reverse order. A copy would restore twice, hence the deleted copy operations.
  explicit FoldingFlavour(uint32_t flavour) : saved_(setCurrentFlavour(flavour)) {}
  ~FoldingFlavour() { setCurrentFlavour(saved_); }
  FoldingFlavour(const FoldingFlavour&) = delete;
  FoldingFlavour& operator=(const FoldingFlavour&) = delete;

 private:
  uint32_t saved_;
};

}  // namespace

// An expression's code, or its value while it is a constant.
struct jsCompiler::Expr {
  // Holds nothing while isConstant is set. Any method that joins the code of two expressions must
  // call materialize on them first, or a constant operand would vanish from the result.
  std::vector<int32_t> code;
  bool isConstant = false;
  sXValue value;
  int32_t poolIndex = -1;  // the literal's own pool entry while unchanged
  // Set by postfix and read by unary, which refuses a prefix increment or decrement of such a
  // value, as in ++a++. Methods that wrap the code in a further operation clear it.
  bool postIncrement = false;
};

// A loop, switch or labelled block that break and continue may leave.
struct jsCompiler::Loop {
  // Records form a chain from the innermost outwards. pushLoop allocates them and popLoop deletes
  // them; those still linked at the end are freed by functionLiteral or by the compiler's
  // destructor.
  Loop* outer = nullptr;
  int32_t label = 0;
  size_t unwindDepth = 0;  // the unwind entries around it
  bool isLoop = true;
  bool isSwitch = false;
  bool isForIn = false;
  // True for while and for-in, whose continue target lies before the body. A do or a three-part
  // for learns its target only after the body, so jumps wait in the continues list until then.
  bool continueKnown = false;
  int32_t continueTarget = 0;
  std::vector<int32_t> breaks;
  std::vector<int32_t> continues;
};

// What a jump leaving a construct must undo, innermost last.
struct jsCompiler::Unwind {
  // One entry stands for each construct open at the point being compiled. emitUnwind turns each
  // into the word that closes that construct at run time, so a new kind needs a case there too.
  enum Kind { kScope, kTry, kFinally, kForIn, kSwitch } kind;
  bool hasFinally = false;
};

// The state of the enclosing unit while a function literal is compiled.
struct jsCompiler::UnitState {
  // The pointers are borrowed: the outer unit, its code and its loops stay where they are while
  // the inner function is compiled, and are put back afterwards.
  jsCodeUnit* unit;
  std::vector<int32_t>* code;
  Loop* loops;
  std::vector<Unwind> unwind;
  int32_t blockDepth;
  int32_t ifDepth;
  int32_t noIn;
  int32_t pendingLabel;
};

// The option bits count only for kFlavourKrth; other flavours get all bits set, so optionAllows
// lets every construct through. A bag without stream 0 is read as an empty text. The new unit
// belongs to the compiler until compile hands it to the bag.
jsCompiler::jsCompiler(const sUniString& name, jsTokenStreamBag* bag, uint32_t flavour, uint32_t options)
    : bag_(bag), name_(name), flavour_(flavour), options_(flavour == kFlavourKrth ? options : 0xFFFFFFFFu) {
  jsTokenStream* stream0 = static_cast<jsTokenStream*>(bag_->getStream(0));
  tokens_ = stream0 ? &stream0->words() : &empty_;
  unit_ = new jsCodeUnit();
  unit_->name = pool().intern(name);
  unit_->wholeScript = 1;
  code_ = &topCode_;
}

jsCompiler::~jsCompiler() {
  // Once compile has stored the unit, the bag holds it and deleting it here would free it twice.
  if (!stored_) delete unit_;
  while (loops_) {
    Loop* outer = loops_->outer;
    delete loops_;
    loops_ = outer;
  }
}

// ---- Tokens ----

bool jsCompiler::next() {
  // Tells whether a LINE word was passed on the way to the current token. Automatic semicolons,
  // bare return, break and continue, and postfix ++ and -- depend on it, so it describes only the
  // gap just crossed and is cleared on each call.
  lineBreak_ = false;
  const int32_t size = static_cast<int32_t>(tokens_->size());
  while (index_ < size) {
    int32_t w = (*tokens_)[static_cast<size_t>(index_)];
    int32_t k = wordKind(w);
    index_++;
    if (k == kTokLine) {
      line_ = wordOperand(w);
      pendingLine_ = line_;
      lineBreak_ = true;
      continue;
    }
    if (isSkippedKind(k)) continue;
    // current_ is the index of the token itself and index_ the one after it. Setting index_ back
    // to a saved current_ and calling next() reads that token again, which varList relies on.
    current_ = index_ - 1;
    word_ = w;
    kind_ = k;
    operand_ = wordOperand(w);
    return true;
  }
  // At the end the position stays put, so further calls keep answering the end-of-stream token.
  current_ = size;
  word_ = kTokEndOfStream;
  kind_ = kTokEndOfStream;
  operand_ = 0;
  return false;
}

int32_t jsCompiler::peekKindAt(int32_t index) const {
  // An index outside the words reads as the end of the stream, so the look-ahead methods can step
  // past the last word without a test of their own.
  if (index < 0 || index >= static_cast<int32_t>(tokens_->size())) return kTokEndOfStream;
  return wordKind((*tokens_)[static_cast<size_t>(index)]);
}

// The raw word right after the current one.
int32_t jsCompiler::peekKind() const { return peekKindAt(index_); }

int32_t jsCompiler::nextSignificant(int32_t index) const {
  const int32_t size = static_cast<int32_t>(tokens_->size());
  while (index < size) {
    int32_t k = peekKindAt(index);
    if (k != kTokLine && !isSkippedKind(k)) return index;
    index++;
  }
  return size;
}

// The index after the group that opens at `index`.
int32_t jsCompiler::skipGroup(int32_t index, int32_t open, int32_t close) const {
  // The index must stand on the opening token. For { a { b } } c, started at 0, the depth runs 1,
  // 2, 1, 0 and the answer is 6, the index of c. Only the given pair is counted; a group that is
  // not closed gives the size.
  const int32_t size = static_cast<int32_t>(tokens_->size());
  int32_t depth = 0;
  for (; index < size; index++) {
    int32_t k = peekKindAt(index);
    if (k == open) depth++;
    if (k == close && --depth == 0) return index + 1;
  }
  return size;
}

bool jsCompiler::tryFollowedByFinally(int32_t braceIndex) const {
  // Looks ahead without consuming anything, over the try block and each catch with its parentheses
  // and block. The answer is needed before the try block is compiled, since a jump out of that
  // block must already choose between kOpGoFinally and kOpPopTry.
  int32_t i = skipGroup(braceIndex, kTokLBrace, kTokRBrace);
  for (;;) {
    i = nextSignificant(i);
    if (peekKindAt(i) != kTokCatch) break;
    i = nextSignificant(i + 1);
    if (peekKindAt(i) == kTokLParen) i = nextSignificant(skipGroup(i, kTokLParen, kTokRParen));
    if (peekKindAt(i) == kTokLBrace) i = skipGroup(i, kTokLBrace, kTokRBrace);
  }
  return peekKindAt(i) == kTokFinally;
}

sUniString jsCompiler::tokenText(int32_t word) const {
  int32_t kind = wordKind(word);
  int32_t operand = wordOperand(word);
  switch (kind) {
    case kTokSymbol:
      return pool().getName(operand);
    case kTokDotSymbol:
      return sUniString(u".") + pool().getName(operand);
    case kTokString:
    case kTokNumber:
    case kTokRegExp: {
      sXValue* entry = bag_->constantPool.at(operand);
      if (!entry) return sUniString();
      sXValue copy(*entry);
      return copy.asString();
    }
    case kTokInteger: {
      sXValue n(operand);
      return n.asString();
    }
    case kTokEndOfStream:
      return sUniString(u"<EOS>");
    default:
      if (isReservedKind(kind)) return pool().getName(kind - kReservedKindOffset);
      return sUniString(wordFormOf(kind).text);
  }
}

// ---- Errors ----

void jsCompiler::error(int32_t code, const sUniString& detail) {
  bag_->recordError(static_cast<int16_t>(code), line_, current_, detail);
}

void jsCompiler::errorAtToken(int32_t code) {
  // A reserved word where a name was wanted is reported as such.
  if (code == kErrNameExpected && isReservedKind(kind_)) code = kErrReservedWord;
  error(code, tokenText(word_));
}

bool jsCompiler::expect(int32_t kind) {
  // Consumes the token when it matches. Otherwise it reports the missing token, but only when no
  // error stands yet, so the first error is not followed by ones that merely result from it.
  // Callers stop on false.
  if (kind_ == kind) {
    next();
    return true;
  }
  if (!failed()) error(kErrMissingToken, tokenText(kind));
  return false;
}

bool jsCompiler::enter() {
  // The address of this local shows how far the machine stack has been used, so nesting is bounded
  // by both a count and the stack really left. Each true answer must be matched by one leave();
  // after false the depth is unchanged and leave() must not be called.
  char here = 0;
  if (depth_ >= kMaxCompileNesting || !platformStackRoom(&here)) {
    if (!failed()) error(kErrTooComplex, sUniString(u"nested too deeply"));
    return false;
  }
  depth_++;
  return true;
}

bool jsCompiler::optionAllows(uint32_t bit, int32_t word) {
  if (options_ & bit) return true;
  error(kErrExcludedConstruct, tokenText(word));
  return false;
}

// ---- Emission ----

void jsCompiler::emit(int32_t kind, int32_t operand) {
  // Once the limit is reached, further words are dropped and the error is recorded once. Code that
  // pushes straight into an expression's vector is measured later, when append adds it.
  if (code_->size() >= static_cast<size_t>(kMaxCodeWords)) {
    if (!failed()) error(kErrTooComplex, sUniString(u"code too large"));
    return;
  }
  code_->push_back(makeWord(kind, operand));
}

int32_t jsCompiler::emitJump(int32_t kind) {
  // The distance stays 0 until patch fills it in, so the returned index must be kept and patched
  // unless a jump to the very next word is wanted.
  emit(kind, 0);
  return static_cast<int32_t>(code_->size()) - 1;
}

// A jump to the current end lands on a LINE word that stands last.
int32_t jsCompiler::here() const {
  int32_t size = static_cast<int32_t>(code_->size());
  if (size > 0 && wordKind((*code_)[static_cast<size_t>(size - 1)]) == kTokLine) return size - 1;
  return size;
}

void jsCompiler::patch(int32_t jump, int32_t target) {
  // Distances count from the word after the jump: a jump at 4 to target 10 gets 5, and one at 12
  // back to 3 gets -10. Being relative, they stay right when code is built in a separate vector
  // and appended elsewhere, or when words are inserted in front. An index outside the code, such
  // as -1, is ignored.
  if (jump < 0 || jump >= static_cast<int32_t>(code_->size())) return;
  int32_t& w = (*code_)[static_cast<size_t>(jump)];
  w = makeWord(wordKind(w), target - (jump + 1));
}

void jsCompiler::patchAll(std::vector<int32_t>& jumps, int32_t target) {
  for (int32_t j : jumps) patch(j, target);
  jumps.clear();
}

void jsCompiler::emitPendingLine() {
  // -1 means that the current line is already written, so several statements on one line share a
  // single LINE word.
  if (pendingLine_ < 0) return;
  emit(kTokLine, pendingLine_);
  pendingLine_ = -1;
}

void jsCompiler::append(const std::vector<int32_t>& words) {
  // The words go in whole or not at all, so a block whose jumps reach across its own words is not
  // cut in the middle.
  if (code_->size() + words.size() > static_cast<size_t>(kMaxCodeWords)) {
    if (!failed()) error(kErrTooComplex, sUniString(u"code too large"));
    return;
  }
  code_->insert(code_->end(), words.begin(), words.end());
}

// ---- Compilation ----

bool jsCompiler::compile(bool hasParameterList) {
  FoldingFlavour flavour(flavour_);
  if (!failed()) {
    next();
    if (hasParameterList) {
      unit_->wholeScript = 0;
      parameterList();
    }
    while (!failed() && kind_ != kTokEndOfStream) {
      statement();
      if (failed()) break;
      statementEnd();
    }
    // The variables are known only after the whole text has been compiled, so the enter word is
    // put in front afterwards. For var a, b it refers to the pooled string "a,b". The last-line
    // word is inserted after it and so ends up first.
    if (!unit_->variables.empty()) {
      sUniString names;
      for (size_t i = 0; i < unit_->variables.size(); i++) {
        if (i) names.appendChar(u',');
        names.appendString(pool().getName(unit_->variables[i]));
      }
      topCode_.insert(topCode_.begin(), makeWord(kTokEnter, bag_->appendString(names)));
    }
  }
  int32_t lastLine = line_ < 0 ? 0 : line_;
  topCode_.insert(topCode_.begin(), makeWord(kOpLastLine, lastLine + (unit_->wholeScript ? 1 : 0)));
  // The unit and its code are stored even after an error, so the bag owns the unit in either case
  // and only the return value tells success.
  bag_->addTokenStream(unit_, topCode_, 1);
  stored_ = true;
  return !failed();
}

// ---- Statements ----

void jsCompiler::statementEnd() {
  // Runs after statement(), which stops in front of the semicolon. Without one, a line break, a
  // closing brace, the end of the text or a statement that ended in a block is enough. The block
  // flag is cleared each time so that it excuses only the statement just finished.
  if (kind_ == kTokSemicolon) {
    next();
  } else if (!lineBreak_ && kind_ != kTokRBrace && kind_ != kTokEndOfStream && !endedByBlock_) {
    if (!failed()) error(kErrMissingToken, sUniString(u";"));
  }
  endedByBlock_ = false;
}

jsCompiler::Loop* jsCompiler::pushLoop(bool isLoop) {
  Loop* loop = new Loop();
  loop->outer = loops_;
  // The waiting label goes to this record and is cleared, so a loop nested in the body does not
  // take it as well. Unwind entries pushed after this point lie inside the construct, from index
  // unwindDepth upwards.
  loop->label = pendingLabel_;
  loop->unwindDepth = unwind_.size();
  loop->isLoop = isLoop;
  pendingLabel_ = 0;
  loops_ = loop;
  return loop;
}

void jsCompiler::popLoop(Loop* loop, int32_t breakTarget) {
  // Breaks are patched in the code vector that is current now, so it must be the one they were
  // written to. Waiting continue jumps are not handled here; the caller patches them first.
  patchAll(loop->breaks, breakTarget);
  loops_ = loop->outer;
  delete loop;
}

void jsCompiler::emitUnwind(size_t toDepth) {
  // Writes the closing words from the innermost entry outwards, leaving toDepth entries open: with
  // three entries and toDepth 1, entries 2 and 1 are closed. The list itself is not shortened,
  // because the code after the jump still lies inside those constructs.
  for (size_t i = unwind_.size(); i > toDepth; i--) {
    const Unwind& u = unwind_[i - 1];
    switch (u.kind) {
      case Unwind::kScope:
        emit(kOpPopScope);
        break;
      case Unwind::kTry:
        emit(u.hasFinally ? kOpGoFinally : kOpPopTry);
        break;
      case Unwind::kFinally:
        emit(kOpPopTry);
        break;
      case Unwind::kForIn:
        emit(kOpPopIterator);
        break;
      case Unwind::kSwitch:
        emit(kOpEndCase);
        break;
    }
  }
}

void jsCompiler::statement() {
  if (!enter()) return;
  struct Leave {
    jsCompiler* c;
    ~Leave() { c->leave(); }
  } leaveGuard{this};
  emitPendingLine();
  // A label: an identifier right before ":".
  if (kind_ == kTokSymbol && peekKind() == kTokColon) {
    if (flavour_ == kFlavourEcma) {
      error(kErrExcludedConstruct, sUniString(u"\"label:\""));
      return;
    }
    if (!(options_ & kOptionLabels)) {
      error(kErrExcludedConstruct, sUniString(u"label:"));
      return;
    }
    // The name waits here for pushLoop to collect. Before a statement of a kind other than the
    // five tested below it is dropped.
    pendingLabel_ = operand_;
    next();
    next();
  }
  const int32_t kind = kind_;
  const bool takesLabel =
      kind == kTokLBrace || kind == kTokWhile || kind == kTokDo || kind == kTokFor || kind == kTokSwitch;
  if (!takesLabel) pendingLabel_ = 0;
  switch (kind) {
    case kTokLBrace:
      block();
      break;
    case kTokRBrace:
      // Inside a block the brace is left unread, so that the surrounding block() sees it and
      // closes. At depth 0 nothing is open that it could close.
      if (blockDepth_ == 0) errorAtToken(kErrUnexpectedBrace);
      break;
    case kTokSemicolon:
      break;
    case kTokEndOfStream:
      if (blockDepth_ > 0) error(kErrUnclosedBlock, sUniString());
      break;
    case kTokBreak:
      jumpStatement(false);
      break;
    case kTokContinue:
      jumpStatement(true);
      break;
    case kTokCatch:
    case kTokFinally:
      errorAtToken(kErrHandlerWithoutTry);
      break;
    case kTokConst:
      constList();
      break;
    case kTokDebugger:
      emit(kTokDebugger);
      next();
      break;
    case kTokDo:
      doStatement();
      break;
    case kTokExport:
    case kTokImport:
      importExportList();
      break;
    case kTokFor:
      forStatement();
      break;
    case kTokFunctionWord:
      functionLiteral(true);
      break;
    case kTokIf:
      ifStatement();
      break;
    case kTokReturn:
      returnStatement();
      break;
    case kTokSwitch:
      switchStatement();
      break;
    case kTokThrow:
      if (!optionAllows(kOptionTry, word_)) break;
      next();
      emitExpr(comma());
      emit(kTokThrow);
      break;
    case kTokTry:
      tryStatement();
      break;
    case kTokVar: {
      next();
      int32_t items = 0;
      varList(false, items);
      break;
    }
    case kTokWhile:
      whileStatement();
      break;
    case kTokWith:
      withStatement();
      break;
    default:
      emitExpr(comma());
      emit(kTokSemicolon);
      break;
  }
  pendingLabel_ = 0;
}

void jsCompiler::block() {
  blockDepth_++;
  // A labelled block gets a record that is not a loop, so a break with its label lands behind the
  // block while continue is refused for it.
  Loop* labelled = pendingLabel_ ? pushLoop(false) : nullptr;
  if (expect(kTokLBrace)) {
    while (!failed()) {
      if (kind_ == kTokRBrace) {
        // Inner blocks write these two fields as well, but the outermost block closes last. After
        // a function's body they therefore name the function's own closing brace, which
        // functionLiteral reads.
        lastBraceLine_ = line_;
        lastBraceIndex_ = current_;
        endedByBlock_ = true;
        next();
        break;
      }
      statement();
      if (failed()) break;
      statementEnd();
    }
  }
  blockDepth_--;
  if (labelled) popLoop(labelled, here());
}

void jsCompiler::varList(bool forHeader, int32_t& items) {
  while (!failed()) {
    if (kind_ != kTokSymbol) {
      errorAtToken(kErrNameExpected);
      return;
    }
    const int32_t atom = operand_;
    const int32_t nameIndex = current_;
    const int32_t nameWord = word_;
    bool known = false;
    for (int32_t v : unit_->variables) known = known || v == atom;
    // The name is registered before its initializer is compiled, so identifier already finds it
    // and writes kOpLocalSymbol. A repeated declaration adds no second entry, and one without a
    // value writes no code outside a for-in header.
    if (!known) unit_->variables.push_back(atom);
    next();
    if (kind_ == kTokAssign) {
      // Back to the name: the whole item is an assignment expression.
      index_ = nameIndex;
      next();
      emitExpr(assignment());
      emit(kOpPop);
    } else if (forHeader && kind_ == kTokIn && items == 0) {
      // In a for-in header the bare name is the reference that receives each property. It is
      // written only for the first item; forStatement reports an "in" that follows several.
      code_->push_back(nameWord);
    }
    items++;
    if (kind_ != kTokComma) return;
    next();
  }
}

void jsCompiler::constList() {
  if (flavour_ == kFlavourMicr || flavour_ == kFlavourKrth) {
    errorAtToken(kErrExcludedConstruct);
    return;
  }
  next();
  while (!failed()) {
    if (kind_ != kTokSymbol) {
      errorAtToken(kErrNameExpected);
      return;
    }
    const int32_t atom = operand_;
    bool known = false;
    for (int32_t c : unit_->constants) known = known || c == atom;
    // Registered before the value is compiled, like a variable. The kTokConst word follows the
    // value and carries the name; a constant without a value writes no code.
    if (!known) unit_->constants.push_back(atom);
    next();
    if (kind_ == kTokAssign) {
      next();
      emitExpr(assignment());
      emit(kTokConst, atom);
    }
    if (kind_ != kTokComma) return;
    next();
  }
}

void jsCompiler::ifStatement() {
  next();
  if (!expect(kTokLParen)) return;
  emitExpr(comma());
  if (!expect(kTokRParen)) return;
  // Without line words, if (a) b; else c; becomes a, jump-if-false, b, end of expression, jump, c,
  // end of expression at indices 0 to 6. The first jump, at 1, goes to 5 with distance 3; the
  // second, at 4, goes to 7 with distance 2.
  int32_t toElse = emitJump(kOpJumpFalse);
  ifDepth_++;
  statement();
  // The semicolon of the first branch must be taken here, or else would not be the current token.
  // The other branch leaves its end to the caller.
  if (!failed()) statementEnd();
  if (!failed() && kind_ == kTokElse) {
    next();
    int32_t toEnd = emitJump(kOpJump);
    patch(toElse, here());
    toElse = toEnd;
    statement();
  } else {
    // The end of the only branch has already been consumed, so the caller's statementEnd must not
    // ask for another semicolon.
    endedByBlock_ = true;
  }
  patch(toElse, here());
  ifDepth_--;
}

void jsCompiler::whileStatement() {
  Loop* loop = pushLoop(true);
  next();
  if (kind_ != kTokLParen) {
    error(kErrMissingToken, sUniString(u"("));
    popLoop(loop, here());
    return;
  }
  loop->continueKnown = true;
  // Taken before the condition is compiled, so both continue and the jump at the end of the body
  // test the condition again.
  loop->continueTarget = here();
  next();
  emitExpr(comma());
  if (!expect(kTokRParen)) {
    popLoop(loop, here());
    return;
  }
  int32_t exit = emitJump(kOpJumpFalse);
  statement();
  patch(emitJump(kOpJump), loop->continueTarget);
  patch(exit, here());
  popLoop(loop, here());
}

void jsCompiler::doStatement() {
  Loop* loop = pushLoop(true);
  int32_t start = here();
  next();
  statement();
  if (!failed()) statementEnd();
  if (!failed() && !expect(kTokWhile)) {
    popLoop(loop, here());
    return;
  }
  // A continue in the body runs on to the condition, whose code starts here.
  patchAll(loop->continues, here());
  if (!failed() && kind_ != kTokLParen) error(kErrMissingToken, sUniString(u"("));
  if (failed()) {
    popLoop(loop, here());
    return;
  }
  next();
  emitExpr(comma());
  expect(kTokRParen);
  // Distance 1 skips just the jump that follows. With this word at 8 and the jump at 9, a false
  // condition goes on at 10, and a true one takes the jump back to the start.
  emit(kOpJumpFalse, 1);
  patch(emitJump(kOpJump), start);
  endedByBlock_ = true;
  popLoop(loop, here());
}

void jsCompiler::forStatement() {
  next();
  if (!expect(kTokLParen)) return;
  std::vector<int32_t> first;
  std::vector<int32_t>* outer = code_;
  // The first part is collected apart, since only the token after it shows which kind of loop this
  // is. In a for-in it runs once per round, after the object; otherwise it runs once, before the
  // condition.
  code_ = &first;
  noIn_++;
  bool firstIsExpression = false;
  int32_t items = 0;
  if (kind_ == kTokVar) {
    next();
    varList(true, items);
    if (items > 1 && kind_ == kTokIn) errorAtToken(kErrBadToken);
  } else if (kind_ != kTokSemicolon) {
    emitExpr(comma());
    firstIsExpression = true;
  }
  noIn_--;
  code_ = outer;
  if (failed()) return;

  if (kind_ == kTokIn) {
    next();
    emitExpr(comma());
    if (!expect(kTokRParen)) return;
    emit(kTokIn);
    Loop* loop = pushLoop(true);
    loop->isForIn = true;
    // Pushed after the loop record, so it stands at the loop's own unwindDepth. That lets a break
    // drop the iterator while a continue keeps it.
    unwind_.push_back({Unwind::kForIn, false});
    loop->continueKnown = true;
    loop->continueTarget = here();
    // Each round evaluates the target reference again, and kOpNextProperty then either goes on
    // into the body or jumps to the end.
    append(first);
    int32_t done = emitJump(kOpNextProperty);
    statement();
    patch(emitJump(kOpJump), loop->continueTarget);
    patch(done, here());
    unwind_.pop_back();
    popLoop(loop, here());
    return;
  }

  // An expression leaves its value on the stack and needs this pop; the items of a var list have
  // already popped theirs.
  if (firstIsExpression) first.push_back(makeWord(kOpPop, 0));
  append(first);
  if (!expect(kTokSemicolon)) return;
  Loop* loop = pushLoop(true);
  int32_t condition = here();
  int32_t exit = -1;
  if (kind_ != kTokSemicolon) {
    emitExpr(comma());
    exit = emitJump(kOpJumpFalse);
  }
  if (!expect(kTokSemicolon)) {
    popLoop(loop, here());
    return;
  }
  // The update stands before the body in the text but must run after it, so it waits in its own
  // vector. Continue jumps are patched to the point where it is appended, then the loop jumps back
  // to the condition.
  std::vector<int32_t> update;
  if (kind_ != kTokRParen) {
    code_ = &update;
    emitExpr(comma());
    emit(kOpPop);
    code_ = outer;
  }
  if (!expect(kTokRParen)) {
    popLoop(loop, here());
    return;
  }
  statement();
  patchAll(loop->continues, here());
  append(update);
  patch(emitJump(kOpJump), condition);
  if (exit >= 0) patch(exit, here());
  popLoop(loop, here());
}

void jsCompiler::switchStatement() {
  if (!optionAllows(kOptionSwitch, word_)) return;
  next();
  if (!expect(kTokLParen)) return;
  emitExpr(comma());
  Loop* loop = pushLoop(false);
  loop->isSwitch = true;
  // This entry marks the switch value that is still held. A continue or a return through a finally
  // emits kOpEndCase for it, while a break keeps the entry and lands on the kOpEndCase at the end
  // of the switch.
  unwind_.push_back({Unwind::kSwitch, false});
  struct Case {
    std::vector<int32_t> code;
    int32_t body;
  };
  std::vector<Case> cases;
  int32_t defaultBody = -1;
  auto finish = [&]() {
    unwind_.pop_back();
    popLoop(loop, here());
  };
  if (!expect(kTokRParen) || !expect(kTokLBrace)) {
    finish();
    return;
  }
  emit(kTokCase);
  // The bodies are written first, in source order, so that one falls through into the next. This
  // jump passes over them to the tests, which follow and jump back to the matching body.
  int32_t dispatch = emitJump(kOpJump);
  while (!failed() && kind_ != kTokRBrace) {
    if (kind_ == kTokCase) {
      next();
      Expr label = comma();
      materialize(label);
      if (!expect(kTokColon)) break;
      // Labels in a row, such as case 1: case 2:, record the same body index, as no code is
      // written between them.
      cases.push_back({label.code, here()});
    } else if (kind_ == kTokDefault) {
      if (defaultBody >= 0) {
        errorAtToken(kErrSecondDefault);
        break;
      }
      next();
      if (!expect(kTokColon)) break;
      defaultBody = here();
    } else if (kind_ == kTokEndOfStream) {
      error(kErrUnclosedBlock, sUniString());
      break;
    } else {
      statement();
      if (failed()) break;
      statementEnd();
    }
  }
  // The last body must skip the tests, or it would run into them. The jump to default is written
  // after every case test, so default is taken only when none matches, wherever it stands in the
  // source.
  int32_t toEnd = emitJump(kOpJump);
  patch(dispatch, here());
  for (const Case& c : cases) {
    append(c.code);
    patch(emitJump(kOpJumpCase), c.body);
  }
  if (defaultBody >= 0) patch(emitJump(kOpJump), defaultBody);
  patch(toEnd, here());
  // The breaks are patched before kOpEndCase is written, so they land on it and the switch value
  // is dropped exactly once.
  finish();
  emit(kOpEndCase);
  if (!failed()) {
    next();
    endedByBlock_ = true;
  }
}

void jsCompiler::tryStatement() {
  if (!optionAllows(kOptionTry, word_)) return;
  next();
  if (kind_ != kTokLBrace) {
    error(kErrMissingToken, sUniString(u"{"));
    return;
  }
  const bool hasFinally = tryFollowedByFinally(current_);
  int32_t handler = emitJump(kOpTry);
  int32_t info = emitJump(kOpTryInfo);
  unwind_.push_back({Unwind::kTry, hasFinally});
  block();
  std::vector<int32_t> ends{emitJump(kOpEndTry)};
  // The jump to follow when the handlers so far do not apply: first the try word itself, then the
  // condition of each catch with an if. The next catch becomes its target. A value still left
  // after the last catch is patched to the end, while -1 means that an unconditional catch takes
  // the rest.
  int32_t lastTest = handler;
  bool anyCatch = false;
  bool unconditional = false;
  while (!failed() && kind_ == kTokCatch) {
    if (!optionAllows(kOptionTry, word_)) break;
    if (unconditional) {
      errorAtToken(kErrCatchAfterCatch);
      break;
    }
    next();
    if (!expect(kTokLParen)) break;
    if (kind_ != kTokSymbol) {
      errorAtToken(kErrNameExpected);
      break;
    }
    patch(lastTest, here());
    lastTest = -1;
    emit(kOpExcept, operand_);
    next();
    if (kind_ == kTokIf) {
      next();
      emitExpr(comma());
      lastTest = emitJump(kOpCatchCondition);
    } else {
      unconditional = true;
    }
    if (!expect(kTokRParen)) break;
    // Covers the scope that holds the caught name, so that a jump out of the catch body closes it.
    // The try entry stays below it until the last catch is compiled, so a jump out of a catch
    // still passes through the finally block.
    unwind_.push_back({Unwind::kScope, false});
    block();
    unwind_.pop_back();
    emit(kOpPopScope);
    ends.push_back(emitJump(kOpEndTry));
    anyCatch = true;
  }
  unwind_.pop_back();
  if (failed()) return;
  int32_t end = here();
  if (lastTest >= 0) patch(lastTest, end);
  patchAll(ends, end);
  patch(info, end);
  if (kind_ == kTokFinally) {
    if (!optionAllows(kOptionTry, word_)) return;
    emit(kTokFinally);
    next();
    unwind_.push_back({Unwind::kFinally, false});
    block();
    unwind_.pop_back();
  } else if (!anyCatch) {
    error(kErrTryWithoutHandler, sUniString(u"try"));
    return;
  }
  // Closes the whole statement, with or without finally, and both the normal end and an exception
  // that no catch took pass through here.
  emit(kOpRethrow);
  endedByBlock_ = true;
}

void jsCompiler::jumpStatement(bool isContinue) {
  if (isContinue && !optionAllows(kOptionContinue, word_)) return;
  if (!loops_) {
    errorAtToken(kErrBadJump);
    return;
  }
  const int32_t jumpWord = word_;
  next();
  Loop* target = nullptr;
  // A line break ends the statement, so a name on the next line is not read as a label.
  if (lineBreak_ || kind_ == kTokRBrace || kind_ == kTokSemicolon || kind_ == kTokEndOfStream) {
    // continue goes to the innermost loop, past switches and labelled blocks
    target = loops_;
    if (isContinue)
      while (target && !target->isLoop) target = target->outer;
    if (!target) {
      error(kErrBadJump, tokenText(jumpWord));
      return;
    }
  } else if (kind_ == kTokSymbol) {
    if (flavour_ == kFlavourEcma) {
      error(kErrExcludedConstruct, sUniString(u"\"label:\""));
      return;
    }
    for (target = loops_; target && target->label != operand_; target = target->outer) {
    }
    if (!target) {
      errorAtToken(kErrUnknownLabel);
      return;
    }
    if (isContinue && !target->isLoop) {
      errorAtToken(kErrBadJump);
      return;
    }
    next();
  } else {
    error(kErrMissingToken, sUniString(u";"));
    return;
  }
  // Take a for-in with unwindDepth 0 and one iterator entry. A break keeps 0 entries and emits
  // kOpPopIterator; a continue keeps 1 and emits nothing, so the enumeration goes on.
  size_t keep = target->unwindDepth;
  // A continue keeps its own loop's enumeration; a break out of a switch
  // lands before the switch's own end, which drops its case.
  if ((isContinue && target->isForIn) || (!isContinue && target->isSwitch)) keep++;
  emitUnwind(keep);
  int32_t jump = emitJump(kOpJump);
  if (isContinue) {
    if (target->continueKnown)
      patch(jump, target->continueTarget);
    else
      target->continues.push_back(jump);
  } else {
    target->breaks.push_back(jump);
  }
}

void jsCompiler::returnStatement() {
  next();
  bool throughFinally = false;
  // Only a try with a finally block changes how a return is written. The value is then set aside
  // by kOpReturnValue, the closing words run the finally blocks on the way out, and kOpStop ends
  // the unit. Otherwise a single return word is enough.
  for (const Unwind& u : unwind_) throughFinally = throughFinally || (u.kind == Unwind::kTry && u.hasFinally);
  const bool bare = lineBreak_ || kind_ == kTokRBrace || kind_ == kTokSemicolon || kind_ == kTokEndOfStream;
  if (!bare) emitExpr(comma());
  if (throughFinally) {
    if (!bare) emit(kOpReturnValue);
    emitUnwind(0);
    emit(kOpStop);
  } else {
    emit(bare ? kOpStop : kTokReturn);
  }
}

void jsCompiler::withStatement() {
  next();
  if (!expect(kTokLParen)) return;
  emitExpr(comma());
  emit(kOpPushScope);
  if (!expect(kTokRParen)) return;
  unwind_.push_back({Unwind::kScope, false});
  statement();
  unwind_.pop_back();
  emit(kOpPopScope);
}

void jsCompiler::importExportList() {
  next();
  while (!failed()) {
    if (kind_ != kTokSymbol && kind_ != kTokMul) {
      errorAtToken(kErrNameExpected);
      return;
    }
    next();
    if (kind_ != kTokComma) return;
    next();
  }
}

void jsCompiler::parameterList() {
  if (!expect(kTokLParen)) return;
  if (kind_ == kTokRParen) {
    next();
    return;
  }
  while (!failed()) {
    if (kind_ != kTokSymbol) {
      errorAtToken(kErrNameExpected);
      return;
    }
    // The last parameter of a name wins.
    for (int32_t& p : unit_->parameters)
      if (p == operand_) p = 0;
    // An earlier parameter of the same name has its slot set to 0 rather than removed, so later
    // ones keep their positions: (a, b, a) is stored as 0, b, a.
    unit_->parameters.push_back(operand_);
    next();
    if (kind_ == kTokComma) {
      next();
      continue;
    }
    expect(kTokRParen);
    return;
  }
}

int32_t jsCompiler::functionLiteral(bool asStatement) {
  const int32_t line = line_;
  next();
  // The unwind list and the loop chain start empty for the inner function, so its jumps cannot
  // leave constructs of the enclosing code. Every field saved here is changed below and must be
  // restored before the function is registered.
  UnitState saved{unit_, code_, loops_, std::move(unwind_), blockDepth_, ifDepth_, noIn_, pendingLabel_};
  unwind_.clear();
  jsCodeUnit* unit = new jsCodeUnit();
  unit_ = unit;
  if (kind_ == kTokSymbol) {
    unit->name = operand_;
    next();
  }
  std::vector<int32_t> body;
  code_ = &body;
  loops_ = nullptr;
  blockDepth_ = 0;
  ifDepth_ = 0;
  noIn_ = 0;
  pendingLabel_ = 0;
  parameterList();
  pendingLine_ = -1;
  emit(kTokLine, line < 0 ? 0 : line);
  const int32_t open = current_;
  // Start values for a body that does not close: the index then equals the opening brace and the
  // token count below comes out as 0.
  lastBraceIndex_ = open;
  lastBraceLine_ = line_;
  if (!failed()) block();
  body.insert(body.begin(), makeWord(kOpLastLine, lastBraceLine_ < 0 ? 0 : lastBraceLine_));
  if (!unit->variables.empty()) {
    sUniString names;
    for (size_t i = 0; i < unit->variables.size(); i++) {
      if (i) names.appendChar(u',');
      names.appendString(pool().getName(unit->variables[i]));
    }
    // Placed behind the last-line word, the same order that compile gives the top-level code.
    body.insert(body.begin() + 1, makeWord(kTokEnter, bag_->appendString(names)));
  }
  while (loops_) {
    Loop* outer = loops_->outer;
    delete loops_;
    loops_ = outer;
  }
  unit_ = saved.unit;
  code_ = saved.code;
  loops_ = saved.loops;
  unwind_ = std::move(saved.unwind);
  blockDepth_ = saved.blockDepth;
  ifDepth_ = saved.ifDepth;
  noIn_ = saved.noIn;
  pendingLabel_ = saved.pendingLabel;

  const int32_t stream = bag_->addTokenStream(unit, body, -1);
  // Counts the tokens strictly between the braces. With the opening brace at 7 and the closing one
  // at 12, the function starts at token 8 and has 4 tokens.
  const int32_t count = lastBraceIndex_ > open ? lastBraceIndex_ - open - 1 : 0;
  jsFunction* function = new jsFunction(bag_, stream, open + 1, count);
  const int32_t constant = bag_->appendConstant(sXValue(function));
  if (asStatement) {
    if (flavour_ == kFlavourMozi && ifDepth_ > 0) {
      unit_->otherFunctions.append(function);
      emit(kOpFunctionDeclaration, constant);
    } else {
      // A declaration always declares, whatever follows it.
      unit_->declaredFunctions.append(function);
      // The declaration leaves no code, so the LINE word standing last has nothing to mark. A jump
      // target that here() gave for it stays right, because the next word written takes the same
      // index.
      if (!code_->empty() && wordKind(code_->back()) == kTokLine) code_->pop_back();
    }
    endedByBlock_ = true;
    return -1;
  }
  if (kind_ == kTokLParen)
    unit_->otherFunctions.append(function);
  else
    unit_->declaredFunctions.append(function);
  return constant;
}

// ---- Expressions ----

void jsCompiler::emitConstant(std::vector<int32_t>& code, const sValue& value, int32_t poolIndex) {
  switch (value.getType()) {
    case vtBoolean:
      code.push_back(makeWord(value.getBoolean() ? kTokTrue : kTokFalse, 0));
      return;
    case vtString:
      code.push_back(makeWord(kTokString, poolIndex >= 0 ? poolIndex : bag_->appendString(value.getText())));
      return;
    case vtNumber: {
      // The special numbers have words of their own and must be sorted out first: negative zero
      // equals 0 in the comparison below and would lose its sign as an inline integer.
      switch (value.getNumberClass()) {
        case ncNaN:
          code.push_back(makeWord(kOpNaN, 0));
          return;
        case ncNegativeZero:
          code.push_back(makeWord(kOpMinusZero, 0));
          return;
        case ncPlusInfinity:
          code.push_back(makeWord(kOpPlusInfinity, 0));
          return;
        case ncMinusInfinity:
          code.push_back(makeWord(kOpMinusInfinity, 0));
          return;
        default:
          break;
      }
      double v = value.getNumber();
      if (std::floor(v) == v && v >= kInlineMin && v <= kInlineMax) {
        code.push_back(makeWord(kTokInteger, static_cast<int32_t>(v)));
        return;
      }
      // A literal that was not changed reuses its own pool entry. A folded result has index -1 and
      // gets a new one.
      code.push_back(makeWord(kTokNumber, poolIndex >= 0 ? poolIndex : bag_->appendConstant(value)));
      return;
    }
    case vtNull:
      code.push_back(makeWord(kTokNull, 0));
      return;
    default:
      code.push_back(makeWord(kOpUndefined, 0));
      return;
  }
}

void jsCompiler::materialize(Expr& e) {
  // Turns a constant into words. Afterwards the expression takes part in no further folding, so it
  // is called only once the operands are about to be joined.
  if (!e.isConstant) return;
  e.code.clear();
  emitConstant(e.code, e.value, e.poolIndex);
  e.isConstant = false;
}

void jsCompiler::emitExpr(const Expr& e) {
  if (e.isConstant) {
    std::vector<int32_t> words;
    emitConstant(words, e.value, e.poolIndex);
    append(words);
    return;
  }
  append(e.code);
}

jsCompiler::Expr jsCompiler::constant(const sValue& value, int32_t poolIndex) {
  Expr e;
  e.isConstant = true;
  e.value.assign(value);
  e.poolIndex = poolIndex;
  return e;
}

bool jsCompiler::isUnitName(int32_t atom) const {
  // Knows the names declared so far, not those that follow. In a = 1; var a; the first use is
  // written as kTokSymbol, while uses after the declaration get kOpLocalSymbol.
  for (int32_t v : unit_->variables)
    if (v == atom) return true;
  for (int32_t c : unit_->constants)
    if (c == atom) return true;
  return false;
}

jsCompiler::Expr jsCompiler::identifier(int32_t atom) {
  Expr e;
  e.code.push_back(makeWord(isUnitName(atom) ? kOpLocalSymbol : kTokSymbol, atom));
  return e;
}

jsCompiler::Expr jsCompiler::comma() {
  Expr e = assignment();
  while (!failed() && kind_ == kTokComma) {
    next();
    materialize(e);
    // Drops the value of the part before the comma, so 1, 2 becomes integer 1, pop, integer 2. A
    // single item does not enter the loop and stays a constant that can still be folded.
    e.code.push_back(makeWord(kOpPop, 0));
    Expr more = assignment();
    materialize(more);
    e.code.insert(e.code.end(), more.code.begin(), more.code.end());
    e.postIncrement = false;
  }
  return e;
}

jsCompiler::Expr jsCompiler::assignment() {
  Expr target = conditional();
  if (failed() || !isAssignmentKind(kind_)) return target;
  const int32_t op = kind_;
  next();
  if (!enter()) return target;
  // The recursion makes assignment group from the right: a = b = 1 gives a, b, 1, assign, assign.
  // A long chain nests as deep as it has operators, hence the depth check around it.
  Expr value = assignment();
  leave();
  materialize(target);
  materialize(value);
  target.code.insert(target.code.end(), value.code.begin(), value.code.end());
  target.code.push_back(makeWord(op, 0));
  target.postIncrement = false;
  return target;
}

jsCompiler::Expr jsCompiler::conditional() {
  Expr test = binary(1);
  if (failed() || kind_ != kTokQuestion) return test;
  next();
  if (!enter()) return test;
  Expr yes = assignment();
  if (!failed() && kind_ != kTokColon) error(kErrMissingToken, sUniString(u":"));
  if (failed()) {
    leave();
    return test;
  }
  next();
  Expr no = assignment();
  leave();
  materialize(test);
  materialize(yes);
  materialize(no);
  Expr e;
  e.code = std::move(test.code);
  // The distances follow from the lengths of the branches. For a ? 1 : 2 the words are a,
  // jump-if-false 2, integer 1, jump 1, integer 2: a false test goes from index 1 to 4, and the
  // true branch jumps from 3 to 5, past the end.
  e.code.push_back(makeWord(kOpJumpFalse, static_cast<int32_t>(yes.code.size()) + 1));
  e.code.insert(e.code.end(), yes.code.begin(), yes.code.end());
  e.code.push_back(makeWord(kOpJump, static_cast<int32_t>(no.code.size())));
  e.code.insert(e.code.end(), no.code.begin(), no.code.end());
  return e;
}

jsCompiler::Expr jsCompiler::binary(int32_t minLevel) {
  Expr left = unary();
  for (;;) {
    if (failed()) return left;
    BinaryOperator b = binaryOperatorOf(kind_, noIn_ == 0);
    if (b.level == 0 || b.level < minLevel) return left;
    next();
    // Asking for one level more on the right makes equal operators group from the left: 1 - 2 - 3
    // folds to -1, then to -4. In a + 2 * 3 the right side takes the product first, giving a, 6,
    // add.
    Expr right = binary(b.level + 1);
    if (failed()) return left;
    if (left.isConstant && right.isConstant && foldable(b.op)) {
      sXValue folded;
      jsApplyBinary(b.op, left.value, right.value, folded);
      left = constant(folded, -1);
      continue;
    }
    materialize(left);
    materialize(right);
    left.postIncrement = false;
    // The logical operators have no word after both operands. The test word stands between them
    // and skips the right code by its exact length, so that side runs only when it is needed.
    if (b.op == kTokAnd || b.op == kTokOr) {
      left.code.push_back(
          makeWord(b.op == kTokAnd ? kOpTestFalse : kOpTestTrue, static_cast<int32_t>(right.code.size())));
      left.code.insert(left.code.end(), right.code.begin(), right.code.end());
    } else {
      readBeforeLater(left.code, hasSideEffects(right.code));
      left.code.insert(left.code.end(), right.code.begin(), right.code.end());
      left.code.push_back(makeWord(b.op, 0));
    }
  }
}

jsCompiler::Expr jsCompiler::unary() {
  if (!enter()) return Expr();
  struct Leave {
    jsCompiler* c;
    ~Leave() { c->leave(); }
  } leaveGuard{this};
  int32_t op = 0;
  switch (kind_) {
    case kTokBitNot:
    case kTokNot:
      op = kind_;
      break;
    case kTokAdd:
      op = kTokUnaryPlus;
      break;
    case kTokSub:
      op = kTokUnaryMinus;
      break;
    case kTokTypeof:
    case kTokVoid:
    case kTokDelete: {
      const int32_t word = kind_;
      next();
      Expr e = unary();
      materialize(e);
      e.code.push_back(makeWord(word, 0));
      e.postIncrement = false;
      return e;
    }
    case kTokPreInc:
    case kTokPreDec: {
      const int32_t word = kind_;
      next();
      Expr e = unary();
      // The operand already ended in a postfix step, as in ++a++, and leaves no reference to
      // change.
      if (e.postIncrement) {
        errorAtToken(kErrBadToken);
        return e;
      }
      if (e.isConstant) return e;  // an increment of a constant is dropped
      e.code.push_back(makeWord(word, 0));
      return e;
    }
    default:
      return postfix();
  }
  next();
  Expr e = unary();
  // A sign on a literal is applied here, so -5 ends up as one integer word rather than a 5 and an
  // operator.
  if (e.isConstant) {
    sXValue folded;
    jsApplyUnary(op, e.value, folded);
    return constant(folded, -1);
  }
  e.code.push_back(makeWord(op, 0));
  e.postIncrement = false;
  return e;
}

jsCompiler::Expr jsCompiler::postfix() {
  Expr e = primary();
  if (failed()) return e;
  postfixChain(e);
  // After a line break the operator belongs to the next statement: a, line break, ++b is read as
  // a; ++b.
  if (!failed() && !lineBreak_ && (kind_ == kTokPreInc || kind_ == kTokPreDec)) {
    const int32_t word = kind_ == kTokPreInc ? kTokPostInc : kTokPostDec;
    next();
    if (e.isConstant) return e;
    e.code.push_back(makeWord(word, 0));
    e.postIncrement = true;
  }
  return e;
}

jsCompiler::Expr jsCompiler::primary() {
  switch (kind_) {
    case kTokSymbol: {
      Expr e = identifier(operand_);
      next();
      return e;
    }
    case kTokThis:
    case kTokNull: {
      Expr e;
      e.code.push_back(makeWord(kind_, 0));
      next();
      return e;
    }
    case kTokTrue:
    case kTokFalse: {
      Expr e = constant(sValue(kind_ == kTokTrue), -1);
      next();
      return e;
    }
    case kTokNumber:
    case kTokInteger: {
      Expr e;
      if (kind_ == kTokNumber) {
        sXValue* entry = bag_->constantPool.at(operand_);
        e = constant(entry ? static_cast<const sValue&>(*entry) : sValue(), operand_);
      } else {
        e = constant(sValue(operand_), -1);
      }
      next();
      if (kind_ == kTokDotSymbol) errorAtToken(kErrBadToken);
      return e;
    }
    case kTokString: {
      sXValue* entry = bag_->constantPool.at(operand_);
      Expr e = constant(entry ? static_cast<const sValue&>(*entry) : sValue(sUniString()), operand_);
      next();
      return e;
    }
    case kTokRegExp: {
      Expr e;
      // The token's operand already points to the pool entry, so the lexer's word goes into the
      // code unchanged.
      e.code.push_back(word_);
      next();
      return e;
    }
    case kTokLParen: {
      next();
      if (!enter()) return Expr();
      Expr e = comma();
      leave();
      expect(kTokRParen);
      e.postIncrement = false;
      return e;
    }
    case kTokLBracket:
      return arrayLiteral();
    case kTokLBrace:
      return objectLiteral();
    case kTokFunctionWord: {
      const int32_t constant = functionLiteral(false);
      Expr e;
      e.code.push_back(makeWord(kTokFunction, constant));
      return e;
    }
    case kTokNew:
      return newExpression();
    default:
      if (isReservedKind(kind_))
        errorAtToken(kErrReservedWord);
      else
        errorAtToken(kErrBadExpressionStart);
      return Expr();
  }
}

void jsCompiler::postfixChain(Expr& e) {
  if (kind_ == kTokSymbol && (operand_ == kAtomGetter || operand_ == kAtomSetter)) {
    errorAtToken(kErrExcludedConstruct);
    return;
  }
  while (!failed()) {
    if (kind_ == kTokLParen) {
      materialize(e);
      arguments(e, kOpCall);
    } else if (kind_ == kTokLBracket) {
      next();
      if (!enter()) return;
      Expr key = comma();
      leave();
      if (!expect(kTokRBracket)) return;
      materialize(e);
      // A constant key turns into a plain member name, so a["b"] compiles to the same words as
      // a.b. Any other key is computed at run time, before the bracket word.
      if (key.isConstant) {
        e.code.push_back(makeWord(kTokDotSymbol, pool().internValue(key.value)));
      } else {
        e.code.insert(e.code.end(), key.code.begin(), key.code.end());
        e.code.push_back(makeWord(kTokRBracket, 0));
      }
    } else if (kind_ == kTokDotSymbol) {
      materialize(e);
      e.code.push_back(word_);
      next();
    } else {
      return;
    }
    e.postIncrement = false;
  }
}

void jsCompiler::arguments(Expr& e, int32_t callKind) {
  next();
  std::vector<Expr> list;
  if (kind_ != kTokRParen) {
    while (!failed()) {
      Expr a = assignment();
      materialize(a);
      list.push_back(std::move(a));
      if (kind_ != kTokComma) break;
      next();
    }
  }
  if (!expect(kTokRParen)) return;
  // Arguments are evaluated from left to right: the last ends on top.
  e.code.push_back(makeWord(kTokArgBegin, 0));
  bool later = false;
  // Works from the last argument back, so later tells whether anything to the right may change a
  // variable. In f(a, b, a++) both a and b get a dereference word; in f(a++, b) neither does.
  // Starting at the size and stopping above 1 also covers an empty list.
  for (size_t i = list.size(); i > 1; i--) {
    later = later || hasSideEffects(list[i - 1].code);
    readBeforeLater(list[i - 2].code, later);
  }
  for (const Expr& a : list) e.code.insert(e.code.end(), a.code.begin(), a.code.end());
  e.code.push_back(makeWord(callKind, static_cast<int32_t>(list.size())));
}

jsCompiler::Expr jsCompiler::arrayLiteral() {
  next();
  std::vector<Expr> elements;
  if (kind_ != kTokRBracket) {
    while (!failed()) {
      if (kind_ == kTokComma || kind_ == kTokRBracket) {
        // An element must follow "[" and every comma, so [1,,2] and [1,] are refused; only [] may
        // be empty.
        errorAtToken(kErrBadExpressionStart);
        return Expr();
      }
      if (!enter()) return Expr();
      Expr a = assignment();
      leave();
      materialize(a);
      elements.push_back(std::move(a));
      if (kind_ != kTokComma) break;
      next();
    }
  }
  if (!expect(kTokRBracket)) return Expr();
  Expr e;
  e.code.push_back(makeWord(kTokSymbol, kAtomArrayClass));
  bool later = false;
  for (size_t i = elements.size(); i > 1; i--) {
    later = later || hasSideEffects(elements[i - 1].code);
    readBeforeLater(elements[i - 2].code, later);
  }
  for (const Expr& element : elements) e.code.insert(e.code.end(), element.code.begin(), element.code.end());
  e.code.push_back(makeWord(kOpArrayLiteral, static_cast<int32_t>(elements.size())));
  return e;
}

jsCompiler::Expr jsCompiler::objectLiteral() {
  next();
  Expr e;
  e.code.push_back(makeWord(kTokSymbol, kAtomObjectClass));
  // An empty object is built first and stays on the stack. For {a: 1} the property word, integer
  // 1, assign and pop follow, and the pop removes only the assigned value.
  e.code.push_back(makeWord(kOpConstruct, 0));
  if (kind_ == kTokRBrace) {
    next();
    return e;
  }
  while (!failed()) {
    int32_t keyWord = 0;
    switch (kind_) {
      case kTokSymbol:
        keyWord = makeWord(kTokPropty, operand_);
        break;
      case kTokString:
      case kTokNumber: {
        sXValue* entry = bag_->constantPool.at(operand_);
        keyWord = makeWord(kTokPropty, entry ? pool().internValue(*entry) : 0);
        break;
      }
      case kTokInteger:
        // An integer key travels in the word itself, while other keys become an interned name.
        keyWord = makeWord(kOpNumberProperty, operand_);
        break;
      default:
        errorAtToken(kErrNameExpected);
        return e;
    }
    const bool identifierKey = kind_ == kTokSymbol;
    next();
    if (identifierKey && kind_ == kTokSymbol && isAccessorName(operand_)) {
      errorAtToken(kErrExcludedConstruct);
      return e;
    }
    if (!expect(kTokColon)) return e;
    if (!enter()) return e;
    Expr value = assignment();
    leave();
    materialize(value);
    e.code.push_back(keyWord);
    e.code.insert(e.code.end(), value.code.begin(), value.code.end());
    e.code.push_back(makeWord(kTokAssign, 0));
    e.code.push_back(makeWord(kOpPop, 0));
    if (kind_ != kTokComma) break;
    // Another key must follow the comma, so {a: 1,} ends in the error above.
    next();
  }
  expect(kTokRBrace);
  return e;
}

jsCompiler::Expr jsCompiler::newExpression() {
  next();
  Expr e;
  if (kind_ != kTokSymbol && kind_ != kTokThis) {
    errorAtToken(kErrBadToken);
    return e;
  }
  e.code.push_back(word_);
  next();
  // The member path is read here and not by postfixChain, because the first parenthesis belongs to
  // new. In new a.b(1).c the constructor is a.b with one argument, and .c is then read from the
  // new object.
  while (!failed()) {
    if (kind_ == kTokDotSymbol) {
      e.code.push_back(word_);
      next();
    } else if (kind_ == kTokLBracket) {
      next();
      if (!enter()) return e;
      Expr key = comma();
      leave();
      if (!expect(kTokRBracket)) return e;
      if (key.isConstant) {
        e.code.push_back(makeWord(kTokDotSymbol, pool().internValue(key.value)));
      } else {
        e.code.insert(e.code.end(), key.code.begin(), key.code.end());
        e.code.push_back(makeWord(kTokRBracket, 0));
      }
    } else {
      break;
    }
  }
  if (failed()) return e;
  if (kind_ == kTokLParen)
    arguments(e, kOpConstruct);
  else
    e.code.push_back(makeWord(kOpConstruct, 0));
  postfixChain(e);
  return e;
}

bool jsCompileBag(jsTokenStreamBag* bag, const sUniString& name, bool hasParameterList, uint32_t flavour,
                  uint32_t options) {
  // The lexer reads the flavour it works for from the process-wide one,
  // which is only this engine's while one of its calls runs.
  FoldingFlavour lexing(flavour);
  // The text must be tokenized before the compiler is made, because the compiler's constructor
  // takes the words of stream 0 from the bag.
  jsLexer lexer(bag, 0, -1);
  lexer.tokenize();
  jsCompiler compiler(name, bag, flavour, options);
  return compiler.compile(hasParameterList);
}
