// The API objects without an IDE library: which codes make which object and
// when, the Korrath options word and what its bits allow, the context stack
// through the Korrath object, the code data of named scripts, and the debug
// API's state and commands while no debugger is attached.
#include <string>

#include "DebuggerTestSupport.h"
#include "script/core/Object.h"

namespace {

// Asks engines for their API objects by code and checks what these do with no debugger attached. A
// test makes an engine through the fixture, gets an object with getAPI and compares its answers
// with the engine's own state, such as the options word, the context object or the breakpoint
// manager. The options tests set the word before they compile or run anything, because it decides
// what is then accepted. The fixture class adds nothing to its base but the name of the suite.
class ApiObjects : public DebuggerEngineTest {};

struct CodeCase {
  uint32_t code;
  uint32_t flavour;
  bool made;
};

TEST_F(ApiObjects, EachCodeMakesItsObjectOnceAndKrthOnlyInFlavourKrth) {
  // Two conditions are covered: a known code in the right flavour, and codes that no object
  // answers to, which give null even in the Korrath flavour.
  const CodeCase cases[] = {
      {kApiKorrath, kFlavourMozi, false},
      {kApiKorrath, kFlavourMicr, false},
      {kApiKorrath, kFlavourEcma, false},
      {kApiKorrath, kFlavourKrth, true},
      {kApiDebug, kFlavourMozi, true},
      {kApiHilite, kFlavourMozi, true},
      {kApiParser, kFlavourEcma, true},
      {kApiTokenStream, kFlavourMicr, true},
      {fourCharCode("xxxx"), kFlavourKrth, false},
      {0, kFlavourMozi, false},
  };
  for (const CodeCase& c : cases) {
    // A new engine for each case, so that findAPI can't see an object made by an earlier one.
    sRunEngine* e = makeEngine(0, c.flavour);
    ASSERT_NE(e, nullptr);
    // findAPI only looks, while getAPI makes the object on first use.
    EXPECT_EQ(e->findAPI(c.code), nullptr) << "made before it was asked for";
    sAPI* api = e->getAPI(c.code);
    EXPECT_EQ(api != nullptr, c.made) << std::hex << c.code;
    if (!api) continue;
    EXPECT_EQ(api->code, c.code);
    EXPECT_EQ(api->engine, e);
    // The second request must give the same object; a new one would lose state kept in it, such as
    // the Korrath options.
    EXPECT_EQ(e->getAPI(c.code), api);
    EXPECT_EQ(e->findAPI(c.code), api);
  }
}

TEST_F(ApiObjects, TheDebugObjectComesWithTheBreakpointManager) {
  sRunEngine* e = makeEngine(0);
  EXPECT_EQ(e->findBreakpointManager(), nullptr);
  // Getting the debug object is what creates the manager: it was null just before and must exist
  // just after.
  sDebugAPI* api = debugApi();
  ASSERT_NE(e->findBreakpointManager(), nullptr);
  EXPECT_EQ(api->selectedFrame, 0);

  sBreakpointInfo* b = api->setBreakpoint(sUniString(u"s"), 4, sUniString(u"x"), 2);
  // The pointer returned by the API is the manager's own entry, not a copy, and the line number is
  // passed on unchanged.
  EXPECT_EQ(e->findBreakpointManager()->findBreakpoint(sUniString(u"s"), 4), b);
  api->setBreakAtNextCall();
  EXPECT_TRUE(api->isBreakAtNextCall());
  api->clearBreakAtNextCall();
  EXPECT_FALSE(api->isBreakAtNextCall());
  api->removeBreakpoint(sUniString(u"s"), 4);
  EXPECT_EQ(e->findBreakpointManager()->count(), 0);
  api->setBreakpoint(sUniString(u"s"), 1, sUniString(), 1);
  api->setBreakAtNextCall();
  // Clearing the breakpoints drops the next-call flag too, so both are set first.
  api->clearBreakpoints();
  EXPECT_EQ(e->findBreakpointManager()->count(), 0);
  EXPECT_FALSE(api->isBreakAtNextCall());
}

// A debug level makes the manager too, at the next run.
TEST_F(ApiObjects, ARunWithADebugLevelMakesTheBreakpointManager) {
  sRunEngine* e = makeEngine(0);
  ASSERT_EQ(run(u"1"), 0);
  EXPECT_EQ(e->findBreakpointManager(), nullptr);
  e->setDebugLevel(1);
  ASSERT_EQ(run(u"1"), 0);
  EXPECT_NE(e->findBreakpointManager(), nullptr);
}

TEST_F(ApiObjects, WithoutADebuggerTheDebugCommandsDoNothing) {
  sRunEngine* e = makeEngine(0);
  sDebugAPI* api = debugApi();
  EXPECT_EQ(api->state(), sDebugAPI::kStateRunning);
  // Every code, the empty text included, is refused by returning false, and no error is left on
  // the engine.
  for (const char16_t* code : {u"br", u"ru", u"si", u"so", u"ss", u"st", u"xx", u""})
    EXPECT_FALSE(api->command(sUniString(code))) << narrow(sUniString(code));
  EXPECT_FALSE(e->hasPendingError());
}

struct OptionCase {
  const char16_t* source;
  uint32_t needs;  // the option bit that allows it
  // The error expected when the bit is missing.
  int32_t refused;
};

TEST_F(ApiObjects, KorrathOptionsGateWhatTheCompilerAllows) {
  // A refused regular expression is reported as a bad token, while the other constructs are
  // reported as excluded.
  const OptionCase cases[] = {
      {u"for (var i = 0; i < 2; i++) { continue; }", kKorrathContinue, kErrExcludedConstruct},
      {u"switch (1) { case 1: break; }", kKorrathSwitch, kErrExcludedConstruct},
      {u"try { x = 1; } catch (e) { }", kKorrathExceptions, kErrExcludedConstruct},
      {u"try { x = 1; } finally { }", kKorrathExceptions, kErrExcludedConstruct},
      {u"function f() { throw 1; }", kKorrathExceptions, kErrExcludedConstruct},
      {u"a: for (;;) break a;", kKorrathLabels, kErrExcludedConstruct},
      {u"var r = /ab+/;", kKorrathRegExp, kErrBadToken},
  };
  for (const OptionCase& c : cases) {
    // Four words for each source: no bits, only the needed bit, all but that bit, and all seven.
    // Together they show that this bit alone decides, and that no other bit can stand in for it.
    for (uint32_t options : {0u, c.needs, 0x7Fu & ~c.needs, 0x7Fu}) {
      sRunEngine* e = makeEngine(0, kFlavourKrth);
      // The options have to be set before compileScript, since it is the compiler that refuses the
      // construct. The cast relies on this code giving an sKorrathAPI, which holds in this
      // flavour.
      static_cast<sKorrathAPI*>(e->getAPI(kApiKorrath))->options = options;
      EXPECT_EQ(e->korrathOptions(), options);
      e->compileScript(sUniString(c.source), sUniString(u"s"));
      const int32_t expected = (options & c.needs) ? 0 : c.refused;
      EXPECT_EQ(e->getError().code, expected) << narrow(sUniString(c.source)) << " with options " << options;
    }
  }
}

// Bit 0x20: eval keeps the value of its text's last statement; without it
// only a returned value would count, and text has none.
TEST_F(ApiObjects, KorrathOptionsGateTheResultOfEval) {
  for (uint32_t options : {0u, kKorrathEvalResult, 0x7Fu & ~kKorrathEvalResult, 0x7Fu}) {
    sRunEngine* e = makeEngine(0, kFlavourKrth);
    static_cast<sKorrathAPI*>(e->getAPI(kApiKorrath))->options = options;
    // typeof keeps the two outcomes apart as text: 1 + 2 gives "number" when the value is kept and
    // "undefined" when it is dropped.
    EXPECT_EQ(value(u"typeof eval('1 + 2')"), (options & kKorrathEvalResult) ? "number" : "undefined")
        << "options " << options;
  }
  makeEngine(0, kFlavourMozi);
  EXPECT_EQ(value(u"eval('1 + 2')"), "3") << "other flavours keep the value";
}

// Bit 0x10: the Date constructor takes a date text (and ignores it, as
// Korrath does); without it the text is error 19.
TEST_F(ApiObjects, KorrathOptionsGateDateTexts) {
  for (uint32_t options : {0u, kKorrathDateStrings, 0x7Fu & ~kKorrathDateStrings, 0x7Fu}) {
    sRunEngine* e = makeEngine(0, kFlavourKrth);
    static_cast<sKorrathAPI*>(e->getAPI(kApiKorrath))->options = options;
    const int32_t code = run(u"new Date('Jan 1, 2021 00:00 GMT').getTime()");
    if (options & kKorrathDateStrings) {
      EXPECT_EQ(code, 0) << message();
      // The answer 0, and not 1609459200000, shows that the text was accepted but not read.
      EXPECT_EQ(value(u"new Date('Jan 1, 2021 00:00 GMT').getTime()"), "0");
    } else {
      EXPECT_EQ(code, kErrWrongKind) << "options " << options;
    }
  }
}

TEST_F(ApiObjects, KorrathOptionsAreZeroWithoutTheObject) {
  sRunEngine* e = makeEngine(0, kFlavourKrth);
  // getAPI has not been called on this engine, so there is no object to hold a word. It reads as
  // 0, which refuses continue as if every bit were clear.
  EXPECT_EQ(e->korrathOptions(), 0u);
  e->compileScript(sUniString(u"for (;;) { continue; }"), sUniString(u"s"));
  EXPECT_EQ(e->getError().code, kErrExcludedConstruct);
  // Other flavours allow everything whatever the word says.
  e = makeEngine(0, kFlavourMozi);
  // In this flavour the Korrath object can't be made, so a script's labels and continue must pass
  // without it.
  EXPECT_EQ(e->getAPI(kApiKorrath), nullptr);
  EXPECT_TRUE(e->compileScript(sUniString(u"a: for (;;) { continue a; }"), sUniString(u"s")));
}

TEST_F(ApiObjects, TheKorrathObjectPushesAndPopsContexts) {
  sRunEngine* e = makeEngine(0, kFlavourKrth);
  sKorrathAPI* api = static_cast<sKorrathAPI*>(e->getAPI(kApiKorrath));
  sXValue object;
  ASSERT_EQ(run(u"o = {a: 1}; o", &object), 0);
  sObject* o = object.getObject();
  ASSERT_NE(o, nullptr);
  // The script's variable may hold locks of its own, so the tests below compare with this starting
  // count and not with a fixed number.
  const int32_t locks = o->getLockCount();
  EXPECT_TRUE(api->pushContext(object));
  EXPECT_EQ(e->getContextObject(), o);
  // The context stack holds one lock on the object while it is there; popping gives it back, and
  // the count returns to its start.
  EXPECT_EQ(o->getLockCount(), locks + 1);
  sXValue popped;
  EXPECT_TRUE(api->popContext(&popped));
  EXPECT_TRUE(popped.isObject());
  EXPECT_EQ(e->getContextObject(), nullptr);
  EXPECT_EQ(o->getLockCount(), locks);
  // With nothing on the stack the result is false, and the caller may pass null for the value.
  EXPECT_FALSE(api->popContext(nullptr)) << "an empty stack";
  // Only an object can be a context; a number is refused.
  sXValue number(5);
  EXPECT_FALSE(api->pushContext(number));
}

TEST_F(ApiObjects, TheTokenStreamObjectGivesANamedScriptsCodeData) {
  sRunEngine* e = makeEngine(0);
  sTokenStreamAPI* api = static_cast<sTokenStreamAPI*>(e->getAPI(kApiTokenStream));
  EXPECT_EQ(api->getScriptCodeData(sUniString(u"main")), nullptr);
  ASSERT_TRUE(e->compileScript(sUniString(u"var x = 1;"), sUniString(u"main")));
  const void* code = api->getScriptCodeData(sUniString(u"main"));
  EXPECT_NE(code, nullptr);
  // The API hands out the engine's own pointer, not a copy of the data.
  EXPECT_EQ(code, e->getScriptCodeData(sUniString(u"main")));
  // A library is found by name like a compiled script, and has code data of its own.
  e->addLibrary(sUniString(u"function lib() {}"), sUniString(u"lib"), sUniString());
  EXPECT_NE(api->getScriptCodeData(sUniString(u"lib")), nullptr);
  EXPECT_NE(api->getScriptCodeData(sUniString(u"lib")), code);
  // A script compiled again under its name has new code.
  ASSERT_TRUE(e->compileScript(sUniString(u"var x = 2;"), sUniString(u"main")));
  // Only null is ruled out here. The new data could lie at an address used before, so comparing it
  // with the old pointer would prove nothing.
  EXPECT_NE(api->getScriptCodeData(sUniString(u"main")), nullptr);
  // removeLibrary also removes a script that came from compileScript.
  e->removeLibrary(sUniString(u"main"));
  EXPECT_EQ(api->getScriptCodeData(sUniString(u"main")), nullptr);
  EXPECT_EQ(api->getScriptCodeData(sUniString(u"MAIN")), nullptr);
}

}  // namespace
