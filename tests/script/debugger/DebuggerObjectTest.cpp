// The debugger object "$" without an IDE library (none lies beside this
// executable): its properties and methods through scripts and through the
// engine's property interface, the flavour it selects, the breakpoints it
// sets, and every debugger branch inert, so that nothing halts.
#include <string>

#include "DebuggerTestSupport.h"
#include "proxy/AutoConfig.h"
#include "script/core/Atoms.h"
#include "script/core/Object.h"
#include "script/javascript/JsEngine.h"
#include "script/javascript/Platform.h"

namespace {

// Runs scripts against the object "$" and compares their results, error codes and the engine's
// state. The fixture makes a new engine for each test and stops at once if an IDE library is
// found, since a script could then halt. Most tests are tables of script and expected text, run in
// order on one engine, so what one case sets is there for the next. The tests at the end make
// their own engines to see which of them have the object.
class DebuggerObject : public DebuggerEngineTest {
 protected:
  void SetUp() override {
    DebuggerEngineTest::SetUp();
    ASSERT_EQ(sProcessDebugger(), nullptr) << "an IDE library lies beside the test";
    ASSERT_NE(makeEngine(), nullptr);
    run(u"$.flags = 0;");  // the trace flags live for the process
  }
};

struct ValueCase {
  const char16_t* script;
  const char* expected;
};

// The cases share one engine and their order matters: the reads of the starting flavour and level
// must come before the first writes.
TEST_F(DebuggerObject, PropertiesReadAndWriteAsTheTableSays) {
  const ValueCase cases[] = {
      {u"$.toString()", "[object Debugger]"},
      {u"'' + $", "[object Debugger]"},
      {u"$.version", "2.0.55"},
      {u"$.version = '9'; $.version", "2.0.55"},
      {u"$.flavor", "JavaScript"},
      {u"$.level", "0"},
      {u"$.level = 1; $.level", "1"},
      {u"$.level = 7; $.level", "2"},
      {u"$.level = -5; $.level", "-2"},
      {u"$.level = 4294967297; $.level", "2"},
      {u"$.level = '-1'; $.level", "-1"},
      {u"$.level = {valueOf: function () { return 1; }}; $.level", "1"},
      {u"$.flags = 0x1F; $.traceLines = false; $.flags", "15"},
      {u"$.flags = 0x12345; $.flags", "9029"},
      {u"$.flags = -1; $.flags", "65535"},
      {u"$.flags = 0; $.funcs = true; $.decompile = 1; $.flags", "3"},
      {u"$.flags = 0; $.trace = 'yes'; $.traceCalls = {}; $.traceLines = 1; $.flags", "28"},
      {u"$.flags = 0x1F; $.decompile = false; $.funcs = 0; $.trace = ''; $.flags", "24"},
      {u"$.flags = 0x14; '' + $.decompile + $.funcs + $.trace + $.traceCalls + $.traceLines",
       "falsefalsetruefalsetrue"},
      {u"delete $.level; typeof $.level", "number"},
      {u"typeof $.objects", "number"},
      {u"$.objects > 10", "true"},
      {u"$.objects = 3; $.objects > 10", "true"},
      {u"typeof $.gc + typeof $.list + typeof $.setbp", "functionfunctionfunction"},
      {u"$.error = undefined; 'no error'", "no error"},
      {u"$.write('x'); $.writeln('y'); $.bp(); $.hideDebugger(); $.about()", "undefined"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(value(c.script), c.expected) << narrow(sUniString(c.script));
}

TEST_F(DebuggerObject, TheOperatingSystemIsThePlatformsDescription) {
  sUniString os;
  platformOSVersionText(os);
  // Two empty texts would also be equal, so the description must be shown to hold something first.
  ASSERT_FALSE(os.isEmpty());
  EXPECT_EQ(value(u"$.os"), narrow(os));
}

struct FlavourCase {
  const char16_t* name;
  const char* reads;
  uint32_t code;
};

TEST_F(DebuggerObject, FlavorTakesTheFourNamesInAnyCase) {
  // Names match in any case, but reading gives the one fixed spelling.
  const FlavourCase cases[] = {
      {u"JScript", "JScript", kFlavourMicr},       {u"jscript", "JScript", kFlavourMicr},
      {u"ECMASCRIPT", "ECMAScript", kFlavourEcma}, {u"KoRrAtH", "Korrath", kFlavourKrth},
      {u"javascript", "JavaScript", kFlavourMozi},
  };
  for (const FlavourCase& c : cases) {
    // The flavour isn't reset between cases, so each name is written while the one before is still
    // in force.
    const std::u16string script = u"$.flavor = '" + std::u16string(c.name) + u"'; $.flavor";
    EXPECT_EQ(value(script.c_str()), c.reads) << narrow(sUniString(c.name));
    EXPECT_EQ(engine()->getFlavourCode(), c.code);
  }
  // This relies on the table ending with "javascript": undefined must leave that flavour as it is.
  EXPECT_EQ(value(u"$.flavor = undefined; $.flavor"), "JavaScript") << "undefined is ignored";
}

struct ErrorCase {
  const char16_t* script;
  int32_t code;
  const char* message;
};

TEST_F(DebuggerObject, WrongWritesRaiseTheirErrors) {
  // The refused value becomes the message. null is turned into the text "null" and refused, unlike
  // undefined, which is ignored. Writing to error raises the general error with the value as text,
  // so 42 gives "42".
  const ErrorCase cases[] = {
      {u"$.flavor = 'x'", kErrWrongKind, "x"},
      {u"$.flavor = 'basic'", kErrWrongKind, "basic"},
      {u"$.flavor = 'java script'", kErrWrongKind, "java script"},
      {u"$.flavor = null", kErrWrongKind, "null"},
      {u"$.error = 'boom'", kErrGeneral, "boom"},
      {u"$.error = 42", kErrGeneral, "42"},
  };
  for (const ErrorCase& c : cases) {
    // Set again for each case, so that the check at the end of the loop speaks for this write
    // alone.
    engine()->setFlavourCode(kFlavourMozi);
    EXPECT_EQ(run(c.script), c.code) << narrow(sUniString(c.script));
    EXPECT_EQ(message(), c.message) << narrow(sUniString(c.script));
    EXPECT_EQ(engine()->getFlavourCode(), kFlavourMozi) << "a refused name leaves the flavour";
  }
  // The error is an ordinary script exception, which try and catch can handle.
  EXPECT_EQ(value(u"try { $.flavor = 'x'; 'not raised' } catch (e) { 'caught' }"), "caught");
}

TEST_F(DebuggerObject, FlavorChangesWhatTheFlavoursDecideAtOnce) {
  // Function text: a leading line break in every flavour but JScript.
  EXPECT_EQ(value(u"function f() {}; var t = f.toString(); $.flavor = 'JScript'; t == '\\n' + f.toString()"), "true");
  // f and t are globals left by the script before, and the flavour is still JScript, so this text
  // has no leading line break.
  EXPECT_EQ(value(u"f.toString()"), "function f() {\n    \n}");
  // t was taken under the JavaScript flavour, so going back must give exactly the same text.
  EXPECT_EQ(value(u"$.flavor = 'JavaScript'; t == f.toString()"), "true");
  // ECMAScript refuses labels in what it compiles from then on.
  EXPECT_EQ(value(u"new Function('a: for (;;) break a;')(); 'compiled'"), "compiled");
  // The label sits in text for the Function constructor because that text is compiled while the
  // script runs, after the flavour has changed. A label in the script itself would have been
  // compiled before the change.
  EXPECT_EQ(run(u"$.flavor = 'ecmascript'; new Function('a: for (;;) break a;')()"), kErrExcludedConstruct);
  EXPECT_EQ(message(), "\"label:\"");
  // Korrath: undefined reads as "" in the run that chose it.
  EXPECT_EQ(value(u"$.flavor = 'korrath'; 'a' + undefined + 'b'"), "ab");
}

TEST_F(DebuggerObject, ErrorReadsTheGlobalErrorFunctionsAnswer) {
  const ValueCase cases[] = {
      {u"$.error instanceof Error", "true"},
      {u"$.error.name", "Error"},
      {u"$.error === $.error", "false"},  // a new object on every read
      // Its record is the engine's: the line of the read, counted from 1.
      {u"\n\n$.error.line", "3"},
      // Writing raises error 1 with the text; a wrong flavour is a TypeError.
      {u"try { $.error = 'boom'; } catch (e) { e.name + ' ' + e.number + ' ' + e.message }", "Error 1 boom"},
      {u"try { $.flavor = 'x'; } catch (e) { e.name + ' ' + e.number + ' ' + e.message }", "TypeError 19 x"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(value(c.script), c.expected) << narrow(sUniString(c.script));
}

TEST_F(DebuggerObject, ObjectsCountsTheLiveObjectsAndGcCollects) {
  // Collecting first removes leftovers, so that the difference counts just the one new object.
  EXPECT_EQ(value(u"$.gc(); var a = $.objects; var o = {}; $.objects - a"), "1");
  // The loop drops 19 of its objects by overwriting o, and the last goes with o = null. All 20
  // still count until gc runs, after which the difference is 0.
  EXPECT_EQ(value(u"o = null; $.gc(); a = $.objects; for (var i = 0; i < 20; i++) o = {};\n"
                  u"o = null; var made = $.objects - a; $.gc(); made + ' ' + ($.objects - a)"),
            "20 0");
  sXValue count;
  ASSERT_EQ(run(u"$.gc(); $.objects", &count), 0);
  // The script's number is compared with the engine's own count after the run, so no object may be
  // made or freed in between.
  EXPECT_EQ(static_cast<int32_t>(count.toNumber()), engine()->liveObjectCount());
}

TEST_F(DebuggerObject, ListAndSummaryAreTheObjectTexts) {
  sXValue listed;
  ASSERT_EQ(run(u"$.list()", &listed), 0);
  const std::string list = narrow(listed.asString());
  // The list starts with a number of four digits; on failure only the first 80 characters are
  // shown.
  EXPECT_EQ(list.compare(0, 6, "0001: "), 0) << list.substr(0, 80);
  EXPECT_NE(list.find("[global object]"), std::string::npos);
  EXPECT_NE(list.find("[prototype object]"), std::string::npos) << "the $ class object";
  sXValue summary;
  ASSERT_EQ(run(u"$.summary()", &summary), 0);
  sUniString expected;
  // The expected text is built after the script has run. It matches only while the engine's
  // objects stay the same between the two.
  sObject::summarizeObjects(engine(), expected);
  EXPECT_EQ(narrow(summary.asString()), narrow(expected));
  // Finding "$" in it shows that the two equal texts aren't simply empty.
  EXPECT_NE(narrow(expected).find('$'), std::string::npos);
}

TEST_F(DebuggerObject, MembersThroughTheEnginesPropertyInterface) {
  sXValue debuggerObject;
  // Host code gets the object as a property of the global object, just as a script finds it by
  // name.
  ASSERT_TRUE(engine()->getProperty(sXValue(engine()->getGlobalObject()), sXValue(u"$"), debuggerObject, 0));
  ASSERT_TRUE(debuggerObject.isObject());
  ASSERT_TRUE(engine()->putProperty(debuggerObject, sXValue(u"level"), sXValue(7), 0));
  // Writing through the engine goes by the same rules as a script's assignment: 7 is clamped to 2,
  // and the result is the engine's own debug level.
  EXPECT_EQ(engine()->getDebugLevel(), 2);
  ASSERT_TRUE(engine()->putProperty(debuggerObject, sXValue(u"flavor"), sXValue(u"JScript"), 0));
  sXValue flavour;
  ASSERT_TRUE(engine()->getProperty(debuggerObject, sXValue(u"flavor"), flavour, 0));
  EXPECT_EQ(narrow(flavour.asString()), "JScript");
  // A refused write returns false and leaves its error on the engine for the host to read.
  EXPECT_FALSE(engine()->putProperty(debuggerObject, sXValue(u"flavor"), sXValue(u"basic"), 0));
  EXPECT_EQ(engine()->getError().code, kErrWrongKind);
  // Cleared so that the old error can't be taken for one from the calls that follow.
  engine()->clearError();
  sXValue text;
  ASSERT_TRUE(engine()->callMethod(debuggerObject, sUniString(u"toString"), nullptr, text, 0));
  EXPECT_EQ(narrow(text.asString()), "[object Debugger]");
  ASSERT_TRUE(engine()->callMethod(debuggerObject, sUniString(u"gc"), nullptr, text, 0));
}

TEST_F(DebuggerObject, BoundMethodsRefuseAnotherThis) {
  // Called as o.t(), the method gets o as its this, which is not a debugger object, so it is
  // refused rather than run.
  EXPECT_EQ(run(u"var o = {t: $.toString}; o.t()"), kErrWrongClass);
  EXPECT_EQ(run(u"var o = {w: $.writeln}; o.w('x')"), kErrWrongClass);
}

struct PlaceCase {
  const char16_t* script;  // run as the named script "main"
  // Entries in the form script:line:condition:count, parted by blanks, with lines counted from 0.
  const char* breakpoints;
  bool nextCall;
};

std::string listBreakpoints(sBPManager* m) {
  std::string text;
  // A null manager gives an empty text, the same as a manager without entries.
  for (int32_t i = 0; m && i < m->count(); i++) {
    sBreakpointInfo* b = m->at(i);
    if (i) text += " ";
    text +=
        narrow(b->script) + ":" + std::to_string(b->line) + ":" + narrow(b->condition) + ":" + std::to_string(b->count);
  }
  return text;
}

TEST_F(DebuggerObject, SetbpAndClearbpReadTheirPlaceAsThePartSays) {
  const PlaceCase cases[] = {
      {u"$.setbp('x', 10)", "x:9::1", false},
      {u"$.setbp('x', 10, 'i > 2', 3)", "x:9:i > 2:3", false},
      {u"$.setbp('x', 1, '', 0)", "x:0::1", false},
      {u"$.setbp('x', '4')", "x:3::1", false},
      // No line: the current line (counted from 0); no script: the code's.
      {u"\n\n$.setbp('x')", "x:2::1", false},
      {u"\n$.setbp('x', -3)", "x:1::1", false},
      {u"$.setbp('', 5)", "main:4::1", false},
      {u"$.setbp(undefined, 5)", "main:4::1", false},
      {u"function f() {\n $.setbp(); }\nf()", "main:1::1", false},
      {u"$.setbp('NEXTCALL')", "", true},
      {u"$.setbp('nextCall', 7)", "", true},
      {u"$.setbp('a', 2); $.setbp('b', 3); $.clearbp('a', 2)", "b:2::1", false},
      {u"$.setbp('a', 2); $.clearbp('a', 3)", "a:1::1", false},
      {u"$.setbp('NEXTCALL'); $.clearbp('nextcall')", "", false},
      {u"$.setbp('a', 2); $.setbp('NEXTCALL'); $.clearbp()", "", false},
      {u"$.setbp('a', 2); $.clearbp(undefined)", "a:1::1", false},
  };
  for (const PlaceCase& c : cases) {
    // Removes what the case before left, the next-call flag included. Getting the debug object
    // also makes sure that the manager looked up below exists.
    debugApi()->clearBreakpoints();
    // The script needs a name, because setbp falls back to the name of the running code when none
    // is given.
    ASSERT_EQ(runNamed(u"main", c.script), 0) << message();
    sBPManager* m = engine()->findBreakpointManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(listBreakpoints(m), c.breakpoints) << narrow(sUniString(c.script));
    EXPECT_EQ(m->breakAtNextCall(), c.nextCall) << narrow(sUniString(c.script));
  }
}

// Without an IDE library every branch that would reach a debugger does
// nothing: breakpoints, the debugger statement, $.bp, stepping, breaks on
// errors and at the start of a run.
TEST_F(DebuggerObject, WithoutTheLibraryNothingHalts) {
  EXPECT_EQ(engine()->getDebugger(), nullptr);
  engine()->setDebugLevel(2);
  sDebugAPI* api = debugApi();
  // Lines count from 0, so these two lie on the second and third lines of the script, the latter
  // with a condition that holds.
  api->setBreakpoint(sUniString(u"main"), 1, sUniString(), 1);
  api->setBreakpoint(sUniString(u"main"), 2, sUniString(u"true"), 1);
  api->setBreakAtNextCall();
  // n should end at 4: two increments at the top, one in f, and one in the catch block after the
  // undefined name. Any other value would mean that a line was skipped or run twice.
  const char16_t* script =
      u"var n = 0;\n"
      u"n++;\n"
      u"n++; debugger;\n"
      u"function f() { return n++; }\n"
      u"f(); $.bp(); $.bp('true'); $.writeln('x'); $.hideDebugger();\n"
      u"try { undefinedName + 1; } catch (e) { n++; }\n"
      u"n;";
  // Compiled under the name "main" so that the breakpoints set above belong to this script.
  ASSERT_TRUE(engine()->compileScript(sUniString(script), sUniString(u"main")));
  sXValue result;
  // The flag asks for a break before the first statement; without a debugger the run must still go
  // through and return true.
  EXPECT_TRUE(engine()->evaluate(sUniString(u"main"), result, -1, kCallBreakAtStart, nullptr));
  EXPECT_EQ(result.toNumber(), 4);
  EXPECT_EQ(api->state(), sDebugAPI::kStateRunning);
  EXPECT_FALSE(engine()->isStopped());
  // The commands need a debugger, and so does a break asked for from C++.
  EXPECT_FALSE(api->command(sUniString(u"st")));
  // Both ways of asking for a break from C++ must return without stopping and without leaving an
  // error.
  api->debugBreak(sUniString());
  engine()->debuggerBreak(sUniString());
  EXPECT_FALSE(engine()->hasPendingError());
  EXPECT_EQ(engine()->getDebugFrameObject(), nullptr);
}

TEST(DebuggerObjectOption, OnlyEnginesThatAskForItHaveTheDebuggerObject) {
  // This test doesn't use the fixture, so it starts the library itself and must end it at the
  // bottom.
  ASSERT_TRUE(sInitialize(nullptr, 0));
  {
    // The engines live in an inner block so that they are destroyed before sTerminate is called.
    std::unique_ptr<sRunEngine> plain(static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript)));
    std::unique_ptr<sRunEngine> first(
        static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript, kEngineDebuggerObject)));
    std::unique_ptr<sRunEngine> second(
        static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript, kEngineDebuggerObject)));
    for (sRunEngine* e : {plain.get(), first.get(), second.get()}) ASSERT_TRUE(e && e->initGlobals());
    // Without the option both parts must be missing: the dispatcher that answers for "$" and its
    // class property on the global object.
    EXPECT_EQ(plain->findDispatcher(sUniString(u"$")), nullptr);
    EXPECT_EQ(plain->getGlobalObject()->findProperty(kAtomDebuggerClass, false), nullptr);
    sXValue type;
    // typeof of an unknown name gives text instead of raising an error, so the script can be used
    // on this engine.
    plain->evaluate(sUniString(u"typeof $"), type, -1, 0, nullptr);
    EXPECT_EQ(narrow(type.asString()), "undefined");
    // Each engine has a dispatcher of its own.
    ASSERT_NE(first->findDispatcher(sUniString(u"$")), nullptr);
    EXPECT_NE(first->findDispatcher(sUniString(u"$")), second->findDispatcher(sUniString(u"$")));
    EXPECT_NE(first->getGlobalObject()->findProperty(kAtomDebuggerClass, false), nullptr);
    // A new engine made by one with "$" has one too.
    std::unique_ptr<sRunEngine> made(static_cast<jsEngine*>(first.get())->createEngine());
    // The new engine needs its own globals set up before "$" is looked for.
    ASSERT_TRUE(made->initGlobals());
    EXPECT_NE(made->findDispatcher(sUniString(u"$")), nullptr);
  }
  EXPECT_TRUE(sTerminate());
}

// The component's auto-config engine has no "$"; the script host's, made
// the same way, has one when asked.
TEST(DebuggerObjectOption, TheAutoConfigEngineHasNoDebuggerObject) {
  // The proxy function returns the type of "$", so the answer shows what a script run by this
  // engine can see.
  const std::string script = "function FindProxyForURL(url, host) { return typeof $; }";
  vantrel::Vexlink::AutoConfigEngine plain;
  ASSERT_NE(plain.engine(), nullptr);
  EXPECT_EQ(plain.findProxy(script, "http://a.test/", "a.test"), "undefined");
  EXPECT_EQ(plain.engine()->findDispatcher(sUniString(u"$")), nullptr);
  // The same class and script with only the option added: the answer changes from "undefined" to
  // "object".
  vantrel::Vexlink::AutoConfigEngine withDebugger(nullptr, kEngineDebuggerObject);
  ASSERT_NE(withDebugger.engine(), nullptr);
  EXPECT_EQ(withDebugger.findProxy(script, "http://a.test/", "a.test"), "object");
}

}  // namespace
