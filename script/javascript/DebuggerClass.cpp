// The debugger object "$": one class object per engine that asks for it,
// with the engine's facts (version, flavour, operating system, live
// objects), the process-wide trace flags, the debug level, the last error,
// output to an attached IDE debugger, breakpoints and garbage collection.
// Without an IDE debugger its output and breaks go nowhere.
#include <cstdint>

#include "script/core/ApiObjects.h"
#include "script/javascript/ClassSupport.h"
#include "script/javascript/Platform.h"

namespace {

// The property codes.
constexpr uint32_t kCodeError = fourCharCode("err ");
constexpr uint32_t kCodeVersion = fourCharCode("vers");
constexpr uint32_t kCodeLevel = fourCharCode("levl");
constexpr uint32_t kCodeFlags = fourCharCode("flag");
constexpr uint32_t kCodeFuncs = fourCharCode("func");
constexpr uint32_t kCodeDecompile = fourCharCode("dcmp");
constexpr uint32_t kCodeTrace = fourCharCode("trac");
constexpr uint32_t kCodeTraceCalls = fourCharCode("call");
constexpr uint32_t kCodeTraceLines = fourCharCode("line");
constexpr uint32_t kCodeOs = fourCharCode("osve");
constexpr uint32_t kCodeFlavor = fourCharCode("flav");
constexpr uint32_t kCodeObjects = fourCharCode("objs");

// The trace flag word lives for the process; it is stored and reported
// back, and nothing else reads it.
uint16_t gTraceFlags = 0;

struct TraceFlag {
  uint32_t code;
  uint16_t bit;
};
const TraceFlag kTraceFlags[] = {
    {kCodeDecompile, 0x01}, {kCodeFuncs, 0x02}, {kCodeTrace, 0x04}, {kCodeTraceCalls, 0x08}, {kCodeTraceLines, 0x10},
};

struct FlavourName {
  uint32_t code;
  const sUniChar* name;
};
const FlavourName kFlavourNames[] = {
    {kFlavourMozi, u"JavaScript"},
    {kFlavourMicr, u"JScript"},
    {kFlavourEcma, u"ECMAScript"},
    {kFlavourKrth, u"Korrath"},
};

constexpr const sUniChar* kVersionText = u"2.0.55";
constexpr const sUniChar* kDebugSuffix = u" (debug)";
constexpr uint32_t kDebugVersionBit = 0x80000000u;
constexpr const sUniChar* kBuildText = u"1.62903";
constexpr const sUniChar* kBuildDate = u"Thu Jan 17 16:32:32 2002";
constexpr int32_t kAboutMessage = 64;
// The script name of setbp and clearbp that means the next function call.
constexpr const sUniChar* kNextCall = u"NEXTCALL";

sDebugAPI* debugApiOf(sRunEngine* engine) { return static_cast<sDebugAPI*>(engine->getAPI(kApiDebug)); }

// Argument i's string form, or "" when it is undefined.
sUniString definedText(sCallContext* c, int32_t i) {
  sValue& value = jsArgument(c, i);
  return value.isUndefined() ? sUniString() : jsToString(c, value);
}

// ---- Methods ----

void debuggerAbout(sCallContext*) {
  sUniString text;
  platformLoadString(text, kAboutMessage);
  if (text.isEmpty()) return;
  sUniString shown;
  shown.format(text.chars(), kVersionText, kBuildText, kBuildDate);
  platformAboutBox(shown);
}

void debuggerToString(sCallContext* c) { c->result->setStringChars(u"[object Debugger]"); }

void writeArguments(sCallContext* c, bool lineEnd) {
  sRunEngine* engine = jsEngineOf(c);
  sDebuggerInterface* debugger = engine->getDebugger();
  if (!debugger) return;
  sUniString text;
  for (int32_t i = 0; i < jsArgumentCount(c); i++) text.appendString(jsToString(c, jsArgument(c, i)));
  if (lineEnd) text.appendChar(u'\n');
  text.convertLineEnds(platformLineEndMode());
  debugger->write(engine, text.chars(), text.length());
}

void debuggerWrite(sCallContext* c) { writeArguments(c, false); }
void debuggerWriteln(sCallContext* c) { writeArguments(c, true); }

void debuggerBp(sCallContext* c) {
  if (sDebugAPI* api = debugApiOf(jsEngineOf(c))) api->debugBreak(definedText(c, 0));
}

// The place setbp and clearbp name: the script (none: the current
// function's) and the line (counted from 1; none: the current line).
// Answers false for the next call instead of a place.
bool readPlace(sCallContext* c, sUniString& script, int32_t& line) {
  sRunEngine* engine = jsEngineOf(c);
  script = definedText(c, 0);
  if (script.compareNoCase(kNextCall) == 0) return false;
  sValue& lineValue = jsArgument(c, 1);
  line = lineValue.isUndefined() ? 0 : lineValue.toInteger();
  if (line > 0)
    line--;
  else
    line = engine->getError().line;
  if (script.isEmpty())
    if (sRuntime* runtime = engine->getCurrentRuntime()) script = runtime->getFunctionName();
  return true;
}

void debuggerSetbp(sCallContext* c) {
  sDebugAPI* api = debugApiOf(jsEngineOf(c));
  if (!api) return;
  sUniString script;
  int32_t line = 0;
  if (!readPlace(c, script, line)) {
    api->setBreakAtNextCall();
    return;
  }
  sValue& countValue = jsArgument(c, 3);
  const int32_t count = countValue.isUndefined() ? 1 : countValue.toInteger();
  api->setBreakpoint(script, line, definedText(c, 2), count);
}

void debuggerClearbp(sCallContext* c) {
  sDebugAPI* api = debugApiOf(jsEngineOf(c));
  if (!api) return;
  if (jsArgumentCount(c) == 0) {
    api->clearBreakpoints();
    return;
  }
  sUniString script;
  int32_t line = 0;
  if (!readPlace(c, script, line))
    api->clearBreakAtNextCall();
  else
    api->removeBreakpoint(script, line);
}

void debuggerHide(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  if (sDebuggerInterface* debugger = engine->getDebugger()) debugger->hide(engine);
}

void debuggerList(sCallContext* c) {
  sUniString text;
  sObject::listObjects(jsEngineOf(c), text);
  c->result->setString(text);
}

void debuggerSummary(sCallContext* c) {
  sUniString text;
  sObject::summarizeObjects(jsEngineOf(c), text);
  c->result->setString(text);
}

void debuggerGc(sCallContext* c) { jsEngineOf(c)->collectGarbage(); }

const sNativeMember kDebuggerMembers[] = {
    {"error", kCodeError, 0x1C, nullptr},
    {"version", kCodeVersion, 0x15, nullptr},
    {"level", kCodeLevel, 0x1C, nullptr},
    {"flags", kCodeFlags, 0x1C, nullptr},
    {"funcs", kCodeFuncs, 0x1C, nullptr},
    {"decompile", kCodeDecompile, 0x1C, nullptr},
    {"trace", kCodeTrace, 0x1C, nullptr},
    {"traceCalls", kCodeTraceCalls, 0x1C, nullptr},
    {"traceLines", kCodeTraceLines, 0x1C, nullptr},
    {"os", kCodeOs, 0x15, nullptr},
    {"flavor", kCodeFlavor, 0x1C, nullptr},
    {"$", 0, 0x20, nullptr},
    {"about", 0, 0x20, debuggerAbout},
    {"toString", 0, 0x420, debuggerToString},
    {"write", 0, 0x4A0, debuggerWrite},
    {"writeln", 0, 0x4A0, debuggerWriteln},
    {"bp", 0, 0x4A0, debuggerBp},
    {"setbp", 2, 0x4A0, debuggerSetbp},
    {"clearbp", 2, 0x4A0, debuggerClearbp},
    {"hideDebugger", 0, 0x420, debuggerHide},
    {"objects", kCodeObjects, 0x1D, nullptr},
    {"list", 0, 0x30, debuggerList},
    {"summary", 0, 0x30, debuggerSummary},
    {"gc", 0, 0x30, debuggerGc},
    {nullptr, 0, 0, nullptr},
};

// ---- Properties ----

const sUniChar* flavourName(uint32_t code) {
  for (const FlavourName& f : kFlavourNames)
    if (f.code == code) return f.name;
  return u"unknown";
}

void readError(sCallContext* c) {
  // The global function Error called without arguments: an error object of
  // the engine's last error.
  sRunEngine* engine = jsEngineOf(c);
  sObject* global = engine->getGlobalObject();
  sProperty* property = global ? global->findProperty(kAtomErrorClass, false) : nullptr;
  if (!property) return;
  sXValue function;
  property->getValue(global, function);
  if (!function.isObject() || !function.getObject() || !function.getObject()->isCallable()) return;
  sStaticArgs none;
  engine->callFunction(function, &none, *c->result, 0);
}

// An object value made primitive (the number hint); other values as they are.
sXValue& primitive(sCallContext* c, sXValue& value) {
  if (value.isObject()) jsEngineOf(c)->toPrimitiveWithHint(value, false);
  return value;
}

void writeError(sCallContext* c, const sValue& value) {
  if (value.isUndefined()) return;
  jsEngineOf(c)->raiseError(kErrGeneral, jsToString(c, value), -1);
}

void writeFlavour(sCallContext* c, const sValue& value) {
  if (value.isUndefined()) return;
  sRunEngine* engine = jsEngineOf(c);
  const sUniString text = jsToString(c, value);
  for (const FlavourName& f : kFlavourNames) {
    if (text.compareNoCase(f.name) != 0) continue;
    engine->setFlavourCode(f.code);
    // The running call goes on in the new flavour too.
    setCurrentFlavour(f.code);
    return;
  }
  engine->raiseError(kErrWrongKind, text, -1);
}

class sDebuggerClass : public sDispatcher {
 public:
  sDebuggerClass() {
    addClassName(u"$");
    addTable(0, kDebuggerMembers);
  }

  void getProperty(sCallContext* c) override {
    sRunEngine* engine = jsEngineOf(c);
    for (const TraceFlag& f : kTraceFlags) {
      if (c->reason != f.code) continue;
      c->result->setBoolean((gTraceFlags & f.bit) != 0);
      return;
    }
    switch (c->reason) {
      case kCodeError:
        readError(c);
        return;
      case kCodeVersion: {
        sUniString text(kVersionText);
        if (sVersion() & kDebugVersionBit) text.appendChars(kDebugSuffix);
        c->result->setString(text);
        return;
      }
      case kCodeLevel:
        c->result->setInteger(engine->getDebugLevel());
        return;
      case kCodeFlags:
        c->result->setInteger(gTraceFlags);
        return;
      case kCodeOs: {
        sUniString text;
        platformOSVersionText(text);
        c->result->setString(text);
        return;
      }
      case kCodeFlavor:
        c->result->setStringChars(flavourName(engine->getFlavourCode()));
        return;
      case kCodeObjects:
        c->result->setInteger(engine->liveObjectCount());
        return;
      default:
        sDispatcher::getProperty(c);
        return;
    }
  }

  void putProperty(sCallContext* c) override {
    sXValue value(jsArgument(c, 0));
    value.dereference();
    for (const TraceFlag& f : kTraceFlags) {
      if (c->reason != f.code) continue;
      if (value.toBoolean())
        gTraceFlags |= f.bit;
      else
        gTraceFlags &= static_cast<uint16_t>(~f.bit);
      return;
    }
    switch (c->reason) {
      case kCodeError:
        writeError(c, value);
        return;
      case kCodeLevel:
        jsEngineOf(c)->setDebugLevel(primitive(c, value).toClampedInteger(INT32_MIN, INT32_MAX));
        return;
      case kCodeFlags:
        gTraceFlags = static_cast<uint16_t>(primitive(c, value).toInteger() & 0xFFFF);
        return;
      case kCodeFlavor:
        writeFlavour(c, value);
        return;
      default:
        sDispatcher::putProperty(c);
        return;
    }
  }
};

}  // namespace

sDispatcher* jsMakeDebuggerClass() { return new sDebuggerClass(); }
