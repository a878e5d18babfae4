// The auto-config engine through its C++ interface: the call receives the
// URL and host exactly as given (without credentials), every lookup starts
// from fresh globals and gives the answer of a full evaluation although the
// script is compiled once, the globals hold the auto-config functions and
// nothing of the host, shExpMatch is an anchored shell pattern whose
// expressions are kept within bounds, and names resolve through the
// platform's resolver hook, so no name leaves the machine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Sockets.h"
#include "proxy/AutoConfig.h"
#include "proxy/AutoConfigFunctions.h"
#include "script/core/UniString.h"

namespace {

using vantrel::Vexlink::AutoConfigEngine;
using vantrel::Vexlink::hostOfUrl;
using vantrel::Vexlink::parseProxyAnswer;

class AutoConfig : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(engine.engine(), nullptr); }
  std::string answer(const std::string& script, const std::string& url) {
    return engine.findProxy(script, url, hostOfUrl(url));
  }
  // The value of an expression inside FindProxyForURL, as its text.
  std::string value(const std::string& expression, const std::string& url = "http://web.test/") {
    return answer("function FindProxyForURL(url, host) { return String(" + expression + "); }", url);
  }
  AutoConfigEngine engine;
};

// The UTF-16 length of UTF-8 text (characters of the basic plane only).
size_t utf16Length(const std::string& text) {
  size_t n = 0;
  for (char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

constexpr const char* kEcho = "function FindProxyForURL(url, host) { return url + '|' + host + '|' + url.length; }";

TEST_F(AutoConfig, TheCallReceivesTheUrlAndHostUnchanged) {
  // Texts that would end, change or break the string of a call written as
  // code: quotes, backslashes, line ends, line separators, format controls.
  const std::string urls[] = {
      "http://origin.test:8080/index.html?q=1#f",
      "http://a/\"quoted\"",
      "http://a/back\\slash\\",
      "http://a/\\\"",
      "http://a/cr\rlf\n",
      "http://a/\r\n\r\nFindProxyForURL",
      "http://a/\"); while (true) {} (\"",
      "http://a/'single'",
      "http://a/\xe2\x80\xa8line\xe2\x80\xa9separators",
      "http://a/zero\xe2\x80\x8bwidth\xef\xbb\xbf",
      "http://a/caf\xc3\xa9",
  };
  for (const std::string& url : urls) {
    EXPECT_EQ(engine.findProxy(kEcho, url, "h\"\\\r\n"), url + "|h\"\\\r\n|" + std::to_string(utf16Length(url))) << url;
  }
  // A zero and the digit after it stay two characters.
  const std::string zero(
      "http://a/\0"
      "1",
      11);
  EXPECT_EQ(answer("function FindProxyForURL(url, host) { return url.charCodeAt(9) + ',' + url.charAt(10); }", zero),
            "0,1");
}

TEST_F(AutoConfig, TheScriptIsNeverToldCredentials) {
  EXPECT_EQ(answer(kEcho, "http://user:secret@host:81/p"), "http://host:81/p|host|16");
}

TEST_F(AutoConfig, GlobalsHoldTheFunctionsAndNothingOfTheHost) {
  EXPECT_EQ(value("this"), "[object MyGlobalObject]");
  EXPECT_EQ(value("[typeof isPlainHostName, typeof dnsDomainIs, typeof localHostOrDomainIs, typeof isResolvable,"
                  " typeof isInNet, typeof dnsResolve, typeof myIpAddress, typeof dnsDomainLevels,"
                  " typeof weekdayRange, typeof dateRange, typeof timeRange, typeof shExpMatch]"),
            "function,function,function,function,function,function,function,function,function,function,function,"
            "function");
  EXPECT_EQ(value("[typeof $, typeof print, typeof FindProxyForURL]"), "undefined,undefined,function");
}

TEST_F(AutoConfig, EveryLookupStartsFromFreshGlobals) {
  // Whatever one lookup leaves, on globals, built-in prototypes, the
  // prelude's function or the script's own functions, the next one never sees.
  const std::string script =
      "var seen = [typeof counter, typeof String.prototype.mark, typeof Object.prototype.mark,"
      "  typeof shExpMatch.mark, typeof helper.mark, typeof FindProxyForURL.mark, typeof helper.prototype.mark,"
      "  typeof Function.prototype.mark, shExpMatch('a.test', '*.test'), typeof isPlainHostName.mark].join('-');\n"
      "counter = 1; String.prototype.mark = Object.prototype.mark = Function.prototype.mark = 1;\n"
      "shExpMatch.mark = helper.mark = FindProxyForURL.mark = helper.prototype.mark = isPlainHostName.mark = 1;\n"
      "function helper() {}\n"
      "function FindProxyForURL(url, host) {\n"
      "  shExpMatch = function () { return false; }; isPlainHostName = null;\n"
      "  return 'PROXY ' + seen + ':1';\n"
      "}\n";
  const std::string first =
      "PROXY undefined-undefined-undefined-undefined-undefined-undefined-undefined-undefined-true-undefined:1";
  for (int lookup = 0; lookup < 3; lookup++) EXPECT_EQ(answer(script, "http://a/"), first) << "lookup " << lookup;
  // The script's functions belong to the globals of their lookup.
  EXPECT_EQ(value("[FindProxyForURL.constructor === Function, typeof shExpMatch.call, typeof FindProxyForURL.apply]"),
            "true,function,function");
}

TEST_F(AutoConfig, AChangedScriptIsCompiledAgain) {
  const std::string a = "function FindProxyForURL(url, host) { return 'PROXY a:1'; }";
  const std::string b = "function FindProxyForURL(url, host) { return 'PROXY b:2'; }";
  EXPECT_EQ(answer(a, "http://x/"), "PROXY a:1");
  EXPECT_EQ(answer(b, "http://x/"), "PROXY b:2");
  EXPECT_EQ(answer(a, "http://x/"), "PROXY a:1");
  // A script without FindProxyForURL leaves none of an earlier one.
  EXPECT_EQ(answer("var nothing;", "http://x/"), "undefined");
}

TEST_F(AutoConfig, AScriptLoopingOnTheGlobalICallsShExpMatchInside) {
  // The usual idiom: the prelude's counter is its own.
  const std::string script =
      "var list = ['*.a.test', '*.b.test', '*.c.test'];\n"
      "function FindProxyForURL(url, host) {\n"
      "  for (i = 0; i < list.length; i++) if (shExpMatch(host, list[i])) return 'PROXY p' + i + ':1';\n"
      "  return 'DIRECT';\n"
      "}\n";
  EXPECT_EQ(answer(script, "http://w.c.test/"), "PROXY p2:1");
  EXPECT_EQ(answer(script, "http://w.b.test/"), "PROXY p1:1");
  EXPECT_EQ(answer(script, "http://elsewhere/"), "DIRECT");
}

TEST_F(AutoConfig, ShExpMatchIsAnAnchoredShellPattern) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"web.corp", "*.corp", true},
      {"webxcorp", "*.corp", false},
      {"xcorpx", "corp", false},  // anchored at both ends
      {"corp", "corp", true},
      {"ab", "a?b", false},  // '?' is one character
      {"axb", "a?b", true},
      {"a.corp.evil.test", "*.corp", false},
      {"WEB.CORP", "*.corp", false},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"anything at all", "*", true},
      {"a.b", "a.b", true},
      {"axb", "a.b", false},  // '.' is itself
      {"a+b", "a+b", true},
      {"a$b^c", "a$b^c", true},
      {"(a)[b]{c}|d", "(a)[b]{c}|d", true},
      {"a\\b", "a\\b", true},
      {"a/b", "a/b", true},
      {"http://a.test:8080/x", "http://*.test:*/*", true},
      {"multi\nline", "multi*line", false},  // '*' stops at a line feed
  };
  const std::string script = "function FindProxyForURL(text, pattern) { return String(shExpMatch(text, pattern)); }";
  for (const Case& c : cases)
    EXPECT_EQ(engine.findProxy(script, c.text, c.pattern), c.matches ? "true" : "false")
        << "shExpMatch(\"" << c.text << "\", \"" << c.pattern << "\")";
  // Both arguments are read as texts, a missing one as "undefined".
  EXPECT_EQ(value("[shExpMatch(12, '1?'), shExpMatch(undefined, 'undef*'), shExpMatch('null', null), shExpMatch(),"
                  " shExpMatch('x')]"),
            "true,true,true,true,false");
}

TEST_F(AutoConfig, ShExpMatchNeedsNoGlobalsOfTheScript) {
  // A script may replace RegExp, String or shExpMatch's own helpers: the
  // match stays the same.
  EXPECT_EQ(answer("function FindProxyForURL(url, host) {\n"
                   "  RegExp = String = null;\n"
                   "  return shExpMatch(host, '*.test') && !shExpMatch(host, '*.corp') ? 'PROXY a:1' : 'DIRECT';\n"
                   "}\n",
                   "http://web.test/"),
            "PROXY a:1");
  // Texts come from the arguments' own conversions, the pattern first.
  EXPECT_EQ(answer("var order = '';\n"
                   "function FindProxyForURL(url, host) {\n"
                   "  var text = { toString: function () { order += 't'; return 'web.test'; } };\n"
                   "  var pattern = { toString: function () { order += 'p'; return '*.test'; } };\n"
                   "  return shExpMatch(text, pattern) + order;\n"
                   "}\n",
                   "http://x/"),
            "truept");
}

TEST_F(AutoConfig, ShellPatternsAreCompiledOnceAndKeptWithinBounds) {
  vantrel::Vexlink::GlobalDispatcher globals;
  std::unique_ptr<sRegExp> scratch;
  sRegExp* first = globals.shellExpression(sUniString(u"*.test"), scratch);
  EXPECT_EQ(globals.shellExpression(sUniString(u"*.test"), scratch), first);
  EXPECT_EQ(scratch, nullptr);
  for (size_t i = 0; i < vantrel::Vexlink::kMaxShellPatterns + 100; i++) {
    sUniString pattern;
    pattern.format(u"*.p%d.test", static_cast<int32_t>(i));
    ASSERT_NE(globals.shellExpression(pattern, scratch), nullptr);
    EXPECT_LE(globals.keptShellExpressions(), vantrel::Vexlink::kMaxShellPatterns);
  }
  // A pattern longer than all that is kept is compiled for its call alone.
  sUniString longPattern;
  for (size_t i = 0; i <= vantrel::Vexlink::kMaxShellPatternUnits; i++) longPattern.appendChar(u'a');
  sRegExp* once = globals.shellExpression(longPattern, scratch);
  EXPECT_EQ(once, scratch.get());
  EXPECT_LE(globals.keptShellExpressions(), vantrel::Vexlink::kMaxShellPatterns);
}

// Names of the lookups, answered here: no name leaves the machine.
class AutoConfigNames : public AutoConfig {
 protected:
  void SetUp() override {
    AutoConfig::SetUp();
    platform::setResolverHook([this](const char* name, platform::HostEntry& entry) {
      asked.push_back(name);
      const auto found = addresses.find(name);
      if (found == addresses.end()) return 11001;
      in_addr address{};
      platform::parseDottedAddress(found->second.c_str(), &address);
      entry.addresses.push_back(address);
      return 0;
    });
  }
  void TearDown() override { platform::setResolverHook(nullptr); }
  std::map<std::string, std::string> addresses = {{"web.test", "10.1.2.3"}, {"localhost", "127.0.0.1"}};
  std::vector<std::string> asked;
};

TEST_F(AutoConfigNames, NamesResolveThroughThePlatform) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"isResolvable('web.test')", "true"},
      {"isResolvable('nowhere.test')", "false"},
      {"isResolvable('10.9.9.9')", "true"},
      {"isResolvable('')", "false"},
      {"isResolvable()", "false"},
      {"dnsResolve('web.test')", "10.1.2.3"},
      {"dnsResolve('nowhere.test')", "0.0.0.0"},
      {"dnsResolve('10.9.9.9')", "10.9.9.9"},
      {"dnsResolve(host)", "10.1.2.3"},
      {"myIpAddress()", "127.0.0.1"},
      {"isInNet('web.test', '10.1.0.0', '255.255.0.0')", "true"},
      {"isInNet('web.test', '10.2.0.0', '255.255.0.0')", "false"},
      {"isInNet(dnsResolve(host), '10.0.0.0', '255.0.0.0')", "true"},
      // An unresolvable host is 0.0.0.0.
      {"isInNet('nowhere.test', '0.0.0.0', '255.255.255.255')", "true"},
      {"isInNet('nowhere.test', '10.0.0.0', '255.0.0.0')", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(value(c.expression), c.expected) << c.expression;
}

TEST_F(AutoConfigNames, DottedNumbersAndHostTestsAskNoResolver) {
  EXPECT_EQ(value("[isInNet('10.1.2.3', '10.1.0.0', '255.255.0.0'), isInNet('10.2.2.3', '10.1.0.0', '255.255.0.0'),"
                  " isInNet('', '255.255.255.255', '255.255.255.255'), isInNet('10.1', '10.0.0.1', '255.255.255.255'),"
                  " isInNet('10.1.2.3', 'no address', '255.255.255.255'), isPlainHostName(host),"
                  " dnsDomainIs(host, '.test'), localHostOrDomainIs('web', host), dnsDomainLevels(host)]"),
            "true,false,true,true,false,false,true,true,1");
  EXPECT_TRUE(asked.empty()) << asked.front();
}

}  // namespace
