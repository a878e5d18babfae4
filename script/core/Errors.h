// The script engine's error model: the numbered codes with their error
// classes, the error record an engine owns with its precedence rule, message
// formatting from templates, the error hook's choice and the guard that turns
// exceptions caught in a public engine operation into fatal codes.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "script/core/Allocator.h"
#include "script/core/Base.h"
#include "script/core/Containers.h"
#include "script/core/UniString.h"

// ---- Codes ----
// Positive codes are ordinary script errors (a script may catch them),
// negative ones are fatal and end the run. The codes the core raises:
constexpr int32_t kErrNone = 0;
constexpr int32_t kErrGeneral = 1;        // detail: the text, e.g. "Engine not initialized"
constexpr int32_t kErrUndefinedName = 2;  // detail: the name
constexpr int32_t kErrBadRegExp = 8;      // an invalid pattern or flag text
constexpr int32_t kErrObjectResult = 18;  // still an object after conversion to a primitive
constexpr int32_t kErrWrongKind = 19;     // detail: the value's text
constexpr int32_t kErrDate = 20;
constexpr int32_t kErrNotAnObject = 21;  // a call of a non-object; detail: the value's text
constexpr int32_t kErrCannotConstruct = 22;
constexpr int32_t kErrNoDefaultValue = 23;  // detail: the class name
constexpr int32_t kErrNotCallable = 24;     // detail: the name or text
constexpr int32_t kErrWrongClass = 26;      // a class-bound member on another class
constexpr int32_t kErrTooDeep = -27;        // more than 500 nested calls
constexpr int32_t kErrOutOfMemory = -28;
constexpr int32_t kErrFailure = -29;  // any other caught failure; detail: its text or "Unknown"
constexpr int32_t kErrURI = 31;
constexpr int32_t kErrInternal = -33;
constexpr int32_t kErrStopped = -34;
constexpr int32_t kErrTimeLimit = -35;
constexpr int32_t kErrRange = 41;
// The codes the lexer, the compiler and the interpreter raise (several
// conditions share a row):
constexpr int32_t kErrNotAReference = 3;  // assignment to something that is no reference
constexpr int32_t kErrUnterminatedString = 4;
constexpr int32_t kErrUnterminatedComment = 5;
constexpr int32_t kErrBadNumber = 6;
constexpr int32_t kErrExcludedConstruct = 7;  // by the flavour or the option word
constexpr int32_t kErrBadToken = 8;
constexpr int32_t kErrReservedWord = 9;
constexpr int32_t kErrBadJump = 10;  // break or continue with no target
constexpr int32_t kErrUnknownLabel = 11;
constexpr int32_t kErrUnexpectedBrace = 13;
constexpr int32_t kErrUnclosedBlock = 14;
constexpr int32_t kErrTryWithoutHandler = 15;
constexpr int32_t kErrHandlerWithoutTry = 16;
constexpr int32_t kErrNameExpected = 17;
constexpr int32_t kErrBadExpressionStart = 18;
constexpr int32_t kErrMissingToken = 25;  // detail: the missing token
constexpr int32_t kErrTopLevelReturn = 30;
constexpr int32_t kErrSecondDefault = 39;
constexpr int32_t kErrConstAlreadySet = 40;
constexpr int32_t kErrCatchAfterCatch = 42;

// The rows of the error table.
constexpr int32_t kErrorRowCount = 43;

// The fixed part of one row: the code and the prefix of its class name
// (class name = prefix + "Error").
struct sErrorRow {
  int16_t code;
  const sUniChar* prefix;
};

// The table in its order; lookups take the first row whose code has the same
// absolute value, and the class names are listed in order of first
// appearance.
inline constexpr sErrorRow kErrorRows[] = {
    {0, u""},           {1, u""},        {2, u"Reference"}, {3, u"Reference"}, {4, u"Syntax"},     {5, u"Syntax"},
    {6, u"Syntax"},     {7, u"Syntax"},  {8, u"Syntax"},    {9, u"Syntax"},    {10, u"Syntax"},    {11, u"Syntax"},
    {12, u"Syntax"},    {13, u"Syntax"}, {14, u"Syntax"},   {15, u"Syntax"},   {16, u"Syntax"},    {17, u"Type"},
    {18, u"Type"},      {19, u"Type"},   {20, u"Type"},     {21, u"Type"},     {22, u"Reference"}, {23, u"Reference"},
    {24, u"Reference"}, {25, u"Syntax"}, {26, u"Type"},     {-27, u"Fatal"},   {-28, u"Fatal"},    {-29, u"Fatal"},
    {30, u"Syntax"},    {31, u"URI"},    {32, u""},         {-33, u"Fatal"},   {-34, u"Fatal"},    {-35, u"Fatal"},
    {-36, u"Fatal"},    {37, u"Syntax"}, {38, u"Syntax"},   {39, u"Syntax"},   {40, u"Type"},      {41, u"Range"},
    {42, u"Syntax"},
};
static_assert(sizeof kErrorRows / sizeof kErrorRows[0] == kErrorRowCount, "the error table has 43 rows");

// Row i holds code i or -i, and exactly the fatal rows carry negative codes
// and the prefix "Fatal".
constexpr bool errorRowsInOrder() {
  for (int32_t i = 0; i < kErrorRowCount; i++) {
    const sErrorRow& row = kErrorRows[i];
    if (row.code != i && row.code != -i) return false;
    bool fatal = row.prefix[0] == u'F';
    if (fatal != (row.code < 0)) return false;
  }
  return true;
}
static_assert(errorRowsInOrder(), "error rows are numbered by position, fatal rows negative");

// The precedence rule: may `code` be recorded while `pending` is pending
// (0: nothing)? Code 0 never; a fatal code unless a fatal one is pending; an
// ordinary code only when nothing is pending.
constexpr bool errorMayReplace(int32_t pending, int32_t code) {
  return code != 0 && (code < 0 ? pending >= 0 : pending == 0);
}

// The host's rewriting of message texts (the host callback's localize) as
// message formatting sees it; an engine with a host callback hands one over.
class sMessageLocalizer {
 public:
  virtual ~sMessageLocalizer() = default;
  // Rewrites the text in place.
  virtual void localize(sUniString& text) = 0;
};

// ---- The error record ----
// One error: the engine owns one (the pending error), a compiled script
// function one for its compile error, and error objects extend it. Copying
// copies every field.
class sErrorInfo : public sBase {
 public:
  static constexpr int32_t kMaxLine = 0xFFFF;

  sErrorInfo() = default;
  sErrorInfo(const sErrorInfo&) = default;
  sErrorInfo& operator=(const sErrorInfo&) = default;
  ~sErrorInfo() override = default;

  bool isPending() const { return code != 0; }
  bool isFatal() const { return code < 0; }

  // Code 0 and an empty message; the other fields are kept.
  void clear() noexcept;

  // Records an error under the precedence rule: stores the code; a line of 0
  // or more as min(line, 0xFFFF) (a negative line keeps the stored one);
  // formats the message from the code's template and the detail; takes
  // `sourceName` as the source. A refused code, or one outside the 16-bit
  // range, changes nothing. Answers whether it was recorded; the engine then
  // runs its error hook:
  //   if (!error.record(code, detail, line, getSourceName(), localizer)) return 0;
  //   return onError();
  bool record(int32_t newCode, const sUniString& detail, int32_t newLine, const sUniString& sourceName,
              sMessageLocalizer* localizer = nullptr);
  // Records a whole record (a compile error) under the same rule; answers
  // whether it was recorded.
  bool recordInfo(const sErrorInfo& info);
  // The last resort of the exception guard, which must record even when no
  // memory is left: the code under the precedence rule with an empty
  // message, allocating nothing.
  bool recordCode(int32_t newCode) noexcept;

  // The source of the code that raised the error.
  sUniString source;
  // The formatted message.
  sUniString message;
  // 0: no error pending.
  int16_t code = 0;
  // 0-based, at most 0xFFFF.
  int32_t line = 0;
  // Set by the compiler for syntax errors; the engine only copies them.
  int32_t position = 0;
  int16_t positionExtra[2] = {0, 0};
};

// ---- The message table ----
// One row of the process-wide table: the string is the message template
// ("%1" stands for the detail text, "%ls" is its synonym).
class sErrMsg : public sUniString {
 public:
  sErrMsg(const sUniString& messageTemplate, const sUniString& className, uint16_t number)
      : sUniString(messageTemplate), className(className), number(number) {}

  // true: builds the table anew, one row per fixed row, each with the
  // platform's text for its code as template, or "%1" (the detail alone)
  // when the platform has none, as on this system; false: deletes it.
  // Until it is built no code has a row.
  static void initTable(bool start);
  static bool tableBuilt();
  // The first row whose number is the code's absolute value, or null.
  static const sErrMsg* find(int32_t code);

  // The message of a code: without a row the detail, or the code in
  // decimal when there is none; else the template passed through the
  // localizer when there is one (for code 1 the detail too), with each "%1"
  // (or its synonym "%ls", in the template and in the host's text) replaced
  // by the detail in one pass.
  static void format(sUniString& out, int32_t code, const sUniString& detail, sMessageLocalizer* localizer = nullptr);
  // The class name of the code's row, or "Error".
  static void getClassName(sUniString& out, int32_t code);
  // On its first call in the process (or since resetClassNameList):
  // appends to `out` (new strings it owns) the distinct class names of the
  // table in order of first appearance, and answers true. Later calls
  // answer false and leave `out` alone.
  static bool listClassNames(tsArray<sUniString>& out);
  // Lets the next listClassNames list them again (library stop).
  static void resetClassNameList();

  sUniString className;
  // The code's absolute value.
  uint16_t number;
};

// ---- The error hook ----
// What the engine's error hook does for the state it is in.
enum class sErrorHookAction { kNothing, kBreakIntoDebugger, kCallHost };

struct sErrorHookState {
  bool halted = false;       // halted in the debugger
  bool running = false;      // a call is running
  bool hasDebugger = false;  // a debugger interface is attached
  int32_t debugLevel = 0;
  int32_t pendingCode = 0;
  bool hasHostCallback = false;
};

// Nothing while halted or when no call runs; with a debugger, a debug level
// other than 0 and a pending code other than -34 a break with an empty
// condition; else the host callback's errorRaised when there is one.
sErrorHookAction errorHookAction(const sErrorHookState& state);

// ---- Caught failures ----
// The detail text of a caught exception: its own text, "Unknown" when it
// carries none. Called inside a catch block (it rethrows the current
// exception to look at it); never throws.
sUniString caughtFailureText() noexcept;

// Runs `body` for a public engine operation and answers its result. An
// exception is caught: std::bad_alloc calls fail(-28, empty text), any other
// fail(-29, caughtFailureText()); `fail` resets the run state and raises the
// code on the engine. Should `fail` itself throw, the code goes into `record`
// directly. The result is then a value-initialised one (false, 0, null).
// Nothing escapes, except out-of-memory when the current allocator asks for
// it to be passed on. Only the outermost call should reset the run state in
// `fail`; a nested one restores its own saved state and raises, so that the
// fatal code unwinds the calls around it.
template <typename Body, typename Fail>
auto guardEngineCall(sErrorInfo& record, Body&& body, Fail&& fail) -> decltype(body()) {
  using Result = decltype(body());
  int32_t code = kErrNone;
  sUniString detail;
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    sAllocator* allocator = getCurrentAllocator();
    if (allocator && allocator->passOutOfMemory != 0) throw;
    code = kErrOutOfMemory;
  } catch (...) {
    code = kErrFailure;
    detail = caughtFailureText();
  }
  try {
    fail(code, static_cast<const sUniString&>(detail));
  } catch (...) {
    record.recordCode(code);
  }
  if constexpr (std::is_void<Result>::value) {
    return;
  } else {
    return Result{};
  }
}
