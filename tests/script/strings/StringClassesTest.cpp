// The String and RegExp classes through the engine: the edge cases both
// classes are known by, the wrapper objects the object factory makes, the
// merged member tables, the engine's RegExp of a value, and replacement
// functions that recompile, throw or collect garbage under the search.
#include "StringTestSupport.h"
#include "script/core/RegExp.h"

namespace {

// A script whose last line is the expression to show.
struct Case {
  const char* script;
  const char* expected;
};

void expectCases(StringClassesTest* test, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    const std::string script = c->script;
    const size_t cut = script.rfind('\n');
    const std::string before = cut == std::string::npos ? "" : script.substr(0, cut + 1);
    const std::string expression = cut == std::string::npos ? script : script.substr(cut + 1);
    EXPECT_EQ(test->run(before + "show(" + expression + ")"), c->expected) << script;
  }
}

TEST_F(StringClassesTest, EdgeCasesOfTheStringClass) {
  const Case cases[] = {
      {"new String(12).valueOf()", "\"12\""},
      {"new String(12).length", "2"},
      {"String()", "\"\""},
      {"String(undefined)", "\"undefined\""},
      {"'abc'.charAt(-1)", "\"\""},
      {"'abc'.charAt()", "\"a\""},
      {"'abc'.charCodeAt(99)", "NaN"},
      {"'abc'.indexOf('', 2)", "2"},
      {"'abc'.indexOf('', 5)", "-1"},
      {"'abc'.lastIndexOf('')", "3"},
      {"'a$b$'.replace('$', '$$')", "\"a$$b$\""},
      {"'xyxy'.replace('y', 'Z')", "\"xZxy\""},
      {"'a,b,'.split(',')", "[\"a\",\"b\",\"\"]"},
      {"'a,b,'.split(',', 2)", "[\"a\",\"b\"]"},
      {"'a,b,'.split(',', -1)", "[\"a\",\"b\",\"\"]"},
      {"''.split(',')", "[\"\"]"},
      {"'ab'.split('')", "[\"a\",\"b\"]"},
      {"'ab'.split('', 0)", "[]"},
      {"'abcdef'.substring(3, 1)", "\"bc\""},
      {"'abcdef'.substring(NaN)", "\"abcdef\""},
      {"'abcdef'.substr()", "\"\""},
      {"'abcdef'.substr(-2)", "\"ef\""},
      {"'abcdef'.slice(2, 1)", "\"\""},
      {"'x'.bold()", "\"<B>x</B>\""},
      {"'x'.fontcolor()", "\"<FONT COLOR=\"\">x</FONT>\""},
      {"'x'.anchor('x')", "\"<A NAME=\"x\">x</A>\""},
      {"String.fromCharCode(321).length", "1"},
      {"String.fromCharCode(65536 + 65)", "\"A\""},
      {"new String('abc')[1]", "\"b\""},
      {"new String('abc')[3]", "undefined"},
      {"new String('abc')[4294967295]", "undefined"},
      // Positions past the 32-bit range saturate instead of wrapping, and an
      // undefined end means the end of the text.
      {"'abc'.slice(4294967297)", "\"\""},
      {"'abc'.slice(0, Infinity)", "\"abc\""},
      {"'abc'.substr(1, undefined)", "\"bc\""},
      {"'abc'.substring(1, undefined)", "\"bc\""},
  };
  expectCases(this, std::begin(cases), std::end(cases));
}

TEST_F(StringClassesTest, KorrathWritesLargeCharacterCodesAsTwoUnits) {
  engine->setFlavourCode(kFlavourKrth);
  EXPECT_EQ(run("var s = String.fromCharCode(321, 65); s.length + ':' + s.charCodeAt(0) + ',' + s.charCodeAt(1)"),
            "3:1,65");
  engine->setFlavourCode(kFlavourMozi);
  EXPECT_EQ(run("String.fromCharCode(321).charCodeAt(0)"), "321");
}

TEST_F(StringClassesTest, EdgeCasesOfTheRegExpClass) {
  const Case cases[] = {
      {"new RegExp('a', 'gim').toString()", "\"/a/gim\""},
      {"var r = /q/;\nRegExp(r) == r", "true"},
      {"/(\\w+)\\s(\\w+)/.exec('red apple');\nRegExp.$2 + '|' + RegExp.leftContext + '|' + RegExp.lastParen",
       "\"apple||apple\""},
      {"'aaa'.replace(/a/g, '')", "\"\""},
      {"'abc'.replace(/x*/g, '-')", "\"-a-b-c\""},
      {"'abc'.replace(/b/, '[$`|$&|$\\']')", "\"a[a|b|c]c\""},
      {"'abc'.replace(/(b)/, '<$12>')", "\"a<>c\""},
      {"'a,b,c'.split(/,/)", "[\"a\",\"b\",\"c\"]"},
      {"'a,b,c'.split(/,/, 2)", "[\"a\",\"b\"]"},
      // A global match without a match is null, as scripts written for other
      // engines test it.
      {"'abc'.match(/x/g)", "null"},
      {"var s = /c/; s.lastIndex = 1;\n'abc'.search(s) + ',' + s.lastIndex", "\"2,1\""},
      {"var n = /a/; n.lastIndex = -5;\nn.lastIndex", "0"},
      // A failed search starts the next one from the beginning again.
      {"var g = /a/g; g.test('ba');\ng.test('ba') + ',' + g.lastIndex + ',' + g.exec('aaaa').index", "\"false,0,0\""},
      // Called as a function, RegExp keeps its arguments.
      {"RegExp('a+').source + RegExp('b', 'g').global", "\"a+true\""},
      {"RegExp('a+').test('b')", "false"},
      // Pieces end where their match starts; "$`" and a function's arguments
      // see the text as given.
      {"'a,b,,c'.split(/,(?=c)/)", "[\"a,b,\",\"c\"]"},
      {"'aXbXc'.replace(/X/g, '[$`]')", "\"a[a]b[aXb]c\""},
      {"'aXbXc'.replace(/X/g, function (m, at, text) { return at + text; })", "\"a1aXbXcb3aXbXcc\""},
  };
  expectCases(this, std::begin(cases), std::end(cases));
  EXPECT_EQ(run("new RegExp('a', 'x')"), "error 8: /a/x");
  engine->clearError();
  EXPECT_EQ(run("new RegExp('(a')"), "error 8: /(a/");
}

TEST_F(StringClassesTest, TheObjectFactoryMakesWrappersHoldingTheirText) {
  sXValue text(sUniString(u"abc"));
  sStaticArgs arguments(&text);
  sObject* wrapper = engine->newObject(kAtomStringClass, &arguments, nullptr, nullptr, kRoleOrdinary);
  ASSERT_NE(wrapper, nullptr);
  sObjectLock hold(wrapper);
  EXPECT_EQ(wrapper->getClassAtom(), kAtomStringClass);
  EXPECT_EQ(show(wrapper->getInternalValue()->getText()), "abc");
  sXValue length;
  wrapper->get(kAtomLength, length);
  EXPECT_EQ(length.toNumber(), 3);
  sXValue unit;
  wrapper->get(sDataPool::instance().indexAtom(2), unit);
  EXPECT_EQ(show(unit.asString()), "c");
  EXPECT_FALSE(engine->hasPendingError());
}

TEST_F(StringClassesTest, EveryFlavourSeesEveryRowOfTheMergedTables) {
  sDispatcher* strings = engine->findDispatcherByAtom(kAtomStringClass);
  ASSERT_NE(strings, nullptr);
  sTableEntry* first = strings->findEntry(kAtomStringClass, kFlavourMozi);
  ASSERT_NE(first, nullptr);
  const uint32_t flavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};
  // One name of each flavour's own table, and the one of every table.
  const sUniChar* names[] = {u"toSource", u"charAt", u"anchor", u"charat", u"replace"};
  for (uint32_t flavour : flavours) {
    EXPECT_EQ(strings->findEntry(kAtomStringClass, flavour), first);
    for (const sUniChar* name : names)
      EXPECT_NE(first->index.lookup(static_cast<uint32_t>(sDataPool::instance().internChars(name))), nullptr)
          << show(sUniString(name));
  }
  EXPECT_EQ(run("'abc'.charat(1) + 'ABC'.tolowercase()"), "babc");
}

TEST_F(StringClassesTest, TheEnginesRegExpOfAValueIsThatOfRegExpObjectsOnly) {
  sXValue made;
  ASSERT_TRUE(engine->evaluate(uni("/b+/"), made, -1, kCallLockResult, nullptr));
  ASSERT_TRUE(made.isObject());
  sObject* object = made.getObject();
  sRegExp* expression = engine->getRegExp(made);
  ASSERT_NE(expression, nullptr);
  EXPECT_EQ(expression->errorPosition(), -1);
  EXPECT_TRUE(expression->exec(sUniString(u"abbc"), false, false));
  EXPECT_EQ(expression->lastMatchStart(), 1);
  // A detached value finds it through the native data it names.
  sValue detached(kRoleOrdinary, sUniString(u"RegExp"), object->getNativeData());
  EXPECT_EQ(engine->getRegExp(detached), expression);
  const char* others[] = {"'b+'", "new String('b+')", "({})", "5", "null"};
  for (const char* other : others) {
    sXValue value;
    ASSERT_TRUE(engine->evaluate(uni(other), value, -1, kCallLockResult, nullptr)) << other;
    EXPECT_EQ(engine->getRegExp(value), nullptr) << other;
    if (value.isObject() && value.getObject()) value.getObject()->unlock();
  }
  object->unlock();
}

TEST_F(StringClassesTest, ReplacementFunctionsMayRecompileThrowOrCollect) {
  const Case cases[] = {
      // Each round searches with the expression as it is then.
      {"var r = /b/g;\n'abcb'.replace(r, function () { r.compile('c', 'g'); return 'X'; })", "\"aXXb\""},
      {"var q = /b/g;\n'abcb'.replace(q, function () { q.lastIndex = 99; return 'Y'; })", "\"aYcY\""},
      {"var caught = ''; try { 'ab'.replace(/a/, function () { throw 'thrown'; }) } catch (e) { caught = e }\ncaught",
       "\"thrown\""},
      {"var t = ''; for (var i = 0; i < 300; i++) t += 'a'; "
       "var u = t.replace(/a/g, function (m, at) { var o = [{}, {}, {}]; return o.length; });\nu.length + "
       "u.charAt(299)",
       "\"3003\""},
  };
  expectCases(this, std::begin(cases), std::end(cases));
  // An object replacement is called, so one that is no function fails.
  EXPECT_EQ(run("'ab'.replace(/a/, { toString: function () { return 'x'; } })").substr(0, 9), "error 24:");
}

TEST_F(StringClassesTest, ASearchTooLargeForTheSearcherIsARangeError) {
  ASSERT_EQ(run("var big = 'a'; while (big.length < 100000) big += big; big += 'c'; big.length"), "131073");
  EXPECT_EQ(run("big.replace(/(a|b)*c/g, '')"), "error 41: regular expression too complex: /(a|b)*c/g");
  engine->clearError();
  EXPECT_EQ(run("/(a|b)*c/.test('abc')"), "true");
}

}  // namespace
