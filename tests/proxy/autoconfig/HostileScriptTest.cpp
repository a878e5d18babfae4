// Hostile auto-config scripts never hurt the host: endless loops in script
// and in native code, catastrophic regular expressions, endless recursion,
// scripts that fail, and scripts too long to run all end within the time
// limit with an answer that names no proxy (so the lookup goes direct), and
// the next lookup answers as usual. The clock is a fake one that moves on
// every reading, so each run meets the limit after the same work on any
// machine. Scripts that allocate without end run in the script host, a child
// process whose peak memory is measured.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "proxy/AutoConfig.h"
#include "script/javascript/Platform.h"

namespace {

using vantrel::Vexlink::AutoConfigEngine;
using vantrel::Vexlink::kAutoConfigTimeLimitMilliseconds;
using vantrel::Vexlink::kMaxProxyScriptBytes;
using vantrel::Vexlink::parseProxyAnswer;

constexpr const char* kGood = "function FindProxyForURL(url, host) { return 'PROXY good.test:3128; DIRECT'; }";

uint32_t gMilliseconds = 0;
uint32_t fakeClock() { return gMilliseconds += 5; }

class HostileScript : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = platformSetTickSource(fakeClock);
    ASSERT_NE(engine.engine(), nullptr);
  }
  void TearDown() override { platformSetTickSource(previous_); }
  AutoConfigEngine engine;
  sPlatformMillisecondSource previous_ = nullptr;
};

std::string call(const std::string& body) { return "function FindProxyForURL(url, host) { " + body + " }"; }

TEST_F(HostileScript, EachEndsWithinTheTimeLimitAndTheNextLookupWorks) {
  const std::string forty(40, 'a');
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {
      {"endless loop in the call", call("for (;;) {}")},
      {"endless loop at the top", "while (true) {}\n" + std::string(kGood)},
      {"endless loop in the answer's conversion", call("return { toString: function () { for (;;) {} } };")},
      {"endless loop in a getter",
       call("var o = {}; o.__defineGetter__('x', function () { for (;;) {} }); return o.x;")},
      {"catastrophic regular expression", call("return /^(a+)+$/.test('" + forty + "!') ? 'PROXY a:1' : 'PROXY b:1';")},
      {"catastrophic shell pattern",
       call("return shExpMatch('" + forty + forty + "', '*a*a*a*a*a*a*a*a*a*a*a*a*b') ? 'PROXY a:1' : 'PROXY b:1';")},
      {"long native walk", call("var a = []; a.length = 4294967295; return a.join('PROXY a:1;');")},
      {"sort with an endless comparator", call("[3, 1, 2].sort(function () { for (;;) {} }); return 'PROXY a:1';")},
      {"replace with an endless function", call("return 'aaa'.replace(/a/g, function () { for (;;) {} });")},
      // The time limit still stops the search around a shExpMatch.
      {"catastrophic search after a shell pattern",
       call("return ('x" + forty + "!').replace(/x|(a+)+$/g, function () { shExpMatch('a', '*'); return ''; });")},
      {"endless recursion", "function f() { return f(); }\n" + call("return f();")},
      {"a throw", call("throw 'PROXY thrown:1';")},
      {"a syntax error", call("return 'PROXY a:1' +;")},
      {"a syntax error at the end", std::string(kGood) + "\n}"},
      {"no FindProxyForURL", "var findProxyForURL = 1;"},
      {"FindProxyForURL not a function", "var FindProxyForURL = 'PROXY a:1';"},
      {"a script longer than is kept", std::string(kGood) + "\n//" + std::string(kMaxProxyScriptBytes, 'x') + "\n"},
      {"a 10 MB script", std::string(kGood) + "\n/*" + std::string(10 << 20, ' ') + "*/\n"},
  };
  for (const Case& c : cases) {
    const uint32_t before = gMilliseconds;
    const std::string answer = engine.findProxy(c.script, "http://origin.test/", "origin.test");
    const uint32_t spent = gMilliseconds - before;
    EXPECT_TRUE(parseProxyAnswer(answer).empty()) << c.name << ": " << answer;
    EXPECT_LE(spent, static_cast<uint32_t>(kAutoConfigTimeLimitMilliseconds + 1000)) << c.name;
    EXPECT_EQ(engine.findProxy(kGood, "http://origin.test/", "origin.test"), "PROXY good.test:3128; DIRECT")
        << "after " << c.name;
  }
}

TEST_F(HostileScript, AScriptJustShortEnoughRuns) {
  std::string script = std::string(kGood) + "\n//";
  script += std::string(kMaxProxyScriptBytes - script.size(), 'x');
  ASSERT_EQ(script.size(), kMaxProxyScriptBytes);
  EXPECT_EQ(engine.findProxy(script, "http://origin.test/", "origin.test"), "PROXY good.test:3128; DIRECT");
}

// ---------------------------------------------------------------- memory

// The script engine's allocator refuses what would pass 256 MiB; the rest of
// the process (the engine's own records, the C++ heap, the code) stays well
// below as much again. Sanitizers add their own shadow and quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakBoundKiB = 1024L << 10;
#else
constexpr long kPeakBoundKiB = 512L << 10;
#endif

struct ChildRun {
  std::string out;
  int status = -1;
  long peakKiB = 0;
};

// vexlink-js --pac FILE URL...: its standard output, exit status and peak
// resident memory.
ChildRun runPac(const std::string& script, const std::vector<std::string>& urls) {
  const std::string dir = testing::TempDir();
  const std::string pac = dir + "/hostile-" + std::to_string(getpid()) + ".pac";
  const std::string out = pac + ".out";
  std::ofstream(pac, std::ios::binary) << script;
  const char* js = std::getenv("VEXLINK_JS");
  ChildRun run;
  if (js == nullptr) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
    std::vector<std::string> args = {js, "--pac", pac};
    args.insert(args.end(), urls.begin(), urls.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(js, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKiB = usage.ru_maxrss;
  std::ifstream in(out);
  run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(pac.c_str());
  std::remove(out.c_str());
  return run;
}

TEST(HostileScriptMemory, ScriptsThatAllocateWithoutEndKeepThePeakBounded) {
  ASSERT_NE(std::getenv("VEXLINK_JS"), nullptr) << "run through ctest";
  // Each allocates only for the host "bad"; the next lookup, of "good",
  // answers in the same process.
  const char* growths[] = {
      "var s = 'x'; for (;;) s += s;",
      "var a = []; for (;;) a.push({ n: a.length, text: 'item ' + a.length });",
      "var a = []; for (;;) a = [a, a.slice(0), { inner: a }];",
      "var a = [], s = 'abcdefghij'; for (;;) { s += s; a.push(s.split('')); }",
      "var a = []; for (;;) a.push(new RegExp('a' + a.length + '(b|c)*d'));",
  };
  for (const char* growth : growths) {
    const std::string script = "function FindProxyForURL(url, host) {\n  if (host == 'bad') { " + std::string(growth) +
                               " }\n  return 'PROXY good.test:3128';\n}\n";
    const ChildRun run = runPac(script, {"http://bad/", "http://good/"});
    EXPECT_EQ(run.status, 0) << growth;
    EXPECT_EQ(run.out, "\nhttp://good.test:3128\n") << growth;
    EXPECT_LT(run.peakKiB, kPeakBoundKiB) << growth;
  }
}

}  // namespace
