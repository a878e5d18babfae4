// The script engine's error model: the 43-row code table with its classes,
// recording under the precedence rule, lines, sources and whole records,
// message formatting with and without templates and details, the error
// hook's choice, and the guard that turns caught exceptions into -28 / -29.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "script/core/Allocator.h"
#include "script/core/Errors.h"

namespace {

std::string show(const sUniString& s) { return s.toNarrow(); }

// Refuses every block while `refuse` is set (the engine then throws
// std::bad_alloc "bad allocation").
class RefusingAllocator : public sAllocator {
 public:
  // A null return stands for exhausted memory. Otherwise the block comes from the default
  // allocator, so this class keeps no bookkeeping of its own.
  void* alloc(std::size_t size) override { return refuse ? nullptr : getDefaultAllocator()->alloc(size); }
  // Not gated by refuse: strings destroyed while memory is refused must still give their blocks
  // back. Blocks made before this allocator became current can be released here too, since they go
  // to the default allocator either way.
  void free(void* block) override { getDefaultAllocator()->free(block); }
  void setCacheRatio(double) override {}
  void purge() override {}
  bool refuse = false;
};

// Makes the refusing allocator current for its lifetime.
class NoMemory {
 public:
  // The previous allocator is read before it is replaced, and refusal starts only once the swap is
  // complete. Use the object as a scoped local so that nested swaps unwind in reverse order.
  NoMemory() {
    previous_ = getCurrentAllocator();
    setCurrentAllocator(&allocator_);
    allocator_.refuse = true;
  }
  // The previous allocator is put back before the member allocator_ is destroyed, because members
  // die only after this body has run. The current allocator therefore never points at a dead
  // object.
  ~NoMemory() {
    allocator_.refuse = false;
    setCurrentAllocator(previous_);
  }

 private:
  RefusingAllocator allocator_;
  sAllocator* previous_;
};

// Builds the table anew for each test and frees it afterwards, so no test sees rows or state left
// by another. Tests that need the table absent, or don't need it, use plain TEST instead.
class ErrorTable : public ::testing::Test {
 protected:
  void SetUp() override { sErrMsg::initTable(true); }
  void TearDown() override { sErrMsg::initTable(false); }
};

// ---- The code table ----

struct ClassRow {
  int32_t code;
  const char* className;
};

// Every row of the code table: each code with the class name its errors get.
const ClassRow kClassRows[] = {
    {0, "Error"},        {1, "Error"},        {2, "ReferenceError"},  {3, "ReferenceError"},  {4, "SyntaxError"},
    {5, "SyntaxError"},  {6, "SyntaxError"},  {7, "SyntaxError"},     {8, "SyntaxError"},     {9, "SyntaxError"},
    {10, "SyntaxError"}, {11, "SyntaxError"}, {12, "SyntaxError"},    {13, "SyntaxError"},    {14, "SyntaxError"},
    {15, "SyntaxError"}, {16, "SyntaxError"}, {17, "TypeError"},      {18, "TypeError"},      {19, "TypeError"},
    {20, "TypeError"},   {21, "TypeError"},   {22, "ReferenceError"}, {23, "ReferenceError"}, {24, "ReferenceError"},
    {25, "SyntaxError"}, {26, "TypeError"},   {-27, "FatalError"},    {-28, "FatalError"},    {-29, "FatalError"},
    {30, "SyntaxError"}, {31, "URIError"},    {32, "Error"},          {-33, "FatalError"},    {-34, "FatalError"},
    {-35, "FatalError"}, {-36, "FatalError"}, {37, "SyntaxError"},    {38, "SyntaxError"},    {39, "SyntaxError"},
    {40, "TypeError"},   {41, "RangeError"},  {42, "SyntaxError"},
};
// The loop below indexes kClassRows and kErrorRows with the same i, so both must have
// kErrorRowCount entries. A row added to the engine's table without an expectation here stops the
// build.
static_assert(sizeof kClassRows / sizeof kClassRows[0] == kErrorRowCount, "one expectation per row");

// Checks each row from three sides: the static row at index i, the built row that find returns,
// and the class name by code. The row index equals the absolute value of the code, so -35 is
// expected at row 35.
TEST_F(ErrorTable, EveryRowHasItsCodeAndClass) {
  for (int32_t i = 0; i < kErrorRowCount; i++) {
    const ClassRow& want = kClassRows[i];
    EXPECT_EQ(kErrorRows[i].code, want.code) << "row " << i;
    const sErrMsg* row = sErrMsg::find(want.code);
    ASSERT_NE(row, nullptr) << "code " << want.code;
    EXPECT_EQ(static_cast<int32_t>(row->number), i) << "code " << want.code;
    EXPECT_EQ(show(row->className), want.className) << "code " << want.code;
    sUniString name;
    sErrMsg::getClassName(name, want.code);
    EXPECT_EQ(show(name), want.className) << "code " << want.code;
  }
}

// Covers lookups that don't name a row by its exact code. 28 finds the row of -28 and -41 the row
// of 41, while 43 is the first value past the table and falls back to "Error". INT32_MIN has no
// positive counterpart in 32 bits, so taking its absolute value needs care.
TEST_F(ErrorTable, ClassNamesByCode) {
  const ClassRow cases[] = {
      {-28, "FatalError"},
      {31, "URIError"},
      {32, "Error"},
      // Lookup compares absolute values.
      {28, "FatalError"},
      {-21, "TypeError"},
      {-41, "RangeError"},
      // Codes without a row.
      {43, "Error"},
      {500, "Error"},
      {-500, "Error"},
      {70000, "Error"},
      {INT32_MIN, "Error"},
  };
  for (const ClassRow& c : cases) {
    // Starts with other text so that a lookup which left the name untouched would show up, also
    // for codes without a row.
    sUniString name(u"stale");
    sErrMsg::getClassName(name, c.code);
    EXPECT_EQ(show(name), c.className) << "code " << c.code;
  }
}

// Runs without the fixture because it needs the state before the table is built. Lookups must work
// then too: find gives null and the class name falls back to "Error", even for 21, which is a
// TypeError once the table exists.
TEST(ErrorTableLifetime, NoRowsOutsideStartAndStop) {
  int64_t before = liveObjectCount();
  EXPECT_FALSE(sErrMsg::tableBuilt());
  EXPECT_EQ(sErrMsg::find(21), nullptr);
  {
    sUniString name;
    sErrMsg::getClassName(name, 21);
    EXPECT_EQ(show(name), "Error");
  }

  sErrMsg::initTable(true);
  sErrMsg::initTable(true);  // built anew, the old rows freed
  EXPECT_TRUE(sErrMsg::tableBuilt());
  EXPECT_NE(sErrMsg::find(21), nullptr);
  sErrMsg::initTable(false);
  EXPECT_FALSE(sErrMsg::tableBuilt());
  EXPECT_EQ(sErrMsg::find(21), nullptr);
  // Holds only if the rows of both builds were freed, the first set by the second initTable(true)
  // and the second set by initTable(false). The string above lives in its own block so that it is
  // gone before this count.
  EXPECT_EQ(liveObjectCount(), before);
}

// ---- Precedence ----

struct PrecedenceCase {
  // A pending code of 0 means that the record starts empty. The flag recorded is the expected
  // return value, and after is the code expected to stand once the second raise is done.
  int32_t pending;
  int32_t raised;
  bool recorded;
  int32_t after;
};

TEST_F(ErrorTable, PrecedenceOfPendingAndNewCodes) {
  const PrecedenceCase cases[] = {
      // nothing pending
      {0, 19, true, 19},
      {0, -35, true, -35},
      // an ordinary error pending
      {21, 19, false, 21},
      {21, 21, false, 21},
      {21, -34, true, -34},
      // a fatal error pending
      {-34, 19, false, -34},
      {-34, -35, false, -34},
      {-34, -34, false, -34},
      // code 0 is never recorded
      {0, 0, false, 0},
      {21, 0, false, 21},
      {-34, 0, false, -34},
      // codes beyond 16 bits are refused rather than cut
      {0, 70000, false, 0},
      {0, -70000, false, 0},
  };
  // Puts each pair through record, recordInfo and recordCode, each on a fresh record, since all
  // three must follow one rule. For example, 21 then -34 is accepted and leaves -34, because a
  // negative code is fatal and outranks an ordinary one; -34 then -35 is refused, because the
  // first fatal error stays.
  for (const PrecedenceCase& c : cases) {
    sErrorInfo info;
    // Code 0 can't be seeded through record, which refuses it, so the empty record is used as it
    // is.
    if (c.pending != 0) {
      ASSERT_TRUE(info.record(c.pending, sUniString(u"first"), 3, sUniString(u"first.js")));
    }
    EXPECT_EQ(info.record(c.raised, sUniString(u"second"), 9, sUniString(u"second.js")), c.recorded)
        << c.pending << " then " << c.raised;
    EXPECT_EQ(info.code, c.after) << c.pending << " then " << c.raised;
    // A refused raise changes nothing.
    if (!c.recorded && c.pending != 0) {
      // The second raise brought a different message, source and line, so a partial write before
      // the refusal would be seen here.
      EXPECT_EQ(show(info.message), "first");
      EXPECT_EQ(show(info.source), "first.js");
      EXPECT_EQ(info.line, 3);
    }

    // A whole record obeys the same rule; so does the guard's last resort.
    sErrorInfo whole;
    if (c.pending != 0) {
      ASSERT_TRUE(whole.record(c.pending, sUniString(), -1, sUniString()));
    }
    sErrorInfo incoming;
    incoming.code = static_cast<int16_t>(c.raised);
    // The code field of a record holds 16 bits, so 70000 would arrive as 70000 - 65536 = 4464, a
    // different code from the one in the case. Such cases are left out for whole records and stay
    // covered by record and recordCode, which take the wide value.
    if (c.raised == static_cast<int16_t>(c.raised)) {
      EXPECT_EQ(whole.recordInfo(incoming), c.recorded) << c.pending << " then " << c.raised;
      EXPECT_EQ(whole.code, c.after);
    }
    sErrorInfo bare;
    if (c.pending != 0) {
      ASSERT_TRUE(bare.recordCode(c.pending));
    }
    EXPECT_EQ(bare.recordCode(c.raised), c.recorded) << c.pending << " then " << c.raised;
    EXPECT_EQ(bare.code, c.after);
  }
}

// Follows one record through a chain of raises instead of separate pairs: 21 is taken, 19 refused,
// -34 replaces 21, and -35 is refused because -34 is already fatal.
TEST_F(ErrorTable, FatalReplacesOrdinaryAndFirstFatalStays) {
  sErrorInfo info;
  EXPECT_TRUE(info.record(21, sUniString(u"f"), -1, sUniString()));
  EXPECT_FALSE(info.record(19, sUniString(u"x"), -1, sUniString()));
  EXPECT_EQ(info.code, 21);
  EXPECT_TRUE(info.record(kErrStopped, sUniString(), -1, sUniString()));
  EXPECT_EQ(info.code, -34);
  EXPECT_FALSE(info.record(kErrTimeLimit, sUniString(), -1, sUniString()));
  EXPECT_EQ(info.code, -34);
  EXPECT_TRUE(info.isFatal());
}

// ---- The record ----

TEST_F(ErrorTable, LineIsCappedAndANegativeLineKeepsTheStoredOne) {
  // Lines are capped at 65535, so 70000 is stored as 65535 while 65534 passes unchanged. Zero is a
  // real value and overwrites the stored 7; anything below zero, down to INT32_MIN, means that the
  // line is unknown and leaves 7.
  struct {
    int32_t stored;
    int32_t raised;
    int32_t after;
  } cases[] = {
      {7, 70000, 65535}, {7, 65535, 65535}, {7, 65534, 65534}, {7, 0, 0}, {7, -1, 7}, {7, INT32_MIN, 7},
  };
  for (const auto& c : cases) {
    sErrorInfo info;
    info.line = c.stored;
    ASSERT_TRUE(info.record(4, sUniString(), c.raised, sUniString()));
    EXPECT_EQ(info.line, c.after) << "line " << c.raised;
  }
}

TEST_F(ErrorTable, RecordTakesSourceAndFormattedMessage) {
  sErrorInfo info;
  // No localizer is passed, so the message is the bare detail.
  ASSERT_TRUE(info.record(kErrUndefinedName, sUniString(u"missingName"), 12, sUniString(u"proxy.pac")));
  EXPECT_TRUE(info.isPending());
  EXPECT_EQ(info.code, 2);
  EXPECT_EQ(show(info.message), "missingName");
  EXPECT_EQ(show(info.source), "proxy.pac");
  EXPECT_EQ(info.line, 12);

  // The engine passes its own source field when nothing runs.
  sErrorInfo self;
  self.source = sUniString(u"keep.js");
  // The source argument is the record's own field, so record has to survive assigning a string to
  // itself without emptying it first.
  ASSERT_TRUE(self.record(1, sUniString(), -1, self.source));
  EXPECT_EQ(show(self.source), "keep.js");
}

TEST_F(ErrorTable, ClearEmptiesCodeAndMessageOnly) {
  sErrorInfo info;
  ASSERT_TRUE(info.record(-29, sUniString(u"bad"), 40, sUniString(u"s.js")));
  // record takes no positions, so they are set by hand here to show that clear leaves them alone.
  info.position = 17;
  info.positionExtra[0] = 3;
  info.positionExtra[1] = 4;
  // Because the line survives, a later raise with line -1 would still carry 40 from the cleared
  // error. Code that reads line or position must check isPending first.
  info.clear();
  EXPECT_FALSE(info.isPending());
  EXPECT_TRUE(info.message.isEmpty());
  EXPECT_EQ(show(info.source), "s.js");
  EXPECT_EQ(info.line, 40);
  EXPECT_EQ(info.position, 17);
  EXPECT_EQ(info.positionExtra[0], 3);
  EXPECT_EQ(info.positionExtra[1], 4);
  // After clearing an ordinary code is recorded again.
  EXPECT_TRUE(info.record(19, sUniString(), -1, sUniString()));
}

TEST_F(ErrorTable, WholeRecordIsCopiedWithItsPositions) {
  sErrorInfo compileError;
  compileError.source = sUniString(u"function f( {");
  compileError.message = sUniString(u"(");
  compileError.code = 25;
  compileError.line = 2;
  compileError.position = 11;
  compileError.positionExtra[0] = 5;
  compileError.positionExtra[1] = 6;

  sErrorInfo engine;
  // Unlike record, recordInfo takes the message as already formatted and brings the positions
  // along. It succeeds here because nothing is pending.
  ASSERT_TRUE(engine.recordInfo(compileError));
  EXPECT_EQ(engine.code, 25);
  EXPECT_EQ(show(engine.source), "function f( {");
  EXPECT_EQ(show(engine.message), "(");
  EXPECT_EQ(engine.line, 2);
  EXPECT_EQ(engine.position, 11);
  EXPECT_EQ(engine.positionExtra[0], 5);
  EXPECT_EQ(engine.positionExtra[1], 6);

  // A copy is a full copy (error objects start from one).
  sErrorInfo copy(engine);
  EXPECT_EQ(copy.code, 25);
  EXPECT_EQ(copy.position, 11);
  EXPECT_EQ(show(copy.message), "(");
}

// The message has to be formatted before code and line are written. If record stored the code
// first, the bad_alloc would leave 21 pending without a message.
TEST_F(ErrorTable, FailedFormattingLeavesThePendingErrorAsItWas) {
  sErrorInfo info;
  info.line = 5;
  bool threw = false;
  {
    NoMemory none;
    try {
      // Passes the shared empty string for detail and source, so the call builds no temporary
      // strings of its own while memory is refused.
      info.record(21, sUniString::emptyString, 9, sUniString::emptyString);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
  }
  EXPECT_TRUE(threw);
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(info.line, 5);
  // Without memory the code alone can still be recorded.
  {
    NoMemory none;
    // recordCode formats no message and so needs no memory, which makes it the way to report that
    // memory ran out.
    EXPECT_TRUE(info.recordCode(kErrOutOfMemory));
  }
  EXPECT_EQ(info.code, -28);
  EXPECT_TRUE(info.message.isEmpty());
}

// ---- Messages ----

struct FormatCase {
  int32_t code;
  const char16_t* detail;
  const char* message;
};

// Without a localizer the result rests on the detail alone, and on the code when there is no row
// and no detail. The number keeps its sign: -500 gives "-500", although lookups compare absolute
// values. Placeholders inside a detail are plain text and are not expanded.
TEST_F(ErrorTable, MessagesWithoutHostTexts) {
  const FormatCase cases[] = {
      // No row: the detail, else the code in decimal.
      {500, u"", "500"},
      {-500, u"", "-500"},
      {500, u"the detail", "the detail"},
      {43, u"", "43"},
      // A row without a text of its own shows its detail (empty without).
      {21, u"", ""},
      {21, u"x (=null)", "x (=null)"},
      {-29, u"Unknown", "Unknown"},
      {1, u"Engine not initialized", "Engine not initialized"},
      // The detail is inserted once, as it is.
      {19, u"a%1b%ls", "a%1b%ls"},
  };
  for (const FormatCase& c : cases) {
    // Old text in the output must be replaced, not appended to; this matters most for the case
    // whose expected message is empty.
    sUniString out(u"stale");
    sErrMsg::format(out, c.code, sUniString(c.detail));
    EXPECT_EQ(show(out), c.message) << "code " << c.code;
  }
}

TEST_F(ErrorTable, EveryRowShowsOnlyItsDetailWithoutAHost) {
  for (const sErrorRow& row : kErrorRows) {
    sUniString out;
    sErrMsg::format(out, row.code, sUniString());
    EXPECT_TRUE(out.isEmpty()) << "code " << row.code;
    sErrMsg::format(out, row.code, sUniString(u"detail"));
    EXPECT_EQ(show(out), "detail") << "code " << row.code;
  }
}

// Output and detail are the same string here. Clearing the output before reading the detail would
// lose the text, so both paths are tried: 500 without a row and 21 with one.
TEST_F(ErrorTable, FormattingIntoTheDetailItself) {
  sUniString text(u"shared");
  sErrMsg::format(text, 500, text);
  EXPECT_EQ(show(text), "shared");
  sErrMsg::format(text, 21, text);
  EXPECT_EQ(show(text), "shared");
}

// A host that supplies message texts: the template "%1" becomes the text
// given for it, and known details are translated.
class HostTexts : public sMessageLocalizer {
 public:
  // Keeps only the pointer, so the template text must outlive this object. The tests pass string
  // literals, which do.
  explicit HostTexts(const char16_t* templateText) : templateText_(templateText) {}
  // Counts each text offered, including those it leaves unchanged, so seen tells how often format
  // consulted the host.
  void localize(sUniString& text) override {
    seen++;
    if (text.equals(u"%1")) {
      text = templateText_;
    } else if (text.equals(u"Engine not initialized")) {
      text = u"Moteur non initialis\u00E9";
    }
  }
  int seen = 0;

 private:
  const char16_t* templateText_;
};

struct HostCase {
  const char16_t* hostTemplate;
  int32_t code;
  const char16_t* detail;
  const char16_t* message;
  int calls;  // texts handed to the host
};

// The host's template may hold %1 or %ls, in any number, and each one takes the detail. The
// inserted detail is not scanned again: "Once: %1" with detail "%1" stays "Once: %1". The call
// counts show which texts reach the host: one for the template, a second for the detail of code 1,
// and none for a code without a row.
TEST_F(ErrorTable, MessagesWithHostTexts) {
  const HostCase cases[] = {
      {u"Not a function: %1", 21, u"f", u"Not a function: f", 1},
      {u"Not a function: %ls", 21, u"f", u"Not a function: f", 1},
      {u"%1 and %ls and %1", 19, u"v", u"v and v and v", 1},
      {u"Stopped.", -34, u"", u"Stopped.", 1},
      {u"Missing %1", 2, u"", u"Missing ", 1},
      {u"Once: %1", 2, u"%1", u"Once: %1", 1},
      // Code 1 also hands its detail to the host.
      {u"Error: %1", 1, u"Engine not initialized", u"Error: Moteur non initialis\u00E9", 2},
      // Other codes do not.
      {u"Error: %1", 19, u"Engine not initialized", u"Error: Engine not initialized", 1},
      // Codes without a row never reach the host.
      {u"Error: %1", 500, u"", u"500", 0},
      {u"Error: %1", 500, u"d", u"d", 0},
  };
  for (const HostCase& c : cases) {
    // A new host per case, so that seen counts the calls of a single format.
    HostTexts host(c.hostTemplate);
    sUniString out;
    sErrMsg::format(out, c.code, sUniString(c.detail), &host);
    EXPECT_TRUE(out.equals(c.message)) << "code " << c.code << ": " << show(out);
    EXPECT_EQ(host.seen, c.calls) << "code " << c.code;
  }
  // Recording formats through the host too.
  HostTexts host(u"Not a function: %1");
  sErrorInfo info;
  ASSERT_TRUE(info.record(21, sUniString(u"g"), -1, sUniString(), &host));
  EXPECT_EQ(show(info.message), "Not a function: g");
}

// ---- The error hook ----

TEST(ErrorHook, ChoosesByEngineState) {
  using A = sErrorHookAction;
  // The cases fix an order of decisions. Halted or not running ends with nothing; then a debugger
  // with a nonzero level breaks, unless the code is -34; otherwise the host callback is called if
  // there is one. With level 2, a debugger and code -34 the break is skipped, so the host gets the
  // error, or nobody does. Level -2 breaks as well, so the test is for nonzero, not for positive.
  struct {
    sErrorHookState state;  // halted, running, debugger, level, code, host
    A action;
  } cases[] = {
      {{true, true, true, 1, 21, true}, A::kNothing},    // halted in the debugger
      {{false, false, true, 1, 21, true}, A::kNothing},  // no call running
      {{false, true, true, 1, 21, true}, A::kBreakIntoDebugger},
      {{false, true, true, -2, -35, false}, A::kBreakIntoDebugger},
      {{false, true, true, 0, 21, true}, A::kCallHost},   // debug level 0
      {{false, true, true, 2, -34, true}, A::kCallHost},  // stopped: no break
      {{false, true, true, 2, -34, false}, A::kNothing},
      {{false, true, false, 2, 21, true}, A::kCallHost},  // no debugger
      {{false, true, false, 0, 21, false}, A::kNothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorHookAction(c.state), c.action)
        << "halted " << c.state.halted << " running " << c.state.running << " debugger " << c.state.hasDebugger
        << " level " << c.state.debugLevel << " code " << c.state.pendingCode << " host " << c.state.hasHostCallback;
  }
}

// ---- The exception guard ----

// What an engine does on a caught failure: reset the run state, raise.
struct FakeEngine {
  sErrorInfo error;
  int resets = 0;
  int failures = 0;
  // The returned callable holds a pointer to this object, so it must not outlive the FakeEngine.
  // It ignores the result of record, because a refusal only means that an earlier error takes
  // precedence. The source "run.js" marks errors that came through here, as opposed to a bare code
  // recorded by the guard itself.
  auto failer() {
    return [this](int32_t code, const sUniString& detail) {
      failures++;
      resets++;
      error.record(code, detail, -1, sUniString(u"run.js"));
    };
  }
};

struct ThrowCase {
  const char* name;
  void (*raise)();
  int32_t code;
  const char16_t* message;
};

void throwBadAlloc() { throw std::bad_alloc(); }
// Gets a real failure from the string class instead of throwing one by hand: growing to 100 units
// asks for a block and is refused. Unwinding destroys grown and then none, so the previous
// allocator is back before the guard's handler runs.
void throwEngineOutOfMemory() {
  NoMemory none;
  sUniString grown;
  grown.setLength(100);
}
void throwRuntimeError() { throw std::runtime_error("disk on fire"); }
void throwEmptyRuntimeError() { throw std::runtime_error(""); }
// The two bytes C3 A9 are one character in UTF-8 and must arrive as the single unit U+00E9, not as
// two.
void throwUtf8LogicError() { throw std::logic_error("caf\xC3\xA9"); }
void throwNarrowText() { throw "text thrown"; }
void throwStdString() { throw std::string("a std::string"); }
void throwUniString() { throw sUniString(u"engine text"); }
void throwUniChars() {
  // Static because only the pointer is thrown; a local array would be gone by the time the handler
  // reads it.
  static const sUniChar text[] = u"units";
  throw text + 0;
}
void throwNumber() { throw 42; }

// Only std::bad_alloc becomes -28, with an empty message. Anything else becomes -29 with whatever
// text the exception carries, or "Unknown" if it has none, as with an int or an empty what().
TEST_F(ErrorTable, GuardTurnsEveryExceptionIntoACode) {
  const ThrowCase cases[] = {
      {"std::bad_alloc", throwBadAlloc, -28, u""},
      {"engine out of memory", throwEngineOutOfMemory, -28, u""},
      {"runtime_error", throwRuntimeError, -29, u"disk on fire"},
      {"empty what()", throwEmptyRuntimeError, -29, u"Unknown"},
      {"UTF-8 what()", throwUtf8LogicError, -29, u"caf\u00E9"},
      {"const char*", throwNarrowText, -29, u"text thrown"},
      {"std::string", throwStdString, -29, u"a std::string"},
      {"sUniString", throwUniString, -29, u"engine text"},
      {"UTF-16 text", throwUniChars, -29, u"units"},
      {"int", throwNumber, -29, u"Unknown"},
  };
  for (const ThrowCase& c : cases) {
    FakeEngine engine;
    // Starts as true so that the false checked below can only come from the guard.
    bool result = true;
    EXPECT_NO_THROW(result = guardEngineCall(
                        engine.error,
                        [&]() -> bool {
                          c.raise();
                          return true;
                        },
                        engine.failer()))
        << c.name;
    EXPECT_FALSE(result) << c.name;
    // Exactly one call of the failure handler per exception; a second one would reset the run
    // state twice.
    EXPECT_EQ(engine.resets, 1) << c.name;
    EXPECT_EQ(engine.error.code, c.code) << c.name;
    EXPECT_TRUE(engine.error.message.equals(c.message)) << c.name << ": " << show(engine.error.message);
    EXPECT_EQ(show(engine.error.source), "run.js") << c.name;
  }
}

// No exception is being handled here. A bare rethrow in that state would end the process through
// std::terminate, so the function must answer without one.
TEST(CaughtFailureText, OutsideACatchBlockIsUnknown) { EXPECT_EQ(show(caughtFailureText()), "Unknown"); }

// Successful calls return the body's own value, or nothing for void, and never touch the failure
// handler. Failed calls return the empty value of the result type: null for a pointer and 0 for a
// number. Callers can't tell a failed 0 from a real one by the result alone and have to look at
// the error record.
TEST_F(ErrorTable, GuardPassesResultsThroughAndFailsWithEmptyResults) {
  FakeEngine engine;
  EXPECT_TRUE(guardEngineCall(
      engine.error, [] { return true; }, engine.failer()));
  EXPECT_EQ(guardEngineCall(
                engine.error, [] { return 7; }, engine.failer()),
            7);
  int calls = 0;
  guardEngineCall(
      engine.error, [&] { calls++; }, engine.failer());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine.failures, 0);
  EXPECT_FALSE(engine.error.isPending());

  int target = 0;
  EXPECT_EQ(guardEngineCall(
                engine.error,
                [&]() -> int* {
                  throwRuntimeError();
                  return &target;
                },
                engine.failer()),
            nullptr);
  engine.error.clear();
  EXPECT_EQ(guardEngineCall(
                engine.error,
                []() -> uint32_t {
                  throwRuntimeError();
                  return 5;
                },
                engine.failer()),
            0u);
  // The call before left -29 pending. Without this, the final check could pass on that old code
  // even if the void call recorded nothing.
  engine.error.clear();
  EXPECT_NO_THROW(guardEngineCall(
      engine.error, [] { throwNumber(); }, engine.failer()));
  EXPECT_EQ(engine.error.code, -29);
}

// The handler still runs and the call still fails with false, but its record of -28 is refused
// because -35 is already fatal.
TEST_F(ErrorTable, GuardKeepsAPendingFatalError) {
  FakeEngine engine;
  ASSERT_TRUE(engine.error.record(kErrTimeLimit, sUniString(), -1, sUniString()));
  EXPECT_FALSE(guardEngineCall(
      engine.error,
      []() -> bool {
        throwBadAlloc();
        return true;
      },
      engine.failer()));
  EXPECT_EQ(engine.error.code, -35);
}

TEST_F(ErrorTable, GuardRecordsTheCodeWhenRaisingItselfFails) {
  // Here the failure handler throws as well, so the guard falls back to recording the bare code
  // under the usual precedence. The code is that of the first exception: bad_alloc gives -28 even
  // though the handler then throws a runtime_error, which alone would give -29. A pending 21 is
  // replaced, a pending -34 stays.
  struct {
    void (*raise)();
    int32_t pending;
    int32_t after;
  } cases[] = {
      {throwBadAlloc, 0, -28},
      {throwRuntimeError, 0, -29},
      {throwRuntimeError, 21, -29},
      {throwRuntimeError, -34, -34},
  };
  for (const auto& c : cases) {
    sErrorInfo error;
    if (c.pending != 0) {
      ASSERT_TRUE(error.recordCode(c.pending));
    }
    bool result = true;
    EXPECT_NO_THROW(result = guardEngineCall(
                        error,
                        [&]() -> bool {
                          c.raise();
                          return true;
                        },
                        [](int32_t, const sUniString&) { throw std::runtime_error("reset failed"); }));
    EXPECT_FALSE(result);
    EXPECT_EQ(error.code, c.after);
  }

  // Out of memory all the way: no text, no message, but the code.
  sErrorInfo error;
  bool result = true;
  {
    // Covers both the guard and the handler it calls, so neither the text nor the message can get
    // a block. The outcome is still -29, since the original exception was a runtime_error and the
    // later lack of memory doesn't change the code.
    NoMemory none;
    EXPECT_NO_THROW(
        result = guardEngineCall(
            error,
            []() -> bool {
              throw std::runtime_error("no room for this text");
              return true;
            },
            [&](int32_t code, const sUniString& detail) { error.record(code, detail, -1, sUniString::emptyString); }));
  }
  EXPECT_FALSE(result);
  EXPECT_EQ(error.code, -29);
  EXPECT_TRUE(error.message.isEmpty());
}

// With passOutOfMemory set on the current allocator, the guard lets std::bad_alloc through to the
// caller and records nothing. Only that exception is passed on; a runtime_error is still turned
// into -29.
TEST_F(ErrorTable, GuardPassesOutOfMemoryOnWhenTheAllocatorAsks) {
  sAllocator* allocator = getCurrentAllocator();
  ASSERT_NE(allocator, nullptr);
  // The flag belongs to an allocator that other tests share, so its old value is kept for
  // restoring.
  uint32_t saved = allocator->passOutOfMemory;
  allocator->passOutOfMemory = 1;
  FakeEngine engine;
  EXPECT_THROW(guardEngineCall(
                   engine.error, [] { throwBadAlloc(); }, engine.failer()),
               std::bad_alloc);
  EXPECT_FALSE(engine.error.isPending());
  // Other failures are still recorded.
  EXPECT_NO_THROW(guardEngineCall(
      engine.error, [] { throwRuntimeError(); }, engine.failer()));
  EXPECT_EQ(engine.error.code, -29);
  // The checks since the flag was set are EXPECT ones, which carry on after a mismatch, so the
  // flag is restored even then. An ASSERT in between could return early and leave it set for later
  // tests.
  allocator->passOutOfMemory = saved;
}

}  // namespace
