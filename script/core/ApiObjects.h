// The API objects of an engine, each found by its four-character code and
// made on first use: the Korrath options word and context stack, the
// debugger's commands and breakpoints, the code data of named scripts, and
// two that carry nothing but their codes (highlighting and parsing).
#pragma once

#include <cstdint>

#include "script/core/Engine.h"

class sBreakpointInfo;

constexpr uint32_t kApiKorrath = fourCharCode("krth");
constexpr uint32_t kApiDebug = fourCharCode("debg");
constexpr uint32_t kApiHilite = fourCharCode("hilt");
constexpr uint32_t kApiParser = fourCharCode("pars");
constexpr uint32_t kApiTokenStream = fourCharCode("strm");

// The bits of the Korrath options word: what the compiler and the classes
// allow in flavour krth (all of it is refused while the bit is clear).
constexpr uint32_t kKorrathContinue = 0x01;
constexpr uint32_t kKorrathSwitch = 0x02;
constexpr uint32_t kKorrathExceptions = 0x04;  // try, catch, finally and throw
constexpr uint32_t kKorrathLabels = 0x08;
constexpr uint32_t kKorrathDateStrings = 0x10;
constexpr uint32_t kKorrathEvalResult = 0x20;
constexpr uint32_t kKorrathRegExp = 0x40;

// Made only for an engine of flavour krth. Nothing in the component sets
// the options; a host does, through this object.
class sKorrathAPI : public sAPI {
 public:
  explicit sKorrathAPI(sRunEngine* engine) : sAPI(kApiKorrath, engine) {}
  virtual bool pushContext(sValue& value) { return engine->pushContext(value); }
  virtual bool popContext(sValue* value) { return engine->popContext(value); }

  uint32_t options = 0;
};

// The debugger's side of the engine: breaks, breakpoints and the commands
// that resume a halted engine. The engine makes its breakpoint manager
// together with this object.
class sDebugAPI : public sAPI {
 public:
  // The states: running, or halted with a script error, a fatal error or
  // no error pending.
  static constexpr sUniChar kStateRunning = u'R';
  static constexpr sUniChar kStateError = u'E';
  static constexpr sUniChar kStateFatal = u'F';
  static constexpr sUniChar kStateBreak = u'B';

  explicit sDebugAPI(sRunEngine* engine) : sAPI(kApiDebug, engine) {}

  // A break into the debugger (when one is attached) unless the condition,
  // when given, is false.
  void debugBreak(const sUniString& condition);
  void setBreakAtNextCall();
  void clearBreakAtNextCall();
  bool isBreakAtNextCall();
  sBreakpointInfo* setBreakpoint(const sUniString& script, int32_t line, const sUniString& condition, int32_t count);
  void removeBreakpoint(const sUniString& script, int32_t line);
  // Every breakpoint and the break-at-next-call flag.
  void clearBreakpoints();

  sUniChar state() const;
  // "br" break (running only); "ru" run on, "si" stop at the next line,
  // "so" stop when the current code ends, "ss" stop at the next line of
  // this code (each halted, without a fatal error); "st" stop the run (any
  // state). Answers whether the command ran.
  bool command(const sUniString& code);

  // The frame getDebugFrameObject answers: this many callers outward from
  // the current runtime (0: the innermost).
  int32_t selectedFrame = 0;
};

class sHiliteAPI : public sAPI {
 public:
  explicit sHiliteAPI(sRunEngine* engine) : sAPI(kApiHilite, engine) {}
};

class sParserAPI : public sAPI {
 public:
  explicit sParserAPI(sRunEngine* engine) : sAPI(kApiParser, engine) {}
};

class sTokenStreamAPI : public sAPI {
 public:
  explicit sTokenStreamAPI(sRunEngine* engine) : sAPI(kApiTokenStream, engine) {}
  // The code data of the library or named script of that name, else null.
  virtual const void* getScriptCodeData(const sUniString& name) { return engine->getScriptCodeData(name); }
};
