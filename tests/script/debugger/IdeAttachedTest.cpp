// The engine with the test IDE library beside it (this executable's folder
// holds VeltoraIDE.so, version 0x80020037): the library start takes its
// debugger, "$" writes to it, and breakpoints, conditions, hit counts,
// stepping, the debugger statement, breaks on errors and the commands of
// the debug API halt and resume the interpreter as they should.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DebuggerTestSupport.h"
#include "TestIde.h"

namespace {

// The count lives in the environment because getDebugger() in the IDE library writes it there. The
// variable outlasts an unload of that library, and an unset one reads as 0.
int entryCalls() {
  const char* calls = std::getenv(kTestIdeEntryCalls);
  return calls ? std::atoi(calls) : 0;
}

// What the test's debugger does at each break: record, then act.
class Hooks : public TestIdeHooks {
 public:
  // The state, the line and the watched value are recorded first, since the action or the command
  // below may resume the run. One stop therefore adds one entry to states and to lines, and one to
  // watched if an expression is set.
  void onBreak(sEngine* engine) override {
    sRunEngine* e = static_cast<sRunEngine*>(engine);
    sDebugAPI* api = static_cast<sDebugAPI*>(e->getAPI(kApiDebug));
    states += static_cast<char>(api->state());
    sRuntime* runtime = e->getCurrentRuntime();
    lines.push_back(runtime ? runtime->getLine() : -1);
    if (watch) {
      sXValue answer;
      e->evaluateInContext(nullptr, sUniString(watch), answer);
      watched.push_back(narrow(answer.asString()));
    }
    if (action) {
      action(e, api);
      return;
    }
    // With no command left the run goes on, so that a test that breaks
    // more often than it expects fails instead of hanging.
    const std::u16string command = commands.empty() ? u"ru" : commands.front();
    // The command was copied out of the list above, so it can be dropped here before it is given.
    // The next break then takes the next entry.
    if (!commands.empty()) commands.erase(commands.begin());
    accepted.push_back(api->command(sUniString(command.c_str())));
  }

  // Commands given at successive breaks, unless an action decides.
  std::vector<std::u16string> commands;
  // Replaces the command list entirely: with an action set, accepted gets no entry, and the engine
  // stays halted unless the action or a later tick gives a command.
  std::function<void(sRunEngine*, sDebugAPI*)> action;
  // An expression evaluated at every break in the halted frame.
  const char16_t* watch = nullptr;

  std::string states;
  // Counted from zero, as are the lines given to debugApi()->setBreakpoint(); -1 stands for a
  // break without a current runtime.
  std::vector<int32_t> lines;
  std::vector<std::string> watched;
  std::vector<bool> accepted;
};

class IdeAttached : public DebuggerEngineTest {
 protected:
  void SetUp() override {
    DebuggerEngineTest::SetUp();
    // The cast holds only for the debugger made by the test library, whose entry returns a TestIde
    // as its sDebuggerInterface. The hooks are attached before the engine exists, so the first run
    // can already report to them.
    ide_ = static_cast<TestIde*>(sProcessDebugger());
    ASSERT_NE(ide_, nullptr) << "VeltoraIDE.so is not beside the test";
    ide_->hooks = &hooks;
    ASSERT_NE(makeEngine(), nullptr);
  }
  void TearDown() override {
    // The library's last stop deletes the debugger, which reports that to its hooks. Detaching
    // first also matters after a test that returned early from a failed ASSERT, when the pointer
    // may still name a local hooks object that is gone.
    if (ide_) ide_->hooks = nullptr;
    DebuggerEngineTest::TearDown();
  }
  // Joins the recorded events with commas and no trailing one, for instance "break,resume 0"; no
  // events give an empty string.
  std::string events() {
    std::string text;
    for (const std::string& e : hooks.events) text += (text.empty() ? "" : ",") + e;
    return text;
  }
  // Any expression will do, since the text is evaluated as a program. This is a run of its own: it
  // clears the pending error and, with a debug level set, adds events, so check events() before
  // calling it.
  std::string global(const char16_t* name) { return value(name); }

  Hooks hooks;
  // Not owned here: the library deletes the debugger at its last stop.
  TestIde* ide_ = nullptr;
};

TEST_F(IdeAttached, TheLibraryStartTakesTheIdesDebuggerForEveryEngine) {
  EXPECT_EQ(ide_->version, 0x80020037u);
  // Only a lower bound, because the count grows with each library start in this process, including
  // those of earlier tests.
  EXPECT_GE(entryCalls(), 1);
  EXPECT_EQ(engine()->getDebugger(), ide_);
  std::unique_ptr<sRunEngine> other(static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript)));
  EXPECT_EQ(other->getDebugger(), ide_);
}

// Uses no fixture, so that the start count begins at zero and the test controls each start and
// stop. Two starts need two stops: the first leaves the debugger alive with nothing logged, the
// second deletes it and logs "destroyed".
TEST(IdeLibraryStart, EachStartCallsTheEntryAndTheLastStopDeletesTheDebugger) {
  const int before = entryCalls();
  ASSERT_TRUE(sInitialize(nullptr, 0));
  EXPECT_EQ(entryCalls(), before + 1);
  ASSERT_TRUE(sInitialize(nullptr, 0));
  EXPECT_EQ(entryCalls(), before + 1) << "a counted second start loads nothing";
  TestIdeHooks log;
  static_cast<TestIde*>(sProcessDebugger())->hooks = &log;
  EXPECT_TRUE(sTerminate());
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(sTerminate());
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0], "destroyed");
  EXPECT_EQ(sProcessDebugger(), nullptr);
  ASSERT_TRUE(sInitialize(nullptr, 0));
  EXPECT_EQ(entryCalls(), before + 2) << "a start after the stop makes a new debugger";
  EXPECT_NE(sProcessDebugger(), nullptr);
  EXPECT_TRUE(sTerminate());
}

TEST_F(IdeAttached, WriteAndWritelnReachTheDebuggerWithThePlatformsLineEnds) {
  ASSERT_EQ(run(u"$.writeln('x')"), 0);
  EXPECT_EQ(hooks.written, u"x\n");
  hooks.written.clear();
  // The four calls give "a1truenull", then "\nb\nc" (both \r\n and a lone \r become one \n), then
  // "\n", then nothing. The doubled backslashes leave the escapes for the script to decode.
  ASSERT_EQ(run(u"$.write('a', 1, true, null); $.write('\\r\\n', 'b\\rc'); $.writeln(); $.write()"), 0);
  EXPECT_EQ(hooks.written, u"a1truenull\nb\nc\n");
  hooks.written.clear();
  ASSERT_EQ(run(u"$.writeln({toString: function () { return 'o'; }}, [1, 2])"), 0);
  // Only the first character is compared, which shows that the object's own toString was used; the
  // form of the rest is left open.
  EXPECT_EQ(hooks.written.substr(0, 1), u"o");
  ASSERT_EQ(run(u"$.hideDebugger()"), 0);
  EXPECT_EQ(events(), "hide");
}

TEST_F(IdeAttached, ABreakpointStopsAtItsLineAndResumingGoesOn) {
  hooks.commands = {u"ru"};
  hooks.watch = u"a + ',' + typeof b";
  // The breakpoint is set by script name and line before the script is compiled. The last argument
  // is the hit count, where 1 means a stop at each pass.
  debugApi()->setBreakpoint(sUniString(u"main"), 1, sUniString(), 1);
  ASSERT_EQ(runNamed(u"main",
                     u"var a = 1;\n"
                     u"var b = 2;\n"
                     u"var c = a + b;\n"),
            0);
  EXPECT_EQ(events(), "break,resume 0");
  EXPECT_EQ(hooks.states, "B");
  EXPECT_EQ(hooks.lines, std::vector<int32_t>{1});
  EXPECT_EQ(hooks.watched, std::vector<std::string>{"1,undefined"}) << "halted before the line ran";
  EXPECT_EQ(hooks.accepted, std::vector<bool>{true});
  EXPECT_EQ(global(u"c"), "3");
  EXPECT_FALSE(engine()->isStopped());
}

TEST_F(IdeAttached, ABreakpointInAFunctionStopsEveryCallAndNamesTheScript) {
  hooks.commands = {u"ru", u"ru"};
  hooks.watch = u"n";
  debugApi()->setBreakpoint(sUniString(u"main"), 1, sUniString(), 1);
  // Same line number under another script name: if names were ignored, this one would be able to
  // halt "main" as well. The two calls of f stop once each, with n 3 and 4, and r becomes 6 + 8 =
  // 14.
  debugApi()->setBreakpoint(sUniString(u"other"), 1, sUniString(), 1);
  ASSERT_EQ(runNamed(u"main",
                     u"function f(n) {\n"
                     u"  return n * 2;\n"
                     u"}\n"
                     u"var r = f(3) + f(4);\n"),
            0);
  EXPECT_EQ(hooks.watched, (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(global(u"r"), "14");
}

TEST_F(IdeAttached, AConditionalBreakpointStopsOnlyWhenItsConditionHolds) {
  struct Case {
    const char16_t* condition;
    std::vector<std::string> stops;
  };
  const Case cases[] = {
      {u"i == 3", {"3"}},
      {u"i % 2", {"1", "3"}},
      {u"i > 10", {}},
      {u"true", {"0", "1", "2", "3", "4"}},
      {u"", {"0", "1", "2", "3", "4"}},
      {u"noSuchName", {}},  // an evaluation error counts as false
      {u"i ==", {}},        // and so does a syntax error
      {u"undefined.x", {}},
  };
  for (const Case& c : cases) {
    // Assigning a fresh object clears the records of the previous round but keeps the address, so
    // ide_->hooks stays valid.
    hooks = Hooks();
    hooks.watch = u"i";
    hooks.commands.assign(10, u"ru");
    debugApi()->clearBreakpoints();
    debugApi()->setBreakpoint(sUniString(u"loop"), 2, sUniString(c.condition), 1);
    // The expected code 0 also covers the conditions that fail to evaluate: their errors must not
    // become the script's own.
    ASSERT_EQ(runNamed(u"loop",
                       u"var hit = 0;\n"
                       u"for (var i = 0; i < 5; i++) {\n"
                       u"  hit++;\n"
                       u"}\n"),
              0)
        << message();
    EXPECT_EQ(hooks.watched, c.stops) << narrow(sUniString(c.condition));
    EXPECT_EQ(global(u"hit"), "5");
    EXPECT_FALSE(engine()->hasPendingError());
  }
}

// The body is passed seven times, with i from 0 to 6. A count of 2 picks passes 2, 4 and 6, so i
// is 1, 3 and 5; with "i > 2" added, the stop at 1 drops out.
TEST_F(IdeAttached, HitCountsCountEveryPassAndStopOnEveryCountedOne) {
  struct Case {
    int32_t count;
    const char16_t* condition;
    std::vector<std::string> stops;
  };
  const Case cases[] = {
      {1, u"", {"0", "1", "2", "3", "4", "5", "6"}},
      {2, u"", {"1", "3", "5"}},
      {3, u"", {"2", "5"}},
      {7, u"", {"6"}},
      {8, u"", {}},
      // The condition is asked only at the counted passes.
      {2, u"i > 2", {"3", "5"}},
  };
  for (const Case& c : cases) {
    hooks = Hooks();
    hooks.watch = u"i";
    hooks.commands.assign(10, u"ru");
    debugApi()->clearBreakpoints();
    sBreakpointInfo* b = debugApi()->setBreakpoint(sUniString(u"loop"), 1, sUniString(c.condition), c.count);
    ASSERT_EQ(runNamed(u"loop", u"for (var i = 0; i < 7; i++)\n  hit = i;\n"), 0) << message();
    EXPECT_EQ(hooks.watched, c.stops) << "count " << c.count;
    // The counter starts again after each counted pass: seven passes leave 7 % 3 = 1 for a count
    // of 3, and 7 for a count of 8 that is not reached. A condition that is false does not change
    // it.
    EXPECT_EQ(b->hits, 7 % c.count) << "count " << c.count;
  }
}

TEST_F(IdeAttached, ADisabledBreakpointNeverStopsAndATemporaryOneStopsOnce) {
  hooks.commands.assign(10, u"ru");
  hooks.watch = u"i";
  sBreakpointInfo* off = debugApi()->setBreakpoint(sUniString(u"loop"), 1, sUniString(), 1);
  off->enabled = false;
  ASSERT_EQ(runNamed(u"loop", u"for (var i = 0; i < 3; i++)\n  hit = i;\n"), 0);
  EXPECT_TRUE(hooks.watched.empty());
  // This names the same script and line as `off`. The results expected below, one stop and no
  // breakpoint left, mean that the place holds a single breakpoint, which is temporary from here
  // on.
  debugApi()->setBreakpoint(sUniString(u"loop"), 1, sUniString(), 1)->temporary = true;
  off->enabled = true;
  // Text that is the name of a compiled script runs that script, so "loop" runs again without a
  // new compile.
  ASSERT_EQ(run(u"loop"), 0);
  EXPECT_EQ(hooks.watched, std::vector<std::string>{"0"});
  EXPECT_EQ(engine()->findBreakpointManager()->count(), 0);
}

TEST_F(IdeAttached, StepCommandsStopWhereTheySay) {
  const char16_t* script =
      u"function f(x) {\n"   // 0
      u"  var y = x + 1;\n"  // 1
      u"  return y;\n"       // 2
      u"}\n"                 // 3
      u"var a = 1;\n"        // 4
      u"var b = f(a);\n"     // 5
      u"var c = b;\n";       // 6
  struct Case {
    std::vector<std::u16string> commands;
    std::vector<int32_t> lines;
  };
  const Case cases[] = {
      {{u"ru"}, {5}},
      // Step in: into f (its code starts at the line of its name) and
      // through it, then back in the caller.
      {{u"si", u"si", u"si", u"si", u"ru"}, {5, 0, 1, 2, 6}},
      // Step over the call: the next line of this code.
      {{u"ss", u"ru"}, {5, 6}},
      // Step in, then out: a stop where f's code ends (its closing brace),
      // then the caller's next line.
      {{u"si", u"so", u"si", u"ru"}, {5, 0, 3, 6}},
      // Out of the script's own code: a stop at its end, after its last line.
      {{u"so", u"ru"}, {5, 7}},
  };
  for (const Case& c : cases) {
    hooks = Hooks();
    hooks.commands = c.commands;
    debugApi()->clearBreakpoints();
    debugApi()->setBreakpoint(sUniString(u"main"), 5, sUniString(), 1);
    ASSERT_EQ(runNamed(u"main", script), 0) << message();
    EXPECT_EQ(hooks.lines, c.lines) << narrow(sUniString(c.commands[0].c_str()));
    EXPECT_EQ(global(u"c"), "2");
  }
}

TEST_F(IdeAttached, TheResumeOperationTellsWhetherTheRunSteps) {
  hooks.commands = {u"si", u"ru"};
  debugApi()->setBreakpoint(sUniString(u"main"), 0, sUniString(), 1);
  ASSERT_EQ(runNamed(u"main", u"var a = 1;\nvar b = 2;\n"), 0);
  EXPECT_EQ(events(), "break,resume 1,break,resume 0");
}

TEST_F(IdeAttached, TheDebuggerStatementAndBpBreakOnlyWhereTheyShould) {
  hooks.commands.assign(10, u"ru");
  ASSERT_EQ(run(u"var n = 0;\ndebugger;\nn++;\n$.bp();\n$.bp('n == 1');\n$.bp('n == 2');\nn++;"), 0);
  EXPECT_EQ(hooks.lines, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(global(u"n"), "2");
}

TEST_F(IdeAttached, SetbpFromAScriptStopsTheSameScriptLater) {
  hooks.commands.assign(10, u"ru");
  hooks.watch = u"k";
  // In g the increment comes before the stop, so the calls arrive with k at 1, 2 and 3, and "k >
  // 1" lets the last two halt. The breakpoint is cleared before the fourth call, which would
  // otherwise add "4".
  ASSERT_EQ(runNamed(u"main",
                     u"$.setbp('', 5, 'k > 1');\n"
                     u"var k = 0;\n"
                     u"function g() {\n"
                     u"  k++;\n"
                     u"  return k;\n"
                     u"}\n"
                     u"g(); g(); g(); $.clearbp('main', 5); g();\n"),
            0);
  EXPECT_EQ(hooks.watched, (std::vector<std::string>{"2", "3"}));
}

TEST_F(IdeAttached, NextCallStopsAtTheFirstLineOfTheNextFunction) {
  engine()->setDebugLevel(1);
  hooks.commands = {u"ru"};
  ASSERT_EQ(run(u"function h() {\n  return 5;\n}\n$.setbp('NEXTCALL');\nvar v = h();"), 0);
  EXPECT_EQ(hooks.lines, std::vector<int32_t>{0}) << "a function's code starts at the line of its name";
  EXPECT_FALSE(engine()->findBreakpointManager()->breakAtNextCall()) << "consumed";
}

TEST_F(IdeAttached, WithALevelAboveOneALibraryRunStopsAtItsStart) {
  engine()->setDebugLevel(2);
  hooks.commands = {u"ru"};
  engine()->addLibrary(sUniString(u"var x = 1;\nvar y = 2;"), sUniString(u"lib"), sUniString());
  ASSERT_TRUE(engine()->runLibraries(0));
  // Compared before global() is called, because with a debug level set that evaluation would add
  // events of its own.
  EXPECT_EQ(events(), "begin,break,resume 0,end");
  EXPECT_EQ(hooks.lines, std::vector<int32_t>{0});
  EXPECT_EQ(global(u"y"), "2");
}

TEST_F(IdeAttached, ARunWithADebugLevelIsAnnouncedAndAnErrorBreaksIntoTheDebugger) {
  engine()->setDebugLevel(1);
  ASSERT_EQ(run(u"1"), 0);
  EXPECT_EQ(events(), "begin,end");
  // Run on: the error is forgotten and the script goes on.
  hooks = Hooks();
  hooks.commands = {u"ru"};
  ASSERT_EQ(run(u"var x = noSuchName;\nvar y = 2;"), 0);
  EXPECT_EQ(hooks.states, "E");
  EXPECT_EQ(hooks.lines, std::vector<int32_t>{0});
  EXPECT_EQ(global(u"y"), "2");
  // Stop: the run ends with -34.
  hooks = Hooks();
  hooks.commands = {u"st"};
  EXPECT_EQ(run(u"var z = noSuchName;\nvar w = 2;"), kErrStopped);
  EXPECT_EQ(hooks.states, "E");
  EXPECT_EQ(global(u"typeof w"), "undefined");
  // A fatal error breaks too, but cannot be resumed.
  hooks = Hooks();
  hooks.commands = {u"ru"};
  // Unbounded recursion raises the fatal error. The debugger sees state "F", its "ru" is refused,
  // and the run still returns with the error code instead of staying halted.
  EXPECT_EQ(run(u"function deep() { deep(); }\ndeep();"), kErrTooDeep);
  EXPECT_EQ(hooks.states, "F");
  EXPECT_EQ(hooks.accepted, std::vector<bool>{false});
  EXPECT_FALSE(engine()->isStopped());
}

// A command given while the run goes (from the debugger's write, which the
// script calls) and while the engine is halted (at a debugger statement).
TEST_F(IdeAttached, CommandsRunOnlyInTheirStates) {
  struct Case {
    const char16_t* command;
    bool whileRunning;
    bool whileHalted;
  };
  const Case cases[] = {
      {u"si", false, true},  {u"ru", false, true}, {u"so", false, true}, {u"ss", false, true},
      {u"xx", false, false}, {u"", false, false},  {u"br", true, false},
  };
  struct CommandHooks : Hooks {
    const char16_t* command = nullptr;
    int32_t breaks = 0;
    std::vector<bool> given;  // the answers to the command under test
    // Called from within the script's own $.write, so the command arrives while the interpreter is
    // running.
    void onWrite(sEngine* engine, const std::u16string&) override {
      sDebugAPI* api = static_cast<sDebugAPI*>(static_cast<sRunEngine*>(engine)->getAPI(kApiDebug));
      given.push_back(api->command(sUniString(command)));
    }
  };
  for (const Case& c : cases) {
    CommandHooks running;
    running.command = c.command;
    // Needed for "br", the one command in the table that causes a break here; this "ru" then lets
    // the script finish.
    running.commands = {u"ru"};
    ide_->hooks = &running;
    ASSERT_EQ(run(u"$.write('now');\nvar after = 1;"), 0) << message();
    EXPECT_EQ(running.given, std::vector<bool>{c.whileRunning}) << "running: " << narrow(sUniString(c.command));
    EXPECT_EQ(running.states, c.whileRunning ? "B" : "") << "a break only for br";

    CommandHooks halted;
    halted.action = [&](sRunEngine*, sDebugAPI* api) {
      // Only the first break tests the command, since a step such as "si" leads to further breaks.
      // A refused command leaves the engine halted, and the line below then resumes it; an
      // accepted one has already set the state to running.
      if (halted.breaks++ == 0) halted.given.push_back(api->command(sUniString(c.command)));
      if (api->state() != sDebugAPI::kStateRunning) api->command(sUniString(u"ru"));
    };
    ide_->hooks = &halted;
    ASSERT_EQ(run(u"debugger;\nvar after = 2;"), 0) << message();
    EXPECT_EQ(halted.given, std::vector<bool>{c.whileHalted}) << "halted: " << narrow(sUniString(c.command));
  }
  // The loop left ide_->hooks pointing at a local of its last round, so it has to be put back
  // before the next run.
  ide_->hooks = &hooks;
  // "st" works in every state.
  hooks.commands = {u"st"};
  EXPECT_EQ(run(u"debugger;\nvar after = 3;"), kErrStopped);
  EXPECT_EQ(hooks.accepted, std::vector<bool>{true});
  struct StopHooks : CommandHooks {};
  StopHooks stopping;
  stopping.command = u"st";
  ide_->hooks = &stopping;
  EXPECT_EQ(run(u"after = 4;\n$.write('now');\nafter = 5;"), kErrStopped);
  EXPECT_EQ(stopping.given, std::vector<bool>{true});
  ide_->hooks = &hooks;
  EXPECT_EQ(global(u"after"), "4");
  // Outside any run there is nothing to command.
  EXPECT_FALSE(debugApi()->command(sUniString(u"st")));
  EXPECT_FALSE(engine()->hasPendingError());
}

TEST_F(IdeAttached, AHaltedEngineWaitsForTheDebuggersTick) {
  // The break itself does nothing; the third tick while halted resumes.
  int haltedTicks = 0;
  struct TickHooks : Hooks {
    int* halted = nullptr;
    void onTick(sEngine* engine) override {
      sRunEngine* e = static_cast<sRunEngine*>(engine);
      // Ticks also come while the script is running; only those of the halted engine are counted.
      if (!e->isStopped()) return;
      if (++*halted == 3) static_cast<sDebugAPI*>(e->getAPI(kApiDebug))->command(sUniString(u"ru"));
    }
  } tickHooks;
  tickHooks.halted = &haltedTicks;
  // An empty action is needed here: without one, onBreak() would fall back to "ru" and end the
  // halt before a tick could.
  tickHooks.action = [](sRunEngine*, sDebugAPI*) {};
  ide_->hooks = &tickHooks;
  ASSERT_EQ(run(u"var t = 1;\ndebugger;\nt = 2;"), 0);
  EXPECT_EQ(haltedTicks, 3);
  EXPECT_EQ(global(u"t"), "2");
  // A stop asked for from a tick ends the halted run.
  haltedTicks = 0;
  // Derived from TestIdeHooks and not from Hooks, so that the fallback "ru" of Hooks::onBreak does
  // not resume the run before the tick stops it.
  struct StopHooks : TestIdeHooks {
    void onTick(sEngine* engine) override {
      if (static_cast<sRunEngine*>(engine)->isStopped()) engine->stop();
    }
  } stopHooks;
  ide_->hooks = &stopHooks;
  EXPECT_EQ(run(u"t = 1;\ndebugger;\nt = 3;"), kErrStopped);
  EXPECT_EQ(global(u"t"), "1");
  // stopHooks is about to go out of scope, so the debugger must not keep pointing at it.
  ide_->hooks = &hooks;
}

TEST_F(IdeAttached, TheSelectedFrameIsWhereHaltedEvaluationsLook) {
  std::vector<std::string> seen;
  hooks.action = [&](sRunEngine* e, sDebugAPI* api) {
    // Frame 0 is innerMost, 1 its caller outer, and 2 the top level; 9 lies beyond the last frame
    // and gives the top level too. Only frame 0 sees inner, so the others answer with their own
    // where.
    for (int32_t frame : {0, 1, 2, 9}) {
      api->selectedFrame = frame;
      sXValue answer;
      e->evaluateInContext(nullptr, sUniString(u"typeof inner == 'undefined' ? where : inner"), answer);
      seen.push_back(narrow(answer.asString()));
    }
    api->command(sUniString(u"ru"));
    // The loop left 9 selected; resuming sets the selection back to 0, so a later break starts at
    // the innermost frame.
    EXPECT_EQ(api->selectedFrame, 0);
  };
  ASSERT_EQ(run(u"var where = 'top';\n"
                u"function outer() { var where = 'outer'; return innerMost(); }\n"
                u"function innerMost() { var inner = 'inner';\n debugger;\n return 1; }\n"
                u"outer();"),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "outer", "top", "top"}));
  EXPECT_EQ(engine()->getDebugFrameObject(), nullptr) << "only while halted";
}

}  // namespace
